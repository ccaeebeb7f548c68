// A recording stand-in for the sound board around one KLANG chip: it answers the chip's
// callbacks, records what the chip asks of it, and renders samples on demand. Also the small
// sound measurements the chip tests share, and a WAV writer for listening.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sound/klang_device.h"

namespace klangtest {

struct TimerRequest {
    int timer;
    snd::klang_attoseconds delay;
    snd::klang_attoseconds period;
};

struct InterruptSignal {
    int level;
    int state;
    bool operator==(const InterruptSignal&) const = default;
};

class FakeHost {
public:
    snd::klang_device::callbacks callbacks();

    uint64_t now = 0;  // the host's current output sample
    bool clock_zero = false;
    std::vector<InterruptSignal> interrupts;
    std::vector<int> serial_bits;
    std::vector<TimerRequest> timer_requests;
};

// One chip on 1 MB of sound RAM behind a FakeHost, with register access by byte address.
class ChipRig {
public:
    explicit ChipRig(uint32_t ram_bytes = 1 << 20);

    void write(uint32_t address, uint16_t value, uint16_t mask = 0xFFFF) {
        chip->bus_write((address >> 1) & 0x7FF, value, mask);
    }
    uint16_t read(uint32_t address) { return chip->bus_read((address >> 1) & 0x7FF); }

    // Advances the host by `samples` output samples and returns the stereo floats generated.
    std::vector<float> render(uint64_t samples);

    // Sound RAM by byte address, as the 68000 sees it.
    void poke_word(uint32_t address, uint16_t value) { ram[address >> 1] = value; }

    std::vector<uint16_t> ram;
    FakeHost host;
    std::unique_ptr<snd::klang_device> chip;
};

// Slot register byte address.
constexpr uint32_t slot_reg(int slot, uint32_t offset) { return uint32_t(slot) * 0x20 + offset; }

// Left channel of interleaved stereo.
std::vector<double> left_channel(const std::vector<float>& stereo);

// Frequency from upward zero crossings, in Hz at 44,100 samples a second.
double zero_crossing_frequency(const std::vector<double>& signal);
// Power of one frequency (Goertzel), normalised so a full-scale sine gives 0.25.
double tone_power(const std::vector<double>& signal, double hz);
double rms(const std::vector<double>& signal, size_t begin, size_t end);
// The first index from `from` on whose magnitude exceeds the threshold, or the signal's size.
size_t first_above(const std::vector<double>& signal, size_t from, double threshold);
double peak(const std::vector<double>& signal, size_t begin, size_t end);

// Writes interleaved stereo floats as a 16-bit 44,100 Hz WAV into the test build folder and
// returns its path.
std::filesystem::path write_wav(const std::string& name, const std::vector<float>& stereo);

}  // namespace klangtest
