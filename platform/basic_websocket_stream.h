// Internal to platform/: the WebSocket operations over one kind of stream, written once for the
// plain and the TLS half (websocket_stream_plain.cpp, websocket_stream_tls.cpp), which each
// compile it for their own stream. Only those two files include it.
#pragma once

#include <memory>
#include <utility>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/websocket_stream.h"

namespace platform::detail {

template <class Next>
class BasicWebSocketStream : public WebSocketStream {
public:
    // `keep` (a TLS context, or null) outlives the stream.
    template <class... Args>
    explicit BasicWebSocketStream(std::shared_ptr<void> keep, Args&&... args)
        : keep_(std::move(keep)), ws_(std::forward<Args>(args)...) {}

    void async_upgrade(const std::string& host_field, const std::string& path, const std::string& agent,
                       uint64_t message_limit, IoWorker::Done done) override {
        namespace websocket = boost::beast::websocket;
        ws_.set_option(websocket::stream_base::decorator(
            [agent](websocket::request_type& request) { request.set(boost::beast::http::field::user_agent, agent); }));
        // The time limits are ours; the stream keeps none of its own.
        websocket::stream_base::timeout none{websocket::stream_base::none(), websocket::stream_base::none(), false};
        ws_.set_option(none);
        ws_.read_message_max(static_cast<size_t>(message_limit));
        ws_.auto_fragment(false);
        // The handshake fills the answer only once a whole head has come; until then it must not
        // read as the 200 that a fresh response starts with.
        answer_ = {};
        answer_.result(0);
        ws_.async_handshake(answer_, host_field, path, [done](boost::system::error_code e) { done(e); });
    }

    void async_send(const std::string& data, bool binary, IoWorker::Done done) override {
        ws_.binary(binary);
        ws_.async_write(boost::asio::buffer(data), [done](boost::system::error_code e, size_t) { done(e); });
    }

    void async_receive(IoWorker::Done done) override {
        incoming_.clear();
        ws_.async_read(incoming_, [done](boost::system::error_code e, size_t) { done(e); });
    }

    void async_close(uint16_t code, IoWorker::Done done) override {
        if (!ws_.is_open()) {
            done({});
            return;
        }
        ws_.async_close(boost::beast::websocket::close_reason(code), [done](boost::system::error_code e) { done(e); });
    }

    int upgrade_status() const override { return answer_.result_int(); }

    void take_message(std::string& data, bool& binary) override {
        binary = ws_.got_binary();
        data = boost::beast::buffers_to_string(incoming_.data());
    }

    void cancel() override { boost::beast::get_lowest_layer(ws_).close(); }

protected:
    std::shared_ptr<void> keep_;
    boost::beast::websocket::stream<Next> ws_;
    boost::beast::websocket::response_type answer_;
    boost::beast::flat_buffer incoming_;
};

}  // namespace platform::detail
