#include "app/loop/main_loop.h"

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_render.h>
#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>

#include "app/files/links.h"
#include "app/files/nvram.h"
#include "app/files/rom_search.h"
#include "app/game/boot_state.h"
#include "app/game/cores.h"
#include "app/game/game.h"
#include "app/game/watchdog.h"
#include "app/loop/events.h"
#include "app/loop/game_inputs.h"
#include "app/loop/link_step.h"
#include "app/loop/pass_tail.h"
#include "app/loop/picture_step.h"
#include "app/loop/recording.h"
#include "app/online/online_glue.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/pc_way.h"
#include "app/run/run_parts.h"
#include "app/testing/online_tests.h"
#include "app/testing/test_shots.h"
#include "display/render_scale.h"
#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "net/host_settings.h"
#include "net/input_word.h"
#include "online/online.h"
#include "online/online_texts.h"
#include "online/text_cleaning.h"

namespace {

constexpr int sound_queue_target = 12256;  // bytes the sound thread keeps queued in a bound stream
constexpr uint32_t base_seed_byte = 0x106008;

void label(const char* text) { main_label.exchange(text); }

bool menu_open(const PassContext& pass) { return pass.parts.menu && pass.parts.menu->open; }
bool online_play(const PassContext& pass) { return pass.online_mode == 3 || pass.online_mode == 4; }

double ms_since(uint64_t start_ns) { return (SDL_GetTicksNS() - start_ns) * 1e-6; }

uint32_t random_device_value() {
    std::random_device device;
    return device();
}

void open_pause_menu(PassContext& pass) {
    if (pass.open_pause_menu) pass.open_pause_menu();
}

// The samples of the frames just finished go to the audio stream (when there is one and it
// should sound; never while a recording folder is set: they go to the recording), and are let go
// in any case.
void push_frame_samples(PassContext& pass, bool sound) {
    std::vector<int16_t>& samples = pass.game.frame_samples;
    if (Recording* recording = pass.parts.recording.get()) {
        recording->frame_samples(pass.loop.frames_shown, samples.data(), samples.size());
        sound = false;
    }
    if (sound && pass.parts.audio && !samples.empty())
        SDL_PutAudioStreamData(pass.parts.audio, samples.data(), static_cast<int>(samples.size() * sizeof(int16_t)));
    samples.clear();
}

void check_quit_after(MainLoop& loop) {
    if (loop.quit_after >= 0 && static_cast<int64_t>(loop.frames_shown) >= loop.quit_after) loop.running = false;
}

// One frame's inputs: both players read from the keyboard and their pads, then the input
// script's frame over them. The inputs go into the board; `quit` comes back set when the
// script's frame asks the program to end. When the game has just left the arcade's own test
// menu the game starts again (outside arcade mode) once this frame has been published.
InputRequest frame_inputs(PassContext& pass, PlayerInputs& inputs, bool& quit) {
    MainLoop& loop = pass.loop;
    if (pass.game_inputs) {
        bool test_menu_left = false;
        const InputRequest request = pass.game_inputs->frame(inputs, quit, test_menu_left);
        if (test_menu_left && !pass.run.settings.arcade_mode) loop.restart_due = true;
        return request;
    }
    int key_count = 0;
    const bool* keys = SDL_GetKeyboardState(&key_count);
    std::span<const bool> key_span;
    if (keys) key_span = std::span<const bool>(keys, static_cast<size_t>(key_count));
    inputs = PlayerInputs{};
    const InputRequest request = read_player_inputs(loop.input_latches, inputs, pass.parts.pads.pads, loop.input_states,
                                                    pass.run.settings.players, key_span, pc_way.load());
    if (pass.run.script_loaded) {
        const tk::ScriptActions actions =
            pass.run.script.frame(loop.script_inputs, loop.frames_shown + loop.still_passes);
        for (int i = 0; i < 24; ++i) inputs.bytes[i] |= loop.script_inputs[i];
        if (actions.quit) quit = true;
        test_script_shots(pass, actions.shots);
    }
    std::memcpy(pass.game.board.inputs, inputs.bytes, sizeof inputs.bytes);
    return request;
}

// The seed frame: the versus count and the seed, reproducible under an input script.
void seed_frame(PassContext& pass) {
    const UserSwitches& switches = pass.run.switches;
    tk::Tarsus& board = pass.game.board;
    if (pass.run.script_loaded) {
        if (switches.versus_count) qz3net::set_versus_count(board, *switches.versus_count);
        if (switches.seed) qz3net::set_game_seed(board, static_cast<int>(*switches.seed));
    } else if (pass.run.settings.arcade_mode || pass.run.options.show_boot) {
        qz3net::set_versus_count(board, qz3net::random_versus_count());
        qz3net::set_game_seed(board, static_cast<int>(random_device_value()));
    }
}

// The base edition asks for a new seed with a bit of its RAM: once per rise.
void base_edition_seed(PassContext& pass) {
    MainLoop& loop = pass.loop;
    tk::Tarsus& board = pass.game.board;
    if (!board.desc || std::strcmp(board.desc->id, "qz3") != 0) return;
    if (board.ram.size() <= (base_seed_byte ^ 3)) return;
    const bool bit = (board.ram[base_seed_byte ^ 3] & 4) != 0;
    const bool rose = bit && !loop.seed_bit;
    loop.seed_bit = bit;
    if (!rose || !pass.run.settings.arcade_random_order || pass.online_mode != 0 || loop.online_match_begun ||
        loop.online_board)
        return;
    const UserSwitches& switches = pass.run.switches;
    const uint32_t seed = pass.run.script_loaded && switches.seed ? static_cast<uint32_t>(*switches.seed) * 0x9E3779B9u
                                                                  : random_device_value();
    qz3net::set_game_seed(board, static_cast<int>(seed));
}

// What a frame's inputs asked of the host.
void input_request(PassContext& pass, InputRequest request) {
    if (request == request_pause_menu) {
        open_pause_menu(pass);
    } else if (request == request_render_scale) {
        WindowContext window = pass_window(pass);
        next_render_scale(window.settings, pass.parts.scale, pass.parts.governor);  // logs the scale
    } else if (request == request_picture_shape) {
        WindowContext window = pass_window(pass);
        step_picture_shape(window, +1);
    }
}

void offline_frames(PassContext& pass) {
    MainLoop& loop = pass.loop;
    Game& game = pass.game;
    const int32_t frames = loop.frames_this_pass;
    PostFacts post;
    post.game_thread = pass.game_thread;
    post.tab_held = pass.tab_held;
    post.recording = pass.parts.recording != nullptr;
    post.smooth_motion = pass.run.settings.smooth_motion != 0;
    for (int32_t k = 0; k < frames && loop.running; ++k) {
        const uint64_t start = SDL_GetTicksNS();
        InputRequest request = request_none;
        bool quit = false;
        if (posts_frame(loop, k, post)) {
            // The last frame runs on the game thread while this pass draws.
            frame_posted_back(loop, k);
            request = frame_inputs(pass, loop.posted_inputs, quit);
            if (quit) loop.running = false;
            game.post_frame();
            loop.frame_posted = true;
            input_request(pass, request);
            break;
        }
        if (loop.frame_posted) {
            // A frame posted or half-started in an earlier pass: its inputs are already in the board.
            if (!pass.game_thread)
                game.finish_frame(!pass.tab_held, true);
            else
                game.wait_idle();
            loop.frame_posted = false;
            loop.frame_kind = std::max(loop.frame_kind, 2);
        } else {
            PlayerInputs inputs;
            request = frame_inputs(pass, inputs, quit);
            const uint64_t board_start = SDL_GetTicksNS();
            game.board.begin_frame();
            game.frame_times.board_ms += ms_since(board_start);
            game.finish_frame(!pass.tab_held, true);
            count_frame_core();
            loop.frame_kind = 3;
        }
        game.publish_frame();
        loop.frames_shown += 1;
        if (static_cast<int64_t>(loop.frames_shown) == loop.seed_frame) seed_frame(pass);
        base_edition_seed(pass);
        const double frame_ms = ms_since(start);
        note_board_frame(loop, frame_ms);
        pass.parts.governor.note_frame(frame_ms);
        add_report_frame(loop, frame_ms);
        loop.new_frame = true;
        test_frame_published(pass);
        if (quit) loop.running = false;
        push_frame_samples(pass, !pass.tab_held);
        check_quit_after(loop);
        input_request(pass, request);
        add_timings_frame(loop, frame_ms);
        if (loop.restart_due) {
            loop.restart_due = false;
            restart_run(pass);
            break;
        }
        if (menu_open(pass) || loop.pause_after_frame) break;
    }
}

void online_frames(PassContext& pass) {
    MainLoop& loop = pass.loop;
    Game& game = pass.game;
    Online& online = pass.online;
    const int32_t frames = loop.frames_this_pass;
    for (int32_t k = 0; k < frames && loop.running && online_play(pass); ++k) {
        PlayerInputs inputs;
        int key_count = 0;
        const bool* keys = SDL_GetKeyboardState(&key_count);
        std::span<const bool> key_span;
        if (keys) key_span = std::span<const bool>(keys, static_cast<size_t>(key_count));
        const InputRequest request =
            read_player_inputs(loop.input_latches, inputs, pass.parts.pads.pads, loop.input_states,
                               pass.run.settings.players, key_span, pc_way.load());
        if (pass.run.script_loaded) {
            uint8_t scripted[24] = {};
            std::memcpy(scripted, loop.script_inputs, sizeof scripted);
            test_script_shots(pass, pass.run.script.frame(scripted, loop.frames_shown + loop.still_passes).shots);
            std::memcpy(loop.script_inputs, scripted, sizeof scripted);
            const uint16_t word =
                qz3net::read_input_word(inputs.bytes, 0) | qz3net::read_input_word(loop.script_inputs, 0);
            qz3net::write_input_word(word, 0, inputs.bytes);
        }
        uint16_t word = 0;
        if (!menu_open(pass) && !pass.free_camera_on)
            word = qz3net::read_input_word(inputs.bytes, 0) | qz3net::read_input_word(inputs.bytes, 1) |
                   loop.carried_start;
        if (pass.game_inputs) {
            // A watcher picks no stage: nothing of the pick is left for the frame's end to show.
            if (pass.online_mode == 4)
                pass.game_inputs->inputs.stage_countdown.exchange(-1);
            else
                word = pass.game_inputs->online_word(word);
        }
        word = online_test_word(pass, word);
        // The scene is built for this side's picture: the free camera's flag and the width.
        game.scene_builder.wide = pass.free_camera_on;
        game.scene_builder.widening = scene_width_factor(picture_facts(pass.parts.window));
        online.update(static_cast<double>(SDL_GetTicks()));
        if (request == request_pause_menu) open_pause_menu(pass);
        if (!pass.game_thread || k != frames - 1) {
            const uint64_t start = SDL_GetTicksNS();
            if (online.step(word)) {
                loop.carried_start = 0;
                game.publish_frame();
                loop.frames_shown += 1;
                if (pass.glue) pass.glue->frame_counter += 1;
                const double step_ms = ms_since(start);
                add_report_frame(loop, step_ms);
                pass.parts.governor.note_frame(step_ms);
                loop.new_frame = true;
                test_frame_published(pass);
                push_frame_samples(pass, true);
                check_quit_after(loop);
                loop.frame_kind = 3;
                continue;
            }
            loop.carried_start = word & 0x300;
            take_frames_back(loop, frames - k);
            break;
        }
        loop.step_input = word;
        loop.step.posted = true;
        game.post_job(online_step_job(online, word, &loop.step));
        break;
    }
}

// Game > Add Troupe Match: once its picker is done, the chosen zip put beside the running set's;
// when it supplies the edition there the run ends and starts again in it.
void troupe_match_step(PassContext& pass) {
    MainLoop& loop = pass.loop;
    if (!loop.troupe_match.picker || !pass.games) return;
    const TroupeMatchOutcome outcome = add_troupe_match(loop.troupe_match, pass.run.folders.rom_zip, pass.games);
    if (outcome.kind == TroupeMatchOutcome::Kind::waiting) return;
    if (!outcome.log_line.empty()) std::fputs(outcome.log_line.c_str(), stderr);
    if (outcome.kind == TroupeMatchOutcome::Kind::added) {
        pass.run.settings.game = outcome.game_id;
        loop.settings_changed = true;
        loop.relaunch = true;
        loop.running = false;
    }
    if (pass.parts.menu) pass.parts.menu->refresh();
}

// What the link step asks of the run. A link is acted on only once the online pages can follow it.
class PassLinks : public LinkHost {
public:
    explicit PassLinks(PassContext& pass_) : pass(pass_) {}
    bool menu_ready() override { return pass.follow_link && pass.parts.menu && pass.parts.menu->ready(); }
    void toast(const std::string& text, double seconds) override {
        if (pass.parts.menu) pass.parts.menu->toast(text, seconds);
    }
    tr::line link_busy_reason() override {
        const int mode = pass.online.mode;
        return mode >= 1 && mode <= 3 ? tr::line(tr::LINK_FINISH_FIRST) : tr::line();
    }
    std::string running_game() override { return pass.game.board.desc ? pass.game.board.desc->id : ""; }
    bool has_online_name() override { return !pass.run.settings.online.name.empty(); }
    bool follow_link(const std::string& verb, const std::string& code, tr::line& error) override {
        return pass.follow_link(verb, code, error);
    }
    std::string masked_copy(const std::string& text) override { return ::masked_copy(text); }
    void raise_window() override {
        if (pass.parts.window.window && !pass.hidden) SDL_RaiseWindow(pass.parts.window.window);
    }

private:
    PassContext& pass;
};

// --host and --join: the connection from the command line, with the online settings' copy.
void command_line_online(PassContext& pass) {
    const tk::GameDesc* desc = pass.game.board.desc;
    if (!desc || !desc->online_ready) {
        std::fprintf(stderr, "online: --host / --join: online play isn't ready for %s yet\n", desc ? desc->title : "");
        return;
    }
    const CommandLine& options = pass.run.options;
    OnlineSettings copy = pass.run.settings.online;
    if (copy.name.empty()) copy.name = "PLAYER";
    if (options.port) copy.port = options.port;
    tr::line error;
    if (options.host) {
        if (pass.online.host_direct(copy, error))
            std::fprintf(stderr, "online: %s from the command line\n", "hosting by address");
        else
            std::fprintf(stderr, "online: %s: %s\n", "host", error.english().c_str());
    } else {
        const std::string address = clean_address(options.join_address);
        pass.run.settings.online.address = address;
        copy.address = address;
        if (pass.online.join_direct(copy, error))
            std::fprintf(stderr, "online: %s from the command line\n", ("joining " + address).c_str());
        else
            std::fprintf(stderr, "online: %s: %s\n", "join", error.english().c_str());
    }
    // The pause page with the main online page over it, to follow the connection.
    open_online_page(pass, false);
}

// Step 5: the online step job of the previous pass, waited for and taken.
void take_step_job(PassContext& pass) {
    MainLoop& loop = pass.loop;
    loop.frame_kind = 0;
    if (!loop.step.posted) return;
    pass.game.wait_idle();
    loop.step.posted = false;
    if (loop.step.advanced) {
        loop.carried_start = 0;
        pass.game.publish_frame();
        add_report_frame(loop, loop.step.ms);
        pass.parts.governor.note_frame(loop.step.ms);
        loop.frames_shown += 1;
        if (pass.glue) pass.glue->frame_counter += 1;
        test_frame_published(pass);
        push_frame_samples(pass, true);
        check_quit_after(loop);
        loop.new_frame = true;
        loop.frame_kind = 3;
    } else {
        loop.carried_start = loop.step_input & 0x300;
        take_frames_back(loop, 1);
        loop.frame_kind = 0;
    }
}

// Step 14: the steps that run when the menu has closed.
void menu_closed(PassContext& pass) {
    MainLoop& loop = pass.loop;
    Game& game = pass.game;
    if (pass.online_mode == 0 && !loop.online_match_begun) pass.online.last_match = Online::LastMatch{};
    if (loop.freecam_after_menu >= 0) {
        if (pass.set_free_camera) {
            pass.free_camera_on = pass.set_free_camera(loop.freecam_after_menu == 1, false);
        }
        loop.freecam_after_menu = -1;
    }
    save_changed_settings(pass);
    if (!loop.settings_block.empty()) {
        if (game.game_thread_started()) game.wait_idle();
        const tk::GameDesc* desc = game.board.desc;
        const uint32_t at = desc ? desc->settings_at : 0;
        bool same = false;
        if (at && at + loop.settings_block.size() <= game.board.backup.size() && loop.settings_block.size() == 64)
            same = std::memcmp(game.board.backup.data() + at, loop.settings_block.data(), 64) == 0;
        loop.settings_block.clear();
        if (!same && !loop.online_board) restart_run(pass);
    }
    loop.input_states[0] = loop.input_states[1] = all_held_input_state();
    level_pacing(loop, SDL_GetTicksNS());
    pass.parts.governor.hold(2);
}

}  // namespace

