// qz3-mini driven by its test automation, as a process of its own on a test X display: an input
// script with named shots, keys at frames, shots at passes, menu keys, the free camera's script
// and the quit's shots; two such runs leave the same RAM log and the same board shots; a select
// screen's shots once per fill option; the chime's test file; the window's resize and log switches.
#include <gtest/gtest.h>

#include <SDL3/SDL_surface.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/png_surface.h"
#include "tests/app/mini_run.h"

namespace fs = std::filesystem;
using namespace qz3test;

namespace {

// One run of the script below in a working folder that holds "build/", and two folders there
// that a shot name leaving "build/" would reach.
class ScriptedRun : public MiniRun {
protected:
    void SetUp() override {
        MiniRun::SetUp();
        fs::create_directories(work() / "build" / "host_a");
        fs::create_directories(work() / "build" / "host_..");
        std::ofstream(dir / "script.txt") << "100 press p1.punch 3\n"
                                             "150 hold p1.left\n"
                                             "160 shot first\n"
                                             "200 release p1.left\n"
                                             "210 shot ../x\n"
                                             "210 shot a/b\n"
                                             "230 shot second\n"
                                             "280 quit\n";
        env["QZ3_SCRIPT"] = (dir / "script.txt").string();
        env["QZ3_QUIT_AFTER"] = "400";  // set, so the quit's shots are taken when the script ends the run
        env["QZ3_SHOT_LAYERS"] = "1";
        env["QZ3_KEYS"] = "Z@120,,X@120";
        env["QZ3_SHOT_AT"] = "0,1,50";
        env["QZ3_MENU_KEYS"] = "esc,shot,esc";
        env["QZ3_TEST_FREECAM"] = "shot@170=fc,pause@180,shot@190,pause@200,shot@205=../y";
        env["QZ3_TEST_RAM_LOG"] = (dir / "ram.log").string();
        env["QZ3_TEST_CHIME_WAV"] = (dir / "chime.wav").string();
        env["QZ3_WINDOW"] = "800x600";
    }
    fs::path shot(const std::string& name) const { return work() / "build" / name; }
};

std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// The published frame that the first line beginning with `prefix` names as "(frame N)"; -1 none.
long logged_frame(const std::string& text, const std::string& prefix) {
    const size_t line = text.find(prefix);
    if (line == std::string::npos) return -1;
    const size_t frame = text.find("(frame ", line);
    return frame == std::string::npos ? -1 : std::stol(text.substr(frame + 7));
}

TEST_F(ScriptedRun, writes_every_shot_and_dump_at_its_size_and_refuses_names_that_leave_the_folder) {
    const ChildResult result = run(240);
    const std::string text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;

    struct Png {
        const char* name;
        uint32_t width, height;
    };
    const Png pngs[] = {
        {"host_window_at_1.png", 800, 600},   {"host_window_at_50.png", 800, 600}, {"host_window_120.png", 800, 600},
        {"host_window_menu_2.png", 800, 600}, {"host_first.png", 496, 384},        {"host_first_below.png", 496, 384},
        {"host_first_above.png", 496, 384},   {"host_win_first.png", 800, 600},    {"host_second.png", 496, 384},
        {"host_win_second.png", 800, 600},    {"host_freecam_fc.png", 800, 600},   {"host_freecam_190.png", 800, 600},
        {"host_last.png", 496, 384},          {"host_window.png", 800, 600},
    };
    for (const Png& png : pngs) {
        SCOPED_TRACE(png.name);
        ASSERT_TRUE(fs::exists(shot(png.name))) << text;
        std::string out;
        EXPECT_EQ(shell("pngcheck '" + shot(png.name).string() + "' 2>&1", out), 0) << out;
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(png_size(shot(png.name), width, height));
        EXPECT_EQ(width, png.width);
        EXPECT_EQ(height, png.height);
    }
    EXPECT_EQ(fs::file_size(shot("host_first_tile.bin")), 0x120000u + 256u) << "tile RAM, then 64 registers";
    EXPECT_FALSE(fs::exists(shot("host_window_at_0.png"))) << "pass 0 never comes";
    EXPECT_FALSE(fs::exists(shot("host_first_plate.png"))) << "no name plate on the mini game's screen";

    // Nothing beside the refused names' targets, and a line for each.
    EXPECT_TRUE(files_in(shot("host_a")).empty());
    EXPECT_TRUE(files_in(shot("host_..")).empty());
    EXPECT_FALSE(fs::exists(work() / "build" / "host_freecam_..")) << text;
    for (const char* name : {"../x", "a/b", "../y"})
        EXPECT_NE(text.find(std::string("(test) a shot's name with \"/\" or \"..\" refused: ") + name + "\n"),
                  std::string::npos)
            << name << "\n"
            << text;

    // The free camera's pause held the frames (but for one in flight) while its clock went on.
    const long paused_frame = logged_frame(text, "(test) the free camera: pause at ");
    const long shot_frame = logged_frame(text, "(test) the free camera: shot at ");
    ASSERT_GE(paused_frame, 0) << text;
    ASSERT_GE(shot_frame, 0) << text;
    EXPECT_LE(shot_frame - paused_frame, 1) << text;
    // Each step acts once its clock has come; a clock may pass a step's number in one pass.
    expect_in_order(text, {"(test) the free camera: shot=fc at ", "(test) the free camera: pause at ",
                           "(test) the free camera: shot at ", "(test) the free camera: pause at "});

    // The board's own picture: the blue checkered table, the yellow frame and the red model.
    SDL_Surface* picture = load_png_surface(shot("host_first.png").string());
    ASSERT_NE(picture, nullptr);
    auto pixel = [picture](int x, int y) {
        const uint8_t* p = static_cast<const uint8_t*>(picture->pixels) + y * picture->pitch + x * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> centre = pixel(248, 192), frame = pixel(248, 30), table = pixel(100, 100);
    EXPECT_TRUE(centre[0] > 180 && centre[1] < 80 && centre[2] < 80)
        << centre[0] << "," << centre[1] << "," << centre[2];
    EXPECT_TRUE(frame[0] > 180 && frame[1] > 180 && frame[2] < 80) << frame[0] << "," << frame[1] << "," << frame[2];
    EXPECT_TRUE(table[2] > 90 && table[2] > table[0] + 40) << table[0] << "," << table[1] << "," << table[2];
    SDL_DestroySurface(picture);

    // The chime's file, as sox reads it, and its length in the log.
    std::string out;
    ASSERT_EQ(shell("sox --i '" + (dir / "chime.wav").string() + "' 2>&1", out), 0) << out;
    EXPECT_NE(out.find("Channels       : 2"), std::string::npos) << out;
    EXPECT_NE(out.find("Sample Rate    : 44100"), std::string::npos) << out;
    EXPECT_NE(out.find("Precision      : 16-bit"), std::string::npos) << out;
    EXPECT_NE(out.find("= 33075 samples"), std::string::npos) << "the bell: 0.75 s\n" << out;
    EXPECT_NE(text.find("(test) the match found chime: the game's coin sound, 0.75 s\n"), std::string::npos) << text;
}

TEST_F(ScriptedRun, two_runs_leave_the_same_ram_log_and_the_same_board_shots) {
    // Ended by the frame count, not by the script, whose clock also counts passes without frames.
    std::ofstream(dir / "script.txt") << "100 press p1.punch 3\n160 shot first\n230 shot second\n";
    env["QZ3_QUIT_AFTER"] = "300";
    ASSERT_EQ(run(240).code, 0) << log();
    const std::string ram = read_text(dir / "ram.log");
    const std::string first = read_text(shot("host_first.png")), second = read_text(shot("host_second.png"));
    const std::string last = read_text(shot("host_last.png"));

    for (const fs::path& path : {work() / "build", dir / "ram.log", data() / "log.txt"}) fs::remove_all(path);
    fs::create_directories(work() / "build");
    ASSERT_EQ(run(240).code, 0) << log();

    // A line every 30 published frames, the first at 30, the last at the quit's 300.
    ASSERT_EQ(ram.substr(0, 3), "30 ") << ram;
    size_t lines = 0;
    for (char c : ram) lines += c == '\n';
    EXPECT_EQ(lines, 10u) << ram;
    EXPECT_NE(ram.find("\n300 "), std::string::npos) << ram;
    EXPECT_EQ(read_text(dir / "ram.log"), ram);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(read_text(shot("host_first.png")), first);
    EXPECT_EQ(read_text(shot("host_second.png")), second);
    EXPECT_EQ(read_text(shot("host_last.png")), last);
}

// The mini game played as select screen 20 in a 16:9 window: a named shot is drawn and saved once
// per fill option, and for option 2 once per vignette level, and the option in force comes back.
TEST_F(MiniRun, a_shot_on_a_select_screen_is_taken_once_per_fill_option_and_vignette) {
    fs::create_directories(work() / "build");
    std::ofstream(dir / "script.txt") << "160 shot sel\n260 quit\n";
    env["QZ3_SCRIPT"] = (dir / "script.txt").string();
    env["QZ3_QUIT_AFTER"] = "400";  // set, so the quit's shots are taken when the script ends the run
    env["QZ3_MINI_SELECT"] = "1";
    env["QZ3_WIDE_SELECT"] = "5";
    env["QZ3_WIDE_SELECT_SHOTS"] = "1";
    env["QZ3_WIDE_SELECT_SYNC"] = "1";
    env["QZ3_WINDOW"] = "1280x720";
    const ChildResult result = run(240);
    const std::string text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;
    const fs::path build = work() / "build";

    std::vector<std::string> names;
    for (int option = 0; option <= 6; ++option) names.push_back("host_win_sel_o" + std::to_string(option) + ".png");
    for (const char* level : {"0", "55", "40", "25"}) names.push_back(std::string("host_win_sel_o2v") + level + ".png");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(build / name)) << text;
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(png_size(build / name, width, height));
        EXPECT_EQ(width, 1280u);
        EXPECT_EQ(height, 720u);
    }
    EXPECT_FALSE(fs::exists(build / "host_win_sel.png")) << "the option shots stand in for the plain one";

