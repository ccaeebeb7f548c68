// The sound board: a 68000 at 11,289,600 Hz and two KLANG chips at 22,579,200 Hz, each with
// 1 MB of sound RAM, joined by the board's bus. The 68000 runs the sound program from the ROM
// set's 512 KB program ROM and reads the 16 MB sample ROM through a banked window; the main
// board talks to it only through command bytes that arrive in chip 0's MIDI input. `run`
// turns a span of time into interleaved signed 16-bit stereo samples at 44,100 Hz.
//
// One time base: `cycles`, 68000 cycles since the last reset; 256 cycles are one output sample.
//
// Implemented in:
//   sound_board.cpp       construction, ROMs, reset, the chips' callbacks, gains, command bytes,
//                         the slot category hook
//   sound_board_bus.cpp   the 68000's 24-bit address map and the bank register
//   sound_board_run.cpp   run: slices, the ten timers, the mix and the limiter
//   sound_board_log.cpp   the key-on log and chip 0's register write log
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "m68000/m68000_bus.h"
#include "m68000/m68000_device.h"
#include "sound/klang_device.h"

namespace snd {

class SoundBoard {
public:
    // One of the chips' timers as board time: chip c's timer t (0-2 timers A-C, 3 and 4 the
    // serial bit clocks) is timers[5c + t].
    struct Timer {
        bool armed = false;
        uint64_t due = 0;     // board time, 68000 cycles
        uint64_t period = 0;  // re-arm interval in cycles; 0 for a one-shot timer
        bool operator==(const Timer&) const = default;
    };

    // The 68000's view of the board (sound_board_bus.cpp).
    class Bus : public m68000_bus {
    public:
        explicit Bus(SoundBoard* owner) : board(owner) {}
        ~Bus() override {}
        uint16_t read_word(int32_t space, uint32_t address, uint16_t mask) override;
        void write_word(uint32_t address, uint16_t data, uint16_t mask) override;
        // A word of RAM or ROM, without side effects; 0 for the register and unmapped regions.
        virtual uint16_t read_memory(uint32_t address);

        SoundBoard* board;  // not owned
    };

    static constexpr uint32_t cpu_clock = 11289600;
    static constexpr uint32_t chip_clock = 22579200;
    static constexpr uint32_t ram_bytes = 1 << 20;
    static constexpr int timer_count = 10;

    SoundBoard();
    ~SoundBoard();
    SoundBoard(const SoundBoard&) = delete;
    SoundBoard& operator=(const SoundBoard&) = delete;

    // --- the host's calls (sound_board.cpp, sound_board_run.cpp)
    // The ROM set's sound program (512 KB) and sample (16 MB) bytes; they stay owned by the
    // ROM set and must outlive every later reset and run. Call before the first reset.
    void set_roms(const std::vector<uint8_t>* program, const std::vector<uint8_t>* samples);
    // A new 68000 and two new chips; the gains, the limiter, the run count and the ROMs stay.
    void reset();
    // The music and effects gains (0 to 1), kept and passed to both chips.
    void set_gains(float music, float effects);
    // One command byte from the main board, into chip 0's MIDI input. Bytes that the chip's
    // FIFO cannot take wait here and go in, in order, as the sound program drains it; of more
    // than held_limit waiting, the oldest is dropped.
    void midi_in(uint8_t byte);
    // Advances the board by `seconds` and appends the new stereo frames, left then right.
    void run(double seconds, std::vector<int16_t>& out);

    // --- board time and the chips (sound_board.cpp)
    // cycles, plus the cycles the 68000 has used of the running slice.
    uint64_t now() const;
    // True when the sound program's record for the slot marks it as a sound effect.
    bool slot_is_effects(int chip, int slot) const;
    uint16_t chip_read(int chip, uint32_t index);

    // --- timers (sound_board_run.cpp)
    void set_timer(int chip, int timer, klang_attoseconds delay, klang_attoseconds period);
    void fire_timers();

    // --- diagnostics (sound_board_log.cpp)
    // With QZ3_KEYON_LOG set: the log file (opened at the first call) and the chip's observer.
    void install_key_on_log(int chip);
    void log_key_on(int chip, const klang_device::key_on& record);
    void log_register_write(uint32_t address, uint16_t data, uint16_t mask);

    // ---- state
    double master_gain = 1.0;                           // the volume setting x 4 / 100: 0 to 4
    std::unique_ptr<Bus> bus;                           // null until the first reset
    std::unique_ptr<m68000_device> cpu;                 // null until the first reset
    std::unique_ptr<klang_device> chips[2];             // null until the first reset
    std::vector<uint16_t> ram[2];                       // host-order words; the 68000 word at byte 2k is [k]
    int32_t run_count = 0;                              // counts every run, never reset
    const std::vector<uint8_t>* program_rom = nullptr;  // not owned
    const std::vector<uint8_t>* sample_rom = nullptr;   // not owned
    uint8_t bank = 0;                                   // bit 4: the upper half of the sample ROM
    uint64_t cycles = 0;                                // 68000 cycles completed since the last reset
    bool in_slice = false;                              // the 68000 is running a slice
    double sample_fraction = 0.0;                       // of an output sample, carried between runs
    double limiter_gain = 1.0;
    float gains[2] = {1.0f, 1.0f};  // music, effects
    Timer timers[timer_count];
    std::deque<uint8_t> held_commands;  // command bytes waiting for room in chip 0's FIFO
    // Seconds of a game's commands (it sends tens of bytes a frame), so that a sound program
    // that stopped reading its input holds the memory of a few seconds only.
    static constexpr size_t held_limit = 16384;
    uint64_t dropped_commands = 0;  // bytes dropped for the limit since the last reset

private:
    klang_device::callbacks chip_callbacks(int chip);
    void feed_commands();
    void mix(std::vector<int16_t>& out);
};

}  // namespace snd
