// The chip code's formatting shim, the traces that are off by default, and the fatal stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sound/klang_log.h"
#include "tests/sound/klang_voice.h"

namespace {

snd::sound_log_arg i(int64_t v) {
    snd::sound_log_arg a;
    a.kind = snd::sound_log_arg::signed_value;
    a.s = v;
    a.u = uint64_t(v);
    return a;
}
snd::sound_log_arg u(uint64_t v) {
    snd::sound_log_arg a;
    a.kind = snd::sound_log_arg::unsigned_value;
    a.s = int64_t(v);
    a.u = v;
    return a;
}
snd::sound_log_arg f(double v) {
    snd::sound_log_arg a;
    a.kind = snd::sound_log_arg::floating_value;
    a.f = v;
    return a;
}
snd::sound_log_arg t(const char* v) {
    snd::sound_log_arg a;
    a.kind = snd::sound_log_arg::text_value;
    a.text = v;
    return a;
}

TEST(KlangLog, format_converts_typed_values_like_printf_with_64_bit_integers) {
    struct Row {
        const char* format;
        std::vector<snd::sound_log_arg> args;
        std::string want;
    };
    const Row rows[] = {
        {"%x", {i(-1)}, "ffffffff"},
        {"%x", {}, "0"},
        {"%u", {i(-1)}, "4294967295"},
        {"%x", {i(-(int64_t(1) << 40))}, "ffffff0000000000"},
        {"%lu %hx %zd", {u(5), u(255), i(-3)}, "5 ff -3"},
        {"%y %d", {i(7), i(8)}, "y 8"},
        {"100%%", {}, "100%"},
        {"%08x|%-4d|%+d", {i(0x1234), i(7), i(9)}, "00001234|7   |+9"},
        {"%5.2f %e %f", {f(3.14159), i(2), u(3)}, " 3.14 2.000000e+00 3.000000"},
        {"%d %x", {f(3.9), f(255.9)}, "3 ff"},
        {"%s|%-5s|%s|%s", {t("abc"), t("ab"), i(12)}, "abc|ab   |12|0"},
        {"%c%c%c", {i(0x141), i('z')}, "Az"},
        {"%p", {u(0xBEEF)}, "beef"},
        {"%02x %d", {u(0x42)}, "42 0"},
        {"abc %", {i(5)}, "abc 5"},
        {"%5", {i(42)}, "   42"},
        {"KLANG: DMA transfer START\nDMEA: %04x DRGA: %04x DTLG: %04x\nDGATE: %d  DDIR: %d\n",
         {u(0x1234), u(0x600), u(4), i(1), i(0)},
         "KLANG: DMA transfer START\nDMEA: 1234 DRGA: 0600 DTLG: 0004\nDGATE: 1  DDIR: 0\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(snd::sound_log_format(row.format, row.args.data(), row.args.size()), row.want) << row.format;

    // Each piece is formatted into 256 characters at most.
    const snd::sound_log_arg one = i(1);
    EXPECT_EQ(snd::sound_log_format("%300d", &one, 1).size(), 255u);
    EXPECT_EQ(snd::sound_log_append("abcdef", 3, "xyz"), "abcxyz");
}

TEST(KlangLog, chip_messages_stay_silent_without_qz3_chip_log) {
    if (std::getenv("QZ3_CHIP_LOG")) GTEST_SKIP() << "QZ3_CHIP_LOG is set in this environment";
    testing::internal::CaptureStderr();
    snd::sound_log_int("first %d\n", 1);
    setenv("QZ3_CHIP_LOG", "1", 1);  // looked up once: too late now
    snd::sound_log_uint("second %u\n", 2);
    klangtest::ChipRig rig;
    rig.read(0x404);
    rig.read(0xEE0);
    unsetenv("QZ3_CHIP_LOG");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(snd::sound_log_enabled());
}

TEST(KlangLog, midi_trace_follows_qz2_snd_log_byte_by_byte) {
    klangtest::ChipRig rig;
    testing::internal::CaptureStderr();
    setenv("QZ2_SND_LOG", "1", 1);
    rig.chip->midi_in(0x42);
    unsetenv("QZ2_SND_LOG");
    rig.chip->midi_in(0x43);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KLANG MIDI in 42\n");
}

TEST(KlangLog, sound_fatal_logs_and_raises_the_stop_flag_without_throwing) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(snd::sound_fatal_raised());
    snd::sound_fatal("bad state");
    snd::sound_fatal("ends in a newline\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fatal: bad state\nfatal: ends in a newline\n");
    EXPECT_TRUE(snd::sound_fatal_raised());
}

}  // namespace
