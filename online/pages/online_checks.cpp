#include "online/pages/online_checks.h"

#include <cstring>

#include "net/link.h"

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool is_hex_text(const std::string& text, size_t length) {
    if (text.empty() || text.size() > 64) return false;
    if (length != 0 && text.size() != length) return false;
    for (const char c : text)
        if (!is_hex_digit(c)) return false;
    return true;
}

bool is_local_lobby_text(const char* text, size_t size) {
    for (const char* prefix : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
        const size_t n = std::strlen(prefix);
        if (size < n || std::memcmp(text, prefix, n) != 0) continue;
        return size == n || text[n] == ':' || text[n] == '/';
    }
    return false;
}

void reset_link(std::unique_ptr<qznet::Link>& target, std::unique_ptr<qznet::Link>&& source) {
    std::unique_ptr<qznet::Link> old = std::move(target);
    target = std::move(source);
}
