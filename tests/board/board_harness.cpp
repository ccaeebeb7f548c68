#include "tests/board/board_harness.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "tests/support/files.h"

namespace boardtest {

const tk::GameDesc blank_game = {
    .id = "blank",
    .title = "Blank board",
    .short_title = "Blank board",
    .parent = nullptr,
    .online_ready = false,
    .roms = nullptr,
    .rom_count = 0,
    .code_offset = 0x710000,
    .code_length = 0xA0000,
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
    .boot_frames = 0,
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
    .entries = nullptr,
    .entry_count = 0,
    .nvram_folder = "",
    .patch_table = nullptr,
    .seed_at = 0,
    .boot_watch_at = 0,
    .debug_word_at = blank_debug_word,
};

namespace {

// The pattern ROMs, made once per test program and copied into every board.
const std::vector<uint8_t>& pattern_rom(bool fixed) {
    static const std::vector<uint8_t> roms[2] = {
        [] {
            std::vector<uint8_t> rom(tk::banked_rom_size);
            for (uint32_t o = 0; o < rom.size(); o += 4) {
                uint32_t word = banked_rom_word(o);
                std::memcpy(&rom[o], &word, 4);
            }
            return rom;
        }(),
        [] {
            std::vector<uint8_t> rom(tk::fixed_rom_size);
            for (uint32_t o = 0; o < rom.size(); o += 4) {
                uint32_t word = fixed_rom_word(o);
                std::memcpy(&rom[o], &word, 4);
            }
            std::memcpy(&rom[ppc::reset_address - ppc::fixed_rom_address], &branch_to_self, 4);
            return rom;
        }(),
    };
    return roms[fixed ? 1 : 0];
}

}  // namespace

std::unique_ptr<tk::Tarsus> make_board() {
    tk::RomSet set;
    set.ok = true;
    set.fixed_rom = pattern_rom(true);
    set.banked_rom = pattern_rom(false);
    set.video_rom.assign(tk::video_rom_size, 0);
    set.sound_program.assign(tk::sound_program_size, 0);
    set.samples.assign(tk::samples_size, 0);

    auto board = std::make_unique<tk::Tarsus>();
    board->desc = &blank_game;
    std::string message;
    if (!board->load(std::move(set), message))
        return nullptr;
    board->reset();
    board->rtc_time = 0;
    return board;
}

bool start_program(tk::Tarsus& board, const std::string& fixture, std::string& error, uint32_t address) {
    std::vector<uint32_t> words;
    if (!qz3test::load_words(qz3test::fixture_path(fixture), words, error))
        return false;
    if (address + words.size() * 4 > tk::ram_size) {
        error = fixture + " does not fit in RAM";
        return false;
    }
    std::memcpy(board.ram.data() + address, words.data(), words.size() * 4);
    board.cpu.pc = board.cpu.next_pc = address;
    board.cpu.msr = 0;
    return true;
}

bool run_until(tk::Tarsus& board, uint32_t address, uint64_t max_cycles) {
    for (uint64_t used = 0; used < max_cycles && !board.cpu.error; ++used) {
        uint32_t next = board.cpu.next_pc;
        if (address != 0 ? next == address : board.peek32(next) == branch_to_self)
            return true;
        board.cpu.run(1);
    }
    return false;
}

uint32_t ram32(const tk::Tarsus& board, uint32_t address) {
    uint32_t value;
    std::memcpy(&value, board.ram.data() + address, 4);
    return value;
}

uint8_t ram8(const tk::Tarsus& board, uint32_t address) { return board.ram[address ^ 3]; }

void set_ram32(tk::Tarsus& board, uint32_t address, uint32_t value) {
    std::memcpy(board.ram.data() + address, &value, 4);
}

void set_ram8(tk::Tarsus& board, uint32_t address, uint8_t value) { board.ram[address ^ 3] = value; }

}  // namespace boardtest
