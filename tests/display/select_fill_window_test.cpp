// The picture drawer with the real widescreen fill: a synthetic select screen in a 16:9 window
// on a private X server, composed and read back; the window is kept as a PNG.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <atomic>
#include <memory>

#include "display/picture_drawer.h"
#include "display/render_scale.h"
#include "extras/select_fill.h"
#include "tests/display/compose_canvas.h"
#include "tests/extras/select_screens.h"
#include "video/raster.h"

namespace {

TEST(select_fill_window, a_16_9_window_shows_the_select_screen_filled_beside_the_board) {
    composetest::Canvas canvas("software", 1280, 720);
    ASSERT_EQ(canvas.error, "");
    canvas.set_picture(composetest::solid(512, 384, 0), 512, 384);
    canvas.set_wide(composetest::solid(wide_width, wide_height, 0));
    canvas.set_front(composetest::solid(layer_width, layer_height, 0));

    FramePictures& shown = *canvas.shown;
    shown.side_off = true;
    shown.select_states = true;
    shown.select_shown = true;
    shown.select_sub = 20;
    shown.select_picture = fixtures::select_screen(20);
    shown.back = fixtures::back_layer(20);
    shown.front = fixtures::front_text();
    shown.wide.assign(size_t(wide_width) * wide_height, 0);

    RenderScale scale;
    scale.in_force = 1;
    video::Raster raster;
    DrawTimings timings;
    DrawPass pass;
    pass.wide_select = 2;
    DrawerHooks hooks;
    hooks.wide_select = wide_select_hooks();
    std::atomic<bool> wanted{false};
    PictureDrawer drawer(DrawerLinks{canvas.renderer, shown, canvas.textures, scale, canvas.renderer_state,
                                     canvas.window_state, canvas.values.view(), raster, timings, pass, canvas.inputs,
                                     hooks, &wanted});
    wide_select::settings().sync = true;
    for (uint64_t frame = 1; frame <= 6; ++frame) {
        pass.frame = frame;
        ASSERT_TRUE(drawer.draw(1, true));
    }
    wide_select::settings().sync = false;
    EXPECT_TRUE(canvas.inputs.select_fill);
    EXPECT_TRUE(wanted.load());
    ASSERT_TRUE(canvas.compose()) << canvas.error;
    canvas.save("select_fill_16_9");

    // The board's 496 columns fill the window's height; the fill covers the rest of its width.
    const int board_left = int((1280 - 720 * 4.0 / 3.0) / 2);
    int lit_left = 0, lit_right = 0;
    for (int y = 20; y < 700; y += 20) {
        lit_left += (canvas.at(board_left / 2, y) & 0xFFFFFF) != 0;
        lit_right += (canvas.at(1280 - board_left / 2, y) & 0xFFFFFF) != 0;
    }
    EXPECT_GE(lit_left, 30);
    EXPECT_GE(lit_right, 30);
}

}  // namespace
