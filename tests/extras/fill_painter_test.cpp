// When a select screen's fill is made and which one it shows, with frames fed one by one, an
// injected clock and the synchronous solve.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "extras/fill_solver.h"
#include "extras/select_fill.h"
#include "tests/extras/select_screens.h"

namespace {

using wide_select::FillResult;
using wide_select::Picture;

int64_t clock_now = 1'000'000'000'000;
int64_t test_clock() { return clock_now; }

class Painter : public ::testing::Test {
protected:
    void SetUp() override {
        wide_select::settings().now = test_clock;
        wide_select::settings().sync = false;
        wide_select::kept.clear();
        wide_select::kept_path.clear();
    }
    void TearDown() override {
        // A solve still running finishes on its own; wait so that it ends inside its test.
        if (state.job)
            for (int i = 0; i < 2000 && !state.job->done.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        wide_select::settings() = wide_select::Settings();
        wide_select::kept.clear();
    }
    void step(uint64_t frame, bool keep_masked = false) {
        wide_select::fill(screen, select, front, back, side, state, 85, keep_masked, frame);
    }
    int screen = 18;
    Picture select = fixtures::select_screen(18);
    Picture front = fixtures::front_text();
    Picture back = fixtures::back_layer(18);
    Picture side = Picture(size_t(1008) * 384, 0);
    wide_select::FillState state;
};

TEST_F(Painter, a_lit_screen_starts_its_quick_solve_once_steady_or_after_45_bright_frames) {
    struct Case {
        const char* what;
        uint32_t even, odd;  // the picture's colour on even and odd frames
        uint64_t first_solve;
    };
    const Case cases[] = {
        {"steady at light 31", fixtures::pixel(10, 10, 11), fixtures::pixel(10, 10, 11), 4},
        {"never steady, above 30", fixtures::pixel(20, 20, 20), fixtures::pixel(10, 10, 11), 45},
        {"steady at light 30", fixtures::pixel(10, 10, 10), fixtures::pixel(10, 10, 10), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wide_select::FillState fresh;
        state = fresh;
        uint64_t started = 0;
        for (uint64_t frame = 1; frame <= 60 && started == 0; ++frame) {
            select = fixtures::uniform(frame % 2 ? c.odd : c.even);
            step(frame);
            if (state.job) started = frame;
        }
        EXPECT_EQ(started, c.first_solve);
        TearDown();
        SetUp();
    }
}

// A fill whose stored edge is (100, 100, 100) in every row; `edge_width` 1 unless said.
std::shared_ptr<FillResult> fitting_fill(int width = 1) {
    auto r = std::make_shared<FillResult>(
        wide_select::solve(fixtures::select_screen(18), fixtures::select_screen(18), 18, 98, false));
    for (wide_select::FillSide& s : r->side) {
        s.edge_width.assign(384, uint8_t(width));
        s.edge_colour.assign(1152, 100);
    }
    return r;
}

TEST_F(Painter, a_picture_of_light_4_never_looks_at_the_kept_fills) {
    const auto kept = fitting_fill();
    wide_select::kept.push_back({18, kept});
    for (int dark : {1, 3}) {
        SCOPED_TRACE(dark);
        // Dark everywhere but the edge columns, which match the kept fill.
        select = fixtures::uniform(dark == 1 ? fixtures::pixel(0, 0, 1) : fixtures::pixel(1, 1, 1));
        for (int y = 0; y < 384; ++y)
            for (int x : {0, 493, 494, 495}) select[size_t(y) * 496 + x] = fixtures::pixel(100, 100, 100);
        const double mean = wide_select::mean_light(select);
        state = wide_select::FillState();
        step(1);
        if (dark == 1) {
            ASSERT_LE(mean, 4.0);
            EXPECT_FALSE(state.result);
        } else {
            ASSERT_GT(mean, 4.0);
            EXPECT_EQ(state.result, kept);
        }
    }
}

TEST_F(Painter, a_kept_fill_is_taken_up_to_unevenness_8) {
    screen = 20;
    select = fixtures::uniform(fixtures::pixel(100, 100, 100));
    struct Case {
        const char* what;
        int off_by_19;  // rows whose channel 1 is also 19 off
        double uneven;
        bool taken;
    };
    const Case cases[] = {{"8.0", 0, 8.0, true}, {"8.1", 1, 8.1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fill = fitting_fill(4);
        std::fill(fill->masked_rows.begin(), fill->masked_rows.end(), 0);
        std::fill(fill->masked_rows.begin() + 68, fill->masked_rows.begin() + 262, 1);  // 190 rows measured
        // 38 of the 190 rows are 40 off in channel 0: 1520 / 190 = 8.0.
        for (wide_select::FillSide& s : fill->side) {
            for (int row = 0; row < 38; ++row) s.edge_colour[size_t(row) * 3] = 60;
            for (int row = 40; row < 40 + c.off_by_19; ++row) s.edge_colour[size_t(row) * 3 + 1] = 81;
        }
        EXPECT_DOUBLE_EQ(wide_select::unevenness(select, *fill), c.uneven);
        wide_select::kept = {{19, fill}};
        state = wide_select::FillState();
        step(100);
        EXPECT_EQ(state.result == fill, c.taken);
        if (c.taken) {
            EXPECT_TRUE(state.faded_in) << "a kept fill shows at once";
        }
    }
}

TEST_F(Painter, the_first_fill_fades_in_over_8_frames_and_a_later_one_replaces_it) {
    const FillResult solved = wide_select::solve(select, wide_select::composite(front, back), 18, 98, false);
    auto finished_job = [&] {
        auto job = std::make_shared<wide_select::FillJob>();
        job->result = solved;
        job->done.store(true);
        return job;
    };
    state.screen = screen;
    state.job = finished_job();
    step(100);
    ASSERT_TRUE(state.result);
    EXPECT_FALSE(state.faded_in);
    EXPECT_EQ(wide_select::kept.size(), 1u) << "a full fill with background is kept";
    const uint32_t first = side[size_t(200) * 1008 + 250];

    for (uint64_t frame = 101; frame <= 107; ++frame) {
        side.assign(side.size(), 0);
        step(frame);
        EXPECT_EQ(state.faded_in, frame == 107) << frame;
    }
    const uint32_t full = side[size_t(200) * 1008 + 250];
    for (int c = 0; c < 3; ++c) {
        const int f = (full >> (8 * c)) & 0xFF, one = (first >> (8 * c)) & 0xFF;
        EXPECT_NEAR(one, f * 0.125, 1.0) << "an eighth of the way on the first frame";
    }

    // The clock fades too: 8 frames' worth of 57.52 a second.
    wide_select::FillState timed;
    timed.screen = screen;
    timed.job = finished_job();
    state = timed;
    step(200);
    clock_now += 70'000'000;
    step(200);
    EXPECT_FALSE(state.faded_in);
    clock_now += 70'000'000;
    step(200);
    EXPECT_TRUE(state.faded_in);

    // A second fill taken while the first shows replaces it at once.
    state.job = finished_job();
    const auto before = state.result;
    step(300);
    EXPECT_NE(state.result, before);
    EXPECT_TRUE(state.faded_in);
}

TEST_F(Painter, an_edge_moving_unevenly_remakes_the_fill_at_most_every_60_frames) {
    wide_select::settings().sync = true;
    const Picture a = fixtures::select_screen(18);
    // The edge columns of every other row brightened: a change the median shift cannot follow.
    auto uneven = [&](int parity) {
        Picture p = a;
        for (int y = parity; y < 384; y += 2)
            for (int x = 0; x < 496; ++x) {
                if (x >= 16 && x < 478) continue;
                uint32_t& px = p[size_t(y) * 496 + x];
                if (px >> 24) px = (px & ~0xFFu) | std::min(255u, (px & 0xFF) + 80);
            }
        return p;
    };
    const Picture b = uneven(0), c = uneven(1);
    select = a;
    for (uint64_t f = 1000; f <= 1003; ++f) step(f);
    ASSERT_TRUE(state.result);
    const auto first = state.result;

    select = b;
    for (uint64_t f = 1010; f <= 1011; ++f) step(f);
    EXPECT_EQ(state.result, first) << "two uneven frames";
    step(1012);
    EXPECT_NE(state.result, first) << "the third uneven frame makes it again";
    EXPECT_EQ(state.remade_at, 1012u);
    const auto second = state.result;

    select = c;
    for (uint64_t f = 1020; f <= 1071; ++f) step(f);
    EXPECT_EQ(state.result, second) << "not within 60 frames of the last remake";
    step(1072);
    EXPECT_NE(state.result, second);
    EXPECT_EQ(state.remade_at, 1072u);
}

TEST_F(Painter, option_6_leaves_the_portrait_rows_to_the_base_fill) {
    wide_select::settings().sync = true;
    for (int option : {2, 6}) {
        SCOPED_TRACE(option);
        wide_select::FillState s;
        Picture portrait = fixtures::select_screen(20), under = fixtures::back_layer(20), out;
        for (uint64_t f = 1; f <= 4; ++f) wide_select::update(option, 20, portrait, {}, out, s, 85, front, under, f);
        ASSERT_TRUE(s.result);
        int from_base = 0, painted = 0;
        for (int y = 68; y < 262; ++y)
            for (int x = 171; x < 264; ++x) {
                from_base += out[size_t(y) * 1008 + x] == s.cached_side[size_t(y) * 1008 + x];
                painted += 1;
            }
        if (option == 6) {
            EXPECT_EQ(from_base, painted);
        } else {
            EXPECT_LT(from_base, painted / 2);
        }
        // Once faded in, the base fill is no longer made: the portrait rows stay empty.
        wide_select::update(option, 20, portrait, {}, out, s, 85, front, under, 5);
        EXPECT_EQ(out[size_t(150) * 1008 + 200] == 0, option == 6);
        EXPECT_NE(out[size_t(300) * 1008 + 200], 0u);
    }
}

TEST_F(Painter, vignette_0_paints_the_stored_fill_unchanged) {
    screen = 20;
    select = fixtures::select_screen(20);
    back = fixtures::back_layer(20);
    auto result =
        std::make_shared<FillResult>(wide_select::solve(select, wide_select::composite(front, back), 20, 98, false));
    ASSERT_TRUE(result->vignette);
    for (int level : {0, 55}) {
        SCOPED_TRACE(level);
        wide_select::settings().vignette = level;
        state = wide_select::FillState();
        state.screen = screen;
        state.result = result;
        side.assign(side.size(), 0);
        step(100);
        ASSERT_TRUE(state.faded_in);
        int same = 0, compared = 0;
        for (int y = 0; y < 68; ++y)
            for (int x = 1; x < 85; ++x) {
                const size_t i = result->at(y, x);
                if (!result->side[0].mask[i]) continue;
                const uint32_t p = side[size_t(y) * 1008 + 255 - x];
                same += fixtures::pixel(result->side[0].pixels[i * 3], result->side[0].pixels[i * 3 + 1],
                                        result->side[0].pixels[i * 3 + 2]) == p;
                compared += 1;
            }
        ASSERT_GT(compared, 68 * 80);
        if (level == 0) {
            EXPECT_EQ(same, compared);
        } else {
            EXPECT_LT(same, compared * 3 / 4);
        }
    }
}

// A fill painted again at full strength follows every change of what it is painted from: a row's
// edge colour, and the vignette level.
TEST_F(Painter, a_shown_fill_painted_again_follows_its_rows_edge_colours_and_the_vignette_level) {
    screen = 20;
    select = fixtures::select_screen(20);
    back = fixtures::back_layer(20);
    const Picture plain = select;
    state.screen = screen;
    state.result =
        std::make_shared<FillResult>(wide_select::solve(select, wide_select::composite(front, back), 20, 98, false));
    auto paint = [&](uint64_t frame) {
        side.assign(side.size(), 0);
        step(frame);
        EXPECT_TRUE(state.faded_in);
        return side;
    };
    auto left_row = [](const Picture& p, int y) {
        return Picture(p.begin() + ptrdiff_t(y) * 1008 + 160, p.begin() + ptrdiff_t(y) * 1008 + 256);
    };
    const Picture first = paint(100);
    EXPECT_EQ(paint(101), first) << "nothing changed";

    // Rows 10..20 of the left edge 20 brighter in channel 0.
    for (int y = 10; y <= 20; ++y)
        for (int x = 0; x < 16; ++x) {
            uint32_t& p = select[size_t(y) * 496 + x];
            if (p >> 24) p += 20;
        }
    const Picture brighter = paint(102);
    EXPECT_EQ(left_row(brighter, 40), left_row(first, 40)) << "a row whose edge stayed";
    int followed = 0, painted = 0;
    for (int x = 1; x < 85; ++x) {
        const uint32_t before = first[size_t(15) * 1008 + 255 - x], now = brighter[size_t(15) * 1008 + 255 - x];
        if (!(before >> 24) || (before & 0xFF) > 200) continue;
        painted += 1;
        followed += int(now & 0xFF) - int(before & 0xFF) >= 10;
    }
    EXPECT_GT(painted, 40);
    EXPECT_EQ(followed, painted) << "row 15 follows its edge";
    select = plain;
    EXPECT_EQ(paint(103), first) << "and back";

    for (int level : {40, 0}) {
        wide_select::settings().vignette = level;
        EXPECT_NE(left_row(paint(104), 40), left_row(first, 40)) << "vignette " << level;
    }
    wide_select::settings().vignette = 55;
    EXPECT_EQ(paint(105), first);
}

}  // namespace
