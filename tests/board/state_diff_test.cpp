// Where two save states differ: the sections named with their offsets on a state the mini game's
// board saved, the header left out, tail sections that moved with a longer list before them,
// what lies past the board's state, and index texts that are not section lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/state_diff.h"
#include "board/tarsus.h"
#include "tests/board/mini_game/mini_game.h"

namespace {

struct Saved {
    std::vector<uint8_t> bytes;
    std::vector<tk::NamedSection> index;
};

// A state of the board with its index taken through the index's text, as the tool reads it.
Saved saved(tk::Tarsus& board) {
    Saved out;
    std::vector<tk::StateSection> index;
    board.save_state(out.bytes, &index);
    std::string error;
    EXPECT_TRUE(tk::parse_state_index(tk::state_index_text(index), out.index, error)) << error;
    EXPECT_EQ(out.index.size(), index.size());
    return out;
}

uint64_t offset_of(const Saved& state, const std::string& name) {
    for (const tk::NamedSection& section : state.index)
        if (section.name == name) return section.offset;
    ADD_FAILURE() << "no section " << name;
    return 0;
}

std::string diff(const Saved& a, const Saved& b) {
    return tk::describe_differences(tk::state_differences(a.bytes, a.index, b.bytes, b.index));
}

TEST(StateDiff, names_the_sections_that_differ_and_their_offsets) {
    tk::Tarsus board;
    std::string error;
    ASSERT_TRUE(qz3test::load_mini_game(board, error)) << error;
    board.rtc_time = 0;
    board.run_frame();
    const Saved a = saved(board);
    Saved b = saved(board);
    EXPECT_EQ(diff(a, b), "the states are equal\n") << "the header's change stamp is left out";

    // Two RAM bytes apart, one backup byte, the processor's counter, and the frame number
    // netplay appends past the board's state.
    b.bytes[offset_of(b, "ram") + 0x40] ^= 1;
    b.bytes[offset_of(b, "ram") + 0x1000] ^= 1;
    b.bytes[offset_of(b, "backup") + 7] ^= 0x80;
    b.bytes[offset_of(b, "board") - 1] ^= 1;
    Saved a4 = a;
    a4.bytes.insert(a4.bytes.end(), {1, 0, 0, 0});
    b.bytes.insert(b.bytes.end(), {2, 0, 0, 0});
    EXPECT_EQ(diff(a4, b),
              "ram +64 .. +4096 (2 bytes)\n"
              "backup +7 .. +7 (1 byte)\n"
              "cpu +" +
                  std::to_string(offset_of(b, "board") - offset_of(b, "cpu") - 1) + " .. +" +
                  std::to_string(offset_of(b, "board") - offset_of(b, "cpu") - 1) +
                  " (1 byte)\n"
                  "after the board +0 .. +0 (1 byte)\n");

    // Queued sound makes the board's section longer: the sections after it still compare by
    // their own starts.
    board.sound_queue.assign({0x10, 0x20, 0x30});
    const Saved longer = saved(board);
    const std::string text = diff(a, longer);
    EXPECT_NE(text.find("board +"), std::string::npos) << text;
    EXPECT_NE(text.find("bytes against"), std::string::npos) << text;
    EXPECT_EQ(text.find("tile generator"), std::string::npos) << text;
    EXPECT_EQ(text.find("chip3d"), std::string::npos) << text;
}

TEST(StateDiff, indexes_that_name_other_sections_and_texts_that_are_not_section_lines) {
    const std::vector<uint8_t> bytes(64, 0);
    const std::vector<tk::NamedSection> one{{"ram", 24}, {"cpu", 40}, {"end", 64}};
    const std::vector<tk::NamedSection> other{{"ram", 24}, {"board", 40}, {"end", 64}};
    EXPECT_EQ(diff({bytes, one}, {bytes, other}), "(the sections differ) cpu / board\n");

    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"24 ram\n40 cpu\n64 end\n", true},
        {"24 ram\n\n40 tile ram", true},  // an empty line, a last line without its end
        {"ram 24\n", false},
        {"24ram\n", false},
        {"24\n", false},
        {"40 cpu\n24 ram\n", false},  // offsets fall
    };
    for (const Case& c : cases) {
        std::vector<tk::NamedSection> sections;
        std::string error;
        EXPECT_EQ(tk::parse_state_index(c.text, sections, error), c.ok) << c.text;
        EXPECT_EQ(error.empty(), c.ok) << c.text;
    }
    std::vector<tk::NamedSection> sections;
    std::string error;
    ASSERT_TRUE(tk::parse_state_index("24 ram\n40 tile ram\n", sections, error));
    EXPECT_EQ(sections[1].name, "tile ram");
    EXPECT_EQ(sections[1].offset, 40u);
}

}  // namespace
