// The game host with the real tile side: the mini game's sound variant drawn by the tile
// generator on its line worker, published, and laid out with its model as the window shows it;
// the sky record it hands to the host, and its select-screen flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/game/tile_side.h"
#include "board/tarsus.h"
#include "display/composer.h"
#include "tests/app/host_rig.h"
#include "tests/app/shown_picture.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/support/files.h"
#include "tests/video/sky_world.h"
#include "tests/video/tile_scenes.h"

namespace {

using namespace qz3test::mini_picture;

struct Probe {
    const char* what;
    int x, y;
    uint32_t pixel;
};

uint32_t at(const Picture& picture, int width, int x, int y) { return picture[size_t(y) * size_t(width) + size_t(x)]; }

struct RealHost {
    explicit RealHost(const tk::GameDesc& variant = qz3test::mini_game_sound) : rig(make_tile_side()) {
        std::string error;
        EXPECT_TRUE(rig.load_mini_game(dir.path(), false, error, variant)) << error;
        rig.reset_board();
    }
    Game& game() { return *rig.game; }
    // The main loop's part: post a frame to the game thread, wait for it, publish it.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            game().post_frame();
            game().wait_idle();
            game().publish_frame();
            game().frame_samples.clear();
        }
    }

    qz3test::TempDir dir;
    apptest::HostRig rig;
};

TEST(RealTileSide, the_mini_games_layers_are_drawn_on_the_line_worker_and_published) {
    RealHost host;
    Game& game = host.game();
    game.plates.names[0] = "LEFT";  // the mini game has no name fields: nothing is drawn
    game.plates.names[1] = "RIGHT";
    game.rom_picture_mode = 3;  // nor a ROM picture box
    host.frames(3);
    ASSERT_EQ(game.board.cpu.error, 0) << game.board.cpu.error_text;
    ASSERT_TRUE(game.tiles->worker_running());

    const FramePictures& shown = game.frame_pictures;
    ASSERT_EQ(shown.back.size(), size_t(layer_width) * layer_height);
    ASSERT_EQ(shown.front.size(), size_t(layer_width) * layer_height);
    ASSERT_EQ(shown.wide.size(), size_t(wide_width) * wide_height);
    // Picture pixel (x, y) is screen pixel (x + 2, y + 2): squares of 16 pixels behind, a frame
    // of 16 pixels from screen (32, 24) to (463, 351) in front.
    const Probe back[] = {
        {"a dark square", 10, 10, dark_blue},
        {"the light square right of it", 20, 10, light_blue},
        {"the light square below it", 10, 20, light_blue},
        {"a dark square again", 30, 30, dark_blue},
        {"behind the model", 246, 190, light_blue},
        {"the last row repeats the one above", 10, 383, at(shown.back, layer_width, 10, 381)},
    };
    for (const Probe& p : back) EXPECT_EQ(at(shown.back, layer_width, p.x, p.y), p.pixel) << "back: " << p.what;
    const Probe front[] = {
        {"the frame's top", 100, 30, yellow},
        {"the frame's bottom", 100, 345, yellow},
        {"the frame's left side", 35, 200, yellow},
        {"the frame's right side", 460, 200, yellow},
        {"inside the frame", 100, 100, 0},
        {"outside the frame", 10, 10, 0},
        {"the name fields left as they were", 20, 60, 0},
    };
    for (const Probe& p : front) EXPECT_EQ(at(shown.front, layer_width, p.x, p.y), p.pixel) << "front: " << p.what;
    // The wide picture: screen line y on row y + 62, screen column x on column x + 254.
    EXPECT_EQ(at(shown.wide, wide_width, 12 + 254, 12 + 62), dark_blue);
    EXPECT_EQ(at(shown.wide, wide_width, 22 + 254, 12 + 62), light_blue);

    EXPECT_EQ(shown.plate_boxes, no_plate_boxes);
    EXPECT_FALSE(shown.rom_box_drawn);
    EXPECT_FALSE(shown.sky_valid) << "the mini game has no stage map";
    EXPECT_FALSE(shown.select_shown);
    // The back layer stands still and fills the screen: its shift between the paired frames is
    // found, and it is none.
    EXPECT_TRUE(shown.shift_ok);
    EXPECT_EQ(shown.shift[0], 0.0f);
    EXPECT_EQ(shown.shift[1], 0.0f);
    EXPECT_TRUE(shown.has_3d) << "the model";
}

