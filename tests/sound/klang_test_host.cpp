#include "tests/sound/klang_test_host.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tests/support/files.h"

namespace klangtest {

snd::klang_device::callbacks FakeHost::callbacks() {
    snd::klang_device::callbacks c;
    c.interrupt = [this](int level, int state) { interrupts.push_back({level, state}); };
    c.serial_out = [this](int bit) { serial_bits.push_back(bit); };
    c.set_timer = [this](int timer, snd::klang_attoseconds delay, snd::klang_attoseconds period) {
        timer_requests.push_back({timer, delay, period});
    };
    c.sample_clock = [this] { return now; };
    c.clock_is_zero = [this] { return clock_zero; };
    return c;
}

ChipRig::ChipRig(uint32_t ram_bytes) : ram(ram_bytes / 2, 0) {
    chip = std::make_unique<snd::klang_device>(22579200, ram.data(), ram_bytes, host.callbacks());
}

std::vector<float> ChipRig::render(uint64_t samples) {
    chip->output.clear();
    if (samples == 0) return {};
    host.now = chip->samples_generated + samples - 1;
    chip->catch_up();
    std::vector<float> out;
    out.swap(chip->output);
    return out;
}

std::vector<double> left_channel(const std::vector<float>& stereo) {
    std::vector<double> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
    return left;
}

double zero_crossing_frequency(const std::vector<double>& signal) {
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = 1; i < signal.size(); ++i) {
        if (signal[i - 1] < 0 && signal[i] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return double(crossings - 1) * 44100.0 / double(last - first);
}

double tone_power(const std::vector<double>& signal, double hz) {
    const double w = 2.0 * std::numbers::pi * hz / 44100.0;
    double re = 0, im = 0;
    for (size_t i = 0; i < signal.size(); ++i) {
        re += signal[i] * std::cos(w * double(i));
        im -= signal[i] * std::sin(w * double(i));
    }
    const double n = double(signal.size());
    return (re * re + im * im) / (n * n);
}

double rms(const std::vector<double>& signal, size_t begin, size_t end) {
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += signal[i] * signal[i];
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0.0;
}

size_t first_above(const std::vector<double>& signal, size_t from, double threshold) {
    for (size_t i = from; i < signal.size(); ++i)
        if (std::abs(signal[i]) > threshold) return i;
    return signal.size();
}

double peak(const std::vector<double>& signal, size_t begin, size_t end) {
    double p = 0;
    for (size_t i = begin; i < end; ++i) p = std::max(p, std::abs(signal[i]));
    return p;
}

std::filesystem::path write_wav(const std::string& name, const std::vector<float>& stereo) {
    std::vector<uint8_t> bytes;
    auto put16 = [&bytes](uint32_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const uint32_t data_bytes = uint32_t(stereo.size() * 2);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put32(36 + data_bytes);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(data_bytes);
    for (float f : stereo) put16(uint16_t(int16_t(std::clamp(std::lround(double(f) * 32768.0), -32768L, 32767L))));
    const std::filesystem::path path = std::filesystem::path(KLANG_WAV_DIR) / name;
    std::string error;
    qz3test::write_file(path, bytes, error);
    return path;
}

}  // namespace klangtest
