// The back layer's shift between two frames, the camera's turn in screen pixels and the sky-lag
// tracker, over pictures and scenes made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/video/patch_world.h"
#include "video/layer_shift.h"

namespace {

// Two frames of one dominant layer scrolling over the world.
struct Frames {
    video::LayerScrolls previous = {};
    video::LayerScrolls current = {};
    std::vector<uint32_t> previous_back;
    std::vector<uint32_t> current_back;

    // The picture moves by (dx, dy); layer `layer`'s scroll registers by (sx, sy) from (x0, y0).
    Frames(int dx, int dy, int sx, int sy, int layer = 3, uint32_t blocks = 3000, int x0 = 100, int y0 = 50) {
        previous_back = patchworld::view(0, 0);
        current_back = patchworld::view(dx, dy);
        for (int line = 0; line < video::screen_lines; ++line) {
            previous.x[layer][line] = uint16_t(x0 & 0x3FF);
            previous.y[layer][line] = uint16_t(y0 & 0x1FF);
            current.x[layer][line] = uint16_t((x0 + sx) & 0x3FF);
            current.y[layer][line] = uint16_t((y0 + sy) & 0x1FF);
        }
        previous.back_blocks[layer] = 3000;
        current.back_blocks[layer] = blocks;
    }

    bool shift(float& dx, float& dy) const {
        return video::layer_shift(previous, current, previous_back, current_back, dx, dy);
    }
};

struct ShiftCase {
    const char* name;
    std::function<void(Frames&)> change;
    int dx, dy;  // the picture's motion
    int sx, sy;  // the scroll registers' change
    bool found;
    float want_dx, want_dy;
};

TEST(layer_shift, finds_the_picture_motion_or_refuses) {
    const ShiftCase cases[] = {
        {"a plain scroll", {}, 5, -3, 5, -3, true, 5, -3},
        {"the median is a whole tile off", {}, 13, 0, 5, 0, true, 13, 0},
        {"three tiles off on both axes", {}, 29, -26, 5, -2, true, 29, -26},
        {"a scroll from 510 to 2 counts as +4",
         [](Frames& f) {
             for (int line = 0; line < 384; ++line) f.previous.x[3][line] = 510, f.current.x[3][line] = 2;
         },
         4, 0, 0, 0, true, 4, 0},
        {"the median wins over stray lines",
         [](Frames& f) {
             for (int line = 0; line < 150; ++line) f.current.x[3][line] = 300;
         },
         7, 0, 7, 0, true, 7, 0},
        {"40 pixels left and 37 down, as the scroll says", {}, -40, 37, -40, 37, true, -40, 37},
        {"40 pixels right, a tile past the scroll", {}, 40, -5, 32, -5, true, 40, -5},
        {"a motion beyond 40 pixels", {}, 45, 0, 45, 0, false, 0, 0},
        {"exactly 1,536 blocks now", [](Frames& f) { f.current.back_blocks[3] = 1536; }, 2, 2, 2, 2, true, 2, 2},
        {"1,535 blocks now", [](Frames& f) { f.current.back_blocks[3] = 1535; }, 2, 2, 2, 2, false, 0, 0},
        {"few blocks in the previous frame only", [](Frames& f) { f.previous.back_blocks[3] = 10; }, 2, 2, 2, 2, true,
         2, 2},
        {"another layer dominated before", [](Frames& f) { f.previous.back_blocks[1] = 4000; }, 2, 2, 2, 2, false, 0,
         0},
        {"a tie goes to the lower layer in both frames",
         [](Frames& f) {
             f.previous.back_blocks[1] = 3000;
             f.current.back_blocks[1] = 3000;
             for (int line = 0; line < 384; ++line) f.current.x[1][line] = 3, f.current.y[1][line] = 1;
         },
         3, 1, 9, 9, true, 3, 1},
        {"a previous picture missing", [](Frames& f) { f.previous_back.clear(); }, 2, 2, 2, 2, false, 0, 0},
        {"a picture of the wrong size", [](Frames& f) { f.current_back.resize(496 * 383); }, 2, 2, 2, 2, false, 0, 0},
        {"an unrelated picture", [](Frames& f) { f.current_back = patchworld::view(1000, 1000); }, 0, 0, 0, 0, false, 0,
         0},
        {"a picture alike at every offset keeps the scroll's",
         [](Frames& f) {
             std::fill(f.previous_back.begin(), f.previous_back.end(), 0xFF406080u);
             std::fill(f.current_back.begin(), f.current_back.end(), 0xFF406080u);
         },
         0, 0, 5, -3, true, 5, -3},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        Frames frames(c.dx, c.dy, c.sx, c.sy);
        if (c.change) c.change(frames);
        float dx = -99, dy = -99;
        EXPECT_EQ(frames.shift(dx, dy), c.found);
        EXPECT_EQ(dx, c.want_dx);
        EXPECT_EQ(dy, c.want_dy);
    }
}

// The sampled places in the order the comparison visits them.
std::vector<size_t> sample_places() {
    std::vector<size_t> places;
    for (int row = 8; row <= 368; row += 6)
        for (int column = 6; column <= 486; column += 5) places.push_back(size_t(row) * 496 + size_t(column));
    return places;
}

struct SampleCase {
    int opaque;  // sampled places left opaque in the current picture (all others transparent)
    int differ;  // of them, how many differ from the previous picture
    bool found;
};

TEST(layer_shift, needs_more_than_400_samples_and_90_percent) {
    const SampleCase cases[] = {
        {400, 0, false}, {401, 0, true}, {1000, 100, true}, {1000, 101, false}, {5917, 0, true},
    };
    const std::vector<size_t> places = sample_places();
    ASSERT_EQ(places.size(), 5917u);
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.opaque) + " samples, " + std::to_string(c.differ) + " differ");
        Frames frames(0, 0, 0, 0);
        std::vector<uint32_t> current(496 * 384, 0);
        for (int i = 0; i < c.opaque; ++i) current[places[size_t(i)]] = frames.previous_back[places[size_t(i)]];
        for (int i = 0; i < c.differ; ++i) current[places[size_t(i)]] ^= 0x00010101;
        frames.current_back = current;
        float dx = 0, dy = 0;
        EXPECT_EQ(frames.shift(dx, dy), c.found);
    }
}

