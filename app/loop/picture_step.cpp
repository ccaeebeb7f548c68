#include "app/loop/picture_step.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/game/cores.h"
#include "app/game/game.h"
#include "app/game/watchdog.h"
#include "app/loop/pacing.h"
#include "app/loop/recording.h"
#include "app/run/front_end.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "app/testing/test_shots.h"
#include "display/picture_targets.h"
#include "display/window.h"
#include "menu/game_menu.h"
#include "online/online.h"

namespace {

constexpr uint64_t second_ns = 1'000'000'000ull;
constexpr uint64_t fps_window_ns = 500'000'000ull;
constexpr uint64_t timings_window_ns = 2 * second_ns;
constexpr int focus_raise_every = 30;

const char* const shape_names[5] = {"fit", "4:3", "16:10", "16:9", "21:9"};

bool online_play(int mode) { return mode == 3 || mode == 4; }

bool menu_open(const RunParts& parts) { return parts.menu && parts.menu->open; }

double ms_between(uint64_t from, uint64_t to) { return to > from ? double(to - from) / 1e6 : 0.0; }

// The refresh rate of the window's display mode; 0 when unknown.
double display_refresh(SDL_Window* window) {
    if (!window) return 0;
    SDL_DisplayID display = SDL_GetDisplayForWindow(window);
    const SDL_DisplayMode* mode = display ? SDL_GetCurrentDisplayMode(display) : nullptr;
    return mode ? double(mode->refresh_rate) : 0;
}

uint64_t governor_clock(const Governor& governor) { return governor.now ? governor.now() : SDL_GetTicksNS(); }

int antialiasing_in_force(const RunParts& parts, float aspect) {
    // Without the display's settings bound (a test's parts) nothing is supersampled.
    if (!parts.governor.settings.antialiasing) return 1;
    return effective_antialiasing(parts.governor.settings, parts.scale, aspect);
}

void set_title(PassContext& pass, const std::string& text) {
    MainLoop& loop = pass.loop;
    if (text == loop.title_text) return;
    loop.title_text = text;
    if (pass.parts.window.window) SDL_SetWindowTitle(pass.parts.window.window, text.c_str());
}

void title_statistics(PassContext& pass, uint64_t now) {
    MainLoop& loop = pass.loop;
    const Settings& settings = pass.run.settings;
    const int scale = pass.parts.scale.in_force;
    if (!settings.frame_timings) {
        set_title(pass, window_title(pass.title, scale, settings.picture_shape, picture_aspect(pass.parts.window)));
        return;
    }
    if (loop.title_since == 0) {
        loop.title_since = now;
        loop.timing_sums = {};
        return;
    }
    if (now - loop.title_since <= timings_window_ns) return;
    const double seconds = double(now - loop.title_since) / 1e9;
    const PassSums& sums = loop.timing_sums;
    const std::string text =
        timings_title(pass.title, scale, double(sums.frames) / seconds, double(sums.pictures) / seconds,
                      sums.frames ? sums.frame_ms / double(sums.frames) : 0.0,
                      sums.pictures ? sums.picture_ms / double(sums.pictures) : 0.0);
    std::fprintf(stderr, "%s\n", text.c_str());
    set_title(pass, text);
    loop.timing_sums = {};
    loop.title_since = now;
}

void pace_report(PassContext& pass, uint64_t now) {
    MainLoop& loop = pass.loop;
    RunParts& parts = pass.parts;
    Game& game = pass.game;
    if (loop.report_since == 0) {
        loop.report_since = now;
        loop.report_period = (pass.pace_log ? 2 : 10) * second_ns;
        return;
    }
    if (now - loop.report_since <= loop.report_period) return;

    const double seconds = double(now - loop.report_since) / 1e9;
    const PassSums& sums = loop.report_sums;
    const double pictures = sums.pictures ? double(sums.pictures) : 1.0;
    const DrawTimings& timings = parts.draw_timings;
    const bool gpu = parts.renderer_state.gpu_3d;

    const uint64_t interpolated = parts.drawer ? parts.drawer->interpolated : 0;
    const uint64_t cuts = parts.drawer ? parts.drawer->interpolation_failures : 0;
    char paused[96] = "";
    if (loop.paused_s >= 0.05)
        std::snprintf(paused, sizeof paused, " (of %.1f s: %.1f s in the menu or paused)", seconds, loop.paused_s);
    const float aspect = picture_aspect(parts.window);
    const int antialiasing = antialiasing_in_force(parts, aspect);
    char antialiasing_text[32] = ", antialiasing off";
    if (antialiasing > 1)
        std::snprintf(antialiasing_text, sizeof antialiasing_text, ", antialiasing %dx", antialiasing);
    const double picture_ms = sums.picture_ms / pictures;
    const double output_ms = timings.picture_output / pictures;
    // On the CPU the picture's time is the 3D's but for the in-between scene and the copies out.
    const double back_end_ms = gpu ? timings.gpu_recording / pictures
                                   : std::max(0.0, picture_ms - output_ms - timings.interpolation / pictures);
    const int queued = parts.audio ? SDL_GetAudioStreamQueued(parts.audio) : -1;

    std::fprintf(stderr,
                 "pace: %.1f frames/s, %.1f pictures/s%s (%llu between frames, %llu at a cut); a frame %.2f ms; a "
                 "picture %.2f ms (%s %.2f, uploads %.2f), %dx (%d x %d)%s%s; sound queued %d bytes\n",
                 double(sums.frames) / seconds, double(sums.pictures) / seconds, paused,
                 (unsigned long long)(interpolated - loop.report_interpolated),
                 (unsigned long long)(cuts - loop.report_cuts), sums.frames ? sums.frame_ms / double(sums.frames) : 0.0,
                 picture_ms, gpu ? "the GPU's set-up" : "the CPU's 3D", back_end_ms, output_ms, parts.scale.in_force,
                 parts.textures.picture_w, parts.textures.picture_h,
                 parts.governor.smooth_held ? ", smooth motion held to 60 a second" : "", antialiasing_text, queued);
    if (online_play(pass.online_mode))
        std::fprintf(stderr, "  a match's sound, to the real clock: ran dry %d times\n", game.ran_dry.exchange(0));
    const std::string cores = core_report();
    if (!cores.empty()) std::fprintf(stderr, "  %s\n", cores.c_str());
    if (gpu)
        std::fprintf(
            stderr,
            "  a picture's 3D: the in-between %.2f ms, the triangles prepared %.2f ms, the GPU's renderer %.2f "
            "ms (its set-up %.2f, the rest waiting on the GPU)\n",
            timings.interpolation / pictures, timings.prepare / pictures, timings.gpu_drawing / pictures,
            timings.gpu_recording / pictures);
    int slow = 0;
    for (int count : loop.slow_passes) slow += count;
    if (slow > 0)
        std::fprintf(stderr,
                     "  passes over a refresh and a half: %d (pictures only %d, first halves %d, second halves %d, "
                     "whole frames %d), their work before the present %.2f ms\n",
                     slow, loop.slow_passes[0], loop.slow_passes[1], loop.slow_passes[2], loop.slow_passes[3],
                     loop.slow_work_ms / slow);
    // The frame's parts are the game thread's to write while it runs a frame.
    if (game.game_thread_started()) game.wait_idle();
    const FrameTimes& parts_of = game.frame_times;
    if (parts_of.frames > 0) {
        const double frames = double(parts_of.frames);
        std::fprintf(stderr,
                     "  a frame's parts: the board %.2f ms, waiting for the sound %.2f, the scene %.2f, the 2D layers "
                     "%.2f, the sky %.2f\n",
                     parts_of.board_ms / frames, parts_of.sound_wait_ms / frames, parts_of.scene_ms / frames,
                     parts_of.layers_ms / frames, parts_of.sky_ms / frames);
    }

    game.frame_times = {};
    loop.report_sums = {};
    parts.draw_timings = {};
    for (int& count : loop.slow_passes) count = 0;
    loop.slow_work_ms = 0;
    loop.paused_s = 0;
    loop.report_interpolated = interpolated;
    loop.report_cuts = cuts;
    loop.report_since = now;
}

// Whether the menu draws nothing over the game: closed, no notice, toast, banner, link line
// (its markup before the key's first line break), VS banner or frame counter.
bool menu_shows_nothing(const game_menu& menu, bool show_fps) {
    return !menu.open && menu.notice_key == "\n\n" && menu.banner_key == "\n\n" && menu.toast_text.empty() &&
           menu.toast_until == 0 && menu.toast_left <= 0 && menu.vs_until == 0 &&
           (menu.net_key == "-" || menu.net_key.compare(0, 1, "\n") == 0) && !(show_fps && !menu.fps_text.empty());
}

// A pass that left the window as it stands waits as a present with vsync would have: for the
// next refresh of the grid the last present set.
void hold_still_pass(const MainLoop& loop, uint64_t now, bool hidden) {
    if (!loop.vsync_on || hidden || !(loop.screen_hz > 0) || now < loop.last_present) return;
    const uint64_t refresh = std::max<uint64_t>(uint64_t(1e9 / loop.screen_hz), 1);
    SDL_DelayNS(refresh - (now - loop.last_present) % refresh);
}

void first_picture_and_focus(PassContext& pass, uint64_t now) {
    MainLoop& loop = pass.loop;
    RunParts& parts = pass.parts;
    SDL_Window* window = parts.window.window;
    if (!loop.first_pass_done) {
        if (!pass.hidden) {
            WindowContext context{parts.window, parts.governor.settings, sdl_window_system(), {}, {}};
            show_window(context);
        }
        std::fprintf(stderr, "first picture %.2f s after the start\n",
                     now > parts.start_ticks_ns ? double(now - parts.start_ticks_ns) / 1e9 : 0.0);
        // The GPU's start is behind it: a later end of the run is no crash of the driver's.
        if (parts.chooser) parts.chooser->first_picture_presented();
    }
    if (loop.focus_countdown > 0 && !pass.hidden && window) {
        const int before = loop.focus_countdown--;
        if (SDL_GetKeyboardFocus() == window) {
            std::fprintf(stderr, "keyboard: %s\n", "ours");
            loop.focus_countdown = 0;
        } else {
            if (before % focus_raise_every == 1) SDL_RaiseWindow(window);
            if (loop.focus_countdown == 0) std::fprintf(stderr, "keyboard: %s\n", "not ours (click the window)");
        }
    }
}

}  // namespace

