// The test automation's lists read from their variables, the rules that say when a step is due,
// the test stick driven through SDL's virtual joystick, and the timing switches' arithmetic.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <string>
#include <vector>

#include "app/testing/test_script.h"
#include "app/testing/test_shots.h"
#include "app/testing/test_switches.h"
#include "display/pad_registry.h"

namespace {

TEST(TestScripts, key_steps_keep_their_order_and_skip_empty_items_and_items_without_an_at) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<KeyStep> steps;
    };
    const Case cases[] = {
        {"two keys on one frame around an empty item", "Z@100,,X@100", {{SDL_SCANCODE_Z, 100}, {SDL_SCANCODE_X, 100}}},
        {"an item without @ is skipped", "Return@5,Space,Up@7", {{SDL_SCANCODE_RETURN, 5}, {SDL_SCANCODE_UP, 7}}},
        {"a name SDL does not know still makes a step", "NoSuchKey@9", {{0, 9}}},
        {"a frame that is not a number reads 0", "A@later", {{SDL_SCANCODE_A, 0}}},
        {"the frame is read after the first @", "B@12@40", {{SDL_SCANCODE_B, 12}}},
        {"unset", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_key_steps(c.text), c.steps);
    }
}

// What the menu keys do over passes 1 to 80: "key" at the pass, or "shot N".
std::vector<std::string> menu_actions(const std::vector<std::string>& keys, uint64_t start) {
    std::vector<std::string> actions;
    for (uint64_t pass = 1; pass <= 80; ++pass) {
        const int64_t index = menu_key_due(start, pass, keys.size());
        if (index < 0) continue;
        const std::string& key = keys[size_t(index)];
        if (key == "shot")
            actions.push_back(std::to_string(pass) + " shot " + std::to_string(index + 1));
        else
            actions.push_back(std::to_string(pass) + " " + std::to_string(menu_key_scancode(key)));
    }
    return actions;
}

TEST(TestScripts, menu_keys_come_one_every_6_passes_from_30_passes_after_the_start) {
    const std::vector<std::string> keys = parse_menu_keys("down,,down,enter,shot");
    ASSERT_EQ(keys, (std::vector<std::string>{"down", "down", "enter", "shot"}));
    EXPECT_EQ(menu_actions(keys, 0), (std::vector<std::string>{"30 81", "36 81", "42 40", "48 shot 4"}));
    EXPECT_EQ(menu_actions(keys, 20), (std::vector<std::string>{"50 81", "56 81", "62 40", "68 shot 4"}))
        << "a start pass from QZ3_MENU_KEYS_FROM moves them all";
}

TEST(TestScripts, menu_key_names_are_the_six_short_ones_else_sdls_and_compare_with_case) {
    struct Case {
        const char* name;
        int32_t scancode;
    };
    const Case cases[] = {
        {"esc", 41},
        {"up", 82},
        {"down", 81},
        {"left", 80},
        {"right", 79},
        {"enter", 40},
        {"F1", SDL_SCANCODE_F1},
        {"Escape", SDL_SCANCODE_ESCAPE},
        {"ENTER", 0},
        {"gibberish", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(menu_key_scancode(c.name), c.scancode) << c.name;
}

TEST(TestScripts, stick_steps_read_kind_number_and_pass_and_a_p_step_delays_the_stick) {
    const std::vector<StickStep> steps = parse_stick_steps("+0@100,+0@104,b3@100,h12@7,x,q@9,p@50,-1@x");
    const std::vector<StickStep> expected = {{'+', 0, 100}, {'+', 0, 104}, {'b', 3, 100}, {'h', 12, 7},
                                             {'q', 0, 9},   {'p', 0, 50},  {'-', 1, 0}};
    EXPECT_EQ(steps, expected);
    EXPECT_FALSE(stick_attached_at_start("+0@100,p@50"));
    EXPECT_TRUE(stick_attached_at_start("+0@100,b3@4"));
    EXPECT_TRUE(stick_attached_at_start(""));
    EXPECT_FALSE(stick_attached_at_start(nullptr));
}

TEST(TestScripts, free_camera_script_keeps_a_moves_commas_in_its_value) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<freecam::TestStep> steps;
    };
    const Case cases[] = {
        {"a move of three numbers, then a shot",
         "move@10=1.5,-2,3,shot@20",
         {{"move", "1.5,-2,3", 10}, {"shot", "", 20}}},
        {"steps without values", "on@0,pause@5,off@9", {{"on", "", 0}, {"pause", "", 5}, {"off", "", 9}}},
        {"a value that is the last step's", "yaw@3=90", {{"yaw", "90", 3}}},
        {"a comma before an = does not start a step", "shot@4=a,b=c@d,log@6", {{"shot", "a,b=c@d", 4}, {"log", "", 6}}},
        {"no @: no step", "quit", {}},
        {"unset", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(freecam::parse_test_script(c.text), c.steps);
    }
}

TEST(TestScripts, shot_passes_and_names_that_cannot_leave_the_shots_folder) {
    EXPECT_EQ(parse_shot_passes("1,0,,50"), (std::vector<uint64_t>{1, 0, 50}));
    struct Case {
        const char* name;
        bool allowed;
    };
    const Case cases[] = {{"first", true}, {"shot", true}, {"a.b", true},   {"../x", false},
                          {"a/b", false},  {"..", false},  {"x..y", false}, {"/abs", false}};
    for (const Case& c : cases) EXPECT_EQ(shot_name_allowed(c.name), c.allowed) << c.name;
}

// The stick through SDL's own virtual joystick: what SDL then reads from it.
class TestStick : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_JOYSTICK)) << SDL_GetError(); }
    void TearDown() override {
        if (tests.stick) SDL_CloseJoystick(tests.stick);
        tests.stick = nullptr;
        SDL_Quit();
    }
    void run_passes(uint64_t first, uint64_t last) {
        for (uint64_t pass = first; pass <= last; ++pass) {
            stick_pass(tests, pass);
            SDL_UpdateJoysticks();
            axis[pass] = tests.stick ? SDL_GetJoystickAxis(tests.stick, 0) : -1;
            button[pass] = tests.stick && SDL_GetJoystickButton(tests.stick, 3);
        }
    }
    TestRun tests;
    int axis[200] = {};
    bool button[200] = {};
};