// ---- the camera ----------------------------------------------------------------------------

constexpr float x_pixels_per_radian = 248 * 1.11f;  // frustum -1..1 over 496 pixels
constexpr float y_pixels_per_radian = 192 * 1.08f;

video::Mat4 turned(float yaw, float pitch) {
    video::Mat4 a, b, out;
    a.m[0][0] = std::cos(yaw), a.m[0][2] = -std::sin(yaw);
    a.m[2][0] = std::sin(yaw), a.m[2][2] = std::cos(yaw);
    b.m[1][1] = std::cos(pitch), b.m[1][2] = std::sin(pitch);
    b.m[2][1] = -std::sin(pitch), b.m[2][2] = std::cos(pitch);
    a.m[3][0] = 50, a.m[3][2] = -300;  // a translation never counts
    video::Mat4::multiply(out, b, a);
    return out;
}

video::Viewport full_viewport(float yaw, float pitch, int instances = 8) {
    video::Viewport v;
    v.full_screen = true;
    v.camera = turned(yaw, pitch);
    v.camera_matrix = 4;
    v.instances.resize(size_t(instances));
    return v;
}

video::Scene scene_of(std::vector<video::Viewport> viewports) {
    video::Scene s;
    s.viewports = std::move(viewports);
    s.serial = 1;
    return s;
}

struct CameraCase {
    const char* name;
    std::function<void(video::Scene&, video::Scene&)> change;
    float yaw_px, pitch_px;  // the turn from previous to current, in screen pixels
    bool found;
    float want_dx, want_dy;
};

