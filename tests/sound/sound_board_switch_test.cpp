// What holds for a whole process: QZ3_KLANG_SOLO=1 (set for this binary: hear only chip 1), a
// QZ3_KEYON_LOG that names a file that cannot be created, and the fatal stop (it comes last).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "sound/klang_log.h"
#include "tests/sound/sound_board_rig.h"

namespace {

using namespace boardtest;

void play_constant(BoardRig& rig, uint32_t base, int chip, int16_t value) {
    klangtest::put_constant(rig.board.ram[chip], 0x20000, 64, value);
    klangtest::Voice v;
    v.direct = true;
    rig.write(base + 0x400, 0x000F);
    rig.play(base, 0, v);
}

TEST(SoundBoardSwitches, solo_1_leaves_chip_0_out_of_the_mix) {
    BoardRig rig;
    rig.boot("sound_board_idle.bin");
    play_constant(rig, chip0, 0, 16384);
    play_constant(rig, chip1, 1, -8192);
    const std::vector<int16_t> out = rig.run_frames(1);
    EXPECT_EQ(out[100], -8192);
    EXPECT_EQ(out[101], -8192);
}

TEST(SoundBoardSwitches, a_key_on_log_that_cannot_be_created_is_installed_and_writes_nothing) {
    const char* path = "/nonexistent-folder/sound_board_keyon.log";
    setenv("QZ3_KEYON_LOG", path, 1);
    BoardRig rig;
    rig.boot("sound_board_idle.bin");
    EXPECT_TRUE(rig.board.chips[0]->key_on_observer);
    EXPECT_TRUE(rig.board.chips[1]->key_on_observer);
    rig.play(chip0, 3, klangtest::Voice{});
    EXPECT_TRUE(rig.board.chips[0]->slots[3].active);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SoundBoardSwitches, after_a_fatal_error_the_board_stops_and_time_passes_in_silence) {
    BoardRig rig;
    rig.boot("sound_board_idle.bin");
    play_constant(rig, chip1, 1, 16384);
    rig.run_frames(1);
    const uint64_t cycles = rig.board.cycles;
    testing::internal::CaptureStderr();
    snd::sound_fatal("the sound program ran away");
    snd::sound_fatal("twice\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fatal: the sound program ran away\nfatal: twice\n");
    EXPECT_TRUE(snd::sound_fatal_raised());
    const std::vector<int16_t> out = rig.run_frames(2);
    EXPECT_EQ(out.size(), 2u * (766 + 767));
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), ptrdiff_t(out.size()));
    EXPECT_EQ(rig.board.cycles, cycles) << "the 68000 and the chips stand still";
}

}  // namespace
