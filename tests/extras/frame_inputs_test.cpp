// The per-frame game inputs on fake host state: the free camera and the script's holds, the
// debug mode, the Zavid 2 Start switch, the picker's words written back, the arcade's test menu
// driven from its test-mode byte, the Test press the host asks for, the scene builder's flag and
// width; and the Troupe Match team mode kept in step with backup RAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/games.h"
#include "board/input_script.h"
#include "board/tarsus.h"
#include "extras/frame_inputs.h"
#include "extras/troupe_mode.h"
#include "video/scene_builder.h"

namespace frame_inputs_test {

// Board input bytes: 2 x input + player.
enum Input : int { coin, start, test, service, up, down, left, right, punch, kick, guard, escape };
int at(Input input, int player = 0) { return 2 * input + player; }

constexpr uint32_t test_mode_byte = 0x102002;
constexpr uint32_t team_byte = 0x1E000 + 35;

struct Host {
    tk::Tarsus board;
    video::SceneBuilder builder;
    uint8_t keys[24] = {};  // what the reader reads
    uint8_t cheat_debug_mode = 0;
    int32_t cheat_ostrel_stage = 7;
    bool free_camera_on = false;
    uint64_t pass_counter = 0;
    bool script_loaded = false;
    tk::InputScript script;
    uint8_t script_holds[24] = {};
    uint64_t frame = 0;
    int32_t online_mode = 0;
    bool room2 = false;
    PictureFacts picture;
    // The team mode.
    bool suspended = false;
    uint8_t troupe_match_1v1 = 1;
    int32_t remembered = -1;
    bool changed = false, cleared = true;
    int waits = 0;

    FrameInputs in;

    explicit Host(const tk::GameDesc& game = tk::qz3tm_game) {
        board.desc = &game;
        board.ram.assign(8u << 20, 0);
        board.backup.assign(131072, 0);
        FrameInputsHost& h = in.host;
        h.board = &board;
        h.scene_builder = &builder;
        h.read_inputs = [this](uint8_t(&bytes)[24]) {
            std::memcpy(bytes, keys, sizeof keys);
            return int32_t(7);
        };
        h.cheat_debug_mode = &cheat_debug_mode;
        h.cheat_ostrel_stage = &cheat_ostrel_stage;
        h.free_camera_on = &free_camera_on;
        h.pass_counter = &pass_counter;
        h.script_loaded = &script_loaded;
        h.script = &script;
        h.script_holds = &script_holds;
        h.script_clock = [this] { return frame; };
        h.frame_number = [this] { return frame; };
        h.online.mode = [this] { return online_mode; };
        h.online.room2_entered = [this] { return room2; };
        h.picture = [this] { return picture; };
        TroupeModeSync& sync = in.team_sync;
        sync.board = &board;
        sync.wait_idle = [this] { ++waits; };
        sync.suspended = &suspended;
        sync.troupe_match_1v1 = &troupe_match_1v1;
        sync.remembered = &remembered;
        sync.changed = &changed;
        sync.cleared = &cleared;
    }

    void load_script(const std::string& text) {
        std::string error;
        ASSERT_TRUE(script.parse(text, "test.script", error)) << error;
        script_loaded = true;
    }
    void set_ram(uint32_t address, uint8_t value) { board.ram[address ^ 3] = value; }
    int ram(uint32_t address) const { return board.ram[address ^ 3]; }