TEST(sky_lag, camera_shift_in_screen_pixels) {
    const CameraCase cases[] = {
        {"a turn to the side", {}, 12, 0, true, 12, 0},
        {"a turn upwards", {}, 0, -7.5f, true, 0, -7.5f},
        {"59 pixels", {}, 59, 0, true, 59, 0},
        {"60 pixels or more is no shift", {}, 0, 60.5f, false, 0, 0},
        {"a narrower frustum scales the pixels",
         [](video::Scene&, video::Scene& now) {
             now.viewports[0].left = -0.5f;
             now.viewports[0].right = 0.5f;
         },
         10, 0, true, 20, 0},
        {"different viewport counts",
         [](video::Scene& before, video::Scene&) { before.viewports.push_back(before.viewports[0]); }, 5, 0, false, 0,
         0},
        {"no viewports",
         [](video::Scene& before, video::Scene& now) {
             before.viewports.clear();
             now.viewports.clear();
         },
         5, 0, false, 0, 0},
        {"not full screen", [](video::Scene&, video::Scene& now) { now.viewports[0].full_screen = false; }, 5, 0, false,
         0, 0},
        {"seven instances", [](video::Scene&, video::Scene& now) { now.viewports[0].instances.resize(7); }, 5, 0, false,
         0, 0},
        {"no camera matrix",
         [](video::Scene& before, video::Scene& now) {
             before.viewports[0].camera_matrix = -1;
             now.viewports[0].camera_matrix = -1;
         },
         5, 0, false, 0, 0},
        {"another camera matrix before",
         [](video::Scene& before, video::Scene&) { before.viewports[0].camera_matrix = 5; }, 5, 0, false, 0, 0},
        {"the first qualifying viewport counts",
         [](video::Scene& before, video::Scene& now) {
             video::Viewport small = full_viewport(0.3f, 0, 3);
             before.viewports.insert(before.viewports.begin(), small);
             now.viewports.insert(now.viewports.begin(), full_viewport(-0.3f, 0, 3));
         },
         5, 0, true, 5, 0},
    };
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.name);
        const float yaw0 = 0.2f, pitch0 = -0.1f;
        video::Scene before = scene_of({full_viewport(yaw0, 0)});
        video::Scene now = scene_of({full_viewport(yaw0 + c.yaw_px / x_pixels_per_radian, 0)});
        if (c.pitch_px != 0) {
            before = scene_of({full_viewport(0, pitch0)});
            now = scene_of({full_viewport(0, pitch0 + c.pitch_px / y_pixels_per_radian)});
        }
        if (c.change) c.change(before, now);
        float dx = -99, dy = -99;
        EXPECT_EQ(video::SkyLag::camera_shift(before, now, dx, dy), c.found);
        EXPECT_NEAR(dx, c.want_dx, 1e-3);
        EXPECT_NEAR(dy, c.want_dy, 1e-3);
    }
}

// ---- the tracker ---------------------------------------------------------------------------

// A camera that swings from side to side, so that its shifts change from frame to frame.
struct Swing {
    float yaw = 0;
    int frame = 0;
    video::Scene before = scene_of({full_viewport(0, 0)});
    video::Scene now = before;

    float next_pixels() const { return 6 * std::sin(0.9f * float(frame)); }
    void advance() {
        before = now;
        yaw += next_pixels() / x_pixels_per_radian;
        ++frame;
        now = scene_of({full_viewport(yaw, 0)});
    }
};

// One frame in which the layer follows the camera `late` frames late (0: at once).
void follow(video::SkyLag& lag, Swing& swing, int late) {
    swing.advance();
    float cx = 0, cy = 0;
    ASSERT_TRUE(video::SkyLag::camera_shift(swing.before, swing.now, cx, cy));
    const float layer = late == 0 ? cx : lag.cam_x[late - 1];
    lag.step(swing.before, swing.now, true, layer, 0);
}

