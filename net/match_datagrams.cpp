#include "net/match_datagrams.h"

#include <chrono>
#include <random>

namespace qznet {

uint64_t Reader::value(int bytes) {
    if (!ok) return 0;
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        if (position == end) {
            ok = false;
            return v;
        }
        v |= uint64_t(*position++) << (8 * i);
    }
    return v;
}

std::string Reader::text() {
    if (!ok) return {};
    if (position == end) {
        ok = false;
        return {};
    }
    const size_t length = *position++;
    if (left() < length) {
        ok = false;
        return {};
    }
    std::string out(reinterpret_cast<const char*>(position), length);
    position += length;
    return out;
}

std::vector<uint8_t> put_header(uint8_t type, uint64_t session_id) {
    std::vector<uint8_t> out(datagram_magic, datagram_magic + 4);
    out.reserve(64);
    put_u8(out, type);
    put_u64(out, session_id);
    return out;
}

void put_u8(std::vector<uint8_t>& out, uint8_t value) { out.push_back(value); }

void put_u16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void put_u64(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void put_text(std::vector<uint8_t>& out, const std::string& text) {
    const size_t length = text.size() < 255 ? text.size() : 255;
    out.push_back(uint8_t(length));
    out.insert(out.end(), text.begin(), text.begin() + std::ptrdiff_t(length));
}

uint64_t random_session_id() {
    std::random_device device("default");
    const uint64_t a = device();
    const uint64_t b = device();
    const uint64_t t = uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    return (a << 32) ^ (t * 0x9e3779b97f4a7c15ull) ^ b;
}

std::string printable(const std::string& text, size_t limit) {
    std::string out;
    for (char c : text) {
        if (out.size() >= limit) break;
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 32 && u <= 126) out.push_back(c);
    }
    return out;
}

std::string clean_version(const std::string& text) {
    std::string out;
    for (char c : printable(text, 40)) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (letter || digit || c == '+' || c == '-' || c == '.' || c == '_') out.push_back(c);
    }
    return out.empty() ? "another version" : out;
}

}  // namespace qznet
