// A sound board on ROMs that a test makes or assembles, with register access as the 68000
// makes it and runs by board frame. The sound programs beside it:
//   sound_board_idle.s    waits in STOP, returns from every interrupt
//   sound_board_driver.s  a small sound driver: boot, timer A ticks, command bytes, slots, echo
#pragma once

#include <cstdint>
#include <vector>

#include "sound/sound_board.h"
#include "tests/sound/klang_voice.h"

namespace boardtest {

constexpr double frame_seconds = 0.017384;  // one board frame
constexpr uint32_t chip0 = 0x100000;        // chip 0's registers, as the 68000 addresses them
constexpr uint32_t chip1 = 0x300000;

struct BoardRig {
    std::vector<uint8_t> program;  // the program ROM, each word low byte first
    std::vector<uint8_t> samples;  // the sample ROM, the same
    snd::SoundBoard board;

    // The program ROM from an assembled fixture, then set_roms and reset.
    void boot(const char* fixture);
    // set_roms with the ROMs as they are, and reset.
    void boot();
    // The program's vectors 2-63 into chip 0's RAM, where a sound program's boot copies them.
    void copy_vectors();
    uint32_t vector(int number) const;

    void write(uint32_t address, uint16_t value, uint16_t mask = 0xFFFF) {
        board.bus->write_word(address, value, mask);
    }
    uint16_t read(uint32_t address) { return board.bus->read_word(0, address, 0xFFFF); }

    // A slot of the chip whose registers are at `base`, written through the bus, then keyed on.
    void play(uint32_t base, int slot, const klangtest::Voice& voice);

    // Runs `count` board frames and returns their samples.
    std::vector<int16_t> run_frames(int count);
};

// A ROM word as the board reads it: little-endian pairs.
void put_rom_word(std::vector<uint8_t>& rom, uint32_t offset, uint16_t word);

// The left channel of interleaved 16-bit stereo, as fractions of full scale.
std::vector<double> left_of(const std::vector<int16_t>& stereo);

}  // namespace boardtest
