// The lobby WebSocket: connecting, sending and receiving run on two threads of the socket's own,
// so its owner (polling once per frame) never waits for the network. Text messages carry the
// lobby's JSON, binary ones spectating frames. A socket is never reopened: the owner makes a new
// one to try again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qznet::http {

class Socket {
public:
    struct Message {
        std::string data;
        bool binary = false;
    };

    // Starts connecting to `url` (http or https; the request asks for the upgrade) and returns
    // at once. A bad address shows as a closed socket.
    explicit Socket(const std::string& url);
    // Stops the threads: aborts an upgrade under way, or sends a close with status 1000.
    // Messages not yet sent or taken are dropped.
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // The oldest received message, when there is one.
    bool pop(Message& out);
    int state() const;          // 0 connecting, 1 open, 2 closed
    int status() const;         // the HTTP status of the answer to the upgrade; 0 until known
    std::string error() const;  // why it closed; empty while open and when the owner stopped it
    // Queues a message unless the socket is closed or 256 wait already; sent once it is open.
    void send(std::string data, bool binary);

    // The limits that bound what a slow owner or a flooding lobby can make it hold.
    static constexpr size_t max_outgoing = 256;
    static constexpr size_t max_incoming = 4096;
    static constexpr uint64_t max_incoming_bytes = 16777216;
    static constexpr uint64_t max_message = 1048576;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qznet::http
