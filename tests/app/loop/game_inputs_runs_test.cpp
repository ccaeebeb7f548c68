// The per-frame game inputs in the running program: qz3-mini on a test X display with an input
// script, the board's input bytes logged as they change, and the arcade's debug mode from the
// settings reaching the game's RAM (seen in the RAM log) only when the setting is on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/mini_run.h"

namespace fs = std::filesystem;
using namespace qz3test;

namespace {

class GameInputsRun : public MiniRun {
protected:
    void SetUp() override {
        MiniRun::SetUp();
        std::ofstream(dir / "inputs.script") << "60 press p1.start 3\n90 hold p2.left\n100 release p2.left\n150 quit\n";
        env["QZ3_SCRIPT"] = (dir / "inputs.script").string();
        env["QZ3_TEST_INPUT_LOG"] = "1";
        env["QZ3_TEST_RAM_LOG"] = (dir / "ram.log").string();
    }
    void debug_setting(bool on) {
        std::ofstream(data() / "settings.ini") << "settings_version = 3\ncheat_debug_mode = " << (on ? 1 : 0) << "\n";
    }
};

TEST_F(GameInputsRun, the_scripts_presses_reach_the_board_and_the_debug_mode_its_ram) {
    debug_setting(false);
    ChildResult result = run(120);
    std::string text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;
    expect_in_order(text, {"(test) inputs at frame 60: p1.start\n", "(test) inputs at frame 63: -\n",
                           "(test) inputs at frame 90: p2.left\n", "(test) inputs at frame 100: -\n"});
    const std::string plain = read_text(dir / "ram.log");
    ASSERT_FALSE(plain.empty());

    fs::remove(dir / "ram.log");
    fs::remove(data() / "log.txt");
    debug_setting(true);
    result = run(120);
    text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;
    const std::string debug = read_text(dir / "ram.log");
    ASSERT_FALSE(debug.empty());
    EXPECT_NE(debug, plain) << "the debug mode's bit never reached the game's RAM";
}

}  // namespace
