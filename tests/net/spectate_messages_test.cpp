// The spectating messages: frames bodies at their limits, start messages and the match header,
// snapshots that must inflate to exactly what they declare (and streams that would inflate to far
// more, refused without growing memory past the declared bytes), the quarter hash and the ids.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "net/match_datagrams.h"
#include "net/spectate_messages.h"
#include "net/state_hash.h"
#include "tests/net/spectate_relay.h"

// Bytes asked of operator new while `counting` is set: what a reader allocates for one message.
namespace {
std::atomic<bool> counting{false};
std::atomic<uint64_t> counted{0};
}  // namespace

// The replacements pair malloc with free; GCC sees only operator new and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    if (counting.load(std::memory_order_relaxed)) counted.fetch_add(size, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace qznet::watch;

std::vector<uint16_t> words(uint32_t frames, uint16_t seed = 1) {
    std::vector<uint16_t> w(2 * size_t(frames));
    for (size_t i = 0; i < w.size(); ++i) w[i] = uint16_t(seed + i * 37);
    return w;
}

WatchFrames watch_frames(uint32_t first, uint32_t n, uint32_t lobby_frames, uint32_t marks = 0) {
    WatchFrames m;
    m.match_id = 0x1122334455667788ull;
    m.state = 1;
    m.lobby_frames = lobby_frames;
    m.watchers = 3;
    m.frames.match_id = m.match_id;  // the reader copies the message's into it
    m.frames.first = first;
    m.frames.inputs = words(n);
    for (uint32_t i = 0; i < marks; ++i) m.frames.marks.push_back({first + i, 0xA0B0C0D0E0F00000ull + i});
    m.frames.scores = {1, 2, 3, 4, 1};
    return m;
}

bool reads_frames(const std::vector<uint8_t>& bytes, WatchFrames& out) {
    return read_frames(bytes.data(), bytes.data() + bytes.size(), out);
}

TEST(SpectateMessages, frames_bodies_at_their_limits) {
    struct Row {
        const char* name;
        uint32_t first, n, lobby_frames, marks;
        bool ok;
    };
    const Row rows[] = {
        {"empty body (10 bytes)", 0, 0, 500000, 0, true},
        {"lobby frames past the last frame", 0, 0, 500001, 0, false},
        {"first + n = 500,001", 499999, 2, 0, 0, false},
        {"first + n = 500,000", 499999, 1, 0, 0, true},
        {"2048 frames", 10, 2048, 3000, 3, true},
        {"2049 frames", 10, 2049, 3000, 0, false},
        {"marks", 7, 5, 12, 5, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WatchFrames m = watch_frames(row.first, row.n, row.lobby_frames, row.marks);
        const std::vector<uint8_t> bytes = qz3test::watch_frames_message(m);
        if (row.n == 0 && row.marks == 0) {
            EXPECT_EQ(bytes.size(), 32u + 10u);
        }
        WatchFrames got;
        ASSERT_EQ(reads_frames(bytes, got), row.ok);
        if (row.ok) {
            EXPECT_EQ(got, m);
        }
    }
}

TEST(SpectateMessages, a_frames_message_refuses_every_cut_and_a_wrong_head) {
    const std::vector<uint8_t> whole = qz3test::watch_frames_message(watch_frames(100, 20, 500, 2));
    WatchFrames got;
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(length));
        EXPECT_FALSE(reads_frames(cut, got)) << "cut to " << length << " bytes";
    }
    std::vector<uint8_t> longer = whole;
    longer.insert(longer.end(), {1, 2, 3});
    EXPECT_TRUE(reads_frames(longer, got)) << "bytes after the body are ignored";

    struct Change {
        const char* name;
        size_t at;
        uint8_t value;
    };
    const Change changes[] = {
        {"magic", 3, '2'},
        {"type 2", 4, 2},
        {"version 2", 5, 2},
        {"a mark count past the end", 32 + 8 + 80, 3},  // 3 marks where 2 follow
        {"a frame count past the end", 32 + 4, 50},     // 200 bytes of inputs where 106 follow
    };
    for (const Change& c : changes) {
        std::vector<uint8_t> bad = whole;
        bad[c.at] = c.value;
        EXPECT_FALSE(reads_frames(bad, got)) << c.name;
    }
}

