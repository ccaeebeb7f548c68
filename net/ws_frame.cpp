#include "net/ws_frame.h"

namespace qznet::http {

bool parse_ws_frame(FrameState& state, std::string& buffer, const MessageFn& on_message, const PingFn& on_ping) {
    size_t used = 0;  // bytes of the frames taken so far
    auto stop = [&](const char* why) {
        state.error = why;
        buffer.erase(0, used);
        return true;
    };
    while (buffer.size() - used >= 2) {
        const auto* frame = reinterpret_cast<const unsigned char*>(buffer.data() + used);
        size_t available = buffer.size() - used;
        unsigned char b0 = frame[0];
        unsigned char b1 = frame[1];
        if (b0 & 0x70) return stop("a reserved bit set");
        if (b1 & 0x80) return stop("a frame masked by the server");
        unsigned opcode = b0 & 0x0F;
        if (opcode != 0 && opcode != 1 && opcode != 2 && opcode != 8 && opcode != 9 && opcode != 10) {
            return stop("an opcode the protocol doesn't have");
        }
        uint64_t length = b1 & 0x7F;
        size_t header = 2;
        if (length == 126) {
            header = 4;
        } else if (length == 127) {
            header = 10;
        }
        if (available < header) break;
        if (header > 2) {
            length = 0;
            for (size_t i = 2; i < header; ++i) length = (length << 8) | frame[i];
        }
        bool final = b0 & 0x80;
        if (opcode >= 8 && (!final || length > 125)) return stop("a control frame fragmented or too long");
        if (length > state.limit || (opcode == 0 && state.partial.size() + length > state.limit)) {
            return stop("a message too long");
        }
        if (available - header < length) break;
        std::string payload(buffer, used + header, static_cast<size_t>(length));
        used += header + static_cast<size_t>(length);
        if (opcode == 8) return stop("the lobby closed it");
        if (opcode == 9) {
            if (on_ping) on_ping(payload);
            continue;
        }
        if (opcode == 10) continue;
        if (opcode != 0) {
            if (state.in_message) return stop("a new message in the middle of one");
            state.partial = std::move(payload);
            state.in_message = true;
            state.binary = opcode == 2;
        } else {
            if (!state.in_message) return stop("a continuation with no message begun");
            state.partial += payload;
        }
        if (final) {
            state.in_message = false;
            std::string message = std::move(state.partial);
            state.partial.clear();
            if (on_message) on_message(message, state.binary);
        }
    }
    buffer.erase(0, used);
    return false;
}

}  // namespace qznet::http
