#include "app/loop/events.h"

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_mouse.h>
#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/files/display_view.h"
#include "app/files/links.h"
#include "app/game/game.h"
#include "app/loop/free_camera.h"
#include "app/loop/main_loop.h"
#include "app/loop/pass_tail.h"
#include "app/loop/picture_step.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "display/render_scale.h"
#include "menu/game_menu.h"
#include "online/online.h"
#include "platform/png_writer.h"

void toggle_pause(bool& paused, bool frame_in_flight, bool& pause_after_frame) {
    if (paused)
        paused = false;
    else if (frame_in_flight)
        pause_after_frame = !pause_after_frame;
    else
        paused = true;
}

WindowContext pass_window(PassContext& pass) {
    RunParts& parts = pass.parts;
    if (parts.window_ctx) return *parts.window_ctx;
    WindowContext context{parts.window, display_settings_of(pass.run.settings), sdl_window_system(), {}, {}};
    context.lift_cuts = [&parts] { parts.governor.lift_cuts(); };
    context.refresh_menu = [&parts] {
        if (parts.menu) parts.menu->refresh();
    };
    return context;
}

void stick_curve(float ax, float ay, float& x, float& y) {
    const float r = std::min(std::sqrt(ax * ax + ay * ay), 1.0f);
    if (r < 0.15f) {
        x = y = 0;
        return;
    }
    const float k = (r - 0.15f) / 0.85f;
    x = ax / r * k * k;
    y = ay / r * k * k;
}

float trigger_curve(float t) {
    if (t < 0.15f) return 0;
    const float k = (t - 0.15f) / 0.85f;
    return k * k;
}

namespace {

bool menu_open(const PassContext& pass) { return pass.parts.menu && pass.parts.menu->open; }

bool online_play(const PassContext& pass) { return pass.online_mode == 3 || pass.online_mode == 4; }

void set_free_camera(PassContext& pass, bool on, bool from_pad) {
    if (!pass.set_free_camera) return;  // no free camera in this build
    pass.free_camera_on = pass.set_free_camera(on, from_pad);
}

// F12: the picture composed without the menus, its rectangle read back and written as PNG.
void screenshot(PassContext& pass) {
    RunParts& parts = pass.parts;
    SDL_Renderer* renderer = parts.window.renderer;
    if (!renderer) return;
    const std::string folder = screenshot_folder(pass.run.folders.data_folder);
    const std::string path = pass.loop.screenshot_names.next(folder);
    if (path.empty()) {
        std::fprintf(stderr, "couldn't save a screenshot: every name in %s is taken\n", folder.c_str());
        return;
    }
    SDL_FRect picture{}, four_three{};
    picture_rects(parts.window, picture, four_three);
    if (parts.composer) parts.composer->compose(false);
    const SDL_Rect rect{static_cast<int>(std::lround(picture.x)), static_cast<int>(std::lround(picture.y)),
                        static_cast<int>(std::lround(picture.w)), static_cast<int>(std::lround(picture.h))};
    if (save_render_png(renderer, path, &rect))
        std::fprintf(stderr, "screenshot %s\n", path.c_str());
    else
        std::fprintf(stderr, "couldn't save the screenshot %s\n", path.c_str());
}

void render_reset(PassContext& pass, bool device) {
    RunParts& parts = pass.parts;
    RenderResetHooks hooks;
    hooks.drop_rom_side_texture = [&parts, device] {
        if (parts.composer) parts.composer->on_render_reset(device);
    };
    hooks.drop_sky_texture = [&parts] {
        if (parts.drawer) parts.drawer->drop_sky();
    };
    hooks.release_menu_textures = [&parts] {
        if (parts.menu) parts.menu->release_textures();
    };
    const DisplaySettings settings = display_settings_of(pass.run.settings);
    on_render_reset(device, parts.window.renderer, parts.textures, parts.renderer_state, settings, hooks);
}

// The hotkeys of a key press the menus did not take; F, Alt+Enter, F11 and F6 are the window's,
// F5 the render scale's.
void hotkey(PassContext& pass, const SDL_KeyboardEvent& key) {
    if (!key.down || key.repeat) return;
    MainLoop& loop = pass.loop;
    Settings& settings = pass.run.settings;
    WindowContext window = pass_window(pass);
    if (window_key(window, key, settings.players)) return;
    if (render_scale_key(key, window.settings, pass.parts.scale, pass.parts.governor)) return;
    switch (key.scancode) {
    case SDL_SCANCODE_ESCAPE:
        if (pass.open_pause_menu) pass.open_pause_menu();
        break;
    case SDL_SCANCODE_P:
        if (!online_play(pass) && !loop.online_board)
            toggle_pause(loop.paused, loop.frame_posted, loop.pause_after_frame);
        break;
    case SDL_SCANCODE_R:
        if (pass.free_camera_on && pass.camera_home) pass.camera_home();
        break;
    case SDL_SCANCODE_F3:
        if (!online_play(pass) && !loop.online_board) restart_run(pass);
        break;
    case SDL_SCANCODE_F4: set_free_camera(pass, !pass.free_camera_on, false); break;
    case SDL_SCANCODE_F9:
        settings.frame_timings = settings.frame_timings ? 0 : 1;
        loop.settings_changed = true;
        restart_title_statistics(pass);
        break;
    case SDL_SCANCODE_F12: screenshot(pass); break;
    default: break;
    }
}

}  // namespace

bool ready_check_start(const PlayerControls& p1, const SDL_Event& event, const char*& how) {
    const int start = static_cast<int>(ControlAction::start);
    if (event.type == SDL_EVENT_KEY_DOWN && !event.key.repeat) {
        const int code = static_cast<int>(event.key.scancode);
        how = "keyboard";
        return (p1.key[start] != 0 && code == p1.key[start]) || (p1.key2[start] != 0 && code == p1.key2[start]);
    }
    if (event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
        const int button = event.gbutton.button;
        how = "pad";
        return button == SDL_GAMEPAD_BUTTON_START || button == p1.pad[start] || button == p1.pad2[start];
    }
    return false;
}

