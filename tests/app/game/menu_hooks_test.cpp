// What the host does with the menus, in an off-screen window on the build's assets: the restart
// closes them and paints the window black, and the boot progress of a match draws them over a
// black window while their VS banner is up. The boot progress's picture is written to
// menu-pictures/match-boot-progress.png.
#include <gtest/gtest.h>

#include "app/game/game.h"
#include "platform/png_writer.h"
#include "tests/app/host_rig.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/menu/menu_test_support.h"
#include "tests/support/files.h"

namespace {

using HostMenus = menutest::MenuTest;

// The window's picture as RGBA bytes, row after row.
std::vector<uint8_t> window_pixels(SDL_Renderer* renderer, int& width, int& height) {
    std::vector<uint8_t> pixels;
    SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
    if (read == nullptr) return pixels;
    SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(read);
    if (rgba == nullptr) return pixels;
    width = rgba->w;
    height = rgba->h;
    for (int y = 0; y < rgba->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch);
        pixels.insert(pixels.end(), row, row + size_t(rgba->w) * 4);
    }
    SDL_DestroySurface(rgba);
    return pixels;
}

// How many pixels are not black.
size_t lit_pixels(const std::vector<uint8_t>& rgba) {
    size_t lit = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i] > 8 || rgba[i + 1] > 8 || rgba[i + 2] > 8) ++lit;
    return lit;
}

void fill(SDL_Renderer* renderer, uint8_t r, uint8_t g, uint8_t b) {
    SDL_SetRenderDrawColor(renderer, r, g, b, 255);
    SDL_RenderClear(renderer);
}

TEST_F(HostMenus, the_restart_closes_the_menus_and_paints_the_window_black) {
    ASSERT_TRUE(start());
    menu->open_root(menutest::titled("PAUSED", {menutest::labelled("Resume"), menutest::labelled("Restart")}));
    ASSERT_TRUE(menu->open);

    // A loaded host whose game keeps a coin setting, so that the boot waits for nothing.
    qz3test::TempDir dir;
    apptest::HostRig rig;
    std::string error;
    ASSERT_TRUE(rig.load_mini_game(dir.path(), true, error)) << error;
    tk::GameDesc desc = qz3test::mini_game_sound;
    desc.coin_setting_at = 0x1E033;
    desc.coin_setting_copy_at = 0x1E037;
    desc.free_play_flag_at = 0x1E03B;
    desc.boot_frames = 2;
    rig.game->board.desc = &desc;
    rig.game->board.backup[desc.coin_setting_at] = 5;
    Settings settings;
    bool settings_changed = false, online_board = false;
    BootState state{settings, settings_changed, online_board};

    fill(renderer, 200, 40, 40);
    RestartSteps steps;
    steps.menus = menu.get();
    steps.renderer = renderer;
    testing::internal::CaptureStderr();
    restart_game(*rig.game, state, steps);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the game restarted\n"), std::string::npos) << log;
    EXPECT_FALSE(menu->open);
    EXPECT_TRUE(menu->pages.empty());
    int width = 0, height = 0;
    const std::vector<uint8_t> picture = window_pixels(renderer, width, height);
    ASSERT_FALSE(picture.empty()) << SDL_GetError();
    EXPECT_EQ(lit_pixels(picture), 0u) << "the window is black";
}

TEST_F(HostMenus, the_boot_progress_draws_the_menus_over_black_only_while_the_vs_banner_is_up) {
    ASSERT_TRUE(start());
    vs_banner_text vs;
    vs.left_label = "PLAYER 1 · HOST";
    vs.left_name = "AKI";
    vs.right_label = "PLAYER 2";
    vs.right_name = "BEN";
    vs.line = "Direct, 32 ms";
    menu->vs_banner(vs, 1.0);
    ASSERT_EQ(menu->vs_until, menutest::now_ms + 1000);
    menutest::now_ms += 300;  // faded in
    int width = 0, height = 0;

    // The banner is up: painted black, the banner drawn over it and kept up for a second more.
    fill(renderer, 200, 40, 40);
    match_boot_progress(menu.get(), renderer);
    EXPECT_EQ(menu->vs_until, menutest::now_ms + 1000);
    std::vector<uint8_t> picture = window_pixels(renderer, width, height);
    ASSERT_FALSE(picture.empty()) << SDL_GetError();
    size_t reddish = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
        if (picture[i] == 200 && picture[i + 1] == 40) ++reddish;
    EXPECT_EQ(reddish, 0u) << "painted over";
    EXPECT_GT(lit_pixels(picture), picture.size() / 8) << "the VS banner's backdrop is drawn";
    EXPECT_TRUE(write_png(menutest::output_folder() + "/match-boot-progress.png",
                          reinterpret_cast<const uint32_t*>(picture.data()), width, height));

    // A later deadline stays.
    menu->vs_until = menutest::now_ms + 5000;
    match_boot_progress(menu.get(), renderer);
    EXPECT_EQ(menu->vs_until, menutest::now_ms + 5000);

    // Past the deadline nothing is drawn.
    menutest::now_ms += 6000;
    fill(renderer, 200, 40, 40);
    match_boot_progress(menu.get(), renderer);
    picture = window_pixels(renderer, width, height);
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture[0], 200) << "left as it was";
    match_boot_progress(nullptr, renderer);
    match_boot_progress(nullptr, nullptr);
}

}  // namespace