void main_loop_pass(PassContext& pass) {
    MainLoop& loop = pass.loop;
    RunParts& parts = pass.parts;
    Game& game = pass.game;

    // 1-4. The pass's start, the GPU start marker, the match's sound.
    loop.passes += 1;
    pass_counter.fetch_add(1);
    label("a pass's start");
    if (parts.chooser) parts.chooser->tick();
    label("the match's sound");
    pass.online_mode = pass.online.mode;
    game.bind_sound_stream(online_play(pass) ? parts.audio : nullptr, sound_queue_target);
    loop.pass_start = SDL_GetTicksNS();

    // 5-6. What the game thread finished.
    label("waiting for the match's step");
    take_step_job(pass);
    label("after the match's step");
    loop.menu_was_open = menu_open(pass);

    // 7. Game > Add Troupe Match's result, when the menu left one.
    troupe_match_step(pass);

    // 8. --host or --join, at pass 60.
    if (loop.passes == 60 && (pass.run.options.host || !pass.run.options.join_address.empty()))
        command_line_online(pass);

    // 9-10. Links handed over by another copy and the pending link acted on, then the test
    // automation's steps of the pass (the online tests before the menu keys and the stick).
    PassLinks link_host(pass);
    link_step(loop.passes, pass.run.pending_link, pass.run.folders.data_folder, link_host);
    online_test_pass(pass);
    test_pass_steps(pass);

    // 11-13. The window's deferred steps, the events, the audio with the menu.
    if (parts.window.window) {
        WindowContext window = pass_window(pass);
        window_pass_start(window);
    }
    handle_events(pass);
    if (pass.after_events) pass.after_events();
    pause_audio_with_menu(pass);

    // 14. The menu closed.
    if ((loop.menu_was_open && !menu_open(pass)) || loop.rerun_menu_closed) {
        loop.rerun_menu_closed = false;
        menu_closed(pass);
    }

    // 15. A restart: the pacing starts over.
    if (loop.restarted) {
        loop.restarted = false;
        restart_pacing(loop, SDL_GetTicksNS());
        loop.due_frames = 0;
        loop.frames_started = 0;
        loop.new_frame = true;
        if (parts.recording) parts.recording->game_restarted(loop.frames_shown, loop.frames_started);
    }

    // 16. Online.
    label("online");
    if (pass.online_glue_frame) pass.online_glue_frame(pass);
    pass.online_mode = pass.online.mode;
    if (pass.glue && pass.glue->restart_pacing) {
        pass.glue->restart_pacing = false;
        restart_pacing(loop, SDL_GetTicksNS());
    }
    label("the frames");

    // 17. The free camera, the grant.
    const uint64_t now = SDL_GetTicksNS();
    free_camera_controls(pass, now);
    int key_count = 0;
    const bool* keys = SDL_GetKeyboardState(&key_count);
    pass.tab_held = keys && SDL_SCANCODE_TAB < key_count && keys[SDL_SCANCODE_TAB];
    GrantFacts facts;
    facts.now = now;
    facts.online_play = online_play(pass);
    // While a match's board waits for its first frame (the session started the game from the
    // host's settings, the match has not begun) the board must stay as the start left it: a frame
    // of this copy's own would put it out of step with the other's before the match's frame 0.
    facts.hold = loop.paused || menu_open(pass) || pass.online.connect_progress() || pass.online.room2 != nullptr;
    facts.tab_held = pass.tab_held;
    facts.queued = parts.audio ? SDL_GetAudioStreamQueued(parts.audio) : -1;
    if (facts.online_play && pass.online.session) facts.online_lead = pass.online.session->skew;
    facts.even_pace_switch = !pass.run.switches.no_even_pace;
    facts.smooth_motion = pass.run.settings.smooth_motion != 0;
    facts.window_visible = !pass.hidden && !pass.occluded;
    facts.target_rate = target_picture_rate(pass.run.settings.frame_limit, loop.screen_hz, parts.governor.smooth_held);
    if (parts.recording) {
        facts.recording = true;
        facts.recording_frames = parts.recording->frame_step(
            loop.frames_shown, loop.frames_started,
            [&parts](int& w, int& h) { return SDL_GetCurrentRenderOutputSize(parts.window.renderer, &w, &h); });
    }
    grant_frames(loop, facts);

    // 18. The frames.
    pass.frames_ran = loop.frames_this_pass > 0;
    if (online_play(pass))
        online_frames(pass);
    else
        offline_frames(pass);

    // 19. The half-frame start, or the pause asked for while a frame was in flight.
    if (!loop.frame_posted && !loop.step.posted) {
        if (loop.pause_after_frame) {
            loop.pause_after_frame = false;
            loop.paused = true;
            if (pass.free_camera_on && !online_play(pass)) {
                if (game.game_thread_started()) game.wait_idle();
                game.rebuild_shown_scene();
            }
        } else if (loop.running) {
            HalfFrameFacts half;
            half.halves_switch = !pass.run.switches.no_halves;
            half.recording = parts.recording != nullptr;
            half.smooth_motion = pass.run.settings.smooth_motion != 0;
            half.ran_without_thread = !pass.game_thread && pass.frames_ran;
            half.menu_open = menu_open(pass);
            half.online_idle = pass.online_mode == 0;
            if (half_frame_due(loop, half)) {
                bool quit = false;
                const InputRequest request = frame_inputs(pass, loop.posted_inputs, quit);
                if (quit) loop.running = false;
                input_request(pass, request);
                if (!pass.game_thread)
                    game.frame_times.board_ms = game.run_frame_timed();
                else
                    game.post_frame();
                loop.frame_posted = true;
                loop.frame_kind = std::max(loop.frame_kind, 1);
            }
        }
    }

    // 20-21. The picture, then the pass's tail.
    picture_step(pass);
    pass_statistics(pass);
    pass_saves(pass);
    loop.first_pass_done = loop.running;
}

