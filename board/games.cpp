// The two game descriptors, their ROM file lists and entry lists, and the game list.
#include <array>
#include <cstring>
#include <iterator>

#include "board/games.h"
#include "board/rom_set_loader.h"

namespace tk {
namespace {

// Both editions scatter 39 files the same way; they differ in records 0-7 (the program ROM
// files of region 0 and the first group of region 1) and share the other 31.
constexpr int rom_records = 39;
constexpr int own_records = 8;

constexpr const char* shared_names[rom_records - own_records] = {
    "qz3-bank-4.rom",    "qz3-bank-5.rom",   "qz3-bank-6.rom",   "qz3-bank-7.rom",   "qz3-bank-8.rom",
    "qz3-bank-9.rom",    "qz3-bank-10.rom",  "qz3-bank-11.rom",  "qz3-bank-12.rom",  "qz3-bank-13.rom",
    "qz3-bank-14.rom",   "qz3-bank-15.rom",  "qz3-video-0.rom",  "qz3-video-1.rom",  "qz3-video-2.rom",
    "qz3-video-3.rom",   "qz3-video-4.rom",  "qz3-video-5.rom",  "qz3-video-6.rom",  "qz3-video-7.rom",
    "qz3-video-8.rom",   "qz3-video-9.rom",  "qz3-video-10.rom", "qz3-video-11.rom", "qz3-video-12.rom",
    "qz3-video-13.rom",  "qz3-video-14.rom", "qz3-video-15.rom", "qz3-sound.rom",    "qz3-samples-0.rom",
    "qz3-samples-1.rom",
};

constexpr const char* qz3_own_names[own_records] = {
    "qz3-prog-0.rom", "qz3-prog-1.rom", "qz3-prog-2.rom", "qz3-prog-3.rom",
    "qz3-bank-0.rom", "qz3-bank-1.rom", "qz3-bank-2.rom", "qz3-bank-3.rom",
};

constexpr const char* qz3tm_own_names[own_records] = {
    "qz3tm-prog-0.rom", "qz3tm-prog-1.rom", "qz3tm-prog-2.rom", "qz3tm-prog-3.rom",
    "qz3tm-bank-0.rom", "qz3tm-bank-1.rom", "qz3tm-bank-2.rom", "qz3tm-bank-3.rom",
};

// Placeholder CRCs: the record number in the low byte over a fixed pattern.
constexpr uint32_t shared_crc_base = 0x0BAD5300;
constexpr uint32_t qz3_crc_base = 0x0BAD3300;
constexpr uint32_t qz3tm_crc_base = 0x0BAD7300;

constexpr std::array<RomFile, rom_records> rom_list(const char* const (&own)[own_records], uint32_t own_crc_base) {
    std::array<RomFile, rom_records> roms{};
    auto name = [&](int record) { return record < own_records ? own[record] : shared_names[record - own_records]; };
    auto crc = [&](int record) { return uint32_t(record) + (record < own_records ? own_crc_base : shared_crc_base); };
    // Region 0: four files, two bytes each of every eight, byte-reversed.
    for (int i = 0; i < 4; ++i) roms[i] = {name(i), crc(i), 0, uint32_t(2 * i), 8, 2, true};
    // Region 1: four groups of four, 16 MB apart, interleaved like region 0.
    for (int i = 4; i < 20; ++i) {
        int k = i - 4;
        roms[i] = {name(i), crc(i), 1, uint32_t(0x1000000 * (k / 4) + 2 * (k % 4)), 8, 2, true};
    }
    // Region 2: sixteen files, two bytes each of every 32.
    for (int i = 20; i < 36; ++i) roms[i] = {name(i), crc(i), 2, uint32_t(2 * (i - 20)), 32, 2, false};
    roms[36] = {name(36), crc(36), 3, 0, 2, 2, false};
    roms[37] = {name(37), crc(37), 4, 0, 2, 2, false};
    roms[38] = {name(38), crc(38), 4, 0x400000, 2, 2, false};
    return roms;
}

constexpr std::array<RomFile, rom_records> qz3_roms = rom_list(qz3_own_names, qz3_crc_base);
constexpr std::array<RomFile, rom_records> qz3tm_roms = rom_list(qz3tm_own_names, qz3tm_crc_base);

// The known entry points; the rest of the program is found by the dudodiiler's discovery.
constexpr uint32_t qz3_entries[] = {0x100, 0x500, 0x900, 0x158C, 0x15B4, 0x160C, 0x666A8, 0x6E1B8, 0x6E234};
constexpr uint32_t qz3tm_entries[] = {0x100, 0x1540, 0x2AD4, 0x2B38, 0x69438, 0x6943C};

// The base game's record. The Troupe Match edition differs from it only in the fields that
// troupe_match sets: its names, files, entries, NVRAM folder and a few program addresses.
constexpr GameDesc qz3_desc = {
    .id = "qz3",
    .title = "Quazar 3 (Revision D)",
    .short_title = "Quazar 3",
    .parent = nullptr,
    .online_ready = true,
    .roms = qz3_roms.data(),
    .rom_count = qz3_roms.size(),
    .code_offset = 0x710000,
    .code_length = 0xA0000,
    .press_start_text = 0x7CACA,
    .free_play_text = 0x7CAE0,
    .credit_text = 0x7CAF6,
    .free_play_check_at = 0x7CB50,
    .free_play_check_word = 0x00004018,
    .free_play_call_at = 0x4E9C0,
    .free_play_call_word = 0x4BFE4941,
    .scene_value_1 = 0x91CA78,
    .scene_value_2 = 0x91CA8B,
    .coin_setting_at = 0x1E033,
    .coin_setting_copy_at = 0x1E037,
    .free_play_flag_at = 0x1E03B,
    .settings_at = 0x1E000,
    .rounds_cpu = 2,
    .rounds_vs = 3,
    .difficulty = 6,
    .demo_sound = 7,
    .energy_cpu = 8,
    .energy_vs = 12,
    .stage_select = 23,
    .country = 30,
    .team_size = 0,
    .boot_frames = 960,
    .watch_byte_at = 0x102002,
    .versus_count_at = 0x106080,
    .select_screen_at = 0xE4046,
    .scene_bytes_at = {0x10601A, 0x10601B, 0x106029},
    .player_block_at = 0x108045,
    .mode_byte_at = 0x102008,
    .stage_var_offset = 0x1E0C,
    .stage_table_at = 0xFFB30004,
    .bank_table_at = 0x161614,
    .view_record_at = 0x1617B4,
    .entries = qz3_entries,
    .entry_count = std::size(qz3_entries),
    .nvram_folder = "",
    .patch_table = nullptr,
    .seed_at = 0x1060B0,
    .boot_watch_at = 0x10201B,
    .debug_word_at = 0x102400,
};

constexpr GameDesc troupe_match(GameDesc game) {
    game.id = "qz3tm";
    game.title = "Quazar 3 Troupe Match";
    game.short_title = "Quazar 3 Troupe Match";
    game.parent = "qz3";
    game.roms = qz3tm_roms.data();
    game.rom_count = qz3tm_roms.size();
    game.press_start_text = 0x82CBA;
    game.free_play_text = 0x82CD0;
    game.credit_text = 0x82CE6;
    game.free_play_check_at = 0x82D50;
    game.free_play_call_at = 0x5419C;
    game.free_play_call_word = 0x4BFE3E61;
    game.team_size = 35;
    game.select_screen_at = 0x102008;
    game.view_record_at = 0x16195C;
    game.entries = qz3tm_entries;
    game.entry_count = std::size(qz3tm_entries);
    game.nvram_folder = "qz3tm";
    return game;
}

}  // namespace

// Both are made before any code runs, so other files' static records may copy them.
constinit const GameDesc qz3_game = qz3_desc;
constinit const GameDesc qz3tm_game = troupe_match(qz3_desc);

const GameDesc* const* game_list() {
    static const GameDesc* const games[] = {&qz3_game, &qz3tm_game, nullptr};
    return games;
}

const GameDesc* RomSetLoader::find_game(const char* id, const GameDesc* const* games) {
    if (id == nullptr || games == nullptr) return nullptr;
    for (; *games != nullptr; ++games)
        if (std::strcmp((*games)->id, id) == 0) return *games;
    return nullptr;
}

}  // namespace tk
