// qz3-mini on the stage variant, on a test X display: in a 16:9 window of 1920 x 1080 its F12
// screenshot shows the backdrop carried on into both side areas; with a 120 Hz screen and smooth
// motion every picture between two frames puts the backdrop between where the two frames' own
// pictures put it, so that it moves one way while the layer scrolls one way; and the free camera
// turned by a yaw angle turns the sky by 631.5268 sky columns a radian.
//
// QZ3_RUNS_SHOTS names a folder that gets a copy of the pictures, to look at them.
#include <SDL3/SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display/png_surface.h"
#include "tests/app/mini_run.h"
#include "tests/board/mini_game/mini_game.h"

namespace fs = std::filesystem;
using namespace qz3test;

namespace {

// A PNG's pixels as 0xRRGGBB values, row after row.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

bool load_shot(const fs::path& path, Shot& shot) {
    SDL_Surface* picture = load_png_surface(path.string());
    if (!picture) return false;
    shot.width = picture->w;
    shot.height = picture->h;
    shot.rgb.resize(size_t(shot.width) * size_t(shot.height));
    for (int y = 0; y < shot.height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(picture->pixels) + size_t(y) * size_t(picture->pitch);
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = row + 4 * x;
            shot.rgb[size_t(y) * size_t(shot.width) + size_t(x)] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    SDL_DestroySurface(picture);
    return true;
}

void keep_for_looking(const fs::path& file, const std::string& name) {
    const char* keep = std::getenv("QZ3_RUNS_SHOTS");
    if (!keep) return;
    std::error_code ignored;
    fs::create_directories(keep, ignored);
    fs::copy_file(file, fs::path(keep) / name, fs::copy_options::overwrite_existing, ignored);
}

int channel_difference(uint32_t a, uint32_t b) {
    int sum = 0;
    for (int shift : {0, 8, 16}) sum += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    return sum;
}

class StageRun : public MiniRun {
protected:
    void SetUp() override {
        MiniRun::SetUp();
        std::string error;
        ASSERT_TRUE(write_game_zip(stage_zip(), mini_game_stage, ZipBuilder::Method::deflated, "ministage/", error))
            << error;
        env["QZ3_MINI_STAGE"] = "1";
    }
    fs::path stage_zip() const { return dir / "ministage.zip"; }
    // A run takes some 20 s; the bound is for a machine many times oversubscribed, where a
    // 1920 x 1080 run has been seen to draw two pictures a second.
    ChildResult run_stage(std::vector<std::string> options = {}, double seconds = 450) {
        std::vector<std::string> arguments = {QZ3_MINI, stage_zip().string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run_child(arguments, env, work().string(), seconds);
    }
};

TEST_F(StageRun, a_16_9_window_shows_the_backdrop_carried_on_into_both_side_areas) {
    env["QZ3_WINDOW"] = "1920x1080";
    env["QZ3_MINI_EVENT"] = "f12@200,quit@240";
    // The side areas are the wide picture's, whatever the 3D's size: the smallest 3D keeps the
    // run's cost to the 2D it checks.
    const ChildResult result = run_stage({"--scale", "1"});
    const std::string text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;
    const fs::path file = data() / "Screenshots" / "qz3_0001.png";
    ASSERT_TRUE(fs::exists(file)) << text;
    keep_for_looking(file, "stage_16_9.png");
    Shot shot;
    ASSERT_TRUE(load_shot(file, shot));
    ASSERT_GT(shot.width * 3, shot.height * 4 + 200) << "a picture wider than 4:3: " << shot.width << " x " << shot.height;

    // The 4:3 part in the middle; each side area left and right of it.
    const int four_three = shot.height * 4 / 3;
    const int side = (shot.width - four_three) / 2;
    // Columns across each side area, from the window's edge to near the 4:3 part, over the rows
    // above the floor: each shows the backdrop's stripes, many colours, none of them black.
    for (int k = 0; k < 6; ++k) {
        const int x = k < 3 ? 8 + k * (side - 24) / 2 : shot.width - 9 - (k - 3) * (side - 24) / 2;
        SCOPED_TRACE(testing::Message() << "window column " << x);
        std::set<uint32_t> colours;
        int black = 0;
        for (int y = shot.height / 20; y < shot.height * 17 / 20; y += 4) {
            colours.insert(shot.at(x, y));
            const uint32_t c = shot.at(x, y);
            black += (c & 0xFF) < 16 && (c >> 8 & 0xFF) < 16 && (c >> 16) < 16;
        }
        EXPECT_GE(colours.size(), 16u) << "a uniform side column";
        EXPECT_EQ(black, 0) << "black rows in the side";
    }
    // At the 4:3 edges the backdrop runs on: the side's last column and the picture's first are
    // the same stripe.
    int alike = 0, rows = 0;
    for (int y = shot.height / 20; y < shot.height * 17 / 20; y += 8, ++rows) {
        alike += channel_difference(shot.at(side - 3, y), shot.at(side + 3, y)) < 48;
        alike += channel_difference(shot.at(shot.width - side + 2, y), shot.at(shot.width - side - 4, y)) < 48;
    }
    EXPECT_GT(alike, rows * 3 / 2) << "the backdrop breaks at the 4:3 edges";
}

// One line of QZ3_MINI_SHIFT_LOG.
struct DrawnPicture {
    uint64_t frame = 0;  // the shown scene's serial: one more for each frame
    double t = 1;
    float wide = 0;   // the 2D shift the composer was given, x
    float shift = 0;  // the frame's layer shift, x
};

std::vector<DrawnPicture> drawn_pictures(const std::string& text) {
    std::vector<DrawnPicture> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long long count = 0, frame = 0;
        double t = 0;
        float wx = 0, wy = 0, sx = 0, sy = 0, bx = 0, by = 0;
        if (std::sscanf(line.c_str(),
                        "qz3-mini: picture %llu frame %llu t %lf wide shift %f %f layer shift %f %f before %f %f",
                        &count, &frame, &t, &wx, &wy, &sx, &sy, &bx, &by) == 9)
            out.push_back({frame, t, wx, sx});
    }
    return out;
}

TEST_F(StageRun, at_120_hz_the_pictures_between_frames_move_the_backdrop_one_way_between_the_frames) {
    env["QZ3_WINDOW"] = "640x480";
    env["QZ3_TEST_SCREEN_HZ"] = "120";
    env["QZ3_MINI_SHIFT_LOG"] = "1";
    env["QZ3_QUIT_AFTER"] = "400";
    // A 1x picture, the cheapest, so that pictures keep up with the frames.
    std::ofstream(data() / "settings.ini") << "settings_version = 3\nscale = 1\n";
    const ChildResult result = run_stage();
    const std::string text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;
    const std::vector<DrawnPicture> pictures = drawn_pictures(text);
    ASSERT_FALSE(pictures.empty()) << "no picture's shifts in the log: " << text;

    // The layer's place on screen, frame by frame: a frame's shift is how far its content lies
    // left of the frame before's. Where a frame's own picture (t = 1) puts the backdrop, and
    // where a picture t of the way between two frames must put it.
    double layer = 0;
    uint64_t frame = 0;
    double own_before = 0, own = 0;  // the previous frame's and this frame's own places
    bool known = false;              // the previous frame was drawn too
    double last_place = 0;
    bool last_known = false;
    int between = 0, checked = 0, back_steps = 0, misplaced = 0;
    std::string worst;
    for (const DrawnPicture& p : pictures) {
        if (p.frame != frame) {
            known = frame != 0 && p.frame == frame + 1;
            layer -= p.shift;
            own_before = own;
            own = layer - p.shift;
            frame = p.frame;
            if (!known) last_known = false;
        }
        const double place = layer + p.wide;
        if (frame > 80 && known) {  // past the start, where the scroll is measured
            if (p.t < 0.99) {
                ++between;
                const double expected = own_before + (own - own_before) * p.t;
                if (std::fabs(place - expected) > 0.01) {
                    ++misplaced;
                    if (worst.empty())
                        worst = "frame " + std::to_string(frame) + " t " + std::to_string(p.t) + ": " +
                                std::to_string(place) + " for " + std::to_string(expected);
                }
            }
            if (last_known) {
                ++checked;
                back_steps += place > last_place + 0.01;
            }
        }
        last_place = place;
        last_known = known;
    }
    // A loaded machine falls behind the board's rate and draws no picture between frames, and
    // skips drawing some frames; what was drawn is checked, and the counts are printed.
    std::printf("%zu pictures, %d between frames, %d after a picture of the frame before\n", pictures.size(), between,
                checked);
    EXPECT_EQ(back_steps, 0) << "the backdrop stepped back while the layer scrolls one way";
    EXPECT_EQ(misplaced, 0) << "first: " << worst;
    // A machine too busy to draw two frames in a row leaves nothing to compare; the rule itself
    // is held by the host's own test with the real tile side and drawer (PictureStep).
    if (checked <= 10) GTEST_SKIP() << "only " << checked << " pictures came after a picture of the frame before";
}

TEST_F(StageRun, the_free_camera_turns_the_sky_by_631_5268_columns_a_radian) {
    fs::create_directories(work() / "build");
    env["QZ3_WINDOW"] = "1280x720";
    env["QZ3_MINI_CAMERA"] = "1";
    // Paused, so that the two shots differ only in the camera's yaw.
    env["QZ3_TEST_FREECAM"] = "on@100,pause@140,yaw@160=0,shot@170=a,yaw@180=5,shot@190=b,quit@200";
    const ChildResult result = run_stage();
    const std::string text = log();
    ASSERT_EQ(result.code, 0) << result.err << text;
    Shot a, b;
    const fs::path shots = work() / "build";
    ASSERT_TRUE(load_shot(shots / "host_freecam_a.png", a)) << text;
    ASSERT_TRUE(load_shot(shots / "host_freecam_b.png", b)) << text;
    keep_for_looking(shots / "host_freecam_a.png", "freecam_yaw_0.png");
    keep_for_looking(shots / "host_freecam_b.png", "freecam_yaw_5.png");
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);

    // Board columns are kx window pixels wide. Over the rows above the model, the window
    // offset d at which shot b matches shot a moved left, b(x) = a(x + d).
    const double kx = double(a.height) * 4 / 3 / 496;
    const int top = a.height / 30, bottom = a.height / 3;
    double best = 1e30;
    int best_d = 0;
    for (int d = 0; d <= int(100 * kx); ++d) {
        double sum = 0;
        int count = 0;
        for (int y = top; y < bottom; y += 3)
            for (int x = 0; x + d < a.width; x += 2) {
                sum += channel_difference(b.at(x, y), a.at(x + d, y));
                ++count;
            }
        if (count > 0 && sum / count < best) {
            best = sum / count;
            best_d = d;
        }
    }
    const double columns = best_d / kx;
    const double expected = 631.5268 * 5 * M_PI / 180;  // 55.11 sky columns
    std::printf("the sky moved %d window pixels, %.2f columns, for %.2f expected (left %.2f)\n", best_d, columns,
                expected, best);
    EXPECT_NEAR(columns, expected, 1.0);
    EXPECT_LT(best, 12.0) << "the two skies do not match at any offset";
}

}  // namespace
