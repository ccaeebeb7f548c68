// Program patches over a synthetic program: the FREE PLAY patch with its checks and undo, and
// a synthetic patch table applied, re-applied with other options, and removed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "board/games.h"
#include "board/tarsus.h"
#include "tests/board/mini_game/mini_game.h"

namespace boardtest {
namespace {

constexpr tk::PatchCheck checks[] = {{0x100, 0x11111111}, {0x104, 0x22222222}};
constexpr tk::PatchWord words[] = {{0x200, 0xA0A0A0A0, 0xB0B0B0B0},
                                   {0x204, 0xA1A1A1A1, 0xB1B1B1B1},
                                   {0x20A, 0xA2A2A2A2, 0xB2B2B2B2}};  // the last one across two words
constexpr tk::PatchWord extra[] = {{0x300, 0xC0C0C0C0, 0xD0D0D0D0}, {0x304, 0xC1C1C1C1, 0xD1D1D1D1}};
constexpr uint32_t cleared_from = 0x7E0000, cleared_to = 0x7E8000;
constexpr tk::PatchTable table = {checks,     2,    words,      3,          extra, 2, cleared_from,
                                  cleared_to, 0x4C, 0xFFB30004, 0xFF300000, 7,     2};

// The base game's FREE PLAY offsets over a program of ours, with the synthetic table.
tk::GameDesc make_game(const tk::PatchTable* patches) {
    tk::GameDesc game = tk::qz3_game;
    game.patch_table = patches;
    return game;
}
const tk::GameDesc game = make_game(&table);

struct Board {
    std::unique_ptr<tk::Tarsus> board = std::make_unique<tk::Tarsus>();

    explicit Board(const tk::GameDesc* desc = &game) {
        std::string message;
        EXPECT_TRUE(board->load(qz3test::zeroed_rom_set(), message)) << message;
        board->desc = desc;
        put_text(desc->press_start_text, "PRESS START BUTTON   ");
        put_text(desc->free_play_text, "     FREE PLAY       ");
        put_text(desc->credit_text, "CREDIT");
        put_word(desc->free_play_check_at, desc->free_play_check_word);
        put_word(desc->free_play_call_at, desc->free_play_call_word);
        for (const tk::PatchCheck& c : checks) put_word(c.offset, c.word);
        for (const tk::PatchWord& w : words) put_word(w.offset, w.old_word);
        for (const tk::PatchWord& w : extra) put_word(w.offset, w.old_word);
    }
    tk::Tarsus* operator->() { return board.get(); }

