// libFuzzer target: the four spectating readers on hostile bytes. The first byte picks the
// reader (start, frames for a watcher, snapshot, match header JSON); the rest is the message.
// Nothing may read or write outside a buffer (AddressSanitizer watches), no behaviour may be
// undefined, and what a reader accepts must keep the formats' limits. The snapshot reader gets
// the widest state bounds and must never size more than the S + E bytes the message declares.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "net/match_datagrams.h"
#include "net/spectate_messages.h"

namespace {

using namespace qznet::watch;

void write_seed(const char* folder, const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> with_pick(uint8_t pick, const std::vector<uint8_t>& message) {
    std::vector<uint8_t> out = {pick};
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

// A type 4 message as the lobby writes it.
std::vector<uint8_t> frames_for_watcher() {
    std::vector<uint8_t> out = {'Q', 'Z', 'W', '1', 4, 1};
    qznet::put_u64(out, 99);
    qznet::put_u8(out, 1);
    qznet::put_u32(out, 30);
    qznet::put_u32(out, 2);
    for (uint8_t s : {1, 0, 2, 1, 0}) qznet::put_u8(out, s);
    qznet::put_u32(out, 0xFFFFFFFF);
    qznet::put_u32(out, 10);
    qznet::put_u32(out, 3);
    for (int i = 0; i < 6; ++i) qznet::put_u16(out, uint16_t(i * 77));
    qznet::put_u16(out, 1);
    qznet::put_u32(out, 12);
    qznet::put_u64(out, 0x123456789ABCDEFull);
    return out;
}

void fail() { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* seeds = std::getenv("QZ3_FUZZ_SEEDS");
    if (seeds == nullptr) return 0;
    Start start;
    start.match_id = 7;
    start.header = {"qz3", "v1+stage", "00112233445566aa", "build", "ANNA", "BO", "FI", "SE", true};
    start.start = {'Q', 'Z', '3', 'B', 0, 1, 2, 3};
    write_seed(seeds, "start", with_pick(0, start_message(start)));
    write_seed(seeds, "frames", with_pick(1, frames_for_watcher()));
    Snapshot snap;
    snap.match_id = 7;
    snap.frame = 1200;
    snap.format_id = 0x1234;
    snap.state.assign(300, 0);
    for (size_t i = 0; i < snap.state.size(); i += 7) snap.state[i] = uint8_t(i);
    snap.extra = {1, 2, 3};
    snap.hash = qznet::quarter_hash(snap.state.data(), snap.state.size(), 24);
    write_seed(seeds, "snapshot", with_pick(2, deflate(snap, 1)));
    const std::string json = match_header_json(start.header);
    write_seed(seeds, "header", with_pick(3, std::vector<uint8_t>(json.begin(), json.end())));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t* begin = data + 1;
    const uint8_t* end = data + size;
    switch (data[0] % 4) {
    case 0: {
        Start s;
        if (read_start(begin, end, s)) {
            if (s.match_id == 0 || s.start.size() > max_start_bytes || s.header.game.empty()) fail();
            if (s.header.p1.size() > 10 || s.header.c1.size() > 2 || s.header.terms.size() > 64) fail();
        }
        break;
    }
    case 1: {
        WatchFrames m;
        if (read_frames(begin, end, m)) {
            const uint64_t n = m.frames.inputs.size() / 2;
            if (n > max_watch_frames || m.frames.first + n > max_frame || m.lobby_frames > max_frame) fail();
            if (m.frames.match_id != m.match_id) fail();
        }
        break;
    }
    case 2: {
        Snapshot s;
        if (read_snapshot(begin, end, s, 0, ~uint64_t(0))) {
            if (s.match_id == 0 || s.frame > max_frame || s.state.size() > max_state_bytes ||
                s.extra.size() > max_extra_bytes)
                fail();
        }
        break;
    }
    default: {
        Header h;
        read_header_json(std::string(reinterpret_cast<const char*>(begin), size - 1), h);
        for (const std::string* text : {&h.game, &h.terms, &h.content, &h.build, &h.p1, &h.p2, &h.c1, &h.c2})
            for (char c : *text)
                if (c < 32 || c > 126) fail();
        break;
    }
    }
    return 0;
}