TEST(SpectateMessages, pushes_carry_what_the_feed_gives) {
    Frames f;
    f.match_id = 99;
    f.first = 4096;
    f.inputs = words(3);
    f.inputs.push_back(0xFFFF);  // an odd word is not a frame and is not written
    f.marks = {{4096, 1}, {4098, 0xFFFFFFFFFFFFFFFFull}};
    f.scores = {255, 0, 2, 1, 1};
    const std::vector<uint8_t> bytes = frames_message(f);
    EXPECT_EQ(bytes.size(), 14u + 8 + 12 + 2 + 24 + 5);
    Frames got;
    ASSERT_TRUE(qz3test::read_push(bytes.data(), bytes.data() + bytes.size(), got));
    f.inputs.pop_back();
    EXPECT_EQ(got, f);

    f.marks.assign(65536, HashMark{1, 2});
    const std::vector<uint8_t> many = frames_message(f);
    ASSERT_TRUE(qz3test::read_push(many.data(), many.data() + many.size(), got));
    EXPECT_EQ(got.marks.size(), 65535u);
}

Start sample_start() {
    Start s;
    s.match_id = 0x0102030405060708ull;
    s.header = {"qz3", "1.0+stage", "00112233aabbccdd", "build 7", "ALICE", "BOB", "FI", "JP", true};
    s.start = std::vector<uint8_t>(3000, 0x5A);
    return s;
}

bool reads_start(const std::vector<uint8_t>& bytes, Start& out) {
    return read_start(bytes.data(), bytes.data() + bytes.size(), out);
}

TEST(SpectateMessages, start_messages_and_their_refusals) {
    const Start s = sample_start();
    const std::vector<uint8_t> bytes = start_message(s);
    Start got;
    ASSERT_TRUE(reads_start(bytes, got));
    EXPECT_EQ(got, s);

    std::vector<uint8_t> longer = bytes;
    longer.push_back(7);
    EXPECT_TRUE(reads_start(longer, got)) << "bytes after the start bytes are ignored";
    for (size_t length = 0; length < bytes.size(); length += 97) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(length));
        EXPECT_FALSE(reads_start(cut, got)) << "cut to " << length;
    }

    struct Row {
        const char* name;
        void (*change)(Start&);
    };
    const Row rows[] = {
        {"match id 0", [](Start& x) { x.match_id = 0; }},
        {"no game", [](Start& x) { x.header.game.clear(); }},
        {"start bytes over 4 MiB", [](Start& x) { x.start.assign(0x400001, 1); }},
        {"a header cut at 4096 bytes", [](Start& x) { x.header.terms.assign(5000, 't'); }},
    };
    for (const Row& row : rows) {
        Start changed = s;
        row.change(changed);
        const std::vector<uint8_t> message = start_message(changed);
        EXPECT_FALSE(message.empty()) << row.name << ": written";
        EXPECT_FALSE(reads_start(message, got)) << row.name << ": refused";
    }
    Start at_limit = s;
    at_limit.start.assign(0x400000, 2);
    EXPECT_TRUE(reads_start(start_message(at_limit), got));
    EXPECT_EQ(got.start.size(), 0x400000u);
}

TEST(SpectateMessages, the_header_json_is_written_exactly) {
    Header h{"qz3", "te\"r\\ms", "c", "b\x01", "P1", "P\xC3\xA4", "FI", "SE", false};
    EXPECT_EQ(match_header_json(h),
              "{\"game\":\"qz3\",\"terms\":\"te\\\"r\\\\ms\",\"content\":\"c\",\"build\":\"b\\u0001\",\"p1\":\"P1\","
              "\"p2\":\"P\xC3\xA4\",\"c1\":\"FI\",\"c2\":\"SE\"}");
    h.snap = true;
    const std::string with_snap = match_header_json(h);
    EXPECT_EQ(with_snap.substr(with_snap.size() - 10), ",\"snap\":1}");
}