TEST(RealTileSide, the_shown_picture_has_the_model_over_the_squares_inside_the_frame) {
    RealHost host;
    host.frames(300);  // past frame 256, whose own writes land on the viewport
    const Game& game = host.game();
    ASSERT_EQ(game.board.cpu.error, 0) << game.board.cpu.error_text;
    const Picture picture = apptest::shown_picture(game.frame_pictures);
    ASSERT_EQ(picture.size(), size_t(layer_width) * layer_height);

    const Probe probes[] = {
        {"the model's middle", model_x, model_y, red},
        {"its upper half", model_x, model_y - 40, red},
        {"near its left corner", model_x - 66, model_y, red},
        {"near its bottom corner", model_x, model_y + 55, red},
        {"past its left corner", model_x - 72, model_y, light_blue},
        {"past its bottom corner", model_x, model_y + 62, dark_blue},
        {"the squares beside it", 20, 190, light_blue},
        {"the frame in front", 100, 30, yellow},
        {"inside the frame, behind nothing", 60, 60, dark_blue},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(at(picture, layer_width, p.x, p.y), p.pixel)
            << p.what << ": " << std::hex << at(picture, layer_width, p.x, p.y);
}

// The match variant's fight screen has a name band: the names go beside it, each with room for
// the flag the online glue sized at the match's start, and the frame tells the window where
// the flags go. Without a flag's size no room is left and no flag box is given.
TEST(RealTileSide, the_name_plates_leave_room_for_the_flags_the_host_sized) {
    struct Case {
        const char* name;
        uint32_t width[2], height[2];
        bool flag[2];
    };
    const Case cases[] = {
        {"both flags", {12, 12}, {9, 9}, {true, true}},
        {"the second side's country unknown", {12, 0}, {9, 0}, {true, false}},
        {"no flags", {0, 0}, {0, 0}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealHost host(qz3test::mini_game_match);
        Game& game = host.game();
        game.plates.names[0] = "AKI";
        game.plates.names[1] = "BEN";
        for (int side = 0; side < 2; ++side) {
            game.plates.flags[side].width = c.width[side];
            game.plates.flags[side].height = c.height[side];
        }
        host.frames(3);
        ASSERT_EQ(game.board.cpu.error, 0) << game.board.cpu.error_text;
        const FlagBoxes boxes = flag_boxes(game.frame_pictures);
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ(boxes.x[side] >= 0, c.flag[side]) << "side " << side;
            if (c.flag[side]) {
                EXPECT_EQ(boxes.y[side], 49);
            }
        }
        if (c.flag[0] && c.flag[1]) {
            EXPECT_LT(boxes.x[0], 8 * 14) << "left of the band";
            EXPECT_GT(boxes.x[1], 8 * 46) << "right of it";
        }
    }
}

// The stage variant as the window gets it: a full-screen viewport with the model, a stage map
// placed under layer 3 and its sky, the backdrop continued past both screen edges in the wide
// picture, and layer 3's scroll of one pixel a frame found between the frames, which carry the
// shift of the frame before and the sky lag's state.
TEST(RealTileSide, the_stage_variant_shows_its_sky_its_margins_and_its_scroll) {
    RealHost host(qz3test::mini_game_stage);
    Game& game = host.game();
    game.scene_builder.sky_switch = true;  // as under the free camera
    host.frames(80);
    ASSERT_EQ(game.board.cpu.error, 0) << game.board.cpu.error_text;
    const FramePictures& shown = game.frame_pictures;
    EXPECT_TRUE(shown.full);
    EXPECT_FALSE(shown.side_off);
    EXPECT_TRUE(shown.sky_valid) << "the stage map was found and placed";
    const SkyPlacement place = sky_placement(shown);
    EXPECT_EQ(place.width, 8 * qz3test::mini_stage::map_width);
    EXPECT_EQ(place.height, 8 * qz3test::mini_stage::map_height);
    EXPECT_TRUE(shown.free_camera_sky.valid);
    EXPECT_EQ(shown.free_camera_sky.width, place.width);

    // The wide picture's screen line 100 (row 162): drawn far into both margins.
    for (int x : {4, 64, 200, 800, 940, 1003})
        EXPECT_EQ(at(shown.wide, wide_width, x, 162) >> 24, 0xFFu) << "wide column " << x;
    // Layer 2's floor over the lines from 352 on, layer 3 above them.
    const uint32_t floor = at(shown.back, layer_width, 100, 360);
    EXPECT_TRUE(floor == dark_blue || floor == light_blue) << std::hex << floor;
    EXPECT_NE(at(shown.back, layer_width, 100, 100), dark_blue);

    // Layer 3 moves by one pixel a frame on frames 0 to 16 of every 32, then by two.
    float before = shown.shift[0];
    for (int frame = 0; frame < 40; ++frame) {
        host.frames(1);
        ASSERT_TRUE(shown.shift_ok) << "frame " << frame;
        EXPECT_TRUE(shown.shift[0] == 1.0f || shown.shift[0] == 2.0f) << shown.shift[0];
        EXPECT_EQ(shown.shift[1], 0.0f);
        EXPECT_EQ(shown.shift_before[0], before - shown.shift[0]);
        before = shown.shift[0];
    }
}

TEST(RealTileSide, the_select_flags_decide_which_select_pictures_are_made) {
    struct Case {
        const char* name;
        bool fill, fresh, diagnostic;
        bool select_fill;
        size_t wide_size;
    };
    const Case cases[] = {
        {"off", false, true, true, false, 0},
        {"the fill without the wide picture", true, false, false, true, 0},
        {"the fill with the wide picture", true, true, true, true, size_t(wide_width) * layer_height},
    };
    tk::Tarsus board;
    auto side = make_tile_side();
    side->attach(board);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        side->set_select_flags(c.fill, c.fresh, c.diagnostic);
        EXPECT_EQ(side->select_fill(), c.select_fill);
        Picture select, wide(7, 1);
        side->select_pictures(select, wide);
        EXPECT_EQ(select.size(), size_t(layer_width) * layer_height);
        EXPECT_EQ(wide.size(), c.wide_size);
    }
}