void restart_run(PassContext& pass) {
    MainLoop& loop = pass.loop;
    // Start-up's view of the run for the boot; a pass without one (a test's) makes its own.
    std::unique_ptr<BootState> own;
    if (!pass.parts.boot) {
        own = std::make_unique<BootState>(pass.run.settings, loop.settings_changed, loop.online_board);
        own->show_boot = pass.run.options.show_boot;
        own->script_loaded = pass.run.script_loaded;
    }
    BootState& state = pass.parts.boot ? *pass.parts.boot : *own;
    state.pc_way = pc_way.load();
    RestartSteps steps;
    steps.menus = pass.parts.menu.get();
    steps.renderer = pass.parts.window.renderer;
    steps.nvram = pass.parts.nvram.get();
    steps.clear_pending = [&loop] {
        loop.pause_after_frame = false;
        loop.paused = false;
    };
    steps.reset_loop = [&loop, &state] {
        loop.restart_due = false;
        loop.frame_posted = false;
        loop.step.posted = false;
        loop.frames_shown = state.boot_frames;
        loop.seed_bit = false;
        loop.restarted = true;
        loop.new_frame = true;
    };
    restart_game(pass.game, state, steps);
}

void run_main_loop(PassContext& pass) {
    while (pass.loop.running) main_loop_pass(pass);
    // A frame or a step still in flight is finished before the board is touched again.
    if (pass.loop.frame_posted || pass.loop.step.posted) pass.game.wait_idle();
    label("quitting");
}