TEST(SpectateMessages, the_header_reader_keeps_printable_ascii_within_each_limit) {
    struct Row {
        const char* json;
        bool ok;
        Header want;
    };
    const Row rows[] = {
        {"{\"game\":\"qz3\",\"snap\":1}", true, {"qz3", "", "", "", "", "", "", "", true}},
        {"{\"game\":\"qz3\",\"snap\":true}", true, {"qz3", "", "", "", "", "", "", "", false}},
        {"{\"game\":\"qz3\",\"snap\":2}", true, {"qz3", "", "", "", "", "", "", "", false}},
        {"{\"game\":\"qz3\",\"p1\":\"ABCDEFGHIJKL\",\"p2\":\"A\xC3\xA4Z\",\"c1\":\"FIN\",\"c2\":7}",
         true,
         {"qz3", "", "", "", "ABCDEFGHIJ", "AZ", "FI", "", false}},
        {"{\"game\":\"0123456789abcdefXYZ\",\"terms\":\"a\\tb\"}  trailing",
         true,
         {"0123456789abcdef", "ab", "", "", "", "", "", "", false}},
        {"{\"game\":\"\",\"p1\":\"X\"}", false, {}},
        {"{\"p1\":\"X\"}", false, {}},
        {"[\"game\",\"qz3\"]", false, {}},
        {"not json", false, {}},
    };
    for (const Row& row : rows) {
        Header got;
        ASSERT_EQ(read_header_json(row.json, got), row.ok) << row.json;
        if (row.ok) {
            EXPECT_EQ(got, row.want) << row.json;
        }
    }
}

Snapshot sample_snapshot(size_t state_bytes, size_t extra_bytes) {
    Snapshot s;
    s.match_id = 77;
    s.frame = 20000;
    s.format_id = 0x1234;
    s.state.resize(state_bytes);
    for (size_t i = 0; i < state_bytes; ++i) s.state[i] = uint8_t((i * 7) ^ (i >> 9));
    s.extra.assign(extra_bytes, 0xEE);
    s.hash = qznet::quarter_hash(s.state.data(), s.state.size(), 24);
    return s;
}

bool reads_snapshot(const std::vector<uint8_t>& bytes, Snapshot& out, uint64_t least = 0,
                    uint64_t greatest = ~uint64_t(0)) {
    return read_snapshot(bytes.data(), bytes.data() + bytes.size(), out, least, greatest);
}

// A snapshot message around a zlib stream of the caller's, with the lengths it declares.
std::vector<uint8_t> around(const std::vector<uint8_t>& stream, uint32_t s, uint32_t e, uint32_t p,
                            uint32_t frame = 5) {
    std::vector<uint8_t> out = {'Q', 'Z', 'W', '1', 5, 1};
    qznet::put_u64(out, 77);
    qznet::put_u32(out, frame);
    qznet::put_u32(out, 1);
    qznet::put_u64(out, 0);
    qznet::put_u32(out, s);
    qznet::put_u32(out, e);
    qznet::put_u32(out, p);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

std::vector<uint8_t> zlib_of(const std::vector<uint8_t>& bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 6);
    out.resize(size);
    return out;
}