// --- the rules

bool draws_picture(const DrawFacts& f) {
    if (f.first_pass) return true;
    if (!f.frames_ran && f.params_changed) return true;
    if (f.frames_ran && f.interpolate && !f.occluded) return f.budget || f.present_each_refresh;
    if (f.free_camera && (f.present_each_refresh || f.budget)) return true;
    const bool due = f.target_rate >= near_board_rate || f.budget;
    if (f.frames_ran && f.interpolate) return f.new_frame && due;  // occluded
    return f.new_frame && (due || !f.frames_ran);
}

double grown_budget(double budget, uint64_t budget_clock, uint64_t now, double target_rate) {
    const double elapsed = now > budget_clock ? double(now - budget_clock) : 0.0;
    return std::min(2.0, budget + elapsed * std::min(1e6, target_rate) / 1e9);
}

double in_between_position(const MainLoop& loop, bool interpolate, bool frames_ran) {
    if (!interpolate || !frames_ran) return 1.0;
    return std::min(1.0, std::max(0.0, loop.due_frames - double(loop.frames_started)));
}

PictureParams picture_params(int scale, float aspect, int antialiasing, bool gpu, bool sharp_textures,
                             bool smooth_motion) {
    const PictureSize size = picture_size(scale, aspect);
    PictureParams params;
    params.width = size.w;
    params.height = size.h;
    params.antialiasing = antialiasing;
    params.gpu = gpu;
    params.sharp_textures = sharp_textures;
    params.smooth_motion = smooth_motion;
    return params;
}

