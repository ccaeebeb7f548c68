// qz3-mini, the whole program on the mini game's sound variant, run as a process of its own on a
// test X display with SDL's disk audio driver: the quit after a frame count, a pushed quit, a lost
// device, F12's screenshot, the tone in the disk driver's file, and start-ups that cannot go on.
#include <gtest/gtest.h>

#include <SDL3/SDL_surface.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/png_surface.h"
#include "tests/app/mini_run.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using namespace qz3test;

namespace {

const std::string mini = QZ3_MINI;

TEST_F(MiniRun, quit_after_600_frames_ends_with_0_and_writes_neither_settings_nor_nvram) {
    env["QZ3_QUIT_AFTER"] = "600";
    const qz3test::ChildResult result = run();
    const std::string text = log();
    EXPECT_EQ(result.code, 0) << result.err << text;
    expect_in_order(
        text, {"playing Mini Game with sound (test program): ", "boot: 60 frames in ", "quit after 600 frames\n"});
    EXPECT_FALSE(fs::exists(data() / "settings.ini"));
    EXPECT_FALSE(fs::exists(data() / "mini" / "backup"));
    EXPECT_FALSE(fs::exists(data() / "mini" / "eeprom"));
}

TEST_F(MiniRun, a_pushed_quit_ends_with_0_and_writes_the_settings_and_both_nvram_files) {
    env["QZ3_MINI_EVENT"] = "quit";
    env["QZ3_MINI_EVENT_PASS"] = "200";
    const qz3test::ChildResult result = run();
    const std::string text = log();
    EXPECT_EQ(result.code, 0) << result.err << text;
    EXPECT_NE(text.find("qz3-mini: the test event at pass 200\n"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(data() / "settings.ini")) << text;
    ASSERT_TRUE(fs::exists(data() / "mini" / "backup")) << text;
    ASSERT_TRUE(fs::exists(data() / "mini" / "eeprom")) << text;
    EXPECT_EQ(fs::file_size(data() / "mini" / "backup"), 131072u);
    EXPECT_EQ(fs::file_size(data() / "mini" / "eeprom"), 128u);
}

TEST_F(MiniRun, a_lost_graphics_device_ends_the_run_in_order) {
    env["QZ3_MINI_EVENT"] = "device-lost";
    env["QZ3_MINI_EVENT_PASS"] = "100";
    const qz3test::ChildResult result = run();
    const std::string text = log();
    EXPECT_EQ(result.code, 0) << result.err << text;
    expect_in_order(text, {"the graphics device was lost: closing\n", "quit after "});
}

TEST_F(MiniRun, f12_writes_a_png_of_the_picture_rectangle_showing_the_games_picture) {
    env["QZ3_MINI_EVENT"] = "f12";
    env["QZ3_MINI_EVENT_PASS"] = "40";
    env["QZ3_QUIT_AFTER"] = "600";
    env["QZ3_WINDOW"] = "800x600";  // the default picture shape fits the window: the rectangle is all of it
    const qz3test::ChildResult result = run();
    const std::string text = log();
    EXPECT_EQ(result.code, 0) << result.err << text;
    const fs::path shot = data() / "Screenshots" / "qz3_0001.png";
    ASSERT_TRUE(fs::exists(shot)) << text;
    EXPECT_NE(text.find("screenshot " + shot.string() + "\n"), std::string::npos) << text;
    std::string out;
    EXPECT_EQ(shell("pngcheck '" + shot.string() + "' 2>&1", out), 0) << out;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(png_size(shot, width, height));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);

    // The mini game's picture: a blue checkered name table, a yellow frame near its edges, and
    // the red model in the middle.
    SDL_Surface* picture = load_png_surface(shot.string());
    ASSERT_NE(picture, nullptr);
    auto pixel = [picture](float fx, float fy) {
        const int x = static_cast<int>(fx * picture->w), y = static_cast<int>(fy * picture->h);
        const uint8_t* p = static_cast<const uint8_t*>(picture->pixels) + y * picture->pitch + x * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> centre = pixel(0.5f, 0.5f), frame = pixel(0.5f, 0.077f), table = pixel(0.3f, 0.3f);
    EXPECT_TRUE(centre[0] > 180 && centre[1] < 80 && centre[2] < 80)
        << "red " << centre[0] << "," << centre[1] << "," << centre[2];
    EXPECT_TRUE(frame[0] > 180 && frame[1] > 180 && frame[2] < 80)
        << "yellow " << frame[0] << "," << frame[1] << "," << frame[2];
    EXPECT_TRUE(table[2] > 90 && table[2] > table[0] + 40) << "blue " << table[0] << "," << table[1] << "," << table[2];
    SDL_DestroySurface(picture);
}

TEST_F(MiniRun, the_shown_window_sounds_the_games_tone_into_the_disk_drivers_file) {
    env["QZ3_HIDDEN"] = std::nullopt;
    env["QZ3_QUIT_AFTER"] = "600";
    const qz3test::ChildResult result = run();
    const std::string text = log();
    EXPECT_EQ(result.code, 0) << result.err << text;
    ASSERT_TRUE(fs::exists(audio())) << text;
    // The disk driver writes the device's format: 16-bit stereo at 44,100 Hz was asked for.
    std::string out;
    ASSERT_EQ(shell("sox -t raw -r 44100 -e signed -b 16 -c 2 '" + audio().string() + "' -n stat 2>&1", out), 0) << out;
    const size_t at = out.find("RMS     amplitude:");
    ASSERT_NE(at, std::string::npos) << out;
    const double rms = std::stod(out.substr(at + 18));
    EXPECT_GT(rms, 0.001) << out;
    std::printf("sox stat of the disk driver's file:\n%s", out.c_str());
}

TEST_F(MiniRun, start_ups_that_cannot_go_on_end_with_1) {
    struct Case {
        const char* name;
        const char* variable;
        const char* value;
        bool damaged_zip;
        const char* line;
    };
    const Case cases[] = {
        {"no usable video driver", "SDL_VIDEO_DRIVER", "no-such-driver", false, "Couldn't start the video: "},
        {"SDL_RENDER_DRIVER naming no driver", "SDL_RENDER_DRIVER", "no-such-driver", false,
         "Couldn't start the graphics: "},
        {"a zip the game cannot load from", nullptr, nullptr, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment environment = env;
        environment["QZ3_QUIT_AFTER"] = "10";
        if (c.variable) environment[c.variable] = c.value;
        fs::path zip_path = zip();
        if (c.damaged_zip) {
            zip_path = dir / "damaged" / "minisnd.zip";
            fs::create_directories(zip_path.parent_path());
            std::ofstream(zip_path, std::ios::binary) << "PK\x03\x04 not really a zip";
        }
        fs::remove(data() / "log.txt");
        const qz3test::ChildResult result =
            qz3test::run_child({mini, zip_path.string()}, environment, (dir / "work").string(), 60);
        const std::string text = log();
        EXPECT_EQ(result.code, 1) << result.err << text;
        if (c.line) {
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        }
        if (c.damaged_zip) {
            EXPECT_EQ(text.find("boot: "), std::string::npos) << "no boot after a failed load: " << text;
        }
    }
}

}  // namespace
