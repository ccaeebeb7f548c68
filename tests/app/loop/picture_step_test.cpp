// The picture step's rules: whether a pass draws, the picture budget, the in-between position,
// the picture's size by shape and scale, the titles, the slow passes; and the audio paused with
// the menu, on SDL's dummy audio driver.
#include "app/loop/picture_step.h"

#include <SDL3/SDL.h>

#include <memory>

#include <gtest/gtest.h>

#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "display/window.h"
#include "menu/game_menu.h"
#include "online/online.h"
#include "tests/app/host_rig.h"

namespace {

constexpr uint64_t ms_ns = 1'000'000ull;

TEST(DrawDecision, follows_the_six_rules) {
    // first, frames, changed, interpolate, occluded, free camera, each refresh, budget, new frame, rate
    struct Row {
        const char* name;
        DrawFacts facts;
        bool draws;
    };
    const Row rows[] = {
        {"1: the first pass draws", {true, false, false, false, false, false, false, false, false, 60}, true},
        {"2: no frames, changed parameters", {false, false, true, false, false, false, false, false, false, 30}, true},
        {"3: in motion, the budget allows", {false, true, false, true, false, false, false, true, false, 30}, true},
        {"3: in motion, a picture each refresh",
         {false, true, false, true, false, false, true, false, false, 30},
         true},
        {"3: in motion, neither: re-composed", {false, true, false, true, false, false, false, false, true, 60}, false},
        {"4: free camera, the budget allows", {false, false, false, false, false, true, false, true, false, 30}, true},
        {"4: free camera, neither: rule 6 draws the new frame",
         {false, false, false, false, false, true, false, false, true, 30},
         true},
        {"4: free camera, neither, no new frame",
         {false, true, false, false, false, true, false, false, false, 60},
         false},
        {"5: occluded, new frame at the board's rate",
         {false, true, false, true, true, false, true, false, true, 60},
         true},
        {"5: occluded, new frame, slow target, no budget",
         {false, true, false, true, true, false, true, false, true, 30},
         false},
        {"5: occluded, new frame, slow target, budget",
         {false, true, false, true, true, false, false, true, true, 30},
         true},
        {"5: occluded, no new frame", {false, true, false, true, true, false, true, true, false, 60}, false},
        {"6: no interpolation, new frame at 54.647952",
         {false, true, false, false, false, false, false, false, true, near_board_rate},
         true},
        {"6: no interpolation, new frame just below it",
         {false, true, false, false, false, false, false, false, true, 54.6},
         false},
        {"6: no interpolation, new frame, budget",
         {false, true, false, false, false, false, false, true, true, 30},
         true},
        {"6: no interpolation, no new frame", {false, true, false, false, false, false, true, true, false, 60}, false},
        {"6: no frames, a new frame", {false, false, false, true, false, false, false, false, true, 30}, true},
        {"6: no frames, nothing new", {false, false, false, true, false, false, true, true, false, 60}, false},
    };
    for (const Row& row : rows) EXPECT_EQ(draws_picture(row.facts), row.draws) << row.name;
}

TEST(PictureBudget, accrues_at_the_target_rate_and_owes_two_at_most) {
    struct Row {
        const char* name;
        double budget;
        uint64_t elapsed_ns;
        double rate;
        double after;
    };
    const Row rows[] = {
        {"half a picture at 60 a second", 0.25, 8'333'333, 60, 0.25 + 0.49999998},
        {"a long pause owes two", 0, 10'000 * ms_ns, 60, 2},
        {"no limit counts as a million a second", 0, 1'000, 1e9, 1},
        {"no time, nothing owed", 1.5, 0, 144, 1.5},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(grown_budget(row.budget, 5'000'000, 5'000'000 + row.elapsed_ns, row.rate), row.after, 1e-9)
            << row.name;
    EXPECT_EQ(grown_budget(1, 9'000, 5'000, 60), 1) << "a clock behind the budget's";
}

TEST(InBetweenPosition, is_the_part_of_the_next_frame_due_only_for_pictures_in_motion) {
    MainLoop loop;
    loop.frames_started = 10;
    loop.due_frames = 10.25;
    EXPECT_DOUBLE_EQ(in_between_position(loop, true, true), 0.25);
    EXPECT_DOUBLE_EQ(in_between_position(loop, false, true), 1);
    EXPECT_DOUBLE_EQ(in_between_position(loop, true, false), 1);
    loop.due_frames = 9.5;
    EXPECT_DOUBLE_EQ(in_between_position(loop, true, true), 0);
    loop.due_frames = 12;
    EXPECT_DOUBLE_EQ(in_between_position(loop, true, true), 1);
}

TEST(PictureSize, follows_the_shape_and_the_render_scale) {
    struct Row {
        int shape;
        int scale;
        int width, height;
    };
    const Row rows[] = {
        {1, 1, 512, 384},  {1, 2, 1024, 768},  {2, 1, 614, 384}, {2, 3, 1842, 1152}, {3, 1, 682, 384},
        {3, 2, 1364, 768}, {3, 6, 4096, 2304}, {4, 1, 910, 384}, {4, 4, 3640, 1536},
    };
    for (const Row& row : rows) {
        const PictureParams p = picture_params(row.scale, shape_ratio(row.shape), 1, false, true, true);
        EXPECT_EQ(p.width, row.width) << "shape " << row.shape << ", scale " << row.scale;
        EXPECT_EQ(p.height, row.height) << "shape " << row.shape << ", scale " << row.scale;
    }
    // A fit window narrower than 4:3 still gets the whole 4:3 part, an odd width loses a pixel.
    EXPECT_EQ(picture_params(1, 1.0f, 1, false, true, true).width, 512);
    EXPECT_EQ(picture_params(1, 1.3828125f, 1, false, true, true).width, 530);
    EXPECT_EQ(picture_params(2, 8.888889f, 1, false, true, true).width, 6826);
}

TEST(PictureSize, any_parameter_changes_the_picture) {
    const PictureParams base = picture_params(2, 16.0f / 9.0f, 2, false, true, true);
    EXPECT_EQ(base, picture_params(2, 16.0f / 9.0f, 2, false, true, true));
    EXPECT_NE(base, picture_params(3, 16.0f / 9.0f, 2, false, true, true));
    EXPECT_NE(base, picture_params(2, 4.0f / 3.0f, 2, false, true, true));
    EXPECT_NE(base, picture_params(2, 16.0f / 9.0f, 1, false, true, true));
    EXPECT_NE(base, picture_params(2, 16.0f / 9.0f, 2, true, true, true));
    EXPECT_NE(base, picture_params(2, 16.0f / 9.0f, 2, false, false, true));
    EXPECT_NE(base, picture_params(2, 16.0f / 9.0f, 2, false, true, false));
}

TEST(ViewWidth, widens_past_4_3_only) {
    EXPECT_FLOAT_EQ(view_widening(4.0f / 3.0f), 1.05f);
    EXPECT_FLOAT_EQ(view_widening(1.0f), 1.05f);
    EXPECT_FLOAT_EQ(view_widening(16.0f / 9.0f), 1.05f * 4.0f / 3.0f);
}

TEST(WindowTitle, names_the_scale_and_the_shape) {
    struct Row {
        int shape;
        int scale;
        float aspect;
        const char* title;
    };
    const Row rows[] = {
        {0, 2, 1.6f, "Quazar 3  2x  fit (1.60:1)"}, {0, 1, 2.3333333f, "Quazar 3  1x  fit (2.33:1)"},
        {1, 3, 4.0f / 3.0f, "Quazar 3  3x  4:3"},   {2, 2, 1.6f, "Quazar 3  2x  16:10"},
        {3, 4, 16.0f / 9.0f, "Quazar 3  4x  16:9"}, {4, 1, 64.0f / 27.0f, "Quazar 3  1x  21:9"},
    };
    for (const Row& row : rows) EXPECT_EQ(window_title("Quazar 3", row.scale, row.shape, row.aspect), row.title);
    EXPECT_EQ(timings_title("Quazar 3", 2, 57.52416, 119.96, 3.14159, 5.5),
              "Quazar 3  2x  57.5 frames/s  120.0 pictures/s  game 3.14 ms/frame  picture 5.50 ms");
}

TEST(SlowPasses, count_passes_with_frames_over_a_refresh_and_a_half_by_kind) {
    MainLoop loop;
    loop.screen_hz = 60;  // a refresh and a half: 25 ms
    loop.pass_start = 1'000 * ms_ns;
    loop.work_ns = 20 * ms_ns;
    loop.frame_kind = 2;
    count_slow_pass(loop, true, loop.pass_start + 24 * ms_ns);
    EXPECT_EQ(loop.slow_passes[2], 0);
    count_slow_pass(loop, true, loop.pass_start + 26 * ms_ns);
    EXPECT_EQ(loop.slow_passes[2], 1);
    EXPECT_DOUBLE_EQ(loop.slow_work_ms, 20);
    count_slow_pass(loop, false, loop.pass_start + 100 * ms_ns);
    EXPECT_EQ(loop.slow_passes[2], 1) << "a pass without frames";
    loop.screen_hz = 30;  // below 60 Hz the bar stays at 25 ms
    loop.frame_kind = 3;
    count_slow_pass(loop, true, loop.pass_start + 26 * ms_ns);
    EXPECT_EQ(loop.slow_passes[3], 1);
}

// The audio stream on SDL's dummy driver, a menu whose open state the test sets.
struct AudioRig {
    AudioRig() {
        EXPECT_TRUE(SDL_Init(SDL_INIT_AUDIO)) << SDL_GetError();
        SDL_AudioSpec spec{SDL_AUDIO_S16, 2, 44100};
        parts.audio = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
        EXPECT_NE(parts.audio, nullptr) << SDL_GetError();
        SDL_ResumeAudioStreamDevice(parts.audio);
        parts.menu = std::make_unique<game_menu>();
        online = std::make_unique<Online>(host.game->board);
        pass.reset(new PassContext{loop, parts, *host.game, *online, run});
    }
    ~AudioRig() {
        if (parts.audio) SDL_DestroyAudioStream(parts.audio);
        parts.audio = nullptr;
        SDL_Quit();
    }
    bool device_paused() const { return SDL_AudioDevicePaused(SDL_GetAudioStreamDevice(parts.audio)); }

    apptest::HostRig host;
    MainLoop loop;
    RunParts parts;
    FrontEnd run;
    std::unique_ptr<Online> online;
    std::unique_ptr<PassContext> pass;
};

TEST(AudioWithTheMenu, pauses_while_the_menu_is_open_outside_online_play) {
    AudioRig rig;
    ASSERT_NE(rig.parts.audio, nullptr);
    struct Step {
        bool menu_open;
        int online_mode;
        bool paused;
    };
    const Step steps[] = {
        {false, 0, false}, {true, 0, true},  {true, 0, true}, {false, 0, false},
        {true, 3, false},  {true, 4, false}, {true, 1, true}, {false, 1, false},
    };
    for (const Step& step : steps) {
        rig.parts.menu->open = step.menu_open;
        rig.pass->online_mode = step.online_mode;
        pause_audio_with_menu(*rig.pass);
        EXPECT_EQ(rig.device_paused(), step.paused)
            << "menu " << step.menu_open << ", online mode " << step.online_mode;
    }
}

}  // namespace
