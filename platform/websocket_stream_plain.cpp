// The WebSocket over plain TCP.
#include "platform/basic_websocket_stream.h"
#include "platform/connect.h"

namespace platform::detail {

namespace {

class PlainWebSocketStream final : public BasicWebSocketStream<boost::beast::tcp_stream> {
public:
    explicit PlainWebSocketStream(boost::asio::io_context& context) : BasicWebSocketStream(nullptr, context) {}

    bool connect(IoWorker& worker, const std::string& host, uint16_t port, const HttpTimeouts& timeouts,
                 int& error) override {
        return connect_tcp(worker, boost::beast::get_lowest_layer(ws_), host, port, timeouts, error);
    }
};

}  // namespace

std::unique_ptr<WebSocketStream> make_plain_websocket_stream(boost::asio::io_context& context) {
    return std::make_unique<PlainWebSocketStream>(context);
}

}  // namespace platform::detail
