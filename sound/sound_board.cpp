#include "sound/sound_board.h"

#include <cstdio>
#include <cstdlib>

namespace snd {

SoundBoard::SoundBoard() = default;

// The chips and the 68000 hold pointers into the RAMs and the bus: they go first.
SoundBoard::~SoundBoard() {
    chips[1].reset();
    chips[0].reset();
    cpu.reset();
    bus.reset();
}

void SoundBoard::set_roms(const std::vector<uint8_t>* program, const std::vector<uint8_t>* samples) {
    program_rom = program;
    sample_rom = samples;
}

void SoundBoard::reset() {
    for (std::vector<uint16_t>& words : ram) words.assign(ram_bytes / 2, 0);
    // The 68000 fetches its reset vectors from address 0, which is chip 0's RAM.
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t offset = 2 * k;
        if (program_rom && offset + 1 < program_rom->size())
            ram[0][k] = uint16_t((*program_rom)[offset + 1] << 8 | (*program_rom)[offset]);
    }
    bank = 0;
    cycles = 0;
    in_slice = false;
    sample_fraction = 0.0;
    for (Timer& t : timers) t = Timer{};
    // Bytes that waited for the old program's FIFO belong to the old program.
    held_commands.clear();
    dropped_commands = 0;

    // The old devices point at the old bus: they go before it does.
    chips[1].reset();
    chips[0].reset();
    cpu.reset();
    bus = std::make_unique<Bus>(this);
    cpu = std::make_unique<m68000_device>(bus.get(), cpu_clock);

    for (int c = 0; c < 2; ++c) {
        chips[c] = std::make_unique<klang_device>(chip_clock, ram[c].data(), ram_bytes, chip_callbacks(c));
        chips[c]->category_hook = [this, c](int slot) { return slot_is_effects(c, slot); };
        chips[c]->set_gain(0, gains[0]);
        chips[c]->set_gain(1, gains[1]);
        install_key_on_log(c);
    }

    cpu->start();
    cpu->reset();
}

klang_device::callbacks SoundBoard::chip_callbacks(int chip) {
    klang_device::callbacks c;
    // Only chip 0 is wired to the 68000's interrupt input.
    if (chip == 0)
        c.interrupt = [this](int level, int state) { cpu->set_input_line(level, state != 0); };
    else
        c.interrupt = [](int, int) {};
    c.serial_out = [](int) {};
    c.set_timer = [this, chip](int timer, klang_attoseconds delay, klang_attoseconds period) {
        set_timer(chip, timer, delay, period);
    };
    c.sample_clock = [this] { return now() / 256; };
    c.clock_is_zero = [this] { return now() == 0; };
    return c;
}

void SoundBoard::set_gains(float music, float effects) {
    gains[0] = music;
    gains[1] = effects;
    for (std::unique_ptr<klang_device>& chip : chips) {
        if (chip) {
            chip->set_gain(0, music);
            chip->set_gain(1, effects);
        }
    }
}

void SoundBoard::midi_in(uint8_t byte) {
    if (!chips[0]) {
        std::fprintf(stderr, "sound: command byte %02x before the board's first reset, dropped\n", byte);
        return;
    }
    if (held_commands.empty() && chips[0]->midi_in_space() > 0) {
        chips[0]->midi_in(byte);
        return;
    }
    if (held_commands.empty())
        std::fprintf(stderr, "sound: chip 0's MIDI input is full; command bytes wait for the sound program\n");
    if (held_commands.size() >= held_limit) {
        held_commands.pop_front();
        // The first drop and then each doubling of the count: a program that never reads again
        // writes a few lines, not one a frame.
        ++dropped_commands;
        if ((dropped_commands & (dropped_commands - 1)) == 0)
            std::fprintf(stderr,
                         "sound: the sound program has not read its commands: %zu bytes wait, the oldest dropped "
                         "(%llu so far)\n",
                         held_commands.size() + 1, static_cast<unsigned long long>(dropped_commands));
    }
    held_commands.push_back(byte);
}

// Before every slice: as many waiting bytes as chip 0's FIFO has room for.
void SoundBoard::feed_commands() {
    klang_device& chip = *chips[0];
    for (int room = chip.midi_in_space(); room > 0 && !held_commands.empty(); --room) {
        chip.midi_in(held_commands.front());
        held_commands.pop_front();
    }
}

uint64_t SoundBoard::now() const {
    if (!in_slice) return cycles;
    return cycles + uint64_t(int64_t(cpu->cycles_requested) - int64_t(*cpu->cycle_counter));
}

bool SoundBoard::slot_is_effects(int chip, int slot) const {
    const std::vector<uint16_t>& words = ram[chip & 1];
    const uint32_t record = (0x400 + 32 * uint32_t(slot & 31)) / 2;
    if (words.size() < record + 3) return false;
    return words[record] == (chip == 0 ? 16 : 48) && words[record + 1] == 32 * (slot & 31) &&
           (words[record + 2] & 0xFF) > 14;
}

uint16_t SoundBoard::chip_read(int chip, uint32_t index) {
    return chips[chip & 1] ? chips[chip & 1]->bus_read(index) : 0;
}

}  // namespace snd
