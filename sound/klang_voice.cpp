#include <algorithm>

#include "sound/klang_device.h"
#include "sound/klang_log.h"

namespace snd {

namespace {

int octave_of(uint16_t pitch_word) { return int32_t(uint32_t(pitch_word) << 17) >> 28; }

// Loop handling for one of the two playing positions, in 20.12 fixed point.
[[gnu::always_inline]] inline void apply_loop(klang_device::slot& s, uint32_t& value, uint32_t index) {
    const uint32_t loop_start = s.regs[2];
    const uint32_t loop_end = s.regs[3];
    const uint32_t ls = loop_start << 12;
    const uint32_t le = loop_end << 12;
    switch ((s.regs[0] >> 5) & 3) {
    case 0:
        if (index >= loop_start && index >= loop_end) {
            s.active = false;
            s.regs[0] &= uint16_t(~0x0800);
        }
        break;
    case 1:
        if (index >= loop_end) value -= le - ls;
        break;
    case 2:
        if (index >= loop_start && !s.backwards) {
            value = le - (value - ls);
            s.backwards = true;
        } else if (index >= loop_start && s.backwards && int32_t(value) < 0) {
            value = le - (ls - value);
        } else if (index < loop_start && s.backwards) {
            value = le - (ls - value);
        }
        break;
    case 3:
        if (index >= loop_end) {
            value = 2 * le - value;
            s.backwards = true;
        } else if ((index < loop_start || int32_t(value) < 0) && s.backwards) {
            value = 2 * ls - value;
            s.backwards = false;
        }
        break;
    }
}

}  // namespace

uint32_t klang_device::pitch_step(uint16_t pitch_word) {
    const uint32_t base = 1024 + (pitch_word & 0x3FF);
    const int shift = octave_of(pitch_word) + 2;
    return shift >= 0 ? base << shift : base >> -shift;
}

void klang_device::lfo_setup(slot& s) {
    const uint16_t w = s.regs[9];
    const int32_t step = int32_t(lfo_frequency[(w >> 10) & 0x1F] * 256.0f / 44100.0f * 256.0f);
    const int pitch_depth = (w >> 5) & 6;
    const int amplitude_depth = w & 7;
    if (pitch_depth) {
        s.plfo_step = step;
        s.plfo_wave = plfo_wave_table[(w >> 8) & 3];
        s.plfo_depth = plfo_depth_table[pitch_depth];
    } else {
        s.plfo_wave = nullptr;
    }
    if (amplitude_depth) {
        s.alfo_step = step;
        s.alfo_wave = alfo_wave_table[(w >> 3) & 3];
        s.alfo_depth = alfo_depth_table[amplitude_depth];
    } else {
        s.alfo_wave = nullptr;
    }
}

void klang_device::eg_setup(slot& s) {
    const uint16_t* r = s.regs;
    const int krs = (r[5] >> 10) & 0xF;
    const int base = krs == 15 ? 0 : octave_of(r[8]) + 2 * krs + ((r[8] >> 9) & 1);
    auto index = [base](int rate) { return std::clamp(base + 2 * rate, 0, 63); };
    s.attack_step = attack_table[index(r[4] & 0x1F)];
    s.decay1_step = decay_table[index((r[4] >> 6) & 0x1F)];
    s.decay2_step = decay_table[index((r[4] >> 11) & 0x1F)];
    s.release_step = decay_table[index(r[5] & 0x1F)];
    s.hold = (r[4] >> 5) & 1;
    s.decay_level = 31 - ((r[5] >> 5) & 0x1F);
    s.eg_level = 0x17F0000;
    s.eg_state = 0;
}

int32_t klang_device::eg_step(slot& s) {
    switch (s.eg_state) {
    case 0:
        s.eg_level += s.attack_step;
        if (s.eg_level > 0x3FEFFFF) {
            s.eg_level = 0x3FF0000;
            if (!(s.regs[5] & 0x4000)) s.eg_state = s.decay1_step > 0x3FFFFFF ? 2 : 1;
        }
        return s.hold ? 0xFFC : (s.eg_level >> 16) * 4;
    case 1:
        s.eg_level = std::max(s.eg_level - s.decay1_step, 0);
        if ((s.eg_level >> 21) <= s.decay_level) s.eg_state = 2;
        return (s.eg_level >> 16) * 4;
    case 2:
        if (s.regs[4] & 0xF800) {
            s.eg_level -= s.decay2_step;
            if (s.eg_level <= 0) {
                s.eg_level = 0;
                return 0;
            }
        }
        return (s.eg_level >> 16) * 4;
    default:
        s.eg_level -= s.release_step;
        if (s.eg_level <= 0) {
            s.regs[0] &= uint16_t(~0x0800);
            s.eg_level = 0;
            s.active = false;
            return 0;
        }
        return (s.eg_level >> 16) * 4;
    }
}

int32_t klang_device::slot_step(slot& s) {
    const uint16_t* r = s.regs;
    const int source = (r[0] >> 7) & 3;
    if (source == 3) {
        sound_log_int("KLANG: Invaild SSCTL setting at slot %02x\n", s.number);
        return 0;
    }

    uint32_t step = s.step;
    if (s.plfo_wave) {
        s.plfo_phase = uint16_t(s.plfo_phase + s.plfo_step);
        const int32_t value = s.plfo_wave[s.plfo_phase >> 8];
        step = (step * uint32_t(s.plfo_depth[value + 128] * 16)) >> 12;
    }

    const bool eight_bit = r[0] & 0x10;
    uint32_t offset1, offset2;
    if (eight_bit) {
        offset1 = s.position >> 12;
        offset2 = s.next_position >> 12;
    } else {
        offset1 = (s.position >> 11) & ~1u;
        offset2 = (s.next_position >> 11) & ~1u;
    }

    if (source == 0 && r[7] != 0) {
        const int x = (r[7] >> 6) & 0x3F;
        const int y = r[7] & 0x3F;
        int32_t m = (sound_stack[(stack_pos + x) & 63] + sound_stack[(stack_pos + y) & 63]) / 2;
        m = (m << 10) >> (24 - ((r[7] >> 12) & 14));
        const uint32_t shift = eight_bit ? uint32_t(m) : uint32_t(m) * 2;
        offset1 += shift;
        offset2 += shift;
    }

    int32_t sample = 0;
    if (source == 0) {
        const uint32_t start = (uint32_t(r[0] & 0xF) << 16) | r[1];
        int32_t s1, s2;
        if (eight_bit) {
            auto byte_at = [this](uint32_t address) -> int32_t {
                address &= 0xFFFFF;
                if (address >= ram_size) return 0;
                const uint16_t word = ram[address >> 1];
                return int32_t(int8_t((address & 1) ? word : word >> 8)) * 256;
            };
            s1 = byte_at(start + offset1);
            s2 = byte_at(start + offset2);
        } else {
            auto word_at = [this](uint32_t address) -> int32_t {
                address &= 0xFFFFE;
                return address < ram_size ? int32_t(int16_t(ram[address >> 1])) : 0;
            };
            s1 = word_at(start + offset1);
            s2 = word_at(start + offset2);
        }
        const int32_t f = int32_t(s.position & 0xFFF);
        sample = ((4096 - f) * s1 + f * s2) >> 12;
    } else if (source == 1) {
        noise_state = noise_state * 1664525u + 1013904223u;
        sample = int32_t(noise_state) >> 16;
    }

    if (r[0] & 0x0200) sample ^= 0x7FFF;
    if (r[0] & 0x0400) sample = int16_t(uint16_t(sample - 0x8000));

    if (s.backwards)
        s.position -= step;
    else
        s.position += step;
    s.next_position = s.position + 4096;
    const uint32_t p = s.position >> 12;
    const uint32_t q = s.next_position >> 12;
    if (!s.backwards && p >= r[2] && (r[5] & 0x4000) && s.eg_state == 0) s.eg_state = 1;
    apply_loop(s, s.position, p);
    apply_loop(s, s.next_position, q);

    if (r[6] & 0x0100) {
        if (!(r[6] & 0x0200)) *stack_entry = int16_t((sample * left_table[0xE000]) >> 13);
        return sample;
    }
    if (s.alfo_wave) {
        s.alfo_phase = uint16_t(s.alfo_phase + s.alfo_step);
        sample = (sample * s.alfo_depth[s.alfo_wave[s.alfo_phase >> 8]] * 16) >> 12;
    }
    const bool attacking = s.eg_state == 0;
    const int32_t level = eg_step(s);
    sample = attacking ? (sample * level) >> 12 : (sample * envelope_table[level >> 2]) >> 12;
    if (!(r[6] & 0x0200)) *stack_entry = int16_t((sample * left_table[0xE000 | (r[6] & 0xFF)]) >> 13);
    return sample;
}

}  // namespace snd
