#include <algorithm>
#include <cmath>

#include "sound/klang_device.h"

namespace snd {

namespace {

// trunc(gain * x) for the music and effects gains. The host's gains lie in 0..1; a NaN or a
// huge gain is kept from overflowing the level arithmetic that follows.
int32_t scale(float gain, int32_t x) {
    const float v = gain * float(x);
    if (std::isnan(v)) return 0;
    return int32_t(std::clamp(v, -131071.0f, 131071.0f));
}

}  // namespace

void klang_device::set_gain(int index, float value) {
    gains[index & 1] = value;
    routing = !(gains[0] == 1.0f) || !(gains[1] == 1.0f);
    if (!routing) {
        compressor_level = 0.0f;
        compressor_gain = 1.0f;
    }
}

void klang_device::generate(int64_t count) {
    const int32_t* left = left_table.data();
    const int32_t* right = right_table.data();
    output.reserve(output.size() + size_t(count) * 2);
    for (int64_t n = 0; n < count; ++n) {
        int32_t l = 0, r = 0;
        int32_t effects_l = 0, effects_r = 0, effects_send = 0;
        for (int j = 0; j < slot_count; ++j) {
            slot& s = slots[j];
            stack_entry = &sound_stack[stack_pos];
            if (s.active) {
                int32_t x = slot_step(s);
                const int tl = (s.regs[6] & 0x0100) ? 0 : (s.regs[6] & 0xFF);
                const int direct_index = (s.regs[11] & 0xFF00) | tl;
                const int send_index = ((s.regs[10] & 7) << 13) | tl;
                if (routing) {
                    if (category[j]) {
                        effects_l += (left[direct_index] * x) >> 12;
                        effects_r += (right[direct_index] * x) >> 12;
                        effects_send += (left[send_index] * x) >> 10;
                    }
                    x = scale(category[j] ? gains[1] * compressor_gain : gains[0], x);
                }
                dsp.add_input((left[send_index] * x) >> 10, (s.regs[10] >> 3) & 0xF);
                l += (left[direct_index] * x) >> 12;
                r += (right[direct_index] * x) >> 12;
            }
            stack_pos = (stack_pos + 1) & 63;
        }

        dsp.step();

        if (routing) {
            const float cl = float(effects_l >> 2) * (1.0f / 32768.0f);
            const float cr = float(effects_r >> 2) * (1.0f / 32768.0f);
            const float cs = float(effects_send) * (1.0f / 131072.0f);
            const float power = (cl * cl + cr * cr) * 0.5f + (cs * 0.3f) * cs;
            if (power > compressor_level)
                compressor_level = power * 0.0045248866f + compressor_level * 0.9954751f;
            else
                compressor_level = power * 0.000090718269f + compressor_level * 0.99990928f;
            if (compressor_level <= 0.0015849f)
                compressor_gain = 1.0f;
            else
                compressor_gain =
                    std::pow(compressor_level / 0.0015849f, std::clamp(1.0f - gains[0], 0.0f, 1.0f) * -0.3333333f);
        }

        for (int k = 0; k < 16; ++k) {
            const uint16_t w = slots[k].regs[11];
            const int level = (w >> 5) & 7;
            if (level) {
                const int index = level << 13 | (w & 0x1F) << 8;
                l += (dsp.effect_out[k] * left[index]) >> 12;
                r += (dsp.effect_out[k] * right[index]) >> 12;
            }
        }
        dsp.external[0] = dsp.external[1] = 0;

        if (common[0] & 0x0100) {
            output.push_back(float(double(std::clamp(l, -0x20000, 0x1FFFF)) * (1.0 / 131072.0)));
            output.push_back(float(double(std::clamp(r, -0x20000, 0x1FFFF)) * (1.0 / 131072.0)));
        } else {
            output.push_back(float(double(std::clamp(l >> 2, -0x8000, 0x7FFF)) * (1.0 / 32768.0)));
            output.push_back(float(double(std::clamp(r >> 2, -0x8000, 0x7FFF)) * (1.0 / 32768.0)));
        }
    }
}

}  // namespace snd
