// The per-frame game inputs: once before every board frame the host turns the players' keys and
// pads into the board's 24 input bytes and, on the way, applies what changes what the game sees
// as input: the free camera (which takes the controls), the Zavid 2 Start switch, the input
// script of test runs, the boss-stage picker for both players, and the simplified controls of
// the arcade's own test menu (Down moves, Start selects). It also keeps the Troupe Match team
// mode in step and hands the scene builder the free camera's flag and the picture's width.
//
// `FrameInputs` is bound once to the host's state through the pointers and hooks of its `host`
// part; the rest of it is the step's own state, which lives for the whole run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "extras/stage_pick.h"
#include "extras/troupe_mode.h"

namespace tk {
class Tarsus;
struct InputScript;
struct ScriptActions;
}  // namespace tk
namespace video {
class SceneBuilder;
}

// What the inputs read of the online driver.
struct OnlineView {
    std::function<int32_t()> mode;        // Online::Mode: 0 idle .. 3 in a match, 4 watching
    std::function<bool()> room2_entered;  // a Zavid 2 room is entered
};

// The picture's shape as the scene builder's width needs it.
struct PictureFacts {
    int32_t shape = 0;         // the picture_shape setting: 0 fit, 4:3, 16:10, 16:9, 21:9
    bool full_window = false;  // the picture follows the window's own shape
    int32_t width = 0;         // the window, in pixels
    int32_t height = 0;
};

// The scene builder's width factor: the picture's width relative to 4:3, with a 5 % margin.
float scene_width_factor(const PictureFacts& facts);

struct FrameInputsHost {
    tk::Tarsus* board = nullptr;
    video::SceneBuilder* scene_builder = nullptr;  // none: nothing published
    // Fills the 24 bytes from the keyboard and the pads with the players' bindings; its answer
    // goes back to the caller.
    std::function<int32_t(uint8_t (&bytes)[24])> read_inputs;
    const uint8_t* cheat_debug_mode = nullptr;
    const int32_t* cheat_ostrel_stage = nullptr;
    const bool* free_camera_on = nullptr;
    bool spam_start = false;  // QZ3_ROOM2_SPAM_START was set at start
    const uint64_t* pass_counter = nullptr;
    const bool* script_loaded = nullptr;
    tk::InputScript* script = nullptr;
    uint8_t (*script_holds)[24] = nullptr;   // what the script holds between frames
    std::function<uint64_t()> script_clock;  // the script's frame
    std::function<uint64_t()> frame_number;  // frames run since the board booted
    OnlineView online;
    std::function<PictureFacts()> picture;
};

struct FrameInputs {
    FrameInputsHost host;

    OstrelStagePick stage_picker;
    StagePickReporter reporter;
    std::atomic<int32_t> stage_countdown{-1};  // the larger wait of the two players; -1 none
    TroupeModeSync team_sync;

    // The arcade's test menu, driven from its test-mode byte.
    int32_t test_mode_frames = 0;  // consecutive frames in the test mode
    bool in_test_menu = false;     // 30 of them have passed
    bool down_held = false, start_held = false;
    int32_t service_frames = 0, test_frames = 0;  // frames the Service or Test input stays pressed
    bool test_request = false;  // the host asks for the test menu once `frame_number` reaches `test_from`
    uint64_t test_from = 0;
};

// Fills the board's input bytes for the next frame. `reader_result` gets the reading's answer,
// `report` the script's actions for the frame (empty without a script), and `test_menu_left` is
// true on the one frame at which the game has left its test menu.
void frame_inputs(FrameInputs& in, int32_t& reader_result, tk::ScriptActions& report, bool& test_menu_left);
