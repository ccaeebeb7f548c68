// The match datagrams: every message two copies of the game exchange during a match starts with
// the 13-byte header "QZNP", a type and the match's session id; fields follow without padding,
// integers little-endian, texts as a length byte and at most 255 bytes. The other copy parses
// these bytes, so every width and order here is part of the protocol.
//
// Body layouts (after the header):
//   1 hello    u16 protocol (2), text game, text version, u64 rom hash, text name, u8 delay,
//              [text tag]
//   2 answer   text name, u32 settings size, u32 chunk count, u64 token, [text tag]
//   3 refusal  u8 reason (1 version or protocol, 2 game, 3 ROM), text version
//   4 chunk    u32 index, u16 length, length bytes of the settings blob from index x 1024
//   5 ack      u32 pieces held without a gap, u64 token
//   6 ready    u64 token
//   7 start    (empty)
//   8 inputs   u32 have, u32 frames, i8 lead, u8 flags, u32 time, u32 echo, u16 held,
//              u32 hash frame, u64 hash, u32 first, u8 count, count x u16 inputs, [u8 allowance]
//   9 leave    [u8 reason]
// Fields in brackets are written only in the cases the session names; a reader tests whether
// bytes remain before it reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qznet {

enum class Msg : uint8_t {
    hello = 1,
    answer = 2,
    refusal = 3,
    chunk = 4,
    ack = 5,
    ready = 6,
    start = 7,
    inputs = 8,
    leave = 9,
};

inline constexpr char datagram_magic[4] = {'Q', 'Z', 'N', 'P'};
inline constexpr size_t header_size = 13;
inline constexpr uint16_t protocol_version = 2;
inline constexpr uint32_t chunk_bytes = 1024;
inline constexpr uint32_t max_inputs_carried = 240;
inline constexpr uint32_t no_frame = 0xFFFFFFFF;

// A cursor over a received datagram. A read past the end never faults: it clears `ok`, leaves
// the position at the end and yields the bytes it found (little-endian, the rest zero) or an
// empty text; once `ok` is clear every read yields 0 or an empty text and reads nothing.
struct Reader {
    const uint8_t* position = nullptr;
    const uint8_t* end = nullptr;
    bool ok = true;

    Reader(const void* data, size_t length)
        : position(static_cast<const uint8_t*>(data)), end(static_cast<const uint8_t*>(data) + length) {}

    size_t left() const { return size_t(end - position); }
    uint8_t u8() { return uint8_t(value(1)); }
    uint16_t u16() { return uint16_t(value(2)); }
    uint32_t u32() { return uint32_t(value(4)); }
    uint64_t u64() { return value(8); }
    // The length byte, then that many bytes; when fewer remain, only the length byte is taken.
    std::string text();

private:
    uint64_t value(int bytes);
};

// A new datagram holding the header.
std::vector<uint8_t> put_header(uint8_t type, uint64_t session_id);
void put_u8(std::vector<uint8_t>& out, uint8_t value);
void put_u16(std::vector<uint8_t>& out, uint16_t value);
void put_u32(std::vector<uint8_t>& out, uint32_t value);
void put_u64(std::vector<uint8_t>& out, uint64_t value);
// The length byte and at most the text's first 255 bytes.
void put_text(std::vector<uint8_t>& out, const std::string& text);

// (a << 32) XOR (steady nanoseconds x 0x9e3779b97f4a7c15) XOR b, a and b from the system's
// random device. Also the host token of an answer.
uint64_t random_session_id();

// The characters of `text` with codes 32 to 126, in order, at most `limit` of them.
std::string printable(const std::string& text, size_t limit);
// A version text that came from the peer, fit to show: printable with limit 40, then only
// ASCII letters, digits and "+-._"; "another version" when nothing is left.
std::string clean_version(const std::string& text);

}  // namespace qznet