    // One frame: its reading's answer, the script's report and the test menu's end.
    struct Frame {
        int32_t reader = 0;
        tk::ScriptActions report;
        bool left = false;
    };
    Frame step() {
        Frame f;
        frame_inputs(in, f.reader, f.report, f.left);
        ++frame;
        ++pass_counter;
        return f;
    }
};

TEST(FrameInputs, the_free_camera_takes_the_players_controls_but_not_the_scripts_holds) {
    struct Row {
        const char* name;
        bool camera;
        std::vector<int> keys;     // pressed by the player
        std::vector<int> pressed;  // what the board must show
    };
    const Row rows[] = {
        {"both reach the game", false, {at(kick), at(up, 1)}, {at(kick), at(up, 1), at(punch), at(start, 1)}},
        {"the camera leaves the script's", true, {at(kick), at(up, 1)}, {at(punch), at(start, 1)}},
        {"a held byte over a released key", false, {}, {at(punch), at(start, 1)}},
        {"the key under a held byte", false, {at(punch)}, {at(punch), at(start, 1)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Host host;
        host.load_script("0 hold p1.punch\n0 hold p2.start\n");
        host.free_camera_on = r.camera;
        for (int k : r.keys) host.keys[k] = 1;
        const Host::Frame f = host.step();
        EXPECT_EQ(f.reader, 7);
        for (int i = 0; i < 24; ++i) {
            const bool expected = std::find(r.pressed.begin(), r.pressed.end(), i) != r.pressed.end();
            EXPECT_EQ(host.board.inputs[i], expected ? 1 : 0) << "byte " << i;
        }
    }
}

TEST(FrameInputs, the_script_report_comes_back_and_is_empty_without_a_script) {
    Host host;
    host.keys[at(coin)] = 1;
    Host::Frame f = host.step();
    EXPECT_FALSE(f.report.quit);
    EXPECT_TRUE(f.report.shots.empty());
    EXPECT_EQ(host.board.inputs[at(coin)], 1);
    host.load_script("1 shot first\n2 quit\n");
    f = host.step();
    EXPECT_EQ(f.report.shots, std::vector<std::string>{"first"});
    f = host.step();
    EXPECT_TRUE(f.report.quit);
}

TEST(FrameInputs, the_debug_mode_only_while_no_online_activity_runs) {
    struct Row {
        uint8_t cheat;
        int32_t mode;
        bool debug;
    };
    const Row rows[] = {{1, 0, true}, {1, 1, false}, {1, 2, false}, {1, 3, false}, {1, 4, false}, {0, 0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        Host host;
        host.board.debug_mode = !r.debug;
        host.cheat_debug_mode = r.cheat;
        host.online_mode = r.mode;
        host.step();
        EXPECT_EQ(host.board.debug_mode, r.debug);
    }
}

TEST(FrameInputs, the_zavid_2_start_switch_presses_start_three_passes_in_ten) {
    struct Row {
        bool spam, room2;
        const char* pattern;  // player 1's Start over passes 0..19
    };
    const Row rows[] = {
        {true, true, "XXX.......XXX......."},
        {true, false, "...................."},
        {false, true, "...................."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pattern);
        Host host;
        host.in.host.spam_start = r.spam;
        host.room2 = r.room2;
        std::string seen;
        for (int pass = 0; pass < 20; ++pass) {
            host.step();
            seen += host.board.inputs[at(start)] ? 'X' : '.';
            EXPECT_EQ(host.board.inputs[at(start, 1)], 0);
        }
        EXPECT_EQ(seen, r.pattern);
    }
}

TEST(FrameInputs, the_pickers_word_is_written_back_without_touching_test_and_service) {
    Host host(tk::qz3_game);
    host.set_ram(0x102008, 5);
    host.set_ram(0x102010, 20);
    host.set_ram(0x10636A, 0xFF);
    host.set_ram(0x100083, 0x10);  // Start registered as held
    const uint32_t timer = 10 * 64 + 20;
    std::memcpy(host.board.ram.data() + 0x10200C, &timer, 4);
    host.load_script("0 hold test\n");
    host.keys[at(start)] = host.keys[at(kick)] = host.keys[at(left)] = 1;
    host.step();
    // Start + Kick starts a plain pick: Start and Kick are taken back for now.
    EXPECT_EQ(host.board.inputs[at(start)], 0);
    EXPECT_EQ(host.board.inputs[at(kick)], 0);
    EXPECT_EQ(host.board.inputs[at(left)], 1);
    EXPECT_EQ(host.board.inputs[at(test)], 1);
    EXPECT_TRUE(host.in.stage_picker.replay[0]);
    EXPECT_EQ(host.in.stage_picker.ring_pos[0], 1);
    EXPECT_EQ(host.in.stage_picker.history[0][0], 0x004);

    // Offline Start + Guard: the counter made lucky, the confirm as the player pressed it.
    Host other(tk::qz3_game);
    std::memcpy(other.board.ram.data(), host.board.ram.data(), host.board.ram.size());
    other.keys[at(start)] = other.keys[at(guard)] = 1;
    other.step();
    EXPECT_EQ(other.board.inputs[at(start)], 1);
    EXPECT_EQ(other.board.inputs[at(guard)], 1);
    EXPECT_EQ((10 + other.ram(0x10637C)) % 17, 0);
    EXPECT_EQ(other.in.stage_countdown.load(), -1);

    // With the picker off the word passes.
    Host off(tk::qz3_game);
    std::memcpy(off.board.ram.data(), host.board.ram.data(), host.board.ram.size());
    off.cheat_ostrel_stage = 0;
    off.keys[at(start)] = off.keys[at(kick)] = 1;
    off.step();
    EXPECT_EQ(off.board.inputs[at(start)], 1);
    EXPECT_EQ(off.board.inputs[at(kick)], 1);
}

TEST(FrameInputs, the_test_menu_counts_after_30_frames_and_moves_by_presses) {
    Host host;
    // Frames 0..39 in the test mode, then out of it. Down is held from frame 5 to 50, pressed
    // again at 52; Start pressed at 33.
    std::string service_seen, test_seen, left_seen;
    for (int f = 0; f < 60; ++f) {
        host.set_ram(test_mode_byte, f < 40 || (f >= 45 && f < 50) ? 4 : 0);
        host.keys[at(down)] = (f >= 5 && f <= 50) || f >= 52;
        host.keys[at(start, 1)] = f >= 33 && f <= 36;
        const Host::Frame frame = host.step();
        service_seen += host.board.inputs[at(service)] ? 'S' : '.';
        test_seen += host.board.inputs[at(test)] ? 'T' : '.';
        left_seen += frame.left ? 'L' : '.';
        EXPECT_EQ(host.in.in_test_menu, f >= 29 && f < 40) << f;
    }
    // The held Down counts as a press on the frame the menu counts from: six frames of Service.
    EXPECT_EQ(service_seen, std::string(29, '.') + "SSSSSS" + std::string(25, '.'));
    EXPECT_EQ(test_seen, std::string(33, '.') + "TTTTTT" + std::string(21, '.'));
    EXPECT_EQ(left_seen, std::string(40, '.') + "L" + std::string(19, '.'));
}

TEST(FrameInputs, a_new_down_press_moves_again_and_a_held_one_does_not) {
    Host host;
    host.set_ram(test_mode_byte, 4);
    for (int f = 0; f < 30; ++f) host.step();
    ASSERT_TRUE(host.in.in_test_menu);
    std::string service_seen;
    for (int f = 0; f < 30; ++f) {
        host.keys[at(down, 1)] = f < 12 || f >= 14;
        host.step();
        service_seen += host.board.inputs[at(service)] ? 'S' : '.';
    }
    EXPECT_EQ(service_seen, "SSSSSS........SSSSSS" + std::string(10, '.'));
}

TEST(FrameInputs, without_a_test_mode_byte_nothing_is_translated) {
    tk::GameDesc game = tk::qz3_game;
    game.watch_byte_at = 0;
    Host host(game);
    host.set_ram(0x102002, 4);
    host.keys[at(down)] = 1;
    for (int f = 0; f < 40; ++f) {
        host.step();
        EXPECT_EQ(host.board.inputs[at(service)], 0);
    }
}

TEST(FrameInputs, the_test_press_the_host_asks_for_comes_once_at_its_frame) {
    Host host;
    host.in.test_request = true;
    host.in.test_from = 960;
    host.frame = 950;
    std::string test_seen;
    for (int f = 950; f < 975; ++f) {
        host.step();
        test_seen += host.board.inputs[at(test)] ? 'T' : '.';
        EXPECT_EQ(host.board.inputs[at(test, 1)], 0);
    }
    EXPECT_EQ(test_seen, std::string(10, '.') + std::string(10, 'T') + std::string(5, '.'));
    EXPECT_FALSE(host.in.test_request);
}

TEST(FrameInputs, the_scene_builder_gets_the_cameras_flag_and_the_pictures_width) {
    struct Row {
        PictureFacts facts;
        float factor;
    };
    const Row rows[] = {
        {{1, false, 1920, 1080}, 1.05f},             // 4:3
        {{2, false, 1920, 1080}, 1.2f * 1.05f},      // 16:10
        {{3, false, 640, 480}, 1.3333334f * 1.05f},  // 16:9 in any window
        {{4, false, 640, 480}, 1.7777778f * 1.05f},  // 21:9
        {{0, false, 1920, 1080}, 1.3333334f * 1.05f},
        {{3, true, 2400, 1000}, 1.8f * 1.05f},         // the full window follows the window
        {{0, false, 480, 640}, 1.05f},                 // narrower than 4:3 counts as 4:3
        {{0, false, 10000, 100}, 6.6666667f * 1.05f},  // clamped to 8.888889
        {{0, false, 800, 0}, 1.05f},                   // no height: 4:3
        {{9, false, 1600, 900}, 1.3333334f * 1.05f},   // an unknown shape fits the window
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.facts.shape);
        EXPECT_FLOAT_EQ(scene_width_factor(r.facts), r.factor);
    }
    Host host;
    host.picture = {3, false, 1280, 720};
    host.free_camera_on = true;
    host.step();
    EXPECT_TRUE(host.builder.wide);
    EXPECT_TRUE(host.builder.sky_switch);
    EXPECT_FLOAT_EQ(host.builder.widening, 1.3333334f * 1.05f);
    host.free_camera_on = false;
    host.step();
    EXPECT_FALSE(host.builder.wide);
    EXPECT_FALSE(host.builder.sky_switch);
}

TEST(TroupeMode, the_sync_adopts_the_games_change_and_otherwise_writes_the_setting) {
    struct Row {
        const char* name;
        uint8_t setting;
        int32_t remembered;
        uint8_t byte;
        uint8_t setting_after, byte_after;
        int32_t remembered_after;
        bool changed;
        const char* log;
    };
    const Row rows[] = {
        {"the game made it 3 vs 3", 1, 1, 0, 0, 0, 0, true,
         "Troupe Match mode: 3 vs 3, as the arcade's settings have it\n"},
        {"the game made it 1 vs 1", 0, 0, 1, 1, 1, 1, true,
         "Troupe Match mode: 1 vs 1, as the arcade's settings have it\n"},
        {"nothing remembered: the setting wins", 1, -1, 0, 1, 1, 1, false, ""},
        {"the same value", 1, 1, 1, 1, 1, 1, false, ""},
        {"a value the game never writes", 0, 1, 2, 0, 0, 0, false, ""},
        {"remembered differs, the byte agrees", 0, 1, 0, 0, 0, 0, true,
         "Troupe Match mode: 3 vs 3, as the arcade's settings have it\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Host host;
        host.troupe_match_1v1 = r.setting;
        host.remembered = r.remembered;
        host.board.backup[team_byte] = r.byte;
        ::testing::internal::CaptureStderr();
        sync_troupe_mode(host.in.team_sync);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), r.log);
        EXPECT_EQ(host.troupe_match_1v1, r.setting_after);
        EXPECT_EQ(host.board.backup[team_byte], r.byte_after);
        EXPECT_EQ(host.remembered, r.remembered_after);
        EXPECT_EQ(host.changed, r.changed);
        EXPECT_EQ(host.cleared, !r.changed);
        EXPECT_EQ(host.waits, 1);
    }
}

TEST(TroupeMode, no_sync_in_the_base_game_while_suspended_or_outside_backup_ram) {
    {
        Host host(tk::qz3_game);
        host.board.backup[team_byte] = 0;
        sync_troupe_mode(host.in.team_sync);
        EXPECT_EQ(host.board.backup[team_byte], 0);
        EXPECT_EQ(host.waits, 0);
    }
    {
        Host host;
        host.suspended = true;
        sync_troupe_mode(host.in.team_sync);
        EXPECT_EQ(host.board.backup[team_byte], 0);
        EXPECT_EQ(host.waits, 0);
    }
    {
        Host host;
        host.board.backup.resize(team_byte);
        sync_troupe_mode(host.in.team_sync);
        EXPECT_EQ(host.waits, 0);
        EXPECT_EQ(host.remembered, -1);
    }
}

TEST(TroupeMode, a_change_in_the_test_menu_counts_only_once_something_is_remembered) {
    Host host;
    // The first frame writes the setting (1 vs 1) and remembers it; the game's 3 vs 3 then wins.
    host.step();
    EXPECT_EQ(host.board.backup[team_byte], 1);
    host.board.backup[team_byte] = 0;
    ::testing::internal::CaptureStderr();
    host.step();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("3 vs 3, as the arcade's"), std::string::npos);
    EXPECT_EQ(host.troupe_match_1v1, 0);
    // With nothing remembered, the game's change is overwritten.
    host.remembered = -1;
    host.board.backup[team_byte] = 1;
    host.step();
    EXPECT_EQ(host.board.backup[team_byte], 0);
    EXPECT_EQ(host.troupe_match_1v1, 0);
}

TEST(TroupeMode, the_row_toggles_the_setting_into_backup_ram) {
    struct Row {
        const char* name;
        bool locked;
        int32_t mode;
        bool toggles;
    };
    const Row rows[] = {
        {"idle", false, 0, true},        {"locked", true, 0, false},    {"hosting", false, 1, false},
        {"in a match", false, 3, false}, {"watching", false, 4, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Host host;
        host.step();  // the byte holds the setting, 1 vs 1, and is remembered
        host.changed = false;
        bool locked = r.locked, second = true;
        TroupeModeRow row;
        row.sync = &host.in.team_sync;
        row.locked = &locked;
        row.second_flag = &second;
        row.online_mode = [&r] { return r.mode; };
        toggle_troupe_mode(row);
        EXPECT_EQ(host.troupe_match_1v1, r.toggles ? 0 : 1);
        EXPECT_EQ(host.board.backup[team_byte], r.toggles ? 0 : 1);
        EXPECT_EQ(host.remembered, r.toggles ? 0 : 1);
        EXPECT_EQ(host.changed, r.toggles);
        EXPECT_EQ(second, !r.toggles);
    }
}

}  // namespace frame_inputs_test
