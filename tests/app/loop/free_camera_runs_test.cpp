// The free camera in qz3-mini runs on a test X display, over the mini game's model in a viewport
// given a game camera:
// the script turns it on, turns it 90 degrees and logs it, and its shot differs from a run with
// the camera off; the path file's event turns it off; F4 turns it on, but not while the online
// mode is a match's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/mini_run.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using namespace qz3test;

namespace {

class FreeCameraRun : public MiniRun {
protected:
    void SetUp() override {
        MiniRun::SetUp();
        fs::create_directories(work() / "build");
        // No hint toast over the shots: the path file's notoast, and an event of its own.
        std::ofstream(dir / "path.txt") << "notoast\nat 200 off\n";
        env["QZ3_MINI_CAMERA"] = "1";
        env["QZ3_TEST_FREECAM_PATH"] = (dir / "path.txt").string();
        env["QZ3_QUIT_AFTER"] = "260";
        env["QZ3_WINDOW"] = "640x480";
    }
    std::vector<uint8_t> shot(const std::string& name, std::string& text) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(read_file(work() / "build" / ("host_freecam_" + name + ".png"), bytes, error)) << error << text;
        return bytes;
    }
};

TEST_F(FreeCameraRun, the_script_turns_and_logs_the_camera_and_its_picture_differs_from_the_games) {
    env["QZ3_TEST_FREECAM"] = "on@150,yaw@160=90,log@170,shot@180=on";
    ChildResult result = run(150);
    std::string on_log = log();
    ASSERT_EQ(result.code, 0) << result.err << on_log;
    expect_in_order(
        on_log,
        {"(test) the free camera's path: 0 keys, 0 orbits, 1 events\n", "(test) the free camera: on at ",
         "the free camera: on\n", "(test) the free camera: yaw=90 at ", "(test) the free camera: log at ",
         "(test) the free camera's sky: the map ", "turned 90.0, 0.0 degrees\n",
         "(test) the free camera's sky's tiles: ",
         "(test) the free camera: up (0.000 1.000 0.000), pitch 0.0, 1 viewports, 1 models",
         "(test)   viewport 0: full 1, root matrix 0, 1 models, priority ", "(test) the free camera: shot=on at ",
         "(test) the free camera's path: off at 200 ", "the free camera: off\n"});
    EXPECT_EQ(on_log.find("no game camera"), std::string::npos) << on_log;
    const std::vector<uint8_t> turned = shot("on", on_log);

    fs::remove_all(data() / "log.txt");
    env["QZ3_TEST_FREECAM"] = "log@170,shot@180=off";
    result = run(150);
    std::string off_log = log();
    ASSERT_EQ(result.code, 0) << result.err << off_log;
    EXPECT_EQ(off_log.find("the free camera: on"), std::string::npos) << off_log;
    const std::vector<uint8_t> game = shot("off", off_log);
    ASSERT_FALSE(turned.empty());
    ASSERT_FALSE(game.empty());
    EXPECT_NE(turned, game) << "the turned camera drew the same picture as the game's";
}

TEST_F(FreeCameraRun, f4_turns_the_camera_on_but_not_during_an_online_match) {
    struct Case {
        const char* name;
        const char* mode;  // the online mode the camera takes; none: the real one
        bool turned_on;
    };
    const Case cases[] = {{"offline", nullptr, true}, {"in a match", "3", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data() / "log.txt");
        // The run ends by passes, not frames: a slow machine catches up with several frames a pass.
        env["QZ3_MINI_EVENT"] = "f4@100,quit@200";
        env["QZ3_MINI_ONLINE_MODE"] = c.mode ? std::optional<std::string>(c.mode) : std::nullopt;
        env["QZ3_QUIT_AFTER"] = std::nullopt;
        const ChildResult result = run(150);
        const std::string text = log();
        ASSERT_EQ(result.code, 0) << result.err << text;
        ASSERT_NE(text.find("qz3-mini: the test event at pass 100\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("the free camera: on\n") != std::string::npos, c.turned_on) << text;
    }
}

}  // namespace