    // The board fills the window's height, 960 pixels wide; the fill lies in the 160 beside it.
    auto lit_beside = [&](const std::string& name) {
        SDL_Surface* picture = load_png_surface((build / name).string());
        if (!picture) return -1;
        int lit = 0;
        for (int y = 10; y < 720; y += 20)
            for (int x : {10, 80, 150, 1130, 1200, 1270}) {
                const uint8_t* p = static_cast<const uint8_t*>(picture->pixels) + y * picture->pitch + x * 4;
                lit += p[0] + p[1] + p[2] > 30;
            }
        SDL_DestroySurface(picture);
        return lit;
    };
    EXPECT_EQ(lit_beside("host_win_sel_o0.png"), 0) << "option 0 fills nothing";
    for (int option = 1; option <= 6; ++option)
        EXPECT_EQ(lit_beside("host_win_sel_o" + std::to_string(option) + ".png"), 36 * 6) << "option " << option;

    // Options 0 to 5 fill in ways of their own; 6 differs from 2 only where a solved fill is
    // painted, and this screen's checks leave the solver no background.
    std::vector<std::string> pictures;
    for (int option = 0; option <= 5; ++option) {
        pictures.push_back(read_text(build / ("host_win_sel_o" + std::to_string(option) + ".png")));
        for (int before = 0; before < option; ++before)
            EXPECT_NE(pictures[size_t(option)], pictures[size_t(before)]) << option << " and " << before;
    }
    EXPECT_EQ(read_text(build / "host_win_sel_o2v55.png"), pictures[2]) << "the level in force drawn again";
    EXPECT_EQ(read_text(build / "host_window.png"), pictures[5]) << "option 5 back in force after the shots";
}

