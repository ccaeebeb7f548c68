// Match terms from version tags, the version texts peers compare, the input word in the board's
// input bytes, and the round watcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/input_word.h"
#include "net/match_terms.h"
#include "net/scene_watch.h"

namespace {

using qz3net::Terms;

TEST(MatchTerms, same_game_reads_the_tags) {
    struct Row {
        std::string terms;
        bool troupe;
        bool answer;
        Terms out;
    };
    const std::string own = "v0.1.7-online-preview+ostrel3";
    const std::string peer = "v0.1.7-online-preview+host1";
    const std::string base = "v0.1.7-online-preview";
    const Row rows[] = {
        {peer, false, true, {true, false, 0, false, -1}},
        {peer + "+ostrel3", false, true, {true, true, 0, false, -1}},
        {peer + "+ostrel2", false, true, {true, true, 1, false, -1}},
        {peer + "+ostrel", true, true, {true, true, 1, false, -1}},
        {base, false, true, {false, false, 0, false, -1}},
        {base, true, true, {false, false, 0, false, 0}},
        {base + "+stage+ostrel3", false, true, {false, true, 0, true, -1}},
        {base + "+1v1+stage", true, true, {false, false, 0, true, 1}},
        {base + "+ostrel", true, true, {false, true, 1, false, 0}},
        {base + "+stage+stage", false, false, {}},
        {base + "+1v1", false, false, {}},  // the base game has no team mode
        {base + "+ostrel3+ostrel2", false, false, {}},
        {base + "+", false, false, {}},
        {base + "+unknown", false, false, {}},
        {base + "x", false, false, {}},
        {"v0.1.6-online-preview", false, false, {}},
        {"v0.1", false, false, {}},
    };
    for (const Row& row : rows) {
        Terms out;
        ASSERT_EQ(qz3net::same_game(row.terms, own, peer, row.troupe, out), row.answer) << row.terms;
        if (!row.answer) continue;
        EXPECT_EQ(out.on_host_options, row.out.on_host_options) << row.terms;
        EXPECT_EQ(out.ostrel_on, row.out.ostrel_on) << row.terms;
        EXPECT_EQ(out.ostrel_variant, row.out.ostrel_variant) << row.terms;
        EXPECT_EQ(out.stage, row.out.stage) << row.terms;
        EXPECT_EQ(out.team_mode, row.out.team_mode) << row.terms;
    }
}

TEST(MatchTerms, versions_for_peers_and_the_lobby) {
    const std::string fixed = qz3net::netplay_version;
    const std::pair<std::string, std::string> rows[] = {
        {"", ""},
        {"version", "version"},
        {"v0.1", "v0.1"},
        {"v0.1.23", fixed},
        {"v1.2.3", fixed},
        {"v0.1.23-alpha", fixed},
        {"v0.1.23-alpha-5-gabc1234", "v0.1.23-alpha-5-gabc1234"},  // a development build
        {"v0.1.23-alpha-x-gabc1234", fixed},
        {"v0.1.23-alpha-5-gxyz", fixed},
        {"v0.1.23-Alpha", "v0.1.23-Alpha"},  // not a plain suffix
        {"v0.1.23+ostrel3", "v0.1.23+ostrel3"},
        {"v0.1.23-5-gabc", "v0.1.23-5-gabc"},  // not a plain suffix
        {"v0.1.23-gabc", fixed},               // no count before the commit
        {"v1.2.3.4", "v1.2.3.4"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(qz3net::normalize_version(in), out) << in;
    EXPECT_EQ(qz3net::host_tagged_version("v0.1.7+ostrel3+stage"), "v0.1.7+host1");
    EXPECT_EQ(qz3net::host_tagged_version("v0.1.7"), "v0.1.7+host1");
}

TEST(InputWord, words_and_the_boards_input_bytes) {
    // Byte 2 x input + player; inputs coin, start, test, service, up, down, left, right, punch,
    // kick, guard, escape.
    uint8_t bytes[24];
    std::fill(bytes, bytes + 24, 1);
    qz3net::write_input_word(0x0301, 0, bytes);  // up, start, coin
    const int p1_set[] = {0, 2, 8};
    for (int input = 0; input < 12; ++input) {
        const bool expected = std::find(std::begin(p1_set), std::end(p1_set), 2 * input) != std::end(p1_set);
        EXPECT_EQ(bytes[2 * input], expected ? 1 : 0) << "player 1 input " << input;
        EXPECT_EQ(bytes[2 * input + 1], 1) << "player 2 untouched, input " << input;
    }
    EXPECT_EQ(qz3net::read_input_word(bytes, 0), 0x0301);
    for (uint16_t word : {0x0000, 0x03FF, 0x0155, 0x02AA}) {
        uint8_t b[24] = {};
        qz3net::write_input_word(word, 1, b);
        EXPECT_EQ(qz3net::read_input_word(b, 1), word);
        EXPECT_EQ(qz3net::read_input_word(b, 0), 0);
    }
    uint8_t loud[24];
    std::fill(loud, loud + 24, 0x80);  // any nonzero byte is pressed
    EXPECT_EQ(qz3net::read_input_word(loud, 1), 0x03FF);
}

TEST(SceneWatch, counts_latched_rounds_and_fights) {
    qz3net::SceneWatch watch;
    auto hold = [&](uint8_t p1, uint8_t p2, uint8_t state, int frames) {
        const uint8_t v[3] = {p1, p2, state};
        for (int i = 0; i < frames; ++i) watch.feed(v);
    };
    hold(0, 0, 3, 40);
    hold(1, 0, 3, 20);  // shorter than 31 frames: never latched
    hold(0, 0, 3, 40);
    EXPECT_EQ(watch.round_count, 0);
    hold(1, 0, 3, 31);
    EXPECT_EQ(watch.round_count, 1);
    EXPECT_EQ(watch.rounds[0], 1);
    hold(1, 1, 3, 40);
    hold(2, 1, 3, 40);
    hold(0, 0, 3, 40);  // the fight is over: player 1 won it
    EXPECT_EQ(watch.wins[0], 1);
    EXPECT_EQ(watch.wins[1], 0);
    EXPECT_EQ(watch.rounds[0], 2);
    EXPECT_EQ(watch.rounds[1], 1);
    EXPECT_EQ(watch.round_count, 3);
    EXPECT_FALSE(watch.counting);

    // A fight that began outside fight state 3 is not counted.
    hold(0, 1, 1, 40);
    hold(0, 0, 1, 40);
    EXPECT_EQ(watch.wins[1], 0);
    EXPECT_EQ(watch.round_count, 4);
}

TEST(SceneWatch, reads_the_descriptions_bytes) {
    tk::Tarsus board;
    board.ram.assign(tk::ram_size, 0);
    tk::GameDesc desc{};
    board.desc = &desc;
    uint8_t out[3];
    EXPECT_FALSE(qz3net::read_scene(board, out));
    desc.scene_bytes_at[0] = 0x10601A;
    desc.scene_bytes_at[1] = 0x10601B;
    desc.scene_bytes_at[2] = 0x106029;
    board.ram[0x10601A ^ 3] = 2;
    board.ram[0x10601B ^ 3] = 1;
    board.ram[0x106029 ^ 3] = 0xF7;
    ASSERT_TRUE(qz3net::read_scene(board, out));
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 3);  // the low two bits
}

}  // namespace
