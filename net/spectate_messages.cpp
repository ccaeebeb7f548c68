#include "net/spectate_messages.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "net/json.h"
#include "net/match_datagrams.h"
#include "net/state_hash.h"

namespace qznet {

uint64_t quarter_step(uint64_t hash, const uint8_t* state, size_t length, uint64_t offset, int quarter) {
    const uint64_t skip = std::min<uint64_t>(offset, length);
    const uint64_t rest = length - skip;
    // rest is below 2^63 for any buffer, so rest x 4 cannot wrap.
    const uint64_t from = skip + rest * uint64_t(quarter) / 4;
    const uint64_t to = skip + rest * uint64_t(quarter + 1) / 4;
    return (hash ^ state_hash(state + from, size_t(to - from))) * 0x100000001b3ull;
}

uint64_t quarter_hash(const uint8_t* state, size_t length, uint64_t offset) {
    uint64_t h = quarter_seed;
    for (int q = 0; q < 4; ++q) h = quarter_step(h, state, length, offset, q);
    return h;
}

namespace watch {
namespace {

constexpr uint8_t version = 1;
constexpr char magic[4] = {'Q', 'Z', 'W', '1'};

std::vector<uint8_t> head(Type type, uint64_t match_id) {
    std::vector<uint8_t> out(magic, magic + 4);
    put_u8(out, type);
    put_u8(out, version);
    put_u64(out, match_id);
    return out;
}

// The magic, the expected type and the version; then the match id.
bool read_head(Reader& in, Type type, uint64_t& match_id) {
    if (in.left() < 4 || std::memcmp(in.position, magic, 4) != 0) return false;
    in.position += 4;
    if (in.u8() != type || in.u8() != version) return false;
    match_id = in.u64();
    return in.ok;
}

void put_frames_body(std::vector<uint8_t>& out, const Frames& frames) {
    const size_t n = frames.inputs.size() / 2;
    const size_t m = std::min<size_t>(frames.marks.size(), 65535);
    put_u32(out, frames.first);
    put_u32(out, uint32_t(n));
    out.reserve(out.size() + 4 * n + 2 + 12 * m + 5);
    for (size_t i = 0; i < 2 * n; ++i) put_u16(out, frames.inputs[i]);
    put_u16(out, uint16_t(m));
    for (size_t i = 0; i < m; ++i) {
        put_u32(out, frames.marks[i].frame);
        put_u64(out, frames.marks[i].hash);
    }
}

bool read_frames_body(Reader& in, uint32_t limit, Frames& out) {
    out.first = in.u32();
    const uint32_t n = in.u32();
    if (!in.ok || n > limit || in.left() / 4 < n) return false;
    out.inputs.resize(size_t(n) * 2);
    for (uint16_t& word : out.inputs) word = in.u16();
    const uint16_t m = in.u16();
    if (!in.ok || in.left() / 12 < m) return false;
    out.marks.clear();
    out.marks.reserve(m);
    for (uint32_t i = 0; i < m; ++i) {
        HashMark mark;
        mark.frame = in.u32();
        const uint64_t low = in.u32();
        const uint64_t high = in.u32();
        mark.hash = low | (high << 32);
        out.marks.push_back(mark);
    }
    return in.ok && uint64_t(out.first) + n <= max_frame;
}

// The printable ASCII characters of a string member, at most `limit`; empty for anything else.
std::string member_text(const json::Value& object, const char* key, size_t limit) {
    return printable(object[key].str(), limit);
}

}  // namespace

std::string match_header_json(const Header& h) {
    std::string out = "{\"game\":" + json::quote(h.game) + ",\"terms\":" + json::quote(h.terms) +
                      ",\"content\":" + json::quote(h.content) + ",\"build\":" + json::quote(h.build) +
                      ",\"p1\":" + json::quote(h.p1) + ",\"p2\":" + json::quote(h.p2) + ",\"c1\":" + json::quote(h.c1) +
                      ",\"c2\":" + json::quote(h.c2);
    out += h.snap ? ",\"snap\":1}" : "}";
    return out;
}

bool read_header_json(const std::string& text, Header& out) {
    json::Value root;
    if (!json::parse(text, root) || root.kind != 5) return false;
    out.game = member_text(root, "game", 16);
    out.terms = member_text(root, "terms", 64);
    out.content = member_text(root, "content", 32);
    out.build = member_text(root, "build", 64);
    out.p1 = member_text(root, "p1", 10);
    out.p2 = member_text(root, "p2", 10);
    out.c1 = member_text(root, "c1", 2);
    out.c2 = member_text(root, "c2", 2);
    const json::Value& snap = root["snap"];
    out.snap = snap.kind == 2 && snap.number == 1;
    return !out.game.empty();
}

std::vector<uint8_t> start_message(const Start& start) {
    std::string json = match_header_json(start.header);
    if (json.size() > max_header_json) json.resize(max_header_json);
    std::vector<uint8_t> out = head(start_type, start.match_id);
    out.reserve(head_size + 6 + json.size() + start.start.size());
    put_u16(out, uint16_t(json.size()));
    out.insert(out.end(), json.begin(), json.end());
    put_u32(out, uint32_t(start.start.size()));
    out.insert(out.end(), start.start.begin(), start.start.end());
    return out;
}

std::vector<uint8_t> frames_message(const Frames& frames) {
    std::vector<uint8_t> out = head(push_type, frames.match_id);
    put_frames_body(out, frames);
    out.insert(out.end(), frames.scores.begin(), frames.scores.end());
    return out;
}

std::vector<uint8_t> deflate(const Snapshot& s, int level) {
    return deflate(s.match_id, s.frame, s.format_id, s.hash, s.state.data(), s.state.size(), s.extra.data(),
                   s.extra.size(), level);
}

std::vector<uint8_t> deflate(uint64_t match_id, uint32_t frame, uint32_t format_id, uint64_t hash, const uint8_t* state,
                             size_t state_length, const uint8_t* extra, size_t extra_length, int level) {
    if (state_length > max_state_bytes || extra_length > max_extra_bytes || match_id == 0) return {};
    std::vector<uint8_t> out = head(snapshot_type, match_id);
    put_u32(out, frame);
    put_u32(out, format_id);
    put_u64(out, hash);
    put_u32(out, uint32_t(state_length));
    put_u32(out, uint32_t(extra_length));
    put_u32(out, 0);  // the packed length, once known

    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) return {};
    const uLong bound = deflateBound(&z, uLong(state_length + extra_length)) + 64;
    out.resize(snapshot_prefix + bound);
    z.next_out = out.data() + snapshot_prefix;
    z.avail_out = uInt(bound);
    z.next_in = const_cast<Bytef*>(state);
    z.avail_in = uInt(state_length);
    int result = ::deflate(&z, Z_NO_FLUSH);
    if (result == Z_OK) {
        z.next_in = const_cast<Bytef*>(extra);
        z.avail_in = uInt(extra_length);
        result = ::deflate(&z, Z_FINISH);
    }
    const uint64_t packed = z.total_out;
    deflateEnd(&z);
    if (result != Z_STREAM_END || packed > max_packed_bytes) return {};
    out.resize(snapshot_prefix + packed);
    for (int i = 0; i < 4; ++i) out[38 + size_t(i)] = uint8_t(packed >> (8 * i));
    return out;
}

bool read_start(const uint8_t* data, const uint8_t* end, Start& out) {
    Reader in(data, size_t(end - data));
    if (!read_head(in, start_type, out.match_id)) return false;
    if (in.left() < 2) return false;
    const uint16_t json_length = in.u16();
    if (in.left() < json_length) return false;
    const std::string json(reinterpret_cast<const char*>(in.position), json_length);
    in.position += json_length;
    const uint32_t start_length = in.u32();
    if (!in.ok || start_length > max_start_bytes || in.left() < start_length) return false;
    out.start.assign(in.position, in.position + start_length);
    return read_header_json(json, out.header) && out.match_id != 0;
}

bool read_frames(const uint8_t* data, const uint8_t* end, WatchFrames& out) {
    Reader in(data, size_t(end - data));
    if (!read_head(in, frames_type, out.match_id)) return false;
    out.state = in.u8();
    out.lobby_frames = in.u32();
    out.watchers = in.u32();
    for (uint8_t& score : out.frames.scores) score = in.u8();
    in.u32();  // reserved
    if (!in.ok || !read_frames_body(in, max_watch_frames, out.frames)) return false;
    out.frames.match_id = out.match_id;
    return in.ok && out.lobby_frames <= max_frame;
}

bool read_snapshot(const uint8_t* data, const uint8_t* end, Snapshot& out, uint64_t least, uint64_t greatest) {
    Reader in(data, size_t(end - data));
    if (!read_head(in, snapshot_type, out.match_id)) return false;
    out.frame = in.u32();
    out.format_id = in.u32();
    out.hash = in.u64();
    const uint32_t s = in.u32();
    const uint32_t e = in.u32();
    const uint32_t p = in.u32();
    if (!in.ok || out.match_id == 0 || s > max_state_bytes || s < least || s > greatest) return false;
    if (e > max_extra_bytes || p > max_packed_bytes) return false;
    if (in.left() != p || out.frame > max_frame) return false;

    out.state.assign(s, 0);
    out.extra.assign(e, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.position);
    z.avail_in = p;
    int result = Z_OK;
    if (s > 0) {
        z.next_out = out.state.data();
        z.avail_out = s;
        result = inflate(&z, Z_NO_FLUSH);
    }
    if (result == Z_OK && (s == 0 || z.avail_out == 0)) {
        uint8_t scratch = 0;
        z.next_out = e > 0 ? out.extra.data() : &scratch;
        z.avail_out = e > 0 ? e : 1;
        result = inflate(&z, Z_FINISH);
    } else if (result != Z_STREAM_END) {
        result = Z_DATA_ERROR;
    }
    const bool whole = result == Z_STREAM_END && z.avail_in == 0 && z.total_out == uint64_t(s) + e;
    inflateEnd(&z);
    return whole;
}

uint64_t new_watch_id() {
    std::random_device device("default");
    const uint64_t a = device();
    const uint64_t b = device();
    const uint64_t r = (a << 32) ^ b;
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const uint64_t c = uint64_t(micros) * 1000u * 0x9e3779b97f4a7c15ull;
    return r == c ? 1 : r ^ c;
}

}  // namespace watch
}  // namespace qznet
