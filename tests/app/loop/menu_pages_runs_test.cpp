// The in-game pages in the running program: qz3-mini on a test X display, its menu opened with
// Esc and every page the mini game has (it has no arcade settings and no cheats) reached with the
// menu keys and shot, in English, Japanese and the pseudo-language. The shots are kept under the
// build folder; no page may log that its rows do not fit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/mini_run.h"

namespace fs = std::filesystem;
using namespace qz3test;

namespace {

struct Visit {
    const char* key;
    const char* shot;  // the page shot after the key; null none
};

// From the pause page: Display with its three sub-pages, Sound, Game, Controls with a player,
// the keyboard, its combinations and the pad buttons, then Quit.
const Visit visits[] = {
    {"esc", "pause"},      {"down", nullptr},         {"enter", "display"},     {"enter", "picture"},
    {"esc", nullptr},      {"down", nullptr},         {"enter", "quality"},     {"esc", nullptr},
    {"down", nullptr},     {"enter", "screen"},       {"esc", nullptr},         {"esc", nullptr},
    {"down", nullptr},     {"enter", "sound"},        {"esc", nullptr},         {"down", nullptr},
    {"enter", "game"},     {"esc", nullptr},          {"down", nullptr},        {"down", nullptr},
    {"enter", "controls"}, {"enter", "player-1"},     {"down", nullptr},        {"enter", "keyboard"},
    {"up", nullptr},       {"up", nullptr},           {"up", nullptr},          {"up", nullptr},
    {"up", nullptr},       {"enter", "combinations"}, {"esc", nullptr},         {"esc", nullptr},
    {"down", nullptr},     {"down", nullptr},         {"enter", "pad-buttons"}, {"esc", nullptr},
    {"esc", nullptr},      {"esc", nullptr},          {"down", nullptr},        {"enter", nullptr},
};

class MenuPagesRun : public MiniRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(MenuPagesRun, every_page_is_shot_and_fits) {
    const std::string language = GetParam();
    std::string keys;
    std::vector<std::pair<int, std::string>> shots;  // the shot's number and its page
    int n = 0;
    for (const Visit& v : visits) {
        keys += (keys.empty() ? "" : ",") + std::string(v.key);
        ++n;
        if (v.shot) {
            keys += ",shot";
            ++n;
            shots.emplace_back(n, v.shot);
        }
    }
    fs::create_directories(work() / "build");
    env["QZ3_MENU_KEYS"] = keys;
    env["QZ3_WINDOW"] = "1280x720";
    env["QZ_LANG"] = language;
    const ChildResult result = run(600);
    const std::string text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;
    EXPECT_NE(text.find("the menus' language: " + language), std::string::npos) << text;
    EXPECT_EQ(text.find("doesn't fit"), std::string::npos) << text;
    EXPECT_EQ(result.err.find("doesn't fit"), std::string::npos) << result.err;

    const fs::path kept = fs::path(QZ3_RUN_PICTURES);
    fs::create_directories(kept);
    for (const auto& [number, page] : shots) {
        const fs::path shot = work() / "build" / ("host_window_menu_" + std::to_string(number) + ".png");
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(png_size(shot, width, height)) << page << ": " << shot;
        EXPECT_EQ(width, 1280u) << page;
        EXPECT_EQ(height, 720u) << page;
        fs::copy_file(shot, kept / ("run-" + page + "-" + language + ".png"), fs::copy_options::overwrite_existing);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuPagesRun, ::testing::Values("en", "ja", "pseudo"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
