// The chip's own messages, in a process started with QZ3_CHIP_LOG set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sound/klang_log.h"
#include "tests/sound/klang_voice.h"

namespace {

using namespace klangtest;

TEST(KlangChipLog, the_variable_is_read_once_and_messages_print_without_a_newline_added) {
    ASSERT_NE(std::getenv("QZ3_CHIP_LOG"), nullptr);
    testing::internal::CaptureStderr();
    snd::sound_log_int("a %d;", -5);
    unsetenv("QZ3_CHIP_LOG");
    snd::sound_log_uint("b %x;", 0xABCu);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a -5;b abc;");
}

TEST(KlangChipLog, chip_messages) {
    ChipRig rig;
    rig.chip->midi_in(0x7E);
    testing::internal::CaptureStderr();
    rig.read(0x404);
    rig.read(0xEE2);
    rig.read(0xF00);
    rig.write(0x416, 0x1000 | 0x2000 | 2);
    Voice v;
    v.source = 3;
    set_voice(rig, 4, v);
    key_on(rig, 4);
    rig.render(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Read 7e from KLANG MIDI\n"
              "KLANG Reading from EXTS register 00000ee2\n"
              "KLANG Reading from EXTS register 00000f00\n"
              "KLANG: DMA transfer START\nDMEA: 0000 DRGA: 0000 DTLG: 0002\nDGATE: 0  DDIR: 1\n"
              "KLANG: Invaild SSCTL setting at slot 04\n");
}

}  // namespace
