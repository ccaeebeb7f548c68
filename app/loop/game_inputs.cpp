#include "app/loop/game_inputs.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_timer.h>
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "app/game/game.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/pc_way.h"
#include "app/run/run_parts.h"
#include "app/testing/test_shots.h"
#include "board/input_script.h"
#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/online.h"

namespace {

constexpr const char* input_names[12] = {"coin", "start", "test",  "service", "up",    "down",
                                         "left", "right", "punch", "kick",    "guard", "escape"};

// "(test) inputs at frame N: p1.start p2.left", each time the board's bytes change.
void log_changed_inputs(const uint8_t (&now)[24], uint8_t (&logged)[24], uint64_t frame) {
    if (std::memcmp(now, logged, sizeof logged) == 0) return;
    std::memcpy(logged, now, sizeof logged);
    std::string text;
    for (int i = 0; i < 24; ++i) {
        if (!now[i]) continue;
        if (!text.empty()) text += ' ';
        text += (i & 1) ? "p2." : "p1.";
        text += input_names[i / 2];
    }
    std::fprintf(stderr, "(test) inputs at frame %llu: %s\n", static_cast<unsigned long long>(frame),
                 text.empty() ? "-" : text.c_str());
}

}  // namespace

PictureFacts picture_facts(const WindowState& window) {
    PictureFacts facts;
    facts.shape = window.shape;
    facts.full_window = window.fit;
    if (window.window) SDL_GetWindowSizeInPixels(window.window, &facts.width, &facts.height);
    return facts;
}

GameInputs::GameInputs(PassContext& pass_) : pass(pass_) {
    PassContext& p = pass;
    MainLoop& loop = p.loop;
    Game& game = p.game;
    Settings& settings = p.run.settings;

    FrameInputsHost& host = inputs.host;
    host.board = &game.board;
    host.scene_builder = &game.scene_builder;
    host.read_inputs = [&p](uint8_t(&bytes)[24]) {
        int key_count = 0;
        const bool* keys = SDL_GetKeyboardState(&key_count);
        std::span<const bool> key_span;
        if (keys) key_span = std::span<const bool>(keys, static_cast<size_t>(key_count));
        PlayerInputs read;
        const InputRequest request =
            read_player_inputs(p.loop.input_latches, read, p.parts.pads.pads, p.loop.input_states,
                               p.run.settings.players, key_span, pc_way.load());
        std::memcpy(bytes, read.bytes, sizeof read.bytes);
        return int32_t(request);
    };
    host.cheat_debug_mode = &settings.cheat_debug_mode;
    host.cheat_ostrel_stage = &settings.cheat_ostrel_stage;
    host.free_camera_on = &p.free_camera_on;
    host.spam_start = std::getenv("QZ3_ROOM2_SPAM_START") != nullptr;
    host.pass_counter = &loop.passes;
    host.script_loaded = &p.run.script_loaded;
    host.script = &p.run.script;
    host.script_holds = &loop.script_inputs;
    host.script_clock = [&loop] { return loop.frames_shown + loop.still_passes; };
    host.frame_number = [&loop] { return loop.frames_shown; };
    host.online.mode = [&p] { return int32_t(p.online.mode); };
    host.online.room2_entered = [&p] { return p.online.room2 != nullptr; };
    host.picture = [&p] { return picture_facts(p.parts.window); };

    inputs.reporter.toast = [&p](const std::string& text, double seconds) {
        if (p.parts.menu) p.parts.menu->toast(text, seconds);
    };

    TroupeModeSync& sync = inputs.team_sync;
    sync.board = &game.board;
    sync.wait_idle = [&game] {
        if (game.game_thread_started()) game.wait_idle();
    };
    // An online match's board holds the host's settings: neither the sync nor the row touch it.
    sync.suspended = &loop.online_board;
    sync.troupe_match_1v1 = &settings.troupe_match_1v1;
    sync.remembered = &team_remembered;
    sync.changed = &loop.settings_changed;
    sync.cleared = &team_flag;
    team_row.sync = &sync;
    team_row.locked = &loop.online_board;
    team_row.second_flag = &team_flag;
    team_row.online_mode = [&p] { return int32_t(p.online.mode); };

    log_inputs = std::getenv("QZ3_TEST_INPUT_LOG") != nullptr;
}

InputRequest GameInputs::frame(PlayerInputs& out, bool& quit, bool& test_menu_left) {
    int32_t reader = 0;
    tk::ScriptActions report;
    frame_inputs(inputs, reader, report, test_menu_left);
    std::memcpy(out.bytes, pass.game.board.inputs, sizeof out.bytes);
    if (report.quit) quit = true;
    test_script_shots(pass, report.shots);
    if (log_inputs) log_changed_inputs(pass.game.board.inputs, logged, pass.loop.frames_shown);
    return InputRequest(reader);
}

uint16_t GameInputs::online_word(uint16_t word) {
    const qznet::Session* session = pass.online.session.get();
    const int player = session && !session->host ? 1 : 0;
    const int ahead = session ? session->options.input_delay : 0;
    online_picker.mode = pass.run.settings.cheat_ostrel_stage;
    online_picker.wait[player] = -1;
    int32_t status = 0, number = 0;
    const uint16_t out = online_picker.filter(pass.game.board, player, word, ahead, false, status, number);
    online_picker.remember(player, out);
    OstrelStagePick::report(inputs.reporter, status, number);
    inputs.stage_countdown.exchange(online_picker.wait[player]);
    return out;
}

void GameInputs::toggle_team_mode() { toggle_troupe_mode(team_row); }

void GameInputs::ask_test_menu() {
    const tk::GameDesc* desc = pass.game.board.desc;
    inputs.test_request = true;
    inputs.test_from = desc && desc->boot_frames > 0 ? uint64_t(desc->boot_frames) : 0;
}

