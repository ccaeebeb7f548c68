// A reader of WebSocket frames (RFC 6455) as a client receives them from a server: whole
// messages joined from their fragments, pings handed over, and the faults that end a connection
// named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qznet::http {

struct FrameState {
    uint64_t limit = 1048576;  // the longest message accepted
    std::string error;         // why the reading stopped
    std::string partial;       // the message being joined
    bool in_message = false;
    bool binary = false;
};

using MessageFn = std::function<void(const std::string& data, bool binary)>;
using PingFn = std::function<void(const std::string& payload)>;

// Reads the frames at the front of `buffer` and removes those it took. True when the reading
// must stop (`state.error` says why: a fault, or the server's close); false when more bytes are
// needed or the buffer is used up. An incomplete frame, and one refused before its payload was
// taken, stay in the buffer.
bool parse_ws_frame(FrameState& state, std::string& buffer, const MessageFn& on_message, const PingFn& on_ping);

}  // namespace qznet::http
