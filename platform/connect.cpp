#include "platform/connect.h"

#include <memory>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "platform/error_number.h"
#include "platform/http_errors.h"
#include "platform/tls.h"
#include "platform/url.h"

namespace platform::detail {

namespace asio = boost::asio;
using boost::system::error_code;
using tcp = asio::ip::tcp;

bool connect_tcp(IoWorker& worker, boost::beast::tcp_stream& stream, const std::string& host, uint16_t port,
                 const HttpTimeouts& timeouts, int& error) {
    auto resolver = std::make_shared<tcp::resolver>(worker.context());
    auto results = std::make_shared<tcp::resolver::results_type>();
    std::string name = resolver_host(host);
    std::string service = std::to_string(port);
    bool timed_out = false;
    error_code ec = worker.run(
        [&](IoWorker::Done done) {
            resolver->async_resolve(name, service, tcp::resolver::numeric_service,
                                    [results, done](error_code e, tcp::resolver::results_type r) {
                                        *results = std::move(r);
                                        done(e);
                                    });
        },
        timeouts.resolve_ms, [resolver] { resolver->cancel(); }, timed_out);
    if (ec || timed_out) {
        error = error_number(worker, ec, timed_out, http_error::name_not_resolved);
        return false;
    }
    // The socket is touched only on the worker's thread, where an abort may close it at any time.
    ec = worker.run(
        [&](IoWorker::Done done) {
            stream.async_connect(*results, [&stream, done](error_code e, const tcp::endpoint&) {
                if (!e) {
                    error_code ignored;
                    stream.socket().set_option(tcp::no_delay(true), ignored);
                }
                done(e);
            });
        },
        timeouts.connect_ms, [&stream] { stream.close(); }, timed_out);
    if (ec || timed_out) {
        error = error_number(worker, ec, timed_out, http_error::cannot_connect);
        return false;
    }
    return true;
}

bool handshake_tls(IoWorker& worker, TlsStream& stream, const std::string& host, int timeout_ms, int& error) {
    if (!expect_host(stream.native_handle(), resolver_host(host))) {
        error = http_error::secure_failure;
        return false;
    }
    bool timed_out = false;
    error_code ec = worker.run(
        [&](IoWorker::Done done) {
            stream.async_handshake(asio::ssl::stream_base::client, [done](error_code e) { done(e); });
        },
        timeout_ms, [&stream] { boost::beast::get_lowest_layer(stream).close(); }, timed_out);
    if (ec || timed_out) {
        // A handshake that fails for any reason is the secure channel failing.
        error = error_number(worker, ec, timed_out, http_error::secure_failure);
        return false;
    }
    return true;
}

}  // namespace platform::detail
