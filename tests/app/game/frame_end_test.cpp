// Finishing a frame and publishing it: the texture rows copied to the display side, the sky's
// copy, the frames run without pictures, the facts of the game's screen and the select fill's
// flags, and the name plates of the frame-end job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <numeric>

#include "tests/app/host_rig.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/support/files.h"
#include "tests/video/synthetic_frames.h"

namespace {

using apptest::FakeTiles;
using apptest::HostRig;
using tk::TextureUpload;

constexpr uint32_t rows = 2048;
constexpr uint32_t row_texels = 2048;

// The board's texture RAM filled with `value` + row, so that rows copied later tell apart.
void fill_texture(tk::Tarsus& board, uint16_t value) {
    board.texture_ram.resize(size_t(rows) * row_texels);
    for (uint32_t y = 0; y < rows; ++y)
        std::fill_n(board.texture_ram.begin() + size_t(y) * row_texels, row_texels, uint16_t(value + y));
}

// The rows of the display side's copy that hold the board's texels.
std::vector<uint32_t> rows_matching(const Game& game) {
    std::vector<uint32_t> matching;
    const auto* copy = reinterpret_cast<const uint16_t*>(game.frame_pictures.texture_copy.data());
    for (uint32_t y = 0; y < rows; ++y)
        if (std::equal(copy + size_t(y) * row_texels, copy + size_t(y + 1) * row_texels,
                       game.board.texture_ram.begin() + size_t(y) * row_texels))
            matching.push_back(y);
    return matching;
}

std::vector<uint32_t> row_range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> r(count);
    std::iota(r.begin(), r.end(), first);
    return r;
}

