// STUN messages (RFC 5389) with the TURN attributes (RFC 5766, RFC 8656) that the lobby-arranged
// link uses: building requests with MESSAGE-INTEGRITY, reading answers, transaction ids, and
// the long-term key. Byte vectors in memory only; the link sends and receives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/addresses.h"
#include "net/md5.h"
#include "net/sha1.h"

namespace qznet::stun {

inline constexpr uint32_t magic_cookie = 0x2112A442;
inline constexpr size_t header_size = 20;

// Message types.
enum : uint16_t {
    binding_request = 0x0001,
    binding_success = 0x0101,
    allocate_request = 0x0003,
    allocate_success = 0x0103,
    allocate_error = 0x0113,
    refresh_request = 0x0004,
    refresh_success = 0x0104,
    refresh_error = 0x0114,
    permission_request = 0x0008,
    permission_success = 0x0108,
    permission_error = 0x0118,
    send_indication = 0x0016,
    data_indication = 0x0017,
};

// Attribute types.
enum : uint16_t {
    mapped_address = 0x0001,
    username = 0x0006,
    message_integrity = 0x0008,
    error_code_attribute = 0x0009,
    lifetime = 0x000D,
    xor_peer_address = 0x0012,
    data_attribute = 0x0013,
    realm = 0x0014,
    nonce = 0x0015,
    xor_relayed_address = 0x0016,
    requested_transport = 0x0019,
    xor_mapped_address = 0x0020,
};

struct Attribute {
    uint16_t type = 0;
    std::vector<uint8_t> value;  // without padding
};

struct Message {
    uint16_t type = 0;  // method and class bits together, host order
    uint8_t transaction_id[12] = {};
    std::vector<Attribute> attributes;  // in the order added or read; repeats kept

    void add(uint16_t type, const void* bytes, size_t length);
    void add_u32(uint16_t type, uint32_t value);
    // XORed with the cookie and this message's transaction id, which must already be final.
    void add_xor_address(uint16_t type, const RawAddress& address);
    // The first attribute of that type.
    const std::vector<uint8_t>* find(uint16_t type) const;
    // False when absent or too short (8 bytes, 20 for family 2 = IPv6; any other family reads
    // as IPv4). The XOR is undone for every type but MAPPED-ADDRESS.
    bool read_address(uint16_t type, RawAddress& out) const;
    // class x 100 + number from the first ERROR-CODE; 0 when absent or shorter than 4 bytes.
    int error_code() const;
    // The first attribute of that type as its bytes; empty when absent.
    std::string text(uint16_t type) const;
};

// Header, attributes with padding, and with a non-empty key MESSAGE-INTEGRITY last (its HMAC
// taken with the final length already in the header).
std::vector<uint8_t> build_request(const Message& message, const std::vector<uint8_t>& key);
// At least 20 bytes, top two bits clear, the cookie, a length that is a multiple of 4 and
// accounts for the whole datagram exactly.
bool is_message(const void* data, size_t size);
// False unless is_message, or when an attribute's value runs past the datagram: a message is
// taken whole or not at all.
bool parse(const void* data, size_t size, Message& out);
// 12 random bytes from one process-wide generator.
void new_transaction_id(uint8_t out[12]);
// MD5 of user:realm:password, bytes as they are (no SASLprep).
std::vector<uint8_t> long_term_key(const std::string& user, const std::string& realm, const std::string& password);

}  // namespace qznet::stun
