// Small checks and helpers that the online pages share with the lobby client.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace qznet {
class Link;
}

// 1 to 64 hexadecimal digits; when `length` is not 0, exactly that many.
bool is_hex_text(const std::string& text, size_t length);
// Begins "http://127.0.0.1", "http://localhost" or "http://[::1]" (byte for byte) followed by
// the end, ':' or '/'.
bool is_local_lobby_text(const char* text, size_t size);
// `source` goes into `target`, leaving `source` empty; the link `target` held is destroyed
// through its own destructor.
void reset_link(std::unique_ptr<qznet::Link>& target, std::unique_ptr<qznet::Link>&& source);