TEST(RealTileSide, the_sky_record_takes_the_header_always_and_the_pixels_when_made_again) {
    skytest::World world(skytest::default_shape(64, 8));
    world.draw();
    video::SkyPicture made;
    world.make_sky(made);
    ASSERT_TRUE(made.valid);

    // The window reads the placement back from the record's bytes.
    SkyPicture record;
    take_sky(made, record);
    FramePictures shown;
    std::memcpy(shown.sky_place, record.place, sizeof record.place);
    std::memcpy(shown.sky_extra, record.extra, sizeof record.extra);
    const SkyPlacement place = sky_placement(shown);
    EXPECT_TRUE(record.valid);
    EXPECT_EQ(place.width, 512);
    EXPECT_EQ(place.height, 64);
    EXPECT_EQ(place.x0, made.x0);
    EXPECT_EQ(place.y0, made.y0);
    EXPECT_EQ(place.top_colour, made.top_colour);
    EXPECT_EQ(place.bottom_colour, made.bottom_colour);
    EXPECT_EQ(record.pixels, made.pixels);
    const uint64_t key = record.key;

    // The same pixels again: not copied, though the placement moves.
    world.make_sky(made);
    made.x0 += 3;
    record.pixels[0] = 0x12345678;
    take_sky(made, record);
    EXPECT_EQ(record.key, key);
    EXPECT_EQ(record.pixels[0], 0x12345678u);
    std::memcpy(shown.sky_place, record.place, sizeof record.place);
    EXPECT_EQ(sky_placement(shown).x0, made.x0);

    // Any palette change makes them again: copied, with a new key.
    tiletest::set_palette(*world.board, 20000, 0x7C00);  // a colour the map does not use
    world.make_sky(made);
    take_sky(made, record);
    EXPECT_NE(record.key, key);
    EXPECT_EQ(record.pixels, made.pixels);

    // An invalid sky leaves the pixels and the key as they were.
    made.valid = 0;
    made.pixels.clear();
    take_sky(made, record);
    EXPECT_FALSE(record.valid);
    EXPECT_FALSE(record.pixels.empty());
}

}  // namespace
