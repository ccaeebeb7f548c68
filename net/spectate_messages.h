// The spectating messages: everything that crosses the lobby so that people who do not play a
// match can watch it. Every message is one byte string that starts with a 14-byte head: the
// magic "QZW1", a type, the version 1 and the match id (u64). Integers are little-endian.
//
//   1 start     u16 J, J bytes of the match header JSON, u32 S (at most 4 MiB), S start bytes
//   2 push      frames body, 5 score bytes                      (host to lobby)
//   4 frames    u8 match state, u32 lobby frames, u32 watchers, 5 score bytes, u32 reserved
//               (FF FF FF FF), frames body of at most 2048 frames   (lobby to watcher)
//   5 snapshot  u32 frame, u32 format id, u64 hash, u32 S, u32 E, u32 P, P bytes of one zlib
//               stream that inflates to the S state bytes and then the E extra bytes
//
// A frames body is u32 first, u32 n, n pairs of u16 inputs (side 1, side 2), u16 m and m marks
// of u32 frame and u64 hash. No match goes past frame 500,000, and no reader accepts a frame
// number beyond it.
//
// The readers take hostile bytes: every length is checked against what is left and against its
// limit before anything is sized from it, and a snapshot inflates only into the S + E bytes it
// declared. They run on download threads and touch nothing but their arguments.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qznet {

// The hash of a state that proves a snapshot or a replayed frame right: the bytes after the
// first `offset` cut into four pieces, each hashed with state_hash and folded in order. Because
// a piece depends only on the bytes and its index, the hash can be spread over four frames.
uint64_t quarter_hash(const uint8_t* state, size_t length, uint64_t offset);
inline constexpr uint64_t quarter_seed = 0x9e3779b97f4a7c15ull;
// Folds piece `quarter` (0 to 3) into `hash`; quarter_seed and the four pieces in order give
// quarter_hash.
uint64_t quarter_step(uint64_t hash, const uint8_t* state, size_t length, uint64_t offset, int quarter);

namespace watch {

inline constexpr uint32_t max_frame = 500000;
inline constexpr size_t head_size = 14;
inline constexpr size_t max_header_json = 4096;
inline constexpr uint32_t max_start_bytes = 0x400000;
inline constexpr uint32_t max_watch_frames = 2048;  // in one type 4 message
inline constexpr uint32_t max_push_frames = 4096;   // in one type 2 push
inline constexpr uint32_t max_state_bytes = 0x4000000;
inline constexpr uint32_t max_extra_bytes = 0x100000;
inline constexpr uint32_t max_packed_bytes = 0x1000000;
inline constexpr size_t snapshot_prefix = 42;

enum Type : uint8_t { start_type = 1, push_type = 2, frames_type = 4, snapshot_type = 5 };

// The match header, the short JSON object inside the start message.
struct Header {
    std::string game;     // the game id text
    std::string terms;    // the match terms text
    std::string content;  // identity of the game files, 16 lower-case hexadecimal digits
    std::string build;    // the program's build text
    std::string p1, p2;   // the names shown for side 1 and side 2
    std::string c1, c2;   // their two-letter countries
    bool snap = false;    // the game has a state format, so snapshots can be asked for
    bool operator==(const Header&) const = default;
};

struct Start {
    uint64_t match_id = 0;
    Header header;
    std::vector<uint8_t> start;  // the settings blob the match session started with
    bool operator==(const Start&) const = default;
};

struct HashMark {
    uint32_t frame = 0;
    uint64_t hash = 0;  // quarter hash of the host's state saved at that frame
    bool operator==(const HashMark&) const = default;
};

struct Frames {
    uint64_t match_id = 0;
    uint32_t first = 0;            // frame of the first input pair
    std::vector<uint16_t> inputs;  // two words per frame: side 1, side 2
    std::vector<HashMark> marks;   // ascending frames
    // Matches won by side 1 and side 2, rounds won by side 1 and side 2 (each 0..255), and
    // flags: bit 0 in the last push of a match that has ended.
    std::array<uint8_t, 5> scores{};
    bool operator==(const Frames&) const = default;
};

struct WatchFrames {
    uint64_t match_id = 0;
    uint8_t state = 0;  // 2: the match has ended and the lobby holds all of its frames
    uint32_t lobby_frames = 0;
    uint32_t watchers = 0;
    Frames frames;  // its match_id is the message's
    bool operator==(const WatchFrames&) const = default;
};

struct Snapshot {
    uint64_t match_id = 0;
    uint32_t frame = 0;      // the frame whose state this is
    uint32_t format_id = 0;  // the Game's state format
    uint64_t hash = 0;       // quarter hash of `state` with the Game's hash offset
    std::vector<uint8_t> state;
    std::vector<uint8_t> extra;  // the Game's snapshot_extra for that frame
    bool operator==(const Snapshot&) const = default;
};

// --- writers: the whole message --------------------------------------------------------------
// Type 1; the header JSON cut to its first 4096 bytes (a reader then refuses it).
std::vector<uint8_t> start_message(const Start& start);
// Type 2; n is half the input words, and at most 65,535 marks are written.
std::vector<uint8_t> frames_message(const Frames& frames);
// Type 5 at the zlib `level`; empty when the match id is 0, the state is over 64 MiB, the extra
// bytes over 1 MiB, zlib fails or the packed stream is over 16 MiB.
std::vector<uint8_t> deflate(const Snapshot& snapshot, int level);
// The same from borrowed bytes, so that a caller holding them elsewhere need not copy them.
std::vector<uint8_t> deflate(uint64_t match_id, uint32_t frame, uint32_t format_id, uint64_t hash, const uint8_t* state,
                             size_t state_length, const uint8_t* extra, size_t extra_length, int level);
std::string match_header_json(const Header& header);

// --- readers: false for anything malformed; the record means something only after true -----
bool read_start(const uint8_t* data, const uint8_t* end, Start& out);
bool read_frames(const uint8_t* data, const uint8_t* end, WatchFrames& out);
// `least` and `greatest` bound the state length: the Game's state_bounds, taken by the caller.
bool read_snapshot(const uint8_t* data, const uint8_t* end, Snapshot& out, uint64_t least, uint64_t greatest);
bool read_header_json(const std::string& text, Header& out);

// A new match id, never 0.
uint64_t new_watch_id();

}  // namespace watch
}  // namespace qznet
