// Output mixing: the music and effects gains by slot category, the effects compressor, the
// 18-bit output, and what a direct slot's total level does not touch.
#include <gtest/gtest.h>

#include <vector>

#include "tests/sound/klang_voice.h"

namespace {

using namespace klangtest;

constexpr uint32_t mix_wave_address = 0x20000;

// Slot 0 plays music, slot 1 effects (a loud constant), both at full level.
void music_and_effects(ChipRig& rig, int16_t effects_value = 30000) {
    rig.chip->category_hook = [](int slot) { return slot == 1; };
    put_sine(rig, mix_wave_address, 64);
    put_constant(rig, mix_wave_address + 0x1000, 64, effects_value);
    set_voice(rig, 0, Voice{});
    Voice effects;
    effects.start = mix_wave_address + 0x1000;
    effects.release = 31;
    set_voice(rig, 1, effects);
    rig.write(slot_reg(1, 0x00), uint16_t(effects.word0() | 0x0800));
    key_on(rig, 0);
}

TEST(KlangMix, unity_gains_leave_the_output_bit_identical) {
    ChipRig plain, routed;
    music_and_effects(plain);
    music_and_effects(routed);
    routed.chip->set_gain(0, 0.5f);
    routed.chip->set_gain(1, 0.25f);
    routed.render(100);
    routed.chip->set_gain(0, 1.0f);
    routed.chip->set_gain(1, 1.0f);
    EXPECT_FALSE(routed.chip->routing);
    EXPECT_EQ(routed.chip->compressor_gain, 1.0f);
    plain.render(100);
    EXPECT_EQ(plain.render(2000), routed.render(2000));
}

TEST(KlangMix, effects_are_compressed_while_the_music_is_off_and_recover_slowly) {
    ChipRig rig;
    music_and_effects(rig);
    rig.chip->set_gain(0, 0.0f);
    rig.chip->set_gain(1, 1.0f);
    const std::vector<double> loud = left_channel(rig.render(22050));
    const float squeezed = rig.chip->compressor_gain;
    EXPECT_LT(squeezed, 0.8f);
    // The music slot is silent: what is heard is the compressed effect.
    EXPECT_NEAR(loud[22049], 30000.0 / 32768 * squeezed, 0.01);

    key_off(rig, 1);
    rig.render(4410);
    const float after_100ms = rig.chip->compressor_gain;
    rig.render(44100);
    const float after_1100ms = rig.chip->compressor_gain;
    EXPECT_GT(after_100ms, squeezed);
    EXPECT_LT(after_100ms, 1.0f) << "the release is slow";
    EXPECT_GT(after_1100ms, after_100ms);
}

TEST(KlangMix, effects_gain_scales_effects_without_compression_at_full_music) {
    ChipRig full, half;
    music_and_effects(full);
    music_and_effects(half);
    half.chip->set_gain(1, 0.5f);
    full.chip->slots[0].active = half.chip->slots[0].active = false;  // effects alone
    const std::vector<double> a = left_channel(full.render(22050));
    const std::vector<double> b = left_channel(half.render(22050));
    EXPECT_NEAR(b[22049], a[22049] / 2, 1.0 / 32768);
    EXPECT_EQ(half.chip->compressor_gain, 1.0f);
}

TEST(KlangMix, a_muted_music_slot_still_modulates_through_the_sound_stack) {
    ChipRig rig;
    rig.chip->category_hook = [](int) { return false; };
    put_constant(rig, mix_wave_address, 64, 1000);
    set_voice(rig, 0, Voice{});
    key_on(rig, 0);
    rig.chip->set_gain(0, 0.0f);
    const std::vector<double> out = left_channel(rig.render(10));
    EXPECT_EQ(out[9], 0.0);
    EXPECT_EQ(rig.chip->sound_stack[0], 2000) << "the stack entry is written before the gain";
}

TEST(KlangMix, output_is_16_or_18_bits_wide) {
    for (bool wide : {false, true}) {
        ChipRig rig;
        put_constant(rig, mix_wave_address, 64, 32767);
        Voice v;
        v.direct = true;  // each slot adds 4 x 32,767 to the mix: two make more than 0x30000
        set_voice(rig, 0, v);
        set_voice(rig, 1, v);
        rig.write(slot_reg(1, 0x00), uint16_t(v.word0() | 0x0800));
        rig.write(0x400, wide ? 0x010F : 0x000F);
        key_on(rig, 0);
        const std::vector<float> out = rig.render(4);
        EXPECT_EQ(out[6], wide ? float(0x1FFFF / 131072.0) : float(0x7FFF / 32768.0));
        EXPECT_EQ(out[7], out[6]);
    }
}

TEST(KlangMix, a_direct_slots_total_level_attenuates_neither_output_nor_dsp_send) {
    auto render = [](int total_level, int32_t& send) {
        ChipRig rig;
        put_constant(rig, mix_wave_address, 64, 8000);
        Voice v;
        v.direct = true;
        v.total_level = total_level;
        v.dsp_level = 7;
        v.dsp_select = 3;
        set_voice(rig, 0, v);
        key_on(rig, 0);
        rig.chip->dsp.mix[3] = 0;  // the DSP is stopped, so its mix keeps summing
        const std::vector<float> out = rig.render(1);
        send = rig.chip->dsp.mix[3];
        return out[0];
    };
    int32_t send0 = 0, send255 = 0;
    EXPECT_EQ(render(0, send0), render(255, send255));
    EXPECT_EQ(send0, send255);
    EXPECT_EQ(send0, (16384 * 8000) >> 10);
}

}  // namespace