TEST(SpectateMessages, snapshots_inflate_to_exactly_what_they_declare) {
    const Snapshot s = sample_snapshot(100000, 300);
    const std::vector<uint8_t> bytes = deflate(s, 1);
    ASSERT_FALSE(bytes.empty());
    Snapshot got;
    ASSERT_TRUE(reads_snapshot(bytes, got, 100000, 100000));
    EXPECT_EQ(got, s);
    const Snapshot no_extra = sample_snapshot(5000, 0);
    ASSERT_TRUE(reads_snapshot(deflate(no_extra, 1), got)) << "E = 0 inflates into the scratch byte";
    EXPECT_EQ(got, no_extra);

    const std::vector<uint8_t> data(6000, 3);
    const std::vector<uint8_t> stream = zlib_of(data);
    const uint32_t p = uint32_t(stream.size());
    std::vector<uint8_t> one_more = stream;
    one_more.push_back(0);
    struct Row {
        const char* name;
        std::vector<uint8_t> message;
        uint64_t least, greatest;
        bool ok;
    };
    const Row rows[] = {
        {"as declared", around(stream, 6000, 0, p), 0, 6000, true},
        {"state and extra split anywhere", around(stream, 5999, 1, p), 0, 6000, true},
        {"a byte after the stream", around(one_more, 6000, 0, p), 0, 6000, false},
        {"P one past the stream", around(one_more, 6000, 0, p + 1), 0, 6000, false},
        {"inflates to fewer than S", around(stream, 6001, 0, p), 0, 7000, false},
        {"inflates to fewer than S + E", around(stream, 6000, 1, p), 0, 7000, false},
        {"inflates to more than S + E", around(stream, 5000, 999, p), 0, 7000, false},
        {"S below the least", around(stream, 6000, 0, p), 6001, 7000, false},
        {"S above the greatest", around(stream, 6000, 0, p), 0, 5999, false},
        {"S over 64 MiB", around(stream, 0x4000001, 0, p), 0, ~uint64_t(0), false},
        {"E over 1 MiB", around(stream, 0, 0x100001, p), 0, ~uint64_t(0), false},
        {"P over 16 MiB", around(stream, 6000, 0, 0x1000001), 0, 6000, false},
        {"frame 500,000", around(stream, 6000, 0, p, 500000), 0, 6000, true},
        {"frame 500,001", around(stream, 6000, 0, p, 500001), 0, 6000, false},
        {"not a zlib stream", around(std::vector<uint8_t>(p, 0xAB), 6000, 0, p), 0, 6000, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(reads_snapshot(row.message, got, row.least, row.greatest), row.ok) << row.name;
    }
    std::vector<uint8_t> id0 = around(stream, 6000, 0, p);
    std::memset(id0.data() + 6, 0, 8);
    EXPECT_FALSE(reads_snapshot(id0, got)) << "match id 0";
}

TEST(SpectateMessages, deflate_refuses_what_no_reader_takes) {
    Snapshot s = sample_snapshot(10, 0);
    s.match_id = 0;
    EXPECT_TRUE(deflate(s, 1).empty());
    s = sample_snapshot(0, 0x100001);
    EXPECT_TRUE(deflate(s, 1).empty());
    s = sample_snapshot(0, 0x100000);
    EXPECT_FALSE(deflate(s, 1).empty());
    std::vector<uint8_t> big(size_t(max_state_bytes) + 1);
    EXPECT_TRUE(deflate(1, 0, 1, 0, big.data(), big.size(), nullptr, 0, 1).empty());
}

// A zlib stream of `mib` MiB of zeros, made of one MiB block repeated: a full flush after each
// makes every block byte-aligned and free of references to the ones before.
std::vector<uint8_t> zeros_stream(uint32_t mib) {
    const std::vector<uint8_t> zeros(1 << 20, 0);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE);
    std::vector<uint8_t> first(1 << 16), block(1 << 16), tail(64);
    auto run = [&](std::vector<uint8_t>& out, int flush, const uint8_t* in, size_t length) {
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = uInt(length);
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
    };
    run(first, Z_FULL_FLUSH, zeros.data(), zeros.size());
    run(block, Z_FULL_FLUSH, zeros.data(), zeros.size());
    run(tail, Z_FINISH, nullptr, 0);
    deflateEnd(&z);
    std::vector<uint8_t> out = first;
    for (uint32_t i = 1; i < mib; ++i) out.insert(out.end(), block.begin(), block.end());
    // The Adler-32 of all the zeros, in place of the two megabytes' that the tail carries.
    const uLong one = adler32(adler32(0, nullptr, 0), zeros.data(), uInt(zeros.size()));
    uLong all = one;
    for (uint32_t i = 1; i < mib; ++i) all = adler32_combine(all, one, z_off_t(zeros.size()));
    tail.resize(tail.size() - 4);
    for (int i = 3; i >= 0; --i) tail.push_back(uint8_t(all >> (8 * i)));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(SpectateMessages, a_stream_that_would_inflate_to_a_gigabyte_is_refused_within_its_declared_bytes) {
    // The stream is good: declared whole, it reads (checked at 64 MiB, the largest state).
    const std::vector<uint8_t> small = zeros_stream(64);
    Snapshot got;
    ASSERT_TRUE(reads_snapshot(around(small, 0x4000000, 0, uint32_t(small.size())), got));
    EXPECT_EQ(got.state.size(), 0x4000000u);

    struct Row {
        uint32_t mib;   // what the stream would inflate to
        uint32_t s, e;  // what the message declares
    };
    const Row rows[] = {{1024, 4096, 0}, {1024, 0x100000, 0x1000}, {4, 0, 100}};
    for (const Row& row : rows) {
        const std::vector<uint8_t> stream = zeros_stream(row.mib);
        const std::vector<uint8_t> message = around(stream, row.s, row.e, uint32_t(stream.size()));
        counted = 0;
        counting = true;
        const bool read = reads_snapshot(message, got);
        counting = false;
        EXPECT_FALSE(read) << row.mib << " MiB in " << stream.size() << " bytes";
        EXPECT_LE(counted.load(), uint64_t(row.s) + row.e) << "what the reader allocated";
        EXPECT_EQ(got.state.size(), row.s);
        EXPECT_EQ(got.extra.size(), row.e);
    }
}

TEST(SpectateMessages, the_quarter_hash_folds_four_pieces) {
    const uint64_t prime = 0x100000001b3ull;
    auto fold = [&](const uint8_t* bytes, std::initializer_list<std::pair<size_t, size_t>> pieces) {
        uint64_t h = 0x9e3779b97f4a7c15ull;
        for (auto [from, to] : pieces) h = (h ^ qznet::state_hash(bytes + from, to - from)) * prime;
        return h;
    };
    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Row {
        const char* name;
        size_t length;
        uint64_t offset;
        uint64_t want;
    };
    const Row rows[] = {
        {"empty", 0, 0, fold(bytes, {{0, 0}, {0, 0}, {0, 0}, {0, 0}})},
        {"offset past the end", 10, 11, fold(bytes, {{10, 10}, {10, 10}, {10, 10}, {10, 10}})},
        {"offset at the end", 10, 10, fold(bytes, {{10, 10}, {10, 10}, {10, 10}, {10, 10}})},
        {"8 bytes after 2", 10, 2, fold(bytes, {{2, 4}, {4, 6}, {6, 8}, {8, 10}})},
        {"7 bytes", 7, 0, fold(bytes, {{0, 1}, {1, 3}, {3, 5}, {5, 7}})},
        {"3 bytes: one piece empty", 3, 0, fold(bytes, {{0, 0}, {0, 1}, {1, 2}, {2, 3}})},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(qznet::quarter_hash(bytes, row.length, row.offset), row.want) << row.name;
        uint64_t stepped = qznet::quarter_seed;
        for (int q = 0; q < 4; ++q) stepped = qznet::quarter_step(stepped, bytes, row.length, row.offset, q);
        EXPECT_EQ(stepped, row.want) << row.name << ", in four steps";
    }
}

TEST(SpectateMessages, watch_ids_are_never_0_and_do_not_repeat) {
    std::set<uint64_t> ids;
    for (int i = 0; i < 1000; ++i) {
        const uint64_t id = new_watch_id();
        EXPECT_NE(id, 0u);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 1000u);
}

}  // namespace
