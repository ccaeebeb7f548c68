// Input scripts: parsing and its three messages, presses and holds frame by frame, the random
// players and their generator, and the frame's actions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "board/input_script.h"
#include "tests/support/files.h"

namespace boardtest {
namespace {

tk::InputScript parsed(std::string_view text) {
    tk::InputScript script;
    std::string error;
    EXPECT_TRUE(script.parse(text, "s.txt", error)) << error;
    return script;
}

// The frames from 0 to `last` in which byte `index` reads 1.
std::vector<uint64_t> frames_on(tk::InputScript script, int index, uint64_t last = 120) {
    uint8_t inputs[24] = {};
    std::vector<uint64_t> on;
    for (uint64_t f = 0; f <= last; ++f) {
        script.frame(inputs, f);
        if (inputs[index]) on.push_back(f);
    }
    return on;
}

std::vector<uint64_t> span(uint64_t first, uint64_t last) {
    std::vector<uint64_t> frames;
    for (uint64_t f = first; f <= last; ++f) frames.push_back(f);
    return frames;
}

TEST(InputScript, scripts_that_do_not_parse_give_their_message) {
    struct Row {
        const char* text;
        const char* message;
    };
    const Row rows[] = {
        {"10 Press p1.punch", "s.txt:1: unknown command Press"},
        {"# a comment\n\n5 quit\n7 dance", "s.txt:4: unknown command dance"},
        {"20 quit\n10 press p1.kick", "s.txt:2: frame goes backwards"},
        {"5 hold p1.up\n+5 release p1.up\r\n9 quit", "s.txt:3: frame goes backwards"},
        // Frames the counter can never reach; a "+" that would wrap round is one of them.
        {"18446744073709551615 quit", "s.txt:1: frame too large"},
        {"1 mark a\n99999999999999999999999 quit", "s.txt:2: frame too large"},
        {"10 mark a\n+18446744073709551605 quit", "s.txt:2: frame too large"},
        {"5 mark a\n+18446744073709551615 quit", "s.txt:2: frame too large"},
        {"18446744073709551614 mark a\n+1 quit", "s.txt:2: frame too large"},
    };
    for (const Row& row : rows) {
        tk::InputScript script;
        std::string error;
        EXPECT_FALSE(script.parse(row.text, "s.txt", error)) << row.text;
        EXPECT_EQ(error, row.message);
    }

    tk::InputScript script;
    std::string error;
    EXPECT_FALSE(script.read("/no/such/script.txt", error));
    EXPECT_EQ(error, "can't read /no/such/script.txt");
    EXPECT_FALSE(script.read("", error));
    EXPECT_EQ(error, "can't read ");

    qz3test::TempDir dir;
    EXPECT_FALSE(script.read(dir.path().string(), error)) << "a folder";
    EXPECT_EQ(error, "can't read " + dir.path().string());
    std::ofstream(dir / "s.txt") << "0 hold p1.up\n10 quit\n";
    ASSERT_TRUE(script.read((dir / "s.txt").string(), error)) << error;
    EXPECT_EQ(script.commands.size(), 2u);

    // A script is read whole: one of 1 GiB (a sparse file here) is refused before it is read,
    // and one of blank lines up to the limit holds no command and takes no memory for them.
    const std::string huge = (dir / "huge.txt").string();
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, uint64_t(1) << 30);
    EXPECT_FALSE(script.read(huge, error));
    EXPECT_EQ(error, huge + " is larger than 16777216 bytes");
    const std::string blank = (dir / "blank.txt").string();
    std::ofstream(blank) << std::string(tk::largest_script - 8, '\n') << "0 quit\n";
    ASSERT_TRUE(script.read(blank, error)) << error;
    EXPECT_EQ(script.commands.size(), 1u);
}

TEST(InputScript, a_line_reads_as_frame_command_argument_and_value) {
    struct Row {
        const char* line;  // after "20 mark before\n"
        uint64_t frame;
        const char* command;
        const char* argument;
        int32_t value;
    };
    const Row rows[] = {
        {"100 press p1.punch 3", 100, "press", "p1.punch", 3},
        {"+20 release p2.guard   # a comment", 40, "release", "p2.guard", -1},
        {"+0 quit", 20, "quit", "", -1},
        {"+x quit", 20, "quit", "", -1},
        {"25abc mark m", 25, "mark", "m", -1},
        {"30 random p2 010", 30, "random", "p2", 8},
        {"30 random p2 0x10", 30, "random", "p2", 16},
        {"30 random p2 0xZ", 30, "random", "p2", 0},
        {"30 random p2 -1", 30, "random", "p2", -1},
        {"30 random p2 abc", 30, "random", "p2", -1},
        {"30 random p2 7z and more", 30, "random", "p2", 7},
        {"30 random p2 99999999999", 30, "random", "p2", 0x7FFFFFFF},
        {"\t30\tshot\tintro\t", 30, "shot", "intro", -1},
        {"18446744073709551614 quit", 18446744073709551614u, "quit", "", -1},
        {"+18446744073709551594 quit", 18446744073709551614u, "quit", "", -1},
    };
    for (const Row& row : rows) {
        const tk::InputScript script = parsed("20 mark before\n# skipped\n\n140\n" + std::string(row.line));
        ASSERT_EQ(script.commands.size(), 2u) << row.line;
        const tk::ScriptCommand& c = script.commands[1];
        EXPECT_EQ(c.frame, row.frame) << row.line;
        EXPECT_EQ(c.command, row.command) << row.line;
        EXPECT_EQ(c.argument, row.argument) << row.line;
        EXPECT_EQ(c.value, row.value) << row.line;
    }
    EXPECT_EQ(parsed("x quit").commands[0].frame, 0u) << "not a number: 0";
}

TEST(InputScript, presses_and_holds_frame_by_frame) {
    struct Row {
        const char* script;
        int index;
        std::vector<uint64_t> on;
    };
    const Row rows[] = {
        {"100 press p1.punch 3", 16, span(100, 102)},
        {"100 press p1.punch", 16, span(100, 105)},
        {"100 press p1.punch 0", 16, span(100, 105)},
        {"10 hold p2.guard\n+20 release p2.guard", 21, span(10, 29)},
        {"0 hold p1.kick\n5 press p1.kick 2", 18, span(0, 6)},
        {"3 press p1.up 2\n3 press p1.up 4", 8, span(3, 6)},
        {"1 press test 2\n1 press service 1", 4, span(1, 2)},
        {"1 press test 2\n1 press service 1", 6, span(1, 1)},
        {"1 hold p1.test\n1 hold P1.coin", 4, {}},
        // A press cut short or turned into a hold: the end of the first press ends nothing.
        {"0 press p1.up 10\n2 press p1.up 3", 8, span(0, 4)},
        {"0 press p1.up 3\n1 hold p1.up\n20 release p1.up", 8, span(0, 19)},
        {"0 press p1.up 5\n2 release p1.up\n3 press p1.up 2", 8, {0, 1, 3, 4}},
        // Releasing one hold among others leaves the others as they were.
        {"0 hold p1.up\n0 hold x\n0 press p1.down 5\n2 release p1.up", 10, span(0, 4)},
        {"0 hold p1.up\n0 hold x\n0 press p1.down 5\n2 release p1.up", 8, span(0, 1)},
        {"0 hold p1.up\n0 press x 2\n0 hold p1.kick\n1 release p1.up\n9 release p1.kick", 18, span(0, 8)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(frames_on(parsed(row.script), row.index), row.on) << row.script << ", byte " << row.index;

    // A name that maps to nothing changes no byte.
    tk::InputScript script = parsed("0 hold p3.up\n0 press nothing\n0 release p2.service");
    uint8_t inputs[24];
    std::fill(std::begin(inputs), std::end(inputs), 1);
    script.frame(inputs, 0);
    EXPECT_EQ(std::count(std::begin(inputs), std::end(inputs), 1), 24);
    EXPECT_EQ(script.holds.size(), 2u) << "the holds are kept all the same";
}

TEST(InputScript, frames_that_skip_numbers_run_everything_that_came) {
    tk::InputScript script = parsed("10 shot\n10 shot intro\n12 mark m1\n14 quit\n30 quit");
    uint8_t inputs[24] = {};
    tk::ScriptActions actions = script.frame(inputs, 9);
    EXPECT_FALSE(actions.quit);
    EXPECT_TRUE(actions.shots.empty() && actions.marks.empty());
    actions = script.frame(inputs, 20);
    EXPECT_TRUE(actions.quit);
    EXPECT_EQ(actions.shots, (std::vector<std::string>{"shot", "intro"}));
    EXPECT_EQ(actions.marks, (std::vector<std::string>{"m1"}));
    EXPECT_EQ(script.next, 4u);
    EXPECT_FALSE(script.frame(inputs, 21).quit) << "commands are never rewound";
}

TEST(InputScript, random_players_draw_from_their_generator) {
    tk::InputScript script = parsed("50 random p2 7\n60 random p2\n70 random p1 0\n80 random p1 -3");
    uint8_t inputs[24] = {};
    auto side = [&](int player) {
        std::vector<uint8_t> bytes;
        for (int input = 4; input < 12; ++input) bytes.push_back(inputs[2 * input + player]);
        return bytes;
    };
    const std::vector<uint8_t> none(8, 0);
    for (uint64_t f = 0; f <= 50; ++f) script.frame(inputs, f);
    EXPECT_TRUE(script.random[1].on);
    EXPECT_EQ(script.random[1].state, 7 * 0x9E3779B1ull + 1);
    EXPECT_EQ(side(1), none) << "first drawn in the next frame";

    // The six numbers of the first draw, and what they mean.
    uint64_t state = 7 * 0x9E3779B1ull + 1;
    uint32_t r[6];
    for (uint32_t& n : r) {
        state = state * 0x5851F42D4C957F2Dull + 0x14057B7EF767814Full;
        n = uint32_t(state >> 33);
    }
    const uint8_t directions[12][4] = {{1, 0, 0, 0}, {1, 0, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 1},
                                       {0, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}};
    const uint8_t* d = directions[r[1] % 12];
    const std::vector<uint8_t> first = {d[0],
                                        d[1],
                                        d[2],
                                        d[3],
                                        uint8_t(r[2] % 100 < 35),
                                        uint8_t(r[3] % 100 < 35),
                                        uint8_t(r[4] % 100 < 25),
                                        uint8_t(r[5] % 100 < 8)};
    script.frame(inputs, 51);
    EXPECT_EQ(side(1), first);
    EXPECT_EQ(side(0), none) << "player 1 untouched";
    EXPECT_EQ(script.random[1].next_change, 51 + 3 + r[0] % 18);
    EXPECT_EQ(script.random[1].state, state);
    std::fill(std::begin(inputs), std::end(inputs), 0);
    script.frame(inputs, 52);
    EXPECT_EQ(side(1), first) << "written every frame until the next draw";

    for (uint64_t f = 53; f < 60; ++f) script.frame(inputs, f);
    std::fill(std::begin(inputs) + 8, std::end(inputs), 1);
    script.frame(inputs, 60);
    EXPECT_EQ(side(1), none) << "turned off: zeroed at once";
    EXPECT_EQ(side(0), std::vector<uint8_t>(8, 1));

    for (uint64_t f = 61; f <= 70; ++f) script.frame(inputs, f);
    EXPECT_TRUE(script.random[0].on) << "a seed of 0 is on";
    EXPECT_EQ(script.random[0].state, 1u);
    for (uint64_t f = 71; f <= 80; ++f) script.frame(inputs, f);
    EXPECT_FALSE(script.random[0].on) << "a minus sign is no digit: off";
}

TEST(InputScript, input_names_map_to_their_bytes) {
    const std::pair<const char*, int> names[] = {
        {"p1.coin", 0},   {"p2.coin", 1},   {"p1.start", 2},   {"p2.start", 3},   {"test", 4},     {"service", 6},
        {"p1.up", 8},     {"p2.up", 9},     {"p1.down", 10},   {"p2.down", 11},   {"p1.left", 12}, {"p2.left", 13},
        {"p1.right", 14}, {"p2.right", 15}, {"p1.punch", 16},  {"p2.punch", 17},  {"p1.kick", 18}, {"p2.kick", 19},
        {"p1.guard", 20}, {"p2.guard", 21}, {"p1.escape", 22}, {"p2.escape", 23},
    };
    uint8_t inputs[24];
    for (const auto& [name, index] : names)
        EXPECT_EQ(tk::InputScript::input_byte(inputs, name), &inputs[index]) << name;
    for (const char* none : {"P1.up", "p1.test", "p2.service", "p1", "", "up", "p1.up "})
        EXPECT_EQ(tk::InputScript::input_byte(inputs, none), nullptr) << "'" << none << "'";
}

}  // namespace
}  // namespace boardtest
