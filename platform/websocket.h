// A WebSocket client over TCP or TLS: the upgrade of an HTTP request, then whole messages sent
// and received. One thread may send while another receives; `abort` may come from any thread.
// The other side's pings are answered on their own. Failures are the numbers of
// platform/http_errors.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/http_session.h"

namespace platform {

class WebSocket {
public:
    WebSocket(const HttpSession& session, std::string host, uint16_t port, bool https);
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    enum class Upgrade {
        done,           // the server answered 101 and the handshake holds
        no_answer,      // no answer came: `error` says why
        refused,        // the server answered with another status
        not_websocket,  // it answered 101 but the handshake was not a WebSocket's
    };
    // Connects and sends the upgrade request for `path` (with its query); `status` is the
    // answer's HTTP status, 0 without one.
    Upgrade upgrade(const std::string& path, int& status, int& error);

    // Ends a blocking upgrade at once, and every call after it fails. Any thread.
    void abort();

    // Messages longer than `bytes` end the connection (default 1 MiB).
    void set_message_limit(uint64_t bytes);

    // One whole message; the send time limit bounds it.
    bool send(const std::string& data, bool binary, int& error);
    // Waits for one whole message. False when the connection ended or failed.
    bool receive(std::string& data, bool& binary, int& error);
    // Sends a close frame with `code` and waits (within the send time limit) for the other
    // side's; a receive that is waiting then ends.
    void shutdown(uint16_t code);
    // Closes the connection; a receive that is waiting ends.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
