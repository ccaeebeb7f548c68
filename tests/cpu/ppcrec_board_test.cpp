// The dudodiiler on the board: the mini game compiled before it boots, as the host does, runs
// frame by frame as on the interpreter; its boot copies the code into RAM and makes it current;
// a state load (a bulk change of RAM followed by revalidate) leaves it current or stale as RAM
// says.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "board/tarsus.h"
#include "cpu/ppcrec/rec.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/cpu/twin.h"

namespace ppctest {
namespace {

class MiniGame : public ::testing::Test {
protected:
    // Declared first: the boards, whose CPUs point at it, go before it.
    std::unique_ptr<ppcrec::Rec> rec = std::make_unique<ppcrec::Rec>();
    std::unique_ptr<tk::Tarsus> interpreted = std::make_unique<tk::Tarsus>();
    std::unique_ptr<tk::Tarsus> native = std::make_unique<tk::Tarsus>();
    ppcrec::Stats stats;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(qz3test::load_mini_game(*interpreted, error)) << error;
        ASSERT_TRUE(qz3test::load_mini_game(*native, error)) << error;
        interpreted->rtc_time = native->rtc_time = 0;
        const tk::GameDesc& desc = *native->desc;
        ASSERT_TRUE(rec->compile(native->cpu, native->code_image(), desc.entries, desc.entry_count, &stats));
        native->cpu.rec = rec.get();
    }
};

TEST_F(MiniGame, compiled_before_the_boot_it_runs_every_frame_as_on_the_interpreter) {
    EXPECT_GT(stats.instructions, 200u);
    EXPECT_GT(stats.native, stats.instructions * 9 / 10);
    // RAM is empty before the boot: every compiled word counts as modified.
    EXPECT_EQ(rec->modified_count(), stats.instructions);
    for (int frame = 0; frame < 240; ++frame) {
        interpreted->run_frame();
        native->run_frame();
        ASSERT_EQ(record_difference(interpreted->cpu, native->cpu), "") << "frame " << frame;
        ASSERT_TRUE(interpreted->ram == native->ram) << "frame " << frame;
    }
    EXPECT_EQ(interpreted->cpu.error, 0) << interpreted->cpu.error_text;
    EXPECT_EQ(rec->modified_count(), 0u);  // the boot copied the program
    EXPECT_GT(rec->counts.native_cycles, native->cpu.total_cycles / 2);
}

TEST_F(MiniGame, a_state_load_revalidates_the_compiled_words) {
    for (int frame = 0; frame < 90; ++frame) native->run_frame();
    std::vector<uint8_t> saved = native->ram;
    // An earlier state taken before the boot: RAM without the program.
    std::fill(native->ram.begin(), native->ram.begin() + 0x4000, 0);
    rec->revalidate();
    EXPECT_EQ(rec->modified_count(), stats.instructions);
    // A later one with the program in place, whatever else it holds.
    native->ram = saved;
    native->ram[0x100000] ^= 0xFF;
    rec->revalidate();
    EXPECT_EQ(rec->modified_count(), 0u);
    uint64_t entered = rec->counts.entered;
    native->run_frame();
    EXPECT_GT(rec->counts.entered, entered);
}

}  // namespace
}  // namespace ppctest
