#include "platform/tls.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/error.hpp>

namespace platform::detail {

std::shared_ptr<boost::asio::ssl::context> tls_client_context() {
    // Never destroyed: a detached request thread may still hold a connection at exit.
    static auto* guard = new std::mutex;
    static auto* contexts = new std::map<std::string, std::shared_ptr<boost::asio::ssl::context>>;

    const char* extra = std::getenv("QZ3_TEST_CA_FILE");
    std::string extra_file = extra ? extra : "";
    std::lock_guard<std::mutex> lock(*guard);
    auto found = contexts->find(extra_file);
    if (found != contexts->end()) return found->second;

    namespace ssl = boost::asio::ssl;
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    boost::system::error_code ec;
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                             ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                         ec);
    if (!ec) context->set_default_verify_paths(ec);
    if (!ec && !extra_file.empty()) context->load_verify_file(extra_file, ec);
    if (!ec) context->set_verify_mode(ssl::verify_peer, ec);
    if (ec) return nullptr;
    (*contexts)[extra_file] = context;
    return context;
}

bool expect_host(SSL* ssl, const std::string& host) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(host, ec);
    if (!ec) {
        // Certificates name addresses in their own field, and a hello never carries one.
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    }
    if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) return false;
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set1_host(ssl, host.c_str()) == 1;
}

bool is_tls_error(const boost::system::error_code& ec) {
    return ec.category() == boost::asio::error::get_ssl_category() ||
           ec.category() == boost::asio::ssl::error::get_stream_category();
}

}  // namespace platform::detail
