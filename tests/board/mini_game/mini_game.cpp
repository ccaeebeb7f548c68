#include "tests/board/mini_game/mini_game.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "tests/support/crc_forge.h"
#include "tests/support/files.h"

namespace qz3test {
namespace {

constexpr tk::RomFile mini_game_roms[] = {
    {mini_game_program_file, mini_game_program_crc, 0, 0x100000, 4, 4, false},
    {mini_game_textures_file, mini_game_textures_crc, 2, 0, 4, 4, false},
};

constexpr tk::RomFile mini_game_sound_roms[] = {
    {mini_game_sound_program_file, mini_game_sound_program_crc, 0, 0x100000, 4, 4, false},
    {mini_game_textures_file, mini_game_textures_crc, 2, 0, 4, 4, false},
    {mini_game_sound_driver_file, mini_game_sound_driver_crc, 3, 0, 2, 2, false},
};

constexpr tk::RomFile mini_game_match_roms[] = {
    {mini_game_match_program_file, mini_game_match_program_crc, 0, 0x100000, 4, 4, false},
    {mini_game_textures_file, mini_game_textures_crc, 2, 0, 4, 4, false},
    {mini_game_sound_driver_file, mini_game_sound_driver_crc, 3, 0, 2, 2, false},
};

constexpr tk::RomFile mini_game_stage_roms[] = {
    {mini_game_stage_program_file, mini_game_stage_program_crc, 0, 0x100000, 4, 4, false},
    {mini_game_textures_file, mini_game_textures_crc, 2, 0, 4, 4, false},
    {mini_game_sound_driver_file, mini_game_sound_driver_crc, 3, 0, 2, 2, false},
};

// The reset stub, the two exception handlers and the main program.
constexpr uint32_t mini_game_entries[] = {0x100, 0x500, 0x900, 0x1000};

// Region 0 is the last 2 MB of the fixed ROM.
constexpr uint32_t region0_in_fixed_rom = 0x600000;

}  // namespace

const tk::GameDesc mini_game = {
    .id = "mini",
    .title = "Mini Game (test program)",
    .short_title = "Mini Game",
    .parent = nullptr,
    .online_ready = false,
    .roms = mini_game_roms,
    .rom_count = std::size(mini_game_roms),
    .code_offset = 0x710000,
    .code_length = 0x4000,
    .press_start_text = 0,
    .free_play_text = 0,
    .credit_text = 0,
    .free_play_check_at = 0,
    .free_play_check_word = 0,
    .free_play_call_at = 0,
    .free_play_call_word = 0,
    .scene_value_1 = 0,
    .scene_value_2 = 0,
    .coin_setting_at = 0,
    .coin_setting_copy_at = 0,
    .free_play_flag_at = 0,
    .settings_at = 0,
    .rounds_cpu = 0,
    .rounds_vs = 0,
    .difficulty = 0,
    .demo_sound = 0,
    .energy_cpu = 0,
    .energy_vs = 0,
    .stage_select = 0,
    .country = 0,
    .team_size = 0,
    .boot_frames = 60,
    .watch_byte_at = 0,
    .versus_count_at = 0,
    .select_screen_at = 0,
    .scene_bytes_at = {0, 0, 0},
    .player_block_at = 0,
    .mode_byte_at = 0,
    .stage_var_offset = 0,
    .stage_table_at = 0,
    .bank_table_at = 0,
    .view_record_at = 0,
    .entries = mini_game_entries,
    .entry_count = std::size(mini_game_entries),
    .nvram_folder = "mini",
    .patch_table = nullptr,
    .seed_at = 0,
    .boot_watch_at = 0,
    .debug_word_at = mini_ram::debug_word,
};

const tk::GameDesc mini_game_sound = [] {
    tk::GameDesc game = mini_game;
    game.id = "minisnd";
    game.title = "Mini Game with sound (test program)";
    game.short_title = "Mini Game with sound";
    game.roms = mini_game_sound_roms;
    game.rom_count = std::size(mini_game_sound_roms);
    return game;
}();

const tk::GameDesc mini_game_select = [] {
    tk::GameDesc game = mini_game_sound;
    game.mode_byte_at = mini_ram::select_state;
    return game;
}();

const tk::GameDesc mini_game_match = [] {
    tk::GameDesc game = mini_game_sound;
    game.id = "minimatch";
    game.title = "Mini Game match (test program)";
    game.short_title = "Mini Game match";
    game.online_ready = true;
    game.roms = mini_game_match_roms;
    game.rom_count = std::size(mini_game_match_roms);
    for (uint32_t i = 0; i < 3; ++i) game.scene_bytes_at[i] = mini_ram::match_scene + i;
    game.nvram_folder = "minimatch";
    return game;
}();

const tk::GameDesc mini_game_stage = [] {
    tk::GameDesc game = mini_game_sound;
    game.id = "ministage";
    game.title = "Mini Game stage (test program)";
    game.short_title = "Mini Game stage";
    game.roms = mini_game_stage_roms;
    game.rom_count = std::size(mini_game_stage_roms);
    game.stage_var_offset = 0x10;
    game.stage_table_at = mini_stage::stage_table;
    game.bank_table_at = mini_stage::bank_table;
    game.view_record_at = mini_ram::stage_position;
    game.nvram_folder = "ministage";
    return game;
}();

const tk::GameDesc* const* mini_game_list() {
    static const tk::GameDesc* const games[] = {&mini_game, nullptr};
    return games;
}

tk::RomSet zeroed_rom_set() {
    tk::RomSet set;
    set.ok = true;
    set.fixed_rom.assign(tk::fixed_rom_size, 0);
    set.banked_rom = tk::LargeMemory<uint8_t>(tk::banked_rom_size);
    set.video_rom = tk::LargeMemory<uint8_t>(tk::video_rom_size);
    set.sound_program.assign(tk::sound_program_size, 0);
    set.samples.assign(tk::samples_size, 0);
    return set;
}

bool make_mini_game_set(tk::RomSet& set, std::string& error) {
    std::vector<uint8_t> program, textures;
    if (!read_file(fixture_path(mini_game_program_file), program, error) ||
        !read_file(fixture_path(mini_game_textures_file), textures, error))
        return false;
    uint32_t program_at = region0_in_fixed_rom + mini_game_roms[0].offset;
    if (program.size() > tk::fixed_rom_size - program_at || textures.size() > tk::video_rom_size) {
        error = "the mini game's files are larger than their regions";
        return false;
    }
    set = zeroed_rom_set();
    // The program ROM holds host-order words: guest byte A at position A XOR 3.
    for (size_t i = 0; i < program.size(); ++i) set.fixed_rom[(program_at + i) ^ 3] = program[i];
    // Video ROM is region 2 twice over, as the loader assembles it.
    std::copy(textures.begin(), textures.end(), set.video_rom.begin());
    std::copy(textures.begin(), textures.end(), set.video_rom.begin() + tk::video_rom_size / 2);
    set.ok = true;
    return true;
}

bool load_mini_game(tk::Tarsus& board, std::string& error) {
    tk::RomSet set;
    if (!make_mini_game_set(set, error)) return false;
    board.desc = &mini_game;
    if (!board.load(std::move(set), error)) return false;
    board.reset();
    return true;
}

bool write_mini_game_zip(const std::filesystem::path& path, ZipBuilder::Method method, const std::string& folder,
                         std::string& error) {
    return write_game_zip(path, mini_game, method, folder, error);
}

bool write_game_zip(const std::filesystem::path& path, const tk::GameDesc& game, ZipBuilder::Method method,
                    const std::string& folder, std::string& error) {
    ZipBuilder zip;
    for (const tk::RomFile& rom : std::span(game.roms, game.rom_count)) {
        std::vector<uint8_t> data;
        if (!read_file(fixture_path(rom.name), data, error)) return false;
        force_crc32(data, rom.crc);
        zip.add(folder + rom.name, std::move(data), method);
    }
    return zip.write(path, error);
}

}  // namespace qz3test