bool zeroed(const video::SkyLag& lag) {
    const video::SkyLag zero{};
    return std::memcmp(lag.cam_x, zero.cam_x, sizeof lag.cam_x) == 0 &&
           std::memcmp(lag.layer_x, zero.layer_x, sizeof lag.layer_x) == 0 &&
           std::memcmp(lag.layer_ok, zero.layer_ok, sizeof lag.layer_ok) == 0 && lag.frames == 0 && lag.strikes == 0 &&
           lag.weight == 0 && lag.acc[0] == 0 && lag.smooth[0] == 0 && lag.out[0] == 0 && lag.out[1] == 0 &&
           lag.prev_out[0] == 0;
}

TEST(sky_lag, a_lagging_layer_raises_the_weight_only_after_eleven_frames) {
    video::SkyLag lag;
    Swing swing;
    for (int i = 0; i < 10; ++i) follow(lag, swing, 3);
    EXPECT_EQ(lag.frames, 10);
    EXPECT_EQ(lag.weight, 0);
    EXPECT_EQ(lag.out[0], 0);  // nothing is owed while the weight is 0
    follow(lag, swing, 3);
    EXPECT_FLOAT_EQ(lag.weight, 0.1f);
    for (int i = 0; i < 30; ++i) {
        follow(lag, swing, 3);
        EXPECT_LE(lag.weight, 1.0f);
    }
    EXPECT_EQ(lag.weight, 1.0f);
    // The sky owes the camera the three newest shifts, and last frame's offset moved along.
    const float before = lag.out[0];
    follow(lag, swing, 3);
    EXPECT_NEAR(lag.out[0], lag.cam_x[0] + lag.cam_x[1] + lag.cam_x[2], 1e-3);
    EXPECT_EQ(lag.prev_out[0], before);
    EXPECT_EQ(lag.out[1], 0);
}

TEST(sky_lag, a_layer_that_follows_at_once_lowers_the_weight_after_two_strikes) {
    video::SkyLag lag;
    Swing swing;
    for (int i = 0; i < 25; ++i) follow(lag, swing, 3);
    ASSERT_EQ(lag.weight, 1.0f);
    // The evidence takes a few frames to turn as the lagged frames leave the window.
    std::vector<float> weights;
    for (int i = 0; i < 16; ++i) {
        follow(lag, swing, 0);
        weights.push_back(lag.weight);
    }
    for (size_t i = 1; i < weights.size(); ++i) {
        EXPECT_TRUE(weights[i] == weights[i - 1] || weights[i] == std::max(weights[i - 1] - 0.25f, 0.0f))
            << "frame " << i;
    }
    EXPECT_EQ(weights.back(), 0.0f);
    // The first frame against the lag is only a strike.
    size_t first_fall = 0;
    while (weights[first_fall] == 1.0f) ++first_fall;
    EXPECT_GE(lag.strikes, 2);
    EXPECT_GE(first_fall, 1u);
}

TEST(sky_lag, a_missing_camera_shift_repeats_once_and_resets_the_second_time) {
    video::SkyLag lag;
    Swing swing;
    const video::Scene blank;
    lag.step(blank, blank, true, 1, 1);
    EXPECT_TRUE(zeroed(lag)) << "a record that has no frame stays empty";

    for (int i = 0; i < 5; ++i) follow(lag, swing, 3);
    const float newest = lag.cam_x[0];
    lag.step(swing.now, blank, false, 0, 0);
    EXPECT_EQ(lag.frames, 6);
    EXPECT_EQ(lag.strikes, 1);
    EXPECT_EQ(lag.cam_x[0], newest);
    EXPECT_EQ(lag.cam_x[1], newest);
    EXPECT_EQ(lag.layer_ok[0], 0);

    lag.step(swing.now, blank, false, 0, 0);
    EXPECT_TRUE(zeroed(lag));
}

TEST(sky_lag, reset_empties_the_record) {
    video::SkyLag lag;
    Swing swing;
    for (int i = 0; i < 20; ++i) follow(lag, swing, 3);
    ASSERT_GT(lag.weight, 0);
    lag.reset();
    EXPECT_TRUE(zeroed(lag));
}

}  // namespace
