#include "tests/board/board_harness.h"

#include <cstring>
#include <iterator>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "tests/board/mini_game/mini_game.h"
#include "tests/support/files.h"

namespace boardtest {

const tk::GameDesc blank_game = [] {
    tk::GameDesc game = qz3test::mini_game;
    game.id = "blank";
    game.title = game.short_title = "Blank board";
    game.roms = nullptr;
    game.rom_count = 0;
    game.code_length = 0xA0000;  // as the real games
    game.entries = nullptr;
    game.entry_count = 0;
    game.boot_frames = 0;
    game.nvram_folder = "";
    game.debug_word_at = blank_debug_word;
    return game;
}();

namespace {

#ifdef __GLIBC__
// A test makes many boards one after another. The memories of up to 32 MB (RAM, the fixed ROM,
// the samples, states) are kept by the allocator when a board goes, instead of being given back
// to the system, so that the next board reuses pages already there rather than faulting them in
// afresh. The larger ROMs still come from the system each time, as untouched zero pages.
[[maybe_unused]] const bool memories_kept = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();
#endif

template <typename Memory>
void fill_pattern(Memory& rom, uint32_t from, uint32_t to, uint32_t (*word_at)(uint32_t)) {
    for (uint32_t o = from; o < to; o += 4) {
        uint32_t word = word_at(o);
        std::memcpy(&rom[o], &word, 4);
    }
}

}  // namespace

std::unique_ptr<tk::Tarsus> make_board() {
    // The ROMs are made for each board, which takes them over; the banked ROM's zero pages cost
    // nothing until written, so only its pattern pages are.
    tk::RomSet set = qz3test::zeroed_rom_set();
    fill_pattern(set.fixed_rom, 0, tk::fixed_rom_size, fixed_rom_word);
    std::memcpy(&set.fixed_rom[ppc::reset_address - ppc::fixed_rom_address], &branch_to_self, 4);
    for (uint32_t bank = 0; bank < tk::banked_rom_size; bank += bank_size)
        fill_pattern(set.banked_rom, bank, bank + banked_pattern_bytes, banked_rom_word);

    auto board = std::make_unique<tk::Tarsus>();
    board->desc = &blank_game;
    std::string message;
    if (!board->load(std::move(set), message)) return nullptr;
    board->reset();
    board->rtc_time = 0;
    return board;
}

bool start_program(tk::Tarsus& board, const std::string& fixture, std::string& error, uint32_t address) {
    std::vector<uint32_t> words;
    if (!qz3test::load_words(qz3test::fixture_path(fixture), words, error)) return false;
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
        if (address != 0 ? next == address : board.peek32(next) == branch_to_self) return true;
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
