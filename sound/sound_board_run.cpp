// The scheduler: the 68000 in slices that never cross an output-sample boundary, cut shorter by
// the chips' timers, which fire at exact board times; then the chips catch up in one batch and
// their output is mixed, limited and rounded to 16 bits.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/klang_log.h"
#include "sound/sound_board.h"

namespace snd {

namespace {

constexpr double samples_per_second = 44100.0;

// ceil(attoseconds x 11,289,600 / 10^18) cycles, at least 1.
uint64_t cycles_of(klang_attoseconds attoseconds) {
    const klang_attoseconds second = 1000000000000000000ull;
    const uint64_t cycles = uint64_t((attoseconds * SoundBoard::cpu_clock + (second - 1)) / second);
    return cycles ? cycles : 1;
}

// QZ3_KLANG_SOLO: 0 hears only chip 0, 1 only chip 1; read once per process.
int solo_chip() {
    static const int solo = [] {
        const char* value = std::getenv("QZ3_KLANG_SOLO");
        if (value && std::strcmp(value, "0") == 0) return 0;
        if (value && std::strcmp(value, "1") == 0) return 1;
        return -1;
    }();
    return solo;
}

int16_t to_pcm(double value) {
    const double scaled = value * 32768.0;
    if (std::isnan(scaled)) return 0;
    return int16_t(std::lround(std::clamp(scaled, -32768.0, 32767.0)));
}

}  // namespace

void SoundBoard::set_timer(int chip, int timer, klang_attoseconds delay, klang_attoseconds period) {
    if (timer < 0 || timer > 4) return;
    Timer& t = timers[5 * chip + timer];
    if (delay == 0) {
        t.armed = false;
        return;
    }
    const uint64_t start = now();
    const uint64_t due = start + cycles_of(delay);
    t.armed = true;
    // Timers A, B and C fire on an output-sample boundary; the serial bit clocks exactly.
    t.due = timer < 3 ? std::max(due & ~uint64_t(255), start + 1) : due;
    t.period = period == 0 ? 0 : cycles_of(period);
}

void SoundBoard::fire_timers() {
    for (int i = 0; i < timer_count; ++i) {
        Timer& t = timers[i];
        if (!t.armed || t.due > cycles) continue;
        // Re-armed before the chip hears of it, so that a request the chip makes now wins.
        if (t.period)
            t.due += t.period;
        else
            t.armed = false;
        chips[i / 5]->timer_expired(i % 5);
    }
}

void SoundBoard::run(double seconds, std::vector<int16_t>& out) {
    run_count = int32_t(uint32_t(run_count) + 1);
    if (!cpu) {
        static std::atomic<bool> said{false};
        if (!said.exchange(true)) std::fprintf(stderr, "sound: the board runs before its first reset; no sound\n");
        return;
    }
    const double x = (seconds > 0 ? seconds : 0.0) * samples_per_second + sample_fraction;
    const uint64_t n = uint64_t(x);
    sample_fraction = x - double(n);

    // A fatal error of the sound code stops the board: time still passes, in silence.
    if (sound_fatal_raised()) {
        out.insert(out.end(), size_t(2 * n), int16_t(0));
        return;
    }

    // Whole samples from the current sample index, so a slice's overshoot is not added twice.
    const uint64_t target = ((cycles >> 8) + n) << 8;
    while (cycles < target) {
        if (!held_commands.empty()) feed_commands();
        uint64_t end = std::min((cycles & ~uint64_t(255)) + 256, target);
        for (const Timer& t : timers)
            if (t.armed && t.due > cycles) end = std::min(end, t.due);

        const int32_t length = int32_t(end - cycles);
        in_slice = true;
        cpu->cycles_requested = length;
        *cpu->cycle_counter = length;
        cpu->run();
        const int32_t used = cpu->cycles_requested - *cpu->cycle_counter;
        in_slice = false;
        cycles += used > 0 ? uint64_t(used) : 1;
        fire_timers();
    }

    chips[0]->catch_up();
    chips[1]->catch_up();
    mix(out);
}

void SoundBoard::mix(std::vector<int16_t>& out) {
    std::vector<float>& a = chips[0]->output;
    std::vector<float>& b = chips[1]->output;
    const size_t m = std::min(a.size(), b.size()) & ~size_t(1);
    double g0 = chips[0]->output_gain;
    double g1 = chips[1]->output_gain;
    if (solo_chip() == 0)
        g1 = 0;
    else if (solo_chip() == 1)
        g0 = 0;

    out.reserve(out.size() + m);
    for (size_t i = 0; i < m; i += 2) {
        double l = (a[i] * g0 + b[i] * g1) * master_gain;
        double r = (a[i + 1] * g0 + b[i + 1] * g1) * master_gain;
        if (master_gain > 1.0) {
            // Drops at once to keep the peak at 0.891 (-1 dB) and recovers over 0.1 s.
            const double peak = std::max(std::abs(l), std::abs(r));
            const double wanted = peak > 0.891 ? 0.891 / peak : 1.0;
            if (limiter_gain > wanted)
                limiter_gain = wanted;
            else
                limiter_gain += (wanted - limiter_gain) * 0.00022675736961451248;
            l *= limiter_gain;
            r *= limiter_gain;
        }
        out.push_back(to_pcm(l));
        out.push_back(to_pcm(r));
    }
    a.erase(a.begin(), a.begin() + ptrdiff_t(m));
    b.erase(b.begin(), b.begin() + ptrdiff_t(m));
}

}  // namespace snd
