// The WebSocket over TLS.
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "platform/basic_websocket_stream.h"
#include "platform/connect.h"

namespace platform::detail {

namespace {

class TlsWebSocketStream final : public BasicWebSocketStream<TlsStream> {
public:
    TlsWebSocketStream(boost::asio::io_context& context, std::shared_ptr<boost::asio::ssl::context> tls)
        : BasicWebSocketStream(tls, context, *tls) {}

    bool connect(IoWorker& worker, const std::string& host, uint16_t port, const HttpTimeouts& timeouts,
                 int& error) override {
        return connect_tcp(worker, boost::beast::get_lowest_layer(ws_), host, port, timeouts, error) &&
               handshake_tls(worker, ws_.next_layer(), host, timeouts.connect_ms, error);
    }
};

}  // namespace

std::unique_ptr<WebSocketStream> make_tls_websocket_stream(boost::asio::io_context& context,
                                                           std::shared_ptr<boost::asio::ssl::context> tls) {
    return std::make_unique<TlsWebSocketStream>(context, std::move(tls));
}

}  // namespace platform::detail
