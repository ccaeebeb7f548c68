// HTTP over TLS.
#include <boost/beast/ssl/ssl_stream.hpp>

#include "platform/basic_http_stream.h"
#include "platform/connect.h"

namespace platform::detail {

namespace {

class TlsHttpStream final : public BasicHttpStream<TlsStream> {
public:
    TlsHttpStream(boost::asio::io_context& context, std::shared_ptr<boost::asio::ssl::context> tls)
        : BasicHttpStream(tls, context, *tls) {}

    bool connect(IoWorker& worker, const std::string& host, uint16_t port, const HttpTimeouts& timeouts,
                 int& error) override {
        return connect_tcp(worker, boost::beast::get_lowest_layer(stream_), host, port, timeouts, error) &&
               handshake_tls(worker, stream_, host, timeouts.connect_ms, error);
    }
};

}  // namespace

std::unique_ptr<HttpStream> make_tls_http_stream(boost::asio::io_context& context,
                                                 std::shared_ptr<boost::asio::ssl::context> tls) {
    return std::make_unique<TlsHttpStream>(context, std::move(tls));
}

}  // namespace platform::detail