void handle_event(PassContext& pass, const SDL_Event& event) {
    MainLoop& loop = pass.loop;
    RunParts& parts = pass.parts;
    // A key may change what the window shows (a setting, the menu): it is composed again.
    if (event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) loop.window_touched = true;
    switch (event.type) {
    case SDL_EVENT_QUIT: loop.running = false; break;
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN: {
        // Start answers a Zavid 2 ready check whatever takes the event next.
        const char* how = "";
        if (pass.online.room2_ready_seconds() >= 0 && ready_check_start(pass.run.settings.players[0], event, how) &&
            pass.online.room2_ready())
            std::fprintf(stderr, "online: Zavid 2: Start pressed (%s): ready\n", how);
        break;
    }
    case SDL_EVENT_DROP_FILE:
        if (event.drop.data && links::is_link(event.drop.data))
            pass.run.pending_link = std::string(event.drop.data).substr(0, 64);
        break;
    case SDL_EVENT_RENDER_TARGETS_RESET: render_reset(pass, false); break;
    case SDL_EVENT_RENDER_DEVICE_RESET: render_reset(pass, true); break;
    case SDL_EVENT_RENDER_DEVICE_LOST:
        std::fputs("the graphics device was lost: closing\n", stderr);
        loop.running = false;
        break;
    case SDL_EVENT_GAMEPAD_ADDED:
    case SDL_EVENT_GAMEPAD_REMOVED:
        parts.pads.assign_players(pass.run.settings.players);
        if (parts.menu) parts.menu->refresh();
        break;
    case SDL_EVENT_JOYSTICK_ADDED: parts.pads.open_joysticks(); break;
    default:
        if (event.type >= SDL_EVENT_WINDOW_FIRST && event.type <= SDL_EVENT_WINDOW_LAST && parts.window.window) {
            loop.window_touched = true;  // composed again, whatever the window's state now
            WindowContext window = pass_window(pass);
            window_event(window, event);
        }
        break;
    }

    if (parts.menu && parts.menu->ready() && parts.menu->handle_event(event)) {
        // The menu took it.
    } else {
        if (pass.free_camera_on) {
            if (event.type == SDL_EVENT_MOUSE_MOTION && loop.relative_mouse) {
                loop.mouse_dx += event.motion.xrel;
                loop.mouse_dy += event.motion.yrel;
            } else if (event.type == SDL_EVENT_MOUSE_WHEEL) {
                loop.wheel += event.wheel.y;
            }
        }
        if (event.type == SDL_EVENT_KEY_DOWN) hotkey(pass, event.key);
    }
}

void handle_events(PassContext& pass) {
    pass.loop.mouse_dx = pass.loop.mouse_dy = pass.loop.wheel = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle_event(pass, event);
}

void free_camera_controls(PassContext& pass, uint64_t now_ns) {
    MainLoop& loop = pass.loop;
    RunParts& parts = pass.parts;
    const bool first = loop.freecam_clock == 0;
    const float dt = first ? 0.0f : std::min(0.1f, static_cast<float>((now_ns - loop.freecam_clock) * 1e-9));
    loop.freecam_clock = now_ns;
    const bool menu = menu_open(pass);
    if (pass.free_camera_pass) pass.free_camera_pass();

    // 1. No free camera during an online match.
    if (pass.free_camera_on && pass.online_mode == 3) set_free_camera(pass, false, false);

    // 2. Back and the right-stick click together toggle it, once per press.
    for (int p = 0; p < 2; ++p) {
        SDL_Gamepad* pad = parts.pads.pads[p];
        const bool both = pad && SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_BACK) &&
                          SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_RIGHT_STICK);
        if (both && !loop.pad_held[p][0] && !menu) set_free_camera(pass, !pass.free_camera_on, true);
        loop.pad_held[p][0] = both;
    }

    // 3. Relative mouse while the camera is on, the menu closed and the window has the focus.
    SDL_Window* window = parts.window.window;
    bool relative = false;
    if (pass.free_camera_on && !menu && !pass.hidden && window)
        relative = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    if (relative != loop.relative_mouse && window) {
        SDL_SetWindowRelativeMouseMode(window, relative);
        loop.relative_mouse = relative;
    }

    // 4. The controls, only while the camera is on and the menu closed. Otherwise the pads'
    // shoulders and Y are still followed, so that a button held as the menu closes is no press.
    if (!pass.free_camera_on || menu) {
        for (int p = 0; p < 2; ++p) {
            SDL_Gamepad* pad = parts.pads.pads[p];
            loop.pad_held[p][1] = pad && SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER);
            loop.pad_held[p][2] = pad && SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
            loop.pad_held[p][3] = pad && SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_NORTH);
        }
        return;
    }

    // 5-9. The keyboard, the pads, the mouse and the wheel.
    int key_count = 0;
    const bool* keys = SDL_GetKeyboardState(&key_count);
    FreeCameraInputs in;
    if (keys) in.keys = std::span<const bool>(keys, size_t(key_count));
    in.pads[0] = parts.pads.pads[0];
    in.pads[1] = parts.pads.pads[1];
    in.mouse_dx = loop.mouse_dx;
    in.mouse_dy = loop.mouse_dy;
    in.wheel = loop.wheel;
    in.dt = dt;
    const FreeCameraMove move = free_camera_move(in, loop.pad_held);
    if (move.home && pass.camera_home) pass.camera_home();
    if (pass.move_free_camera) pass.move_free_camera(move);
}
