// The 68000's address map, by address bits 20-23 (1 MB regions):
//   0 chip 0 RAM        1 chip 0 registers    2 chip 1 RAM    3 chip 1 registers
//   4 the bank register (written at exactly 0x400000)         5, 7 nothing
//   6 program ROM (512 KB, twice)   8-15 sample ROM, 8 MB at a time: bank bit 4 picks the half
// The chips' 4 KB register windows repeat through their regions. Every access is a plain bus
// cycle: the board adds no wait states.
#include "sound/sound_board.h"

namespace snd {

namespace {

// The ROMs hold each 68000 word low byte first.
uint16_t rom_word(const std::vector<uint8_t>* rom, uint32_t offset) {
    if (!rom || uint64_t(offset) + 1 >= rom->size()) return 0;
    return uint16_t((*rom)[offset + 1] << 8 | (*rom)[offset]);
}

uint32_t register_index(uint32_t address) { return (address >> 1) & 0x7FF; }

}  // namespace

uint16_t SoundBoard::Bus::read_word(int32_t space, uint32_t address, uint16_t) {
    // Interrupt acknowledge at 0xFFFFF0 + 2n: the autovector 24 + n.
    if (space == 2) return uint16_t(0x18 + ((address >> 1) & 7));
    address &= 0xFFFFFE;
    switch (address >> 20) {
    case 1: return board->chips[0]->bus_read(register_index(address));
    case 3: return board->chips[1]->bus_read(register_index(address));
    default: return read_memory(address);
    }
}

uint16_t SoundBoard::Bus::read_memory(uint32_t address) {
    address &= 0xFFFFFE;
    switch (address >> 20) {
    case 0: return board->ram[0][address >> 1];
    case 2: return board->ram[1][(address & 0xFFFFF) >> 1];
    case 6: return rom_word(board->program_rom, address & 0x7FFFE);
    case 1:
    case 3:
    case 4:
    case 5:
    case 7: return 0;
    default: return rom_word(board->sample_rom, (address & 0x7FFFFE) + ((board->bank & 0x10) ? 0x800000 : 0));
    }
}

void SoundBoard::Bus::write_word(uint32_t address, uint16_t data, uint16_t mask) {
    address &= 0xFFFFFE;
    auto merge = [data, mask](uint16_t& word) { word = uint16_t((word & ~mask) | (data & mask)); };
    switch (address >> 20) {
    case 0: merge(board->ram[0][address >> 1]); break;
    case 1:
        board->log_register_write(address, data, mask);
        board->chips[0]->bus_write(register_index(address), data, mask);
        break;
    case 2: merge(board->ram[1][(address & 0xFFFFF) >> 1]); break;
    case 3: board->chips[1]->bus_write(register_index(address), data, mask); break;
    case 4:
        // A byte write to 0x400000 itself (the even lane) leaves the register alone.
        if (address == 0x400000 && (mask & 0x00FF)) board->bank = uint8_t(data);
        break;
    default: break;  // ROM and unmapped regions
    }
}

}  // namespace snd