TEST_F(TestStick, a_step_is_held_8_passes_and_the_first_release_of_overlapping_axis_steps_ends_both) {
    tests.stick_steps = parse_stick_steps("+0@100,+0@104,b3@100");
    make_test_stick(tests.stick);
    ASSERT_NE(tests.stick, nullptr);
    run_passes(99, 113);
    EXPECT_EQ(axis[99], 0);
    EXPECT_EQ(axis[100], 32767);
    EXPECT_EQ(axis[107], 32767);
    EXPECT_EQ(axis[108], 0) << "the first step's release while the second is held";
    EXPECT_EQ(axis[111], 0);
    EXPECT_FALSE(button[99]);
    EXPECT_TRUE(button[100]);
    EXPECT_TRUE(button[107]);
    EXPECT_FALSE(button[108]);
}

TEST_F(TestStick, a_p_step_attaches_the_stick_on_its_pass_and_steps_before_it_do_nothing) {
    tests.stick_steps = parse_stick_steps("-0@10,p@20,-0@30");
    run_passes(1, 19);
    EXPECT_EQ(tests.stick, nullptr) << "not before pass 20";
    run_passes(20, 40);
    ASSERT_NE(tests.stick, nullptr);
    EXPECT_EQ(axis[30], -32768);
    EXPECT_EQ(axis[38], 0);
}

TEST(TestSwitches, screen_clock_is_off_at_1_or_below_and_takes_120_without_a_refresh) {
    struct Case {
        const char* text;
        double rate, refresh;
    };
    const Case cases[] = {{"30", 30, 120},    {"144,60", 144, 60}, {"1", 0, 120},
                          {"0.5,60", 0, 120}, {"abc", 0, 120},     {nullptr, 0, 120},
                          {"1e12", 1e9, 120}, {"inf", 1e9, 120},   {"1000000000", 1e9, 120}};
    for (const Case& c : cases) {
        const ScreenClock clock = parse_screen_clock(c.text);
        EXPECT_DOUBLE_EQ(clock.rate, c.rate) << (c.text ? c.text : "unset");
        EXPECT_DOUBLE_EQ(clock.refresh, c.refresh) << (c.text ? c.text : "unset");
    }
}

TEST(TestSwitches, screen_clock_waits_for_the_next_tick_of_a_grid_the_first_present_sets) {
    ScreenClock clock = parse_screen_clock("40");  // 25 ms a tick
    const uint64_t ms = 1'000'000;
    struct Step {
        uint64_t present_at;  // ms
        uint64_t wait;        // ms
    };
    const Step steps[] = {
        {1000, 25},  // the grid starts at the first present
        {1025, 25},  // on a tick: the next one
        {1031, 19},  // late: the rest of the period, not a whole one
        {1100, 25},  // several ticks missed: whole periods skipped, still on the grid
        {4010, 15},
    };
    for (const Step& s : steps)
        EXPECT_EQ(screen_clock_wait(clock, s.present_at * ms), s.wait * ms) << "present at " << s.present_at;
    ScreenClock off = parse_screen_clock(nullptr);
    EXPECT_EQ(screen_clock_wait(off, 1000 * ms), 0u);
    // A rate past a present a nanosecond still has a grid: the next nanosecond.
    for (const char* fast : {"1e12", "1e300"}) {
        ScreenClock clock_of_ns = parse_screen_clock(fast);
        EXPECT_EQ(screen_clock_wait(clock_of_ns, 1000 * ms), 1u) << fast;
        EXPECT_EQ(screen_clock_wait(clock_of_ns, 1000 * ms + 5), 1u) << fast;
    }
}

TEST(TestSwitches, picture_load_costs_ms_times_scale_squared_for_5_plus_s_seconds) {
    const PictureLoad load = parse_picture_load("10:2");
    EXPECT_DOUBLE_EQ(load.ms, 10);
    EXPECT_DOUBLE_EQ(load.seconds, 2);
    EXPECT_DOUBLE_EQ(picture_load_ms(load, 0, 1), 10);
    EXPECT_DOUBLE_EQ(picture_load_ms(load, 6.9, 3), 90);
    EXPECT_DOUBLE_EQ(picture_load_ms(load, 7.0, 3), 0) << "fast again after 5 + s seconds";
    EXPECT_DOUBLE_EQ(picture_load_ms(parse_picture_load("0:9"), 0, 2), 0);
    EXPECT_DOUBLE_EQ(picture_load_ms(parse_picture_load(nullptr), 0, 2), 0);
}

TEST(TestSwitches, ram_fingerprint_is_fnv1a_from_its_own_basis) {
    EXPECT_EQ(ram_fingerprint(nullptr, 0), 0x14650fb0739d0383ull);
    const uint8_t one[] = {0x61};
    EXPECT_EQ(ram_fingerprint(one, 1), (0x14650fb0739d0383ull ^ 0x61) * 0x100000001b3ull);
    const uint8_t ab[] = {1, 2}, ba[] = {2, 1};
    EXPECT_NE(ram_fingerprint(ab, 2), ram_fingerprint(ba, 2)) << "order counts";
}

}  // namespace
