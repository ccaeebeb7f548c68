// The match datagrams' encodings, the reader's rules for short data, the state hash and the
// clean-up of texts from the peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "net/match_datagrams.h"
#include "net/state_hash.h"
#include "tests/net/test_servers.h"

namespace {

using qznet::Reader;

std::vector<uint8_t> pattern(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t((i * 131 + 7) ^ (i >> 8));
    return bytes;
}

TEST(MatchDatagrams, header_is_magic_type_and_little_endian_id) {
    const std::vector<uint8_t> header = qznet::put_header(8, 0x0102030405060708ull);
    const std::vector<uint8_t> expected = {'Q', 'Z', 'N', 'P', 8, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(header, expected);
    std::vector<uint8_t> values;
    qznet::put_u32(values, 0xA1B2C3D4);
    qznet::put_u16(values, 0x0E0F);
    EXPECT_EQ(values, (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1, 0x0F, 0x0E}));
}

TEST(MatchDatagrams, long_texts_are_cut_to_255_bytes_and_read_back_field_by_field) {
    const std::string long_text(300, 'x');
    std::vector<uint8_t> d = qznet::put_header(1, 5);
    qznet::put_u16(d, 2);
    qznet::put_text(d, long_text);
    qznet::put_text(d, std::string(300, 'y'));
    qznet::put_u64(d, 0xFEEDull);
    qznet::put_text(d, "ZED");
    ASSERT_EQ(d.size(), 13 + 2 + 256 + 256 + 8 + 4);

    Reader r(d.data() + 13, d.size() - 13);
    EXPECT_EQ(r.u16(), 2);
    EXPECT_EQ(r.text(), std::string(255, 'x'));
    EXPECT_EQ(r.text(), std::string(255, 'y'));
    EXPECT_EQ(r.u64(), 0xFEEDull);
    EXPECT_EQ(r.text(), "ZED");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.left(), 0u);
}

TEST(MatchDatagrams, short_reads_keep_their_bytes_then_yield_zeros) {
    const uint8_t two[] = {0x34, 0x12};
    Reader r(two, sizeof two);
    EXPECT_EQ(r.u32(), 0x1234u);  // the two bytes as the low half
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.left(), 0u);
    EXPECT_EQ(r.u64(), 0u);

    const uint8_t announced[] = {20, 'a', 'b', 'c', 'd', 'e'};
    Reader t(announced, sizeof announced);
    EXPECT_EQ(t.text(), "");
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.left(), 5u);  // only the length byte was taken
    EXPECT_EQ(t.u8(), 0);     // and nothing more is read

    Reader empty(announced, 0);
    EXPECT_EQ(empty.text(), "");
    EXPECT_FALSE(empty.ok);
}

TEST(MatchDatagrams, printable_and_clean_version) {
    struct Row {
        std::string in;
        size_t limit;
        std::string printable;
    };
    const Row rows[] = {
        {"AB\tC\nD\xC3"
         "E",
         10, "ABCDE"},
        {"FIFTEENCHARSXYZ", 10, "FIFTEENCHA"},
        {"", 10, ""},
        {"~ !", 32, "~ !"},
    };
    for (const Row& row : rows) EXPECT_EQ(qznet::printable(row.in, row.limit), row.printable) << row.in;

    struct Version {
        std::string in, out;
    };
    const Version versions[] = {
        {"v1.2 (beta)", "v1.2beta"}, {"(){}[]", "another version"},
        {"", "another version"},     {"v0.1.7-online-preview+ostrel3", "v0.1.7-online-preview+ostrel3"},
        {"a_b.c", "a_b.c"},          {std::string(50, 'v'), std::string(40, 'v')},
    };
    for (const Version& v : versions) EXPECT_EQ(qznet::clean_version(v.in), v.out) << v.in;
}

TEST(StateHash, published_values) {
    EXPECT_EQ(qznet::state_hash("abc", 3), 0x96139c2953406ad8ull);
    EXPECT_EQ(qznet::state_hash("abcdefghijklmnopqrstuvwxyz0123456789", 36), 0xfc3e6853b9e3e79full);
}

// The same hash computed by the Python peer, written from the algorithm on its own, over lengths
// around the 32-byte block: none, a tail only, exactly one block, a block and a tail.
TEST(StateHash, agrees_with_the_python_peer_around_block_edges) {
    const std::vector<size_t> lengths = {0, 1, 31, 32, 33, 63, 64, 65, 1000, 4099};
    std::vector<std::string> argv = {"/usr/bin/python3", QZ3_NETPLAY_PY_PEER, "hash"};
    for (size_t n : lengths) argv.push_back(std::to_string(n));
    qz3test::ChildProcess peer;
    std::string error;
    ASSERT_TRUE(peer.start(argv, error)) << error;
    for (size_t n : lengths) {
        std::string line;
        ASSERT_TRUE(peer.read_line(line, 10000)) << "no hash for length " << n;
        const std::vector<uint8_t> data = pattern(n);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%zu %016llx", n,
                      static_cast<unsigned long long>(qznet::state_hash(data.data(), data.size())));
        EXPECT_EQ(line, expected);
    }
}

// A range whose named pages are zero hashes as the whole range does, and those pages are not
// read: garbage written into one changes nothing. A part page at the end is always read.
TEST(StateHash, pages_named_zero_are_hashed_without_being_read) {
    constexpr size_t page = qznet::zero_page_size;
    struct Case {
        const char* what;
        size_t length;
        std::vector<size_t> zero;  // the pages named zero
    };
    const Case cases[] = {
        {"no whole page", 1000, {}},
        {"one page named zero", page, {0}},
        {"zero pages between data", 5 * page, {1, 2, 4}},
        {"every whole page zero, a part page after", 3 * page + 33, {0, 1, 2}},
        {"none named", 2 * page + 7, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = pattern(c.length);
        for (size_t p : c.zero) std::fill(data.begin() + p * page, data.begin() + (p + 1) * page, 0);
        auto named_zero = [&c](size_t p) { return std::find(c.zero.begin(), c.zero.end(), p) != c.zero.end(); };
        const uint64_t whole = qznet::state_hash(data.data(), data.size());
        EXPECT_EQ(qznet::state_hash(data.data(), data.size(), named_zero), whole) << c.what;
        for (size_t p : c.zero) data[p * page + 17] = 0xA5;
        EXPECT_EQ(qznet::state_hash(data.data(), data.size(), named_zero), whole) << c.what << ": a page was read";
        if (c.length % page != 0) {
            data.back() ^= 1;
            EXPECT_NE(qznet::state_hash(data.data(), data.size(), named_zero), whole) << c.what << ": the tail";
        }
    }
}

TEST(MatchDatagrams, session_ids_differ_between_draws) {
    const uint64_t a = qznet::random_session_id();
    const uint64_t b = qznet::random_session_id();
    EXPECT_NE(a, b);
}

}  // namespace
