// HTTP over plain TCP.
#include "platform/basic_http_stream.h"
#include "platform/connect.h"

namespace platform::detail {

namespace {

class PlainHttpStream final : public BasicHttpStream<boost::beast::tcp_stream> {
public:
    explicit PlainHttpStream(boost::asio::io_context& context) : BasicHttpStream(nullptr, context) {}

    bool connect(IoWorker& worker, const std::string& host, uint16_t port, const HttpTimeouts& timeouts,
                 int& error) override {
        return connect_tcp(worker, stream_, host, port, timeouts, error);
    }
};

}  // namespace

std::unique_ptr<HttpStream> make_plain_http_stream(boost::asio::io_context& context) {
    return std::make_unique<PlainHttpStream>(context);
}

}  // namespace platform::detail