float view_widening(float aspect) { return std::max(1.0f, 0.75f * aspect) * 1.05f; }

std::string window_title(const std::string& game, int scale, int shape, float aspect) {
    char text[256];
    if (shape <= 0 || shape >= 5)
        std::snprintf(text, sizeof text, "%s  %dx  fit (%.2f:1)", game.c_str(), scale, double(aspect));
    else
        std::snprintf(text, sizeof text, "%s  %dx  %s", game.c_str(), scale, shape_names[shape]);
    return text;
}

std::string timings_title(const std::string& game, int scale, double frames_per_s, double pictures_per_s,
                          double frame_ms, double picture_ms) {
    char text[256];
    std::snprintf(text, sizeof text, "%s  %dx  %.1f frames/s  %.1f pictures/s  game %.2f ms/frame  picture %.2f ms",
                  game.c_str(), scale, frames_per_s, pictures_per_s, frame_ms, picture_ms);
    return text;
}

// --- the sums

void add_report_frame(MainLoop& loop, double ms) {
    loop.report_sums.frames += 1;
    loop.report_sums.frame_ms += ms;
}

void add_timings_frame(MainLoop& loop, double ms) {
    loop.timing_sums.frames += 1;
    loop.timing_sums.frame_ms += ms;
}

void count_slow_pass(MainLoop& loop, bool frames_ran, uint64_t now_ns) {
    if (!frames_ran || now_ns < loop.pass_start) return;
    if (double(now_ns - loop.pass_start) <= 1.5e9 / std::max(loop.screen_hz, 60.0)) return;
    loop.slow_passes[std::clamp(loop.frame_kind, 0, 3)] += 1;
    loop.slow_work_ms += double(loop.work_ns) / 1e6;
}

