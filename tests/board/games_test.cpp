// The game descriptors, their ROM file layout and entry lists, and the search over game lists.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "board/games.h"
#include "board/rom_set_loader.h"
#include "tests/board/mini_game/mini_game.h"

namespace boardtest {
namespace {

TEST(Games, find_game_matches_ids_exactly) {
    struct Row {
        const char* id;
        const tk::GameDesc* expected;
    };
    const Row rows[] = {
        {"qz3", &tk::qz3_game}, {"qz3tm", &tk::qz3tm_game}, {"QZ3", nullptr},   {"tm", nullptr},
        {"", nullptr},          {"qz3 ", nullptr},          {nullptr, nullptr},
    };
    for (const Row& row : rows)
        EXPECT_EQ(tk::RomSetLoader::find_game(row.id), row.expected) << (row.id ? row.id : "(null)");
}

TEST(Games, the_list_holds_qz3_first_and_can_be_replaced) {
    const tk::GameDesc* const* games = tk::game_list();
    EXPECT_EQ(games[0], &tk::qz3_game);
    EXPECT_EQ(games[1], &tk::qz3tm_game);
    EXPECT_EQ(games[2], nullptr);
    EXPECT_EQ(tk::RomSetLoader::find_game("mini", qz3test::mini_game_list()), &qz3test::mini_game);
    EXPECT_EQ(tk::RomSetLoader::find_game("qz3", qz3test::mini_game_list()), nullptr);
    EXPECT_EQ(tk::RomSetLoader::find_game("mini"), nullptr);
}

TEST(Games, both_editions_scatter_39_files_the_same_way) {
    struct Layout {
        int first, last, region;
        uint32_t stride, width;
        bool reverse;
    };
    const Layout layout[] = {
        {0, 3, 0, 8, 2, true},    {4, 19, 1, 8, 2, true},   {20, 35, 2, 32, 2, false},
        {36, 36, 3, 2, 2, false}, {37, 38, 4, 2, 2, false},
    };
    auto offset_of = [](int record) -> uint32_t {
        if (record < 4) return 2 * record;
        if (record < 20) return 0x1000000 * ((record - 4) / 4) + 2 * ((record - 4) % 4);
        if (record < 36) return 2 * (record - 20);
        return record == 38 ? 0x400000 : 0;
    };
    for (const tk::GameDesc* game : {&tk::qz3_game, &tk::qz3tm_game}) {
        ASSERT_EQ(game->rom_count, 39u) << game->id;
        std::set<std::string> names;
        for (const Layout& l : layout) {
            for (int r = l.first; r <= l.last; ++r) {
                const tk::RomFile& file = game->roms[r];
                EXPECT_EQ(file.region, l.region) << game->id << " record " << r;
                EXPECT_EQ(file.offset, offset_of(r)) << game->id << " record " << r;
                EXPECT_EQ(file.stride, l.stride) << game->id << " record " << r;
                EXPECT_EQ(file.width, l.width) << game->id << " record " << r;
                EXPECT_EQ(file.reverse, l.reverse) << game->id << " record " << r;
                names.insert(file.name);
            }
        }
        EXPECT_EQ(names.size(), 39u) << game->id << ": names are unique";
    }
    for (int r = 0; r < 39; ++r) {
        const tk::RomFile& a = tk::qz3_game.roms[r];
        const tk::RomFile& b = tk::qz3tm_game.roms[r];
        bool shared = r >= 8;
        EXPECT_EQ(std::strcmp(a.name, b.name) == 0, shared) << "record " << r;
        EXPECT_EQ(a.crc == b.crc, shared) << "record " << r;
    }
}

TEST(Games, entry_lists_are_sorted_aligned_and_inside_the_program) {
    for (const tk::GameDesc* game : {&tk::qz3_game, &tk::qz3tm_game, &qz3test::mini_game}) {
        ASSERT_GT(game->entry_count, 0u) << game->id;
        EXPECT_EQ(game->entries[0], 0x100u) << game->id << ": the reset vector first";
        for (uint64_t i = 0; i < game->entry_count; ++i) {
            EXPECT_EQ(game->entries[i] % 4, 0u) << game->id << " entry " << i;
            EXPECT_LT(game->entries[i], game->code_length) << game->id << " entry " << i;
            if (i > 0) {
                EXPECT_LT(game->entries[i - 1], game->entries[i]) << game->id << " entry " << i;
            }
        }
    }
    EXPECT_EQ(tk::qz3_game.entries[tk::qz3_game.entry_count - 1], 0x6E234u);
    EXPECT_EQ(tk::qz3tm_game.entries[tk::qz3tm_game.entry_count - 1], 0x6943Cu);
}

TEST(Games, the_editions_differ_where_the_descriptors_say) {
    const tk::GameDesc& base = tk::qz3_game;
    const tk::GameDesc& troupe = tk::qz3tm_game;
    EXPECT_STREQ(base.title, "Quazar 3 (Revision D)");
    EXPECT_STREQ(base.short_title, "Quazar 3");
    EXPECT_EQ(base.parent, nullptr);
    EXPECT_STREQ(base.nvram_folder, "");
    EXPECT_EQ(base.team_size, 0) << "no 1v1/3v3 byte";
    EXPECT_EQ(base.select_screen_at, 0xE4046u);
    EXPECT_EQ(base.view_record_at, 0x1617B4u);
    EXPECT_EQ(base.free_play_call_word, 0x4BFE4941u);
    EXPECT_STREQ(troupe.title, "Quazar 3 Troupe Match");
    EXPECT_STREQ(troupe.parent, "qz3");
    EXPECT_STREQ(troupe.nvram_folder, "qz3tm");
    EXPECT_EQ(troupe.team_size, 35);
    EXPECT_EQ(troupe.select_screen_at, 0x102008u);
    EXPECT_EQ(troupe.view_record_at, 0x16195Cu);
    EXPECT_EQ(troupe.free_play_call_at, 0x5419Cu);
    for (const tk::GameDesc* game : {&base, &troupe}) {
        EXPECT_EQ(game->code_offset, 0x710000u);
        EXPECT_EQ(game->code_length, 0xA0000u);
        EXPECT_EQ(game->settings_at, 0x1E000u);
        EXPECT_EQ(game->debug_word_at, 0x102400u);
        EXPECT_EQ(game->boot_frames, 960);
        EXPECT_EQ(game->patch_table, nullptr) << "the patch rows are not known";
    }
}

}  // namespace
}  // namespace boardtest
