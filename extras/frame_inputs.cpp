#include "extras/frame_inputs.h"

#include <algorithm>
#include <cstring>

#include "board/input_script.h"
#include "board/tarsus.h"
#include "net/input_word.h"
#include "video/scene_builder.h"

namespace {

// Board input bytes: 2 x input + player.
enum Input : int { coin, start, test, service, up, down, left, right, punch, kick, guard, escape };

constexpr int test_menu_byte = 4;      // the test-mode byte while the game shows its test menu
constexpr int test_menu_after = 29;    // frames in the test mode before it counts as the menu
constexpr int32_t press_frames = 6;    // a Service or Test press from the test menu's keys
constexpr int32_t request_frames = 9;  // the Test press that opens the test menu

// Indexed by the picture_shape setting; fit is the window's own ratio.
constexpr float shape_ratios[5] = {0.0f, 1.3333334f, 1.6f, 1.7777778f, 2.3703704f};

int32_t online_mode(const OnlineView& online) { return online.mode ? online.mode() : 0; }

// The game's test-mode byte holds the test-menu value (a byte inside main RAM only).
bool test_mode_on(const tk::Tarsus& board) {
    const tk::GameDesc* desc = board.desc;
    if (!desc || desc->watch_byte_at == 0) return false;
    const uint64_t at = uint64_t(desc->watch_byte_at) ^ 3;
    return at < board.ram.size() && board.ram[at] == test_menu_byte;
}

// Steps 7.1 to 7.6 for both players: the words filtered and written back where they changed.
void pick_stages(FrameInputs& in, tk::Tarsus& board) {
    FrameInputsHost& host = in.host;
    OstrelStagePick& picker = in.stage_picker;
    picker.mode = host.cheat_ostrel_stage ? *host.cheat_ostrel_stage : 0;
    for (int player = 0; player < 2; ++player) {
        const uint16_t word = qz3net::read_input_word(board.inputs, player);
        picker.wait[player] = -1;
        int32_t status = 0, number = 0;
        const uint16_t out = picker.filter(board, player, word, 0, true, status, number);
        picker.remember(player, out);
        if (out != word) {
            // The word carries no test or service: those stay as they are.
            const uint8_t kept_test = board.inputs[2 * test + player];
            const uint8_t kept_service = board.inputs[2 * service + player];
            qz3net::write_input_word(out, player, board.inputs);
            board.inputs[2 * test + player] = kept_test;
            board.inputs[2 * service + player] = kept_service;
        }
        OstrelStagePick::report(in.reporter, status, number);
    }
    in.stage_countdown.exchange(std::max(picker.wait[0], picker.wait[1]));
}

// Steps 9 to 12: Down and Start of the test menu as Service and Test presses, and the Test press
// the host asked for.
void drive_test_menu(FrameInputs& in, tk::Tarsus& board, bool& test_menu_left) {
    if (test_mode_on(board)) {
        in.test_mode_frames += 1;
        if (in.test_mode_frames > test_menu_after && !in.in_test_menu) in.in_test_menu = true;
    } else {
        in.test_mode_frames = 0;
        if (in.in_test_menu) {
            in.in_test_menu = false;
            test_menu_left = true;
        }
    }
    uint8_t* inputs = board.inputs;
    if (in.in_test_menu) {
        const bool down_now = inputs[2 * down] || inputs[2 * down + 1];
        const bool start_now = inputs[2 * start] || inputs[2 * start + 1];
        if (down_now && !in.down_held) in.service_frames = press_frames;
        if (start_now && !in.start_held) in.test_frames = press_frames;
        in.down_held = down_now;
        in.start_held = start_now;
    }
    if (in.service_frames > 0) {
        inputs[2 * service] = 1;
        in.service_frames -= 1;
    }
    const uint64_t frame = in.host.frame_number ? in.host.frame_number() : 0;
    if (in.test_request && frame >= in.test_from) {
        in.test_request = false;
        inputs[2 * test] = 1;
        in.test_frames = request_frames;
    } else if (in.test_frames > 0) {
        inputs[2 * test] = 1;
        in.test_frames -= 1;
    }
}

}  // namespace

float scene_width_factor(const PictureFacts& facts) {
    float w = facts.shape >= 0 && facts.shape < 5 ? shape_ratios[facts.shape] : 0.0f;
    if (!(w > 0) || facts.full_window) {
        w = facts.height > 0 ? float(facts.width) / float(facts.height) : shape_ratios[1];
        w = std::clamp(w, 1.3333334f, 8.888889f);
    }
    return std::max(0.75f * w, 1.0f) * 1.05f;
}

void frame_inputs(FrameInputs& in, int32_t& reader_result, tk::ScriptActions& report, bool& test_menu_left) {
    FrameInputsHost& host = in.host;
    test_menu_left = false;
    if (!host.board) return;
    tk::Tarsus& board = *host.board;

    // 1-3. The players' controls; none while the free camera has them; the Zavid 2 Start switch.
    uint8_t bytes[24] = {};
    reader_result = host.read_inputs ? host.read_inputs(bytes) : 0;
    if (host.free_camera_on && *host.free_camera_on) std::memset(bytes, 0, sizeof bytes);
    const uint64_t pass = host.pass_counter ? *host.pass_counter : 0;
    if (host.spam_start && host.online.room2_entered && host.online.room2_entered() && pass % 10 <= 2)
        bytes[2 * start] = 1;

    // 4. The input script's frame.
    report = tk::ScriptActions{};
    uint8_t none[24] = {};
    const uint8_t* holds = none;
    if (host.script_loaded && *host.script_loaded && host.script && host.script_holds) {
        report = host.script->frame(*host.script_holds, host.script_clock ? host.script_clock() : 0);
        holds = *host.script_holds;
    }

    // 5. The arcade's debug mode works only while no online activity runs.
    board.debug_mode = host.cheat_debug_mode && *host.cheat_debug_mode != 0 && online_mode(host.online) == 0;

    // 6. A byte the script holds wins over the player's own.
    for (int i = 0; i < 24; ++i) board.inputs[i] = holds[i] != 0 ? holds[i] : bytes[i];

    // 7-8. The boss-stage picker, the team mode.
    pick_stages(in, board);
    sync_troupe_mode(in.team_sync);

    // 9-12. The arcade's test menu.
    drive_test_menu(in, board, test_menu_left);

    // 13. The scene builder's free-camera flag and width.
    if (host.scene_builder) {
        const bool camera = host.free_camera_on && *host.free_camera_on;
        host.scene_builder->wide = camera;
        host.scene_builder->sky_switch = camera;
        host.scene_builder->widening = scene_width_factor(host.picture ? host.picture() : PictureFacts{});
    }
}