TEST_F(MiniRun, without_a_build_folder_nothing_is_written_and_nothing_said) {
    std::ofstream(dir / "script.txt") << "20 shot quiet\n";
    env["QZ3_SCRIPT"] = (dir / "script.txt").string();
    env["QZ3_QUIT_AFTER"] = "60";
    env["QZ3_SHOT_AT"] = "5";
    env["QZ3_SHOT_LAYERS"] = "1";
    const ChildResult result = run();
    const std::string text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;
    EXPECT_FALSE(fs::exists(work() / "build"));
    for (const std::string& name : files_in(work())) EXPECT_NE(name.rfind("host_", 0), 0u) << name;
    EXPECT_EQ(text.find("(test) "), std::string::npos) << text;
}

TEST_F(MiniRun, the_window_resize_and_log_switches_act_on_their_passes) {
    env["QZ3_MINI_EVENT"] = "quit";
    env["QZ3_MINI_EVENT_PASS"] = "70";
    env["QZ3_WINDOW"] = "800x600";
    env["QZ3_TEST_RESIZE"] = "1024x640@30";
    env["QZ3_TEST_WINDOW_LOG"] = "1";
    const ChildResult result = run();
    const std::string text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;
    expect_in_order(text, {"(test) pass 20: the window 800 x 600 pixels, window_scale ",
                           "(test) pass 40: the window 1024 x 640 pixels, window_scale "});
}

}  // namespace