    uint8_t& byte(uint32_t offset) { return board->fixed_rom[(game.code_offset + offset) ^ 3]; }
    void put_text(uint32_t offset, const char* text) {
        for (size_t i = 0; text[i]; ++i) byte(offset + uint32_t(i)) = uint8_t(text[i]);
    }
    void put_word(uint32_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) byte(offset + i) = uint8_t(value >> (24 - 8 * i));
    }
    uint32_t word(uint32_t offset) {
        return uint32_t(byte(offset)) << 24 | byte(offset + 1) << 16 | byte(offset + 2) << 8 | byte(offset + 3);
    }
    std::string text(uint32_t offset, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += char(byte(offset + uint32_t(i)));
        return s;
    }
};

TEST(FreePlayPatch, applies_once_and_undoes_exactly) {
    Board b;
    const std::vector<uint8_t> program = b->fixed_rom;
    EXPECT_EQ(b->patch_free_play(), 2u);
    EXPECT_EQ(b->patch_free_play(), 2u) << "already applied";
    EXPECT_EQ(b->free_play_undo.size(), 2u);
    EXPECT_EQ(b.text(game.free_play_text, 21), std::string(21, ' '));
    EXPECT_EQ(b.word(game.free_play_call_at), 0x60000000u);
    EXPECT_EQ(b.text(game.press_start_text, 21), "PRESS START BUTTON   ");

    b->unpatch_free_play();
    EXPECT_TRUE(b->free_play_undo.empty());
    EXPECT_EQ(b->fixed_rom, program);
    EXPECT_EQ(b->patch_free_play(), 2u) << "and again";
}

TEST(FreePlayPatch, another_program_is_left_alone) {
    struct Row {
        const char* what;
        void (*change)(Board&);
    };
    const Row rows[] = {
        {"press start differs", [](Board& b) { b.byte(game.press_start_text + 20) = '!'; }},
        {"the notice differs", [](Board& b) { b.byte(game.free_play_text) = 'X'; }},
        {"credit differs", [](Board& b) { b.byte(game.credit_text + 5) = 'S'; }},
        {"the checked word differs", [](Board& b) { b.put_word(game.free_play_check_at, 0x4019); }},
        {"the call differs", [](Board& b) { b.put_word(game.free_play_call_at, 0x60000000); }},
    };
    for (const Row& row : rows) {
        Board b;
        row.change(b);
        const std::vector<uint8_t> program = b->fixed_rom;
        EXPECT_EQ(b->patch_free_play(), 0u) << row.what;
        EXPECT_EQ(b->fixed_rom, program) << row.what;
        EXPECT_TRUE(b->free_play_undo.empty()) << row.what;
    }

    tk::GameDesc none = game;
    none.free_play_text = 0;
    EXPECT_EQ(Board(&none)->patch_free_play(), 0u) << "a game without the patch";
    tk::GameDesc outside = game;
    outside.press_start_text = 0x8FFFF0;  // past the ROM's end
    Board b(&game);
    b->desc = &outside;
    EXPECT_EQ(b->patch_free_play(), 0u) << "a text beyond the ROM";
}

TEST(FreePlayPatch, a_new_rom_set_drops_the_records_of_the_old_one) {
    Board b;
    ASSERT_EQ(b->patch_free_play(), 2u);
    ASSERT_EQ(b->apply_patches(true, false, false), 3u);
    std::string message;
    ASSERT_TRUE(b->load(qz3test::zeroed_rom_set(), message));
    b->unpatch_free_play();
    b->apply_patches(false, false, false);
    EXPECT_EQ(b->fixed_rom, std::vector<uint8_t>(tk::fixed_rom_size, 0)) << "nothing of the old program written";
}

TEST(PatchTable, applies_with_its_options_and_removes_exactly) {
    Board b;
    const std::vector<uint8_t> program = b->fixed_rom;
    std::fill(b->ram.begin() + cleared_from - 4, b->ram.begin() + cleared_to + 4, 0x5A);

    EXPECT_EQ(b->apply_patches(true, false, false), 3u);
    EXPECT_EQ(b.word(0x200), 0xB0B0B0B0u);
    EXPECT_EQ(b.word(0x20A), 0xB2B2B2B2u) << "a word off the word grid";
    EXPECT_EQ(b.word(0x300), 0xC0C0C0C0u) << "no extra words asked for";
    EXPECT_FALSE(b->patch_extra);
    EXPECT_FALSE(b->patch_variant);
    EXPECT_EQ(b->apply_patches(true, false, false), 3u) << "the same options again";
    EXPECT_EQ(b->ram[cleared_from], 0x5A) << "nothing removed in between";

    // Other options: the first application is removed (its RAM range cleared), then applied anew.
    EXPECT_EQ(b->apply_patches(true, true, false), 5u);
    EXPECT_EQ(b->ram[cleared_from], 0);
    EXPECT_EQ(b->ram[cleared_to - 1], 0);
    EXPECT_EQ(b->ram[cleared_from - 1], 0x5A);
    EXPECT_EQ(b->ram[cleared_to], 0x5A);
    EXPECT_EQ(b.word(0x304), 0xD1D1D1D1u);
    EXPECT_TRUE(b->patch_extra);

    EXPECT_EQ(b->apply_patches(true, false, true), 2u) << "the variant: the first two words";
    EXPECT_EQ(b.word(0x204), 0xB1B1B1B1u);
    EXPECT_EQ(b.word(0x20A), 0xA2A2A2A2u);
    EXPECT_EQ(b.word(0x300), 0xC0C0C0C0u);
    EXPECT_TRUE(b->patch_variant);
    EXPECT_FALSE(b->patch_extra);

    EXPECT_EQ(b->apply_patches(false, false, false), 0u);
    EXPECT_TRUE(b->patches.empty());
    EXPECT_FALSE(b->patch_variant);
    EXPECT_EQ(b->fixed_rom, program);
}

TEST(PatchTable, extra_words_that_do_not_match_leave_the_option_off) {
    Board b;
    b.put_word(0x304, 0);
    EXPECT_EQ(b->apply_patches(true, true, false), 3u) << "the main words only";
    EXPECT_EQ(b.word(0x300), 0xC0C0C0C0u) << "the extras all or nothing";
    EXPECT_FALSE(b->patch_extra) << "set only when the extra words were applied";
    EXPECT_EQ(b->apply_patches(true, true, false), 3u) << "asking again gives the same";
    EXPECT_EQ(b.word(0x200), 0xB0B0B0B0u);
}

TEST(PatchTable, another_program_gets_nothing) {
    struct Row {
        const char* what;
        void (*change)(Board&);
    };
    const Row rows[] = {
        {"a check fails", [](Board& b) { b.put_word(0x104, 0); }},
        {"the last word differs", [](Board& b) { b.put_word(0x20A, 0); }},
    };
    for (const Row& row : rows) {
        Board b;
        row.change(b);
        const std::vector<uint8_t> program = b->fixed_rom;
        EXPECT_EQ(b->apply_patches(true, true, false), 0u) << row.what;
        EXPECT_EQ(b->fixed_rom, program) << row.what << ": nothing written";
        EXPECT_TRUE(b->patches.empty()) << row.what;
    }

    const tk::GameDesc no_table = make_game(nullptr);
    EXPECT_EQ(Board(&no_table)->apply_patches(true, false, false), 0u);

    tk::GameDesc long_program = game;
    long_program.code_length = 0x100000;  // reaches past the 8 MB ROM
    Board b;
    b->desc = &long_program;
    EXPECT_EQ(b->apply_patches(true, false, false), 0u);

    static constexpr tk::PatchWord far_word[] = {{0xFFFFFFF0, 0, 1}};
    constexpr tk::PatchTable far = {nullptr, 0, far_word, 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 1};
    const tk::GameDesc far_game = make_game(&far);
    EXPECT_EQ(Board(&far_game)->apply_patches(true, false, false), 0u) << "a word beyond the ROM";
}

TEST(PatchTable, removal_with_nothing_applied_only_clears_the_options) {
    Board b;
    b->patch_extra = b->patch_variant = true;
    std::fill(b->ram.begin() + cleared_from, b->ram.begin() + cleared_to, 0x5A);
    EXPECT_EQ(b->apply_patches(false, true, true), 0u);
    EXPECT_FALSE(b->patch_extra);
    EXPECT_FALSE(b->patch_variant);
    EXPECT_EQ(b->ram[cleared_from], 0x5A);
}

}  // namespace
}  // namespace boardtest