// --- the pass's steps

void picture_step(PassContext& pass) {
    MainLoop& loop = pass.loop;
    RunParts& parts = pass.parts;
    Game& game = pass.game;
    const Settings& settings = pass.run.settings;
    WindowState& window = parts.window;
    const bool online = online_play(pass.online_mode);

    loop.interpolate = settings.smooth_motion && !pass.tab_held && !online;
    double position = in_between_position(loop, loop.interpolate, pass.frames_ran);

    const uint64_t now = SDL_GetTicksNS();
    const double target = target_picture_rate(settings.frame_limit, loop.screen_hz, parts.governor.smooth_held);
    ScreenFacts screen;
    screen.now = now;
    screen.hidden = pass.hidden;
    screen.occluded =
        window.window && (SDL_GetWindowFlags(window.window) & (SDL_WINDOW_OCCLUDED | SDL_WINDOW_MINIMIZED)) != 0;
    screen.target_rate = target;
    screen.mode_refresh = [&pass, &window] {
        return test_refresh_rate(pass, [&window] { return display_refresh(window.window); });
    };
    screen.vsync_interval = [&window](int& interval) {
        return window.renderer && SDL_GetRenderVSync(window.renderer, &interval);
    };
    pass.occluded = screen_check(loop, parts.screen_pacer, screen);

    loop.picture_budget = grown_budget(loop.picture_budget, loop.budget_clock, now, target);

    const float aspect = picture_aspect(window);
    const PictureParams params =
        picture_params(parts.scale.in_force, aspect, antialiasing_in_force(parts, aspect), parts.renderer_state.gpu_3d,
                       settings.sharp_textures, settings.smooth_motion);
    const bool params_changed = !(params == loop.last_params);
    loop.last_params = params;

    // A paused frame is built again, wider, when the window grew wider than its scene.
    if (params_changed && loop.no_frames && loop.first_pass_done && !loop.frame_posted && !online &&
        !pass.free_camera_on) {
        const float widening = view_widening(aspect);
        if (widening > game.scene_builder.widening) {
            if (game.game_thread_started()) game.wait_idle();
            game.scene_builder.widening = widening;
            game.rebuild_shown_scene();
        }
    }

    DrawFacts facts;
    facts.first_pass = !loop.first_pass_done;
    facts.frames_ran = pass.frames_ran;
    facts.params_changed = params_changed;
    facts.interpolate = loop.interpolate;
    facts.occluded = pass.occluded;
    facts.free_camera = pass.free_camera_on;
    facts.present_each_refresh = loop.present_each_refresh;
    facts.budget = loop.picture_budget >= 1;
    facts.new_frame = loop.new_frame;
    facts.target_rate = target;
    bool draw = draws_picture(facts) && !test_skips_drawing(pass);
    if (!pass.frames_ran) {
        loop.still_passes += 1;
        position = 1.0;
    }
    Recording* recording = parts.recording.get();
    if (recording) {
        const Recording::DrawRule rule = recording->draw_rule(loop.passes);
        if (rule.applies) draw = rule.draw;
        // The video shows each frame whole: its clock runs no frames between pictures.
        if (recording->sending()) position = 1.0;
    }

    if (draw) {
        loop.picture_budget = std::max(0.0, loop.picture_budget - 1);
        parts.draw_pass.frame = loop.frames_shown;
        parts.draw_pass.online_mode = pass.online_mode;
        // The 2D pictures follow a new frame, the first picture and a renderer's reset.
        const bool with_2d = loop.new_frame || !loop.first_pass_done || parts.textures.redraw;
        const uint64_t start = SDL_GetTicksNS();
        main_label.exchange("drawing");
        if (parts.drawer) parts.drawer->draw(position, with_2d);
        main_label.exchange("drawn");
        if (pass.picture_drawn) pass.picture_drawn(position);
        test_after_drawing(pass);
        const double ms = ms_between(start, SDL_GetTicksNS());
        if (with_2d) parts.textures.redraw = false;
        loop.report_sums.pictures += 1;
        loop.report_sums.picture_ms += ms;
        loop.timing_sums.pictures += 1;
        loop.timing_sums.picture_ms += ms;
        if (pass.frames_ran) note_picture(loop, ms);
        loop.new_frame = false;

        Governor& governor = parts.governor;
        if (governor.governing && governor_clock(governor) > governor.hold_until && !pass.tab_held && pass.frames_ran &&
            !pass.occluded) {
            // On the GPU only the in-between scene and the triangles' preparation are the CPU's.
            const double cpu =
                parts.composition.gpu_picture && parts.drawer ? parts.drawer->interpolation_prepare_ms : ms;
            governor.sample(ms, cpu, loop.interpolate);
        }
    }

    // A pass that draws no picture, with nothing new for the composer (the frame facts it draws,
    // its settings, a window event or a key) and no menu, notice or toast shown, would compose
    // and present the window exactly as it stands: it leaves the window as it is, and takes the
    // time its present would have held it (the next refresh, with vsync).
    if (parts.composer) {
        parts.composer->shown = &game.frame_pictures;
        // The sky turns with the free camera's look away from the game's, when the camera drew.
        for (int i = 0; i < 2; ++i)
            parts.composer->camera_angles[i] = parts.composition.free_camera ? parts.free_camera.cam.sky_turn[i] : 0.0f;
        // The players' flags go on their name plates during online play only.
        for (int side = 0; side < 2; ++side)
            parts.composer->country_codes[side] = online ? pass.online.side_country(side) : std::string();
    }
    const bool still = !draw && parts.composer && parts.composer->as_last_composed() && loop.last_present != 0 &&
                       !loop.window_touched && !parts.textures.redraw && !recording && window.renderer &&
                       (!parts.menu || menu_shows_nothing(*parts.menu, settings.show_fps != 0));
    if (parts.composer && !still) {
        loop.window_touched = false;
        parts.composer->compose(true);
    }

    if (settings.show_fps == 1 && pass.frames_ran) {
        if (draw) loop.fps_count += 1;
        const uint64_t at = SDL_GetTicksNS();
        if (loop.fps_since == 0) loop.fps_since = at;
        if (at - loop.fps_since > fps_window_ns) {
            char text[32];
            std::snprintf(text, sizeof text, "%.0f FPS", double(loop.fps_count) * 1e9 / double(at - loop.fps_since));
            if (parts.menu) parts.menu->set_fps(text);
            loop.fps_count = 0;
            loop.fps_since = at;
        }
    }
    if (parts.menu) parts.menu->update(settings.show_fps != 0);

    // The test shots, then the recording's frame, between the finished picture and its present.
    test_shot_step(pass);
    // The recording's picture, as it is about to be shown; its end frame ends the run.
    if (recording &&
        recording->picture_step(loop.no_frames, loop.frames_shown, [&window](int w, int h, std::vector<uint8_t>& out) {
            return read_render_picture(window.renderer, w, h, out);
        }))
        loop.running = false;

    const uint64_t before_present = SDL_GetTicksNS();
    loop.work_ns = before_present > loop.pass_start ? before_present - loop.pass_start : 0;
    if (still) {
        hold_still_pass(loop, before_present, pass.hidden);
        test_after_present(pass);
        first_picture_and_focus(pass, SDL_GetTicksNS());
        pass_end_sleep(
            loop, pass.hidden, pass.occluded, [] { return SDL_GetTicksNS(); }, [](uint64_t ns) { SDL_DelayNS(ns); });
        loop.budget_clock = now;
        return;
    }
    main_label.exchange("presenting");
    if (window.renderer) SDL_RenderPresent(window.renderer);
    main_label.exchange("presented");
    const uint64_t presented = SDL_GetTicksNS();
    note_present(loop, parts.screen_pacer, before_present, pass.hidden, presented);
    test_after_present(pass);

    // Refreshes are counted only where a missed one means something: a picture each refresh,
    // in motion, shown, and no test run, recording or hold.
    Governor& governor = parts.governor;
    const bool counting = loop.quit_after < 0 && !recording && loop.present_each_refresh && pass.frames_ran &&
                          loop.interpolate && !pass.occluded && governor_clock(governor) > governor.hold_until;
    governor.after_present(presented, loop.work_ns, loop.screen_hz, counting);
    loop.last_present = presented;

    first_picture_and_focus(pass, presented);
    pass_end_sleep(
        loop, pass.hidden, pass.occluded, [] { return SDL_GetTicksNS(); }, [](uint64_t ns) { SDL_DelayNS(ns); });
    loop.budget_clock = now;
}

void pass_statistics(PassContext& pass) {
    const uint64_t now = SDL_GetTicksNS();
    title_statistics(pass, now);
    pace_report(pass, now);
}

void pause_audio_with_menu(PassContext& pass) {
    MainLoop& loop = pass.loop;
    SDL_AudioStream* stream = pass.parts.audio;
    const bool paused = menu_open(pass.parts) && !online_play(pass.online_mode);
    if (!stream || paused == loop.audio_paused) return;
    loop.audio_paused = paused;
    if (paused)
        SDL_PauseAudioStreamDevice(stream);
    else
        SDL_ResumeAudioStreamDevice(stream);
}

void restart_title_statistics(PassContext& pass) {
    MainLoop& loop = pass.loop;
    loop.title_text.clear();
    loop.title_since = SDL_GetTicksNS();
    loop.timing_sums = {};
}