TEST(PublishFrame, copies_the_rows_of_the_changed_texture_rectangles) {
    const TextureUpload whole{0, 0, 2048, 2048};
    struct Case {
        const char* name;
        std::vector<TextureUpload> uploads;
        size_t changes_before;  // rectangles the picture drawer has not taken yet
        std::vector<uint32_t> rows_copied;
        size_t changes_after;  // 1 with `collapsed`: the whole sheet
        bool collapsed;
    };
    std::vector<TextureUpload> many(257, TextureUpload{0, 10, 32, 1});
    std::vector<TextureUpload> two_hundred(200, TextureUpload{64, 100, 32, 2});
    const Case cases[] = {
        {"one rectangle, whole rows whatever its x and width", {{1000, 40, 8, 3}}, 0, row_range(40, 3), 1, false},
        {"y 2000 height 100 copies 48 rows", {{0, 2000, 64, 100}}, 0, row_range(2000, 48), 1, false},
        {"y taken modulo 2048", {{0, 2048 + 5, 32, 2}}, 0, row_range(5, 2), 1, false},
        {"the changes add to what the drawer has not taken", {{0, 7, 32, 1}}, 3, row_range(7, 1), 4, false},
        {"257 rectangles copy the whole sheet", many, 0, row_range(0, 2048), 1, true},
        {"more than 512 changes become the whole sheet", two_hundred, 400, row_range(100, 2), 1, true},
        {"none", {}, 0, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRig rig;
        Game& game = *rig.game;
        fill_texture(game.board, 0);
        game.board.uploads.assign(1, whole);
        game.publish_frame();
        ASSERT_EQ(rows_matching(game).size(), size_t(rows)) << "the first publish copies everything";
        game.frame_pictures.texture_changes.assign(c.changes_before, TextureUpload{1, 1, 1, 1});

        fill_texture(game.board, 0x4000);
        game.board.uploads = c.uploads;
        game.publish_frame();
        EXPECT_EQ(rows_matching(game), c.rows_copied);
        EXPECT_TRUE(game.board.uploads.empty());
        const auto& changes = game.frame_pictures.texture_changes;
        ASSERT_EQ(changes.size(), c.changes_after);
        if (c.collapsed) {
            EXPECT_EQ(changes[0], whole);
        } else if (!c.uploads.empty()) {
            EXPECT_EQ(changes.back(), c.uploads.back());
        }
    }
}

TEST(PublishFrame, copies_the_skys_pixels_only_when_they_changed) {
    HostRig rig;
    Game& game = *rig.game;
    FramePictures& shown = game.frame_pictures;
    struct Step {
        const char* name;
        bool valid;
        uint64_t key;
        size_t size;
        bool pixels_copied;
    };
    const Step steps[] = {
        {"a new sky", true, 7, 64, true},
        {"the same key and size: the header only", true, 7, 64, false},
        {"the same key, another size", true, 7, 32, true},
        {"a new key", true, 8, 32, true},
        {"not valid: the header says so, the pixels stay", false, 9, 16, false},
        {"valid again with the key held", true, 8, 32, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        game.sky.valid = s.valid;
        game.sky.key = s.key;
        game.sky.place[3] = uint8_t(s.key);
        game.sky.pixels.assign(s.size, uint32_t(0x1000 + s.key + s.size));
        const Picture before = shown.sky_pixels;
        game.publish_frame();
        EXPECT_EQ(shown.sky_valid, s.valid);
        EXPECT_EQ(shown.sky_place[3], uint8_t(s.key)) << "the header is always copied";
        if (s.pixels_copied) {
            EXPECT_EQ(shown.sky_pixels, game.sky.pixels);
            EXPECT_EQ(shown.sky_key, s.key);
        } else {
            EXPECT_EQ(shown.sky_pixels, before);
        }
    }
}

// The free camera's sky is the frame's sky picture with its size from the sky's header and a
// stamp that moves whenever its pixels do, so that the drawer uploads it only then.
TEST(PublishFrame, hands_the_free_camera_the_sky_with_its_size_and_a_new_stamp_for_new_pixels) {
    HostRig rig;
    Game& game = *rig.game;
    const FreeCameraSky& sky = game.frame_pictures.free_camera_sky;
    auto set_sky = [&game](bool valid, uint64_t key, int32_t width, int32_t height) {
        game.sky.valid = valid;
        game.sky.key = key;
        std::memcpy(game.sky.place, &width, sizeof width);
        std::memcpy(game.sky.place + 4, &height, sizeof height);
        game.sky.pixels.assign(size_t(width) * size_t(height), uint32_t(0xFF000000 + key));
    };
    set_sky(true, 5, 32, 4);
    game.publish_frame();
    EXPECT_TRUE(sky.valid);
    EXPECT_EQ(sky.width, 32);
    EXPECT_EQ(sky.height, 4);
    EXPECT_EQ(sky.pixels, game.sky.pixels);
    const uint64_t first = sky.stamp;
    EXPECT_NE(first, 0u);

    game.publish_frame();
    EXPECT_EQ(sky.stamp, first) << "the same pixels keep their stamp";

    set_sky(true, 6, 16, 2);
    game.publish_frame();
    EXPECT_EQ(sky.width, 16);
    EXPECT_EQ(sky.height, 2);
    EXPECT_EQ(sky.pixels, game.sky.pixels);
    EXPECT_NE(sky.stamp, first);

    set_sky(false, 7, 8, 8);
    game.publish_frame();
    EXPECT_FALSE(sky.valid) << "a frame without a sky leaves the free camera none";
}

// A host on the mini game that runs its frames on the test's thread, as the main loop does when
// it runs a frame itself. The game-state bytes live in RAM the mini game leaves alone.
struct FrameRig {
    static constexpr uint32_t mode_byte = 0x200000;

    FrameRig() {
        std::string error;
        EXPECT_TRUE(rig.load_mini_game(dir.path(), true, error)) << error;
        desc = *game().board.desc;
        desc.mode_byte_at = mode_byte;
        game().board.desc = &desc;
        rig.reset_board();
    }
    Game& game() { return *rig.game; }
    void set_state(uint8_t state, uint8_t sub) {
        game().board.ram[mode_byte ^ 3] = state;
        game().board.ram[(mode_byte + 8) ^ 3] = sub;
    }
    void frame(bool pictures = true) {
        game().run_frame_timed();
        game().finish_frame(true, pictures);
    }

    qz3test::TempDir dir;
    HostRig rig;
    tk::GameDesc desc;
};

TEST(FinishFrame, a_frame_without_pictures_builds_nothing_and_unpairs_the_scenes) {
    FrameRig r;
    Game& game = r.game();
    r.frame();
    r.frame();
    ASSERT_TRUE(game.scene_paired);
    const int slot = game.scene_slot;
    const uint64_t serials[2] = {game.scenes[0].serial, game.scenes[1].serial};
    const uint64_t syncs = r.rig.tiles->seen.syncs;
    const uint64_t jobs = r.rig.tiles->seen.jobs_on_worker;

    r.frame(false);
    EXPECT_EQ(game.scene_slot, slot) << "no flip";
    EXPECT_EQ(game.scenes[0].serial, serials[0]) << "no scene built";
    EXPECT_EQ(game.scenes[1].serial, serials[1]);
    EXPECT_EQ(r.rig.tiles->seen.jobs_on_worker, jobs);
    EXPECT_GT(r.rig.tiles->seen.syncs, syncs) << "the line worker is still synced";
    EXPECT_FALSE(game.scene_paired);
    EXPECT_EQ(r.rig.tiles->lag, SkyLagRecord{});
    EXPECT_EQ(game.frames_finished, 3u);

    r.frame();
    EXPECT_TRUE(game.scene_paired) << "the next shown frame pairs with the one before it";
}

TEST(FinishFrame, the_first_frame_after_a_reset_is_unpaired_and_fills_no_rows) {
    FrameRig r;
    Game& game = r.game();
    r.rig.tiles->setup.shift_found = true;
    r.rig.tiles->setup.shift_y = 12;
    r.frame();
    EXPECT_EQ(game.frames_finished, 1u);
    EXPECT_FALSE(game.scene_paired);
    EXPECT_FALSE(game.sky_shift.found) << "a shift counts only between paired frames";
    EXPECT_EQ(r.rig.tiles->seen.lag_zeroed, 1u);
    EXPECT_EQ(r.rig.tiles->seen.rows_a, 0);
    EXPECT_EQ(r.rig.tiles->seen.rows_b, 0);

    r.frame();
    game.scene_builder.fixed_models[0x1000] = std::make_shared<const video::MeshList>();
    game.scene_builder.watched_models[0x2000] = video::ModelEntry{};
    game.reset_sound_and_pictures();
    EXPECT_EQ(game.frames_finished, 0u);
    EXPECT_FALSE(game.scene_paired);
    EXPECT_EQ(game.scenes[0].serial, 0u);
    EXPECT_EQ(game.scenes[1].serial, 0u);
    EXPECT_TRUE(game.scenes[0].viewports.empty());
    EXPECT_TRUE(game.scene_builder.fixed_models.empty()) << "both model caches emptied";
    EXPECT_TRUE(game.scene_builder.watched_models.empty());
}

TEST(FinishFrame, records_the_facts_of_the_games_screen) {
    struct Case {
        const char* name;
        uint32_t mode_byte_at;
        uint8_t state;
        uint8_t sub;
        bool select_states, state_7, select_fill;
        uint32_t select_sub;
    };
    const Case cases[] = {
        {"the select screen's state 4", FrameRig::mode_byte, 4, 18, true, false, false, 0},
        {"state 5 with the sub-state 18: the fill", FrameRig::mode_byte, 5, 18, true, false, true, 18},
        {"state 5 with the sub-state 20", FrameRig::mode_byte, 5, 20, true, false, true, 20},
        {"state 5 with the sub-state 21", FrameRig::mode_byte, 5, 21, true, false, false, 21},
        {"state 16", FrameRig::mode_byte, 16, 0, true, false, false, 0},
        {"state 17", FrameRig::mode_byte, 17, 0, true, false, false, 0},
        {"state 7", FrameRig::mode_byte, 7, 18, false, true, false, 0},
        {"state 6", FrameRig::mode_byte, 6, 18, false, false, false, 0},
        {"a game without the byte", 0, 5, 18, false, false, false, 0},
        {"a byte past the end of RAM", 0x7FFFFC, 5, 18, false, false, false, 0},
    };
    FrameRig r;
    // The mini game's culling memory holds no model: one viewport, empty.
    r.frame();
    ASSERT_EQ(r.game().scenes[r.game().scene_slot].viewports.size(), 1u);
    EXPECT_FALSE(r.game().frame_facts.has_3d);
    // A display list with one model placed once. The mini game writes the word of its frame
    // number in the first 256 of culling memory, which past frame 64 is clear of the viewport.
    while (r.game().board.frame_count < 64) r.frame();
    videotest::write_large_model_frame(r.game().board, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.desc.mode_byte_at = c.mode_byte_at;
        r.set_state(c.state, c.sub);
        r.game().wide_select_allowed = true;
        r.game().wide_select_diag = true;
        r.frame();
        const FrameFacts& f = r.game().frame_facts;
        EXPECT_TRUE(f.has_3d);
        EXPECT_EQ(f.select_states, c.select_states);
        EXPECT_EQ(f.state_7, c.state_7);
        EXPECT_EQ(f.select_fill, c.select_fill);
        EXPECT_EQ(f.select_sub, c.select_sub);
        EXPECT_EQ(r.rig.tiles->seen.select_fill, c.select_fill);
        EXPECT_EQ(r.rig.tiles->seen.diagnostic, c.select_fill);

        r.game().publish_frame();
        EXPECT_EQ(r.game().frame_pictures.select_states, c.select_states);
        EXPECT_EQ(r.game().frame_pictures.select_sub, c.select_sub);
        EXPECT_TRUE(r.game().frame_pictures.has_3d);
    }
}

// What the side fills learn of the game's screen from the published frame: whether a
// full-screen viewport has models, whether the game's mode keeps the letterbox sides off (the
// select screens, which have a fill of their own), and whether the select screen's rows 266 to
// 369 stay the game's (it carries a sky).
TEST(PublishFrame, tells_the_side_fills_of_the_full_screen_models_the_select_screens_and_their_band) {
    FrameRig r;
    Game& game = r.game();
    const FramePictures& shown = game.frame_pictures;
    r.frame();
    game.publish_frame();
    EXPECT_FALSE(shown.full) << "the mini game's first frame has an empty viewport";
    EXPECT_FALSE(shown.side_off);
    EXPECT_FALSE(shown.band);

    while (game.board.frame_count < 64) r.frame();
    videotest::write_large_model_frame(game.board, 4);
    struct Case {
        const char* name;
        uint8_t state, sub;
        bool allowed, sky;  // the select fill allowed, the frame's sky valid
        bool side_off, band;
    };
    const Case cases[] = {
        {"a fight", 6, 0, true, true, false, false},
        {"the select screen's state 4", 4, 0, true, true, true, false},
        {"the select screen 20 with its pictures and a sky", 5, 20, true, true, true, true},
        {"the select screen 20 without a sky", 5, 20, true, false, true, false},
        {"the select screen 20 without its pictures", 5, 20, false, true, true, false},
        {"state 17", 17, 0, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.set_state(c.state, c.sub);
        game.wide_select_allowed = c.allowed;
        game.scene_builder.sky_switch = true;
        r.rig.tiles->setup.sky_valid = c.sky;
        r.frame();  // the select fill's flag takes a frame to reach the frame-end job
        r.frame();
        game.publish_frame();
        EXPECT_TRUE(shown.full) << "the model's viewport is the whole screen";
        EXPECT_EQ(shown.side_off, c.side_off);
        EXPECT_EQ(shown.band, c.band);
    }
}

// The pictures between two frames move the layers from where the frame shown before put them to
// where this one does, and add the part of the sky's lag still owed; both come with the frame.
// That frame's shift is counted against this frame's layers, which moved by this frame's shift.
TEST(PublishFrame, hands_the_in_between_pictures_the_shift_before_and_the_skys_lag) {
    FrameRig r;
    Game& game = r.game();
    const FramePictures& shown = game.frame_pictures;
    FakeTiles::Setup& setup = r.rig.tiles->setup;
    const bool lag_off = std::getenv("QZ3_SKY_LAG") != nullptr;  // read once per run by the host
    setup.shift_found = true;
    setup.lag_now_x = 2.5f;
    setup.lag_now = -1.5f;
    r.frame();
    game.publish_frame();
    EXPECT_FALSE(shown.sky_lag_valid) << "the first frame pairs with nothing";

    const float shifts[][2] = {{3, 1}, {5, -2}, {-4, 0.5f}};
    float before[2] = {shown.shift[0], shown.shift[1]};
    for (const auto& shift : shifts) {
        setup.shift_x = shift[0];
        setup.shift_y = shift[1];
        setup.lag_now_x += 1;
        r.frame();
        game.publish_frame();
        EXPECT_EQ(shown.shift[0], shift[0]);
        EXPECT_EQ(shown.shift[1], shift[1]);
        EXPECT_EQ(shown.shift_before[0], before[0] - shift[0]);
        EXPECT_EQ(shown.shift_before[1], before[1] - shift[1]);
        EXPECT_EQ(shown.sky_lag_valid, !lag_off);
        EXPECT_EQ(shown.sky_lag_offset[0], lag_off ? 0.0f : setup.lag_now_x);
        EXPECT_EQ(shown.sky_lag_offset[1], lag_off ? 0.0f : setup.lag_now);
        before[0] = shift[0];
        before[1] = shift[1];
    }
}

TEST(FinishFrame, the_select_fill_needs_the_main_threads_leave_and_shows_a_frame_later) {
    FrameRig r;
    Game& game = r.game();
    r.set_state(5, 19);
    r.frame();
    EXPECT_FALSE(r.rig.tiles->seen.select_fill) << "the picture is not wide enough";
    EXPECT_FALSE(r.rig.tiles->seen.diagnostic);
    game.wide_select_allowed = true;
    r.frame();
    EXPECT_TRUE(r.rig.tiles->seen.select_fill);
    EXPECT_FALSE(r.rig.tiles->seen.diagnostic);
    r.frame();
    EXPECT_FALSE(game.select_picture.empty());
    game.publish_frame();
    EXPECT_TRUE(game.frame_pictures.select_shown);
    EXPECT_EQ(game.frame_pictures.select_picture, game.select_picture);

    r.set_state(6, 0);
    r.frame();
    r.frame();
    EXPECT_TRUE(game.select_picture.empty());
    game.publish_frame();
    EXPECT_FALSE(game.frame_pictures.select_shown);
}

TEST(FinishFrame, the_fresh_flag_lasts_120_frames_of_one_sub_state) {
    FrameRig r;
    r.set_state(5, 18);
    std::vector<bool> fresh;
    for (int frame = 0; frame < 130; ++frame) {
        r.frame();
        fresh.push_back(r.rig.tiles->seen.fresh);
    }
    EXPECT_EQ(std::count(fresh.begin(), fresh.begin() + 120, true), 120);
    EXPECT_EQ(std::count(fresh.begin() + 120, fresh.end(), true), 0);

    r.set_state(5, 19);
    r.frame();
    EXPECT_TRUE(r.rig.tiles->seen.fresh) << "a new sub-state";
    r.set_state(6, 0);
    r.frame();
    EXPECT_TRUE(r.rig.tiles->seen.fresh) << "leaving state 5 changes the sub-state to 0";
}

TEST(FinishFrame, the_frame_end_job_draws_the_name_plates_of_the_sides_that_are_on) {
    struct Case {
        const char* name;
        std::string names[2];
        uint8_t on_bits;
        bool drawn;
        std::string seen_first, seen_second;  // the names handed over; empty when not called
        bool boxes;
    };
    const Case cases[] = {
        {"both sides", {"AKI", "BEN"}, 3, true, "AKI", "BEN", true},
        {"the second side off", {"AKI", "BEN"}, 1, true, "AKI", "", true},
        {"the first side off: no plates", {"AKI", "BEN"}, 2, true, "", "", false},
        {"no first name", {"", "BEN"}, 3, true, "", "", false},
        {"the drawing fails", {"AKI", "BEN"}, 3, false, "AKI", "BEN", false},
    };
    FrameRig r;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game& game = r.game();
        r.rig.tiles->seen.names[0].clear();
        r.rig.tiles->seen.names[1].clear();
        game.plates.names[0] = c.names[0];
        game.plates.names[1] = c.names[1];
        game.plates.on_bits = c.on_bits;
        game.plates.texts_on = true;
        game.plates.texts[0] = "WINS 3";
        game.plates.texts[1] = "WINS 4";
        r.rig.tiles->setup.plates_drawn = c.drawn;
        r.frame();
        r.frame();
        EXPECT_EQ(r.rig.tiles->seen.names[0], c.seen_first);
        EXPECT_EQ(r.rig.tiles->seen.names[1], c.seen_second);
        EXPECT_EQ(r.rig.tiles->seen.texts[0], (c.on_bits & 1) ? "WINS 3" : "");
        EXPECT_EQ(r.rig.tiles->seen.texts[1], (c.on_bits & 2) ? "WINS 4" : "");
        game.publish_frame();
        EXPECT_EQ(game.frame_pictures.plate_boxes != no_plate_boxes, c.boxes);
    }
}

TEST(FinishFrame, the_rom_picture_box_is_drawn_only_while_its_mode_is_on) {
    FrameRig r;
    Game& game = r.game();
    r.frame();
    EXPECT_EQ(r.rig.tiles->seen.rom_box_calls, 0u);
    EXPECT_FALSE(game.rom_box.drawn);
    game.rom_picture_mode = 3;
    r.frame();
    EXPECT_EQ(r.rig.tiles->seen.rom_box_calls, 1u);
    game.publish_frame();
    EXPECT_TRUE(game.frame_pictures.rom_box_drawn);
    game.rom_picture_mode = 0;
    r.frame();
    game.publish_frame();
    EXPECT_FALSE(game.frame_pictures.rom_box_drawn) << "cleared every frame";
}

TEST(RebuildShownScene, remakes_the_shown_scene_and_sky_without_a_frame) {
    FrameRig r;
    Game& game = r.game();
    game.scene_builder.sky_switch = true;
    r.frame();
    game.publish_frame();
    const int shown = game.frame_pictures.shown_slot;
    const uint64_t serial = game.frame_pictures.shown_scenes[shown].serial;
    const uint64_t other = game.frame_pictures.shown_scenes[shown ^ 1].serial;
    const uint64_t frames = game.board.frame_count;
    r.rig.tiles->setup.sky_key = 42;

    game.rebuild_shown_scene();
    EXPECT_EQ(game.frame_pictures.shown_slot, shown) << "no flip";
    EXPECT_GT(game.frame_pictures.shown_scenes[shown].serial, serial);
    EXPECT_EQ(game.frame_pictures.shown_scenes[shown].serial, game.scenes[game.scene_slot].serial);
    EXPECT_EQ(game.frame_pictures.shown_scenes[shown ^ 1].serial, other);
    EXPECT_EQ(game.board.frame_count, frames);
    EXPECT_EQ(game.frame_pictures.sky_key, 42u);

    game.scene_builder.sky_switch = false;
    game.rebuild_shown_scene();
    EXPECT_FALSE(game.frame_pictures.sky_valid);
}

}  // namespace
