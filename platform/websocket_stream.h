// Internal to platform/: the stream under a WebSocket, over plain TCP or TLS. Beast's WebSocket
// stream over each kind of stream is a long and large compile, so each kind has a file of its own
// (websocket_stream_plain.cpp, websocket_stream_tls.cpp) and they compile in parallel; the
// client's logic (websocket.cpp) sees only this interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/http_session.h"
#include "platform/io_worker.h"

namespace boost::asio::ssl {
class context;
}

namespace platform::detail {

class WebSocketStream {
public:
    virtual ~WebSocketStream() = default;

    // Connects to `host` (and for TLS shakes hands, checking its certificate), within the time
    // limits; blocks the caller.
    virtual bool connect(IoWorker& worker, const std::string& host, uint16_t port, const HttpTimeouts& timeouts,
                         int& error) = 0;

    // Started on the worker thread; each calls `done` once. The arguments must stay until then.
    // The upgrade request for `path`, with `host_field` as its Host and `agent` as its User-Agent;
    // messages over `message_limit` bytes will end the connection.
    virtual void async_upgrade(const std::string& host_field, const std::string& path, const std::string& agent,
                               uint64_t message_limit, IoWorker::Done done) = 0;
    virtual void async_send(const std::string& data, bool binary, IoWorker::Done done) = 0;
    virtual void async_receive(IoWorker::Done done) = 0;
    // A close frame with `code`, and the wait for the other side's; done at once when the
    // connection is no longer open.
    virtual void async_close(uint16_t code, IoWorker::Done done) = 0;

    // The HTTP status of the upgrade's answer, 0 without one.
    virtual int upgrade_status() const = 0;
    // The message that the last receive read. Worker thread, like every use of the stream.
    virtual void take_message(std::string& data, bool& binary) = 0;

    // Closes the socket, which ends a running operation. Worker thread.
    virtual void cancel() = 0;
};

std::unique_ptr<WebSocketStream> make_plain_websocket_stream(boost::asio::io_context& context);
// `tls` is kept as long as the stream.
std::unique_ptr<WebSocketStream> make_tls_websocket_stream(boost::asio::io_context& context,
                                                           std::shared_ptr<boost::asio::ssl::context> tls);

}  // namespace platform::detail
