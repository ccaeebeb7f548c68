#include "net/stun.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <random>

namespace qznet::stun {
namespace {

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void set_u16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}

uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The cookie followed by the transaction id: what XOR addresses are masked with.
void xor_mask(const uint8_t transaction_id[12], uint8_t mask[16]) {
    mask[0] = uint8_t(magic_cookie >> 24);
    mask[1] = uint8_t(magic_cookie >> 16);
    mask[2] = uint8_t(magic_cookie >> 8);
    mask[3] = uint8_t(magic_cookie);
    std::memcpy(mask + 4, transaction_id, 12);
}

}  // namespace

void Message::add(uint16_t type, const void* bytes, size_t length) {
    Attribute a;
    a.type = type;
    if (length > 0) a.value.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    attributes.push_back(std::move(a));
}

void Message::add_u32(uint16_t type, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    add(type, bytes, 4);
}

void Message::add_xor_address(uint16_t type, const RawAddress& address) {
    uint8_t mask[16];
    xor_mask(transaction_id, mask);
    const size_t n = address.is_v6 ? 16 : 4;
    uint8_t value[20] = {0, uint8_t(address.is_v6 ? 2 : 1), 0, 0};
    const uint16_t port = address.port ^ uint16_t(magic_cookie >> 16);
    value[2] = uint8_t(port >> 8);
    value[3] = uint8_t(port);
    for (size_t i = 0; i < n; ++i) value[4 + i] = address.bytes[i] ^ mask[i];
    add(type, value, 4 + n);
}

const std::vector<uint8_t>* Message::find(uint16_t type) const {
    for (const Attribute& a : attributes)
        if (a.type == type) return &a.value;
    return nullptr;
}

bool Message::read_address(uint16_t type, RawAddress& out) const {
    const std::vector<uint8_t>* v = find(type);
    if (!v || v->size() < 8) return false;
    const bool v6 = (*v)[1] == 2;
    if (v6 && v->size() < 20) return false;
    RawAddress raw;
    raw.is_v6 = v6;
    raw.port = get_u16(v->data() + 2);
    const size_t n = v6 ? 16 : 4;
    std::memcpy(raw.bytes, v->data() + 4, n);
    if (type != mapped_address) {
        uint8_t mask[16];
        xor_mask(transaction_id, mask);
        raw.port ^= uint16_t(magic_cookie >> 16);
        for (size_t i = 0; i < n; ++i) raw.bytes[i] ^= mask[i];
    }
    out = raw;
    return true;
}

int Message::error_code() const {
    const std::vector<uint8_t>* v = find(error_code_attribute);
    if (!v || v->size() < 4) return 0;
    return ((*v)[2] & 7) * 100 + (*v)[3];
}

std::string Message::text(uint16_t type) const {
    const std::vector<uint8_t>* v = find(type);
    return v ? std::string(v->begin(), v->end()) : std::string();
}

std::vector<uint8_t> build_request(const Message& message, const std::vector<uint8_t>& key) {
    std::vector<uint8_t> out;
    out.reserve(256);
    put_u16(out, message.type);
    put_u16(out, 0);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(magic_cookie >> shift));
    out.insert(out.end(), message.transaction_id, message.transaction_id + 12);
    for (const Attribute& a : message.attributes) {
        put_u16(out, a.type);
        put_u16(out, uint16_t(a.value.size()));
        out.insert(out.end(), a.value.begin(), a.value.end());
        while (out.size() % 4) out.push_back(0);
    }
    if (!key.empty()) {
        set_u16(out, 2, uint16_t(out.size() - header_size + 24));
        const auto mac = hmac_sha1(key.data(), key.size(), out.data(), out.size());
        put_u16(out, message_integrity);
        put_u16(out, 20);
        out.insert(out.end(), mac.begin(), mac.end());
    }
    set_u16(out, 2, uint16_t(out.size() - header_size));
    return out;
}

bool is_message(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (size < header_size || p[0] > 0x3F) return false;
    const uint32_t cookie = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
    const size_t length = get_u16(p + 2);
    return cookie == magic_cookie && length % 4 == 0 && header_size + length == size;
}

bool parse(const void* data, size_t size, Message& out) {
    if (!is_message(data, size)) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    Message m;
    m.type = get_u16(p);
    std::memcpy(m.transaction_id, p + 8, 12);
    size_t at = header_size;
    while (at + 4 <= size) {
        const uint16_t type = get_u16(p + at);
        const size_t length = get_u16(p + at + 2);
        if (length > size - at - 4) return false;
        m.add(type, p + at + 4, length);
        at += 4 + (length + 3) / 4 * 4;
    }
    out = std::move(m);
    return true;
}

void new_transaction_id(uint8_t out[12]) {
    // Seeded once; after that, ids are drawn without a lock, as the links run on one thread.
    static std::mt19937_64 generator = [] {
        std::random_device device("default");
        const uint64_t now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        return std::mt19937_64(uint64_t(device()) ^ now);
    }();
    for (int i = 0; i < 12; ++i) out[i] = uint8_t(generator());
}

std::vector<uint8_t> long_term_key(const std::string& user, const std::string& realm, const std::string& password) {
    const std::string text = user + ":" + realm + ":" + password;
    const auto hash = md5(text.data(), text.size());
    return std::vector<uint8_t>(hash.begin(), hash.end());
}

}  // namespace qznet::stun
