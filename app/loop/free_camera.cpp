#include "app/loop/free_camera.h"

#include <SDL3/SDL_keyboard.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/game/game.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "app/testing/test_shots.h"
#include "localisation/lookup.h"
#include "menu/game_menu.h"

namespace {

constexpr double toast_seconds = 4;

void log_switch(const char* what) { std::fprintf(stderr, "the free camera: %s\n", what); }

}  // namespace

bool set_free_camera(FreeCameraSwitch& host, bool want_on, bool from_pad) {
    freecam::Cam& cam = host.cam;
    if (cam.on == want_on) return cam.on;
    if (!want_on) {
        cam.on = cam.captured = false;
        if (host.scene_flag) host.scene_flag(false);
        log_switch("off");
        return false;
    }
    if (host.online_mode == 3) {
        if (host.toast) host.toast(tr::str(tr::FREECAM_NOT_ONLINE), toast_seconds);
        return false;
    }
    cam.on = true;
    cam.captured = false;
    if (host.scene_flag) host.scene_flag(true);
    log_switch(from_pad ? "on (a pad)" : "on");
    if (!host.path.notoast && host.toast)
        host.toast(tr::str(from_pad ? tr::FREECAM_ON_PAD : tr::FREECAM_ON_KEYS), toast_seconds);

    if (!host.paused) return true;
    if (host.paused_part_way || host.online_mode == 3 || host.online_mode == 4) {
        log_switch("paused part way into a frame: the frame on show as culled for the game's camera");
        return true;
    }
    if (host.rebuild_shown) host.rebuild_shown();
    log_switch("the paused frame built again, nothing culled");
    return true;
}

FreeCameraMove free_camera_move(const FreeCameraInputs& in, bool (&pad_held)[2][4]) {
    auto held = [&in](SDL_Scancode code) { return size_t(code) < in.keys.size() && in.keys[size_t(code)]; };
    float move_x = float(held(SDL_SCANCODE_D)) - float(held(SDL_SCANCODE_A));
    float move_forward = float(held(SDL_SCANCODE_W)) - float(held(SDL_SCANCODE_S));
    float move_up = float(held(SDL_SCANCODE_E) || held(SDL_SCANCODE_SPACE)) -
                    float(held(SDL_SCANCODE_Q) || held(SDL_SCANCODE_LCTRL) || held(SDL_SCANCODE_RCTRL));
    float speed = 1;
    if (held(SDL_SCANCODE_LSHIFT) || held(SDL_SCANCODE_RSHIFT)) speed = 4;
    if (held(SDL_SCANCODE_LALT) || held(SDL_SCANCODE_RALT)) speed *= 0.25f;
    // Degrees: 120 a second on the arrows, 0.12 a pixel of the mouse (its y turns the other way).
    float yaw = (float(held(SDL_SCANCODE_RIGHT)) - float(held(SDL_SCANCODE_LEFT))) * 120 * in.dt + in.mouse_dx * 0.12f;
    float pitch = (float(held(SDL_SCANCODE_UP)) - float(held(SDL_SCANCODE_DOWN))) * 120 * in.dt - in.mouse_dy * 0.12f;

    FreeCameraMove move;
    bool boost = false;
    for (int p = 0; p < 2; ++p) {
        SDL_Gamepad* pad = in.pads[p];
        if (!pad) continue;
        auto axis = [pad](SDL_GamepadAxis a) { return SDL_GetGamepadAxis(pad, a) / 32767.0f; };
        float x = 0, y = 0;
        stick_curve(axis(SDL_GAMEPAD_AXIS_LEFTX), axis(SDL_GAMEPAD_AXIS_LEFTY), x, y);
        move_x += x;
        move_forward -= y;
        stick_curve(axis(SDL_GAMEPAD_AXIS_RIGHTX), axis(SDL_GAMEPAD_AXIS_RIGHTY), x, y);
        yaw += x * 120 * in.dt;
        pitch -= y * 120 * in.dt;
        move_up +=
            trigger_curve(axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER)) - trigger_curve(axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER));
        if (SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_LEFT_STICK)) boost = true;
        const bool back = SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_BACK);
        const bool left = SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER);
        const bool right = SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
        const bool north = SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_NORTH);
        // New presses only; the shoulders never zoom while Back is held (Back + a shoulder is
        // left to the menus' and the switch's combinations).
        if (left && !pad_held[p][1] && !back) move.zoom -= 1;
        if (right && !pad_held[p][2] && !back) move.zoom += 1;
        if (north && !pad_held[p][3]) move.home = true;
        pad_held[p][1] = left;
        pad_held[p][2] = right;
        pad_held[p][3] = north;
    }
    if (boost) speed *= 4;

    const float step = speed * in.dt;
    move.right = std::clamp(move_x, -1.0f, 1.0f) * step;
    move.forward = std::clamp(move_forward, -1.0f, 1.0f) * step;
    move.up = std::clamp(move_up, -1.0f, 1.0f) * step;
    move.yaw = yaw * freecam::degree;
    move.pitch = pitch * freecam::degree;
    if (in.wheel != 0) move.zoom += int(std::lround(in.wheel));
    return move;
}

void apply_free_camera_move(freecam::Cam& cam, const FreeCameraMove& move) {
    cam.yaw = freecam::wrap_angle(cam.yaw + move.yaw);
    cam.pitch = std::clamp(cam.pitch + move.pitch, -freecam::pitch_limit, freecam::pitch_limit);
    freecam::Vec3 f, r, u;
    cam.basis(f, r, u);
    // Up and down follow the captured frame's up, not the tilted view's.
    cam.position = cam.position + (r * move.right + cam.up * move.up + f * move.forward) * cam.distance;
    if (move.zoom != 0) cam.zoom(move.zoom);
}

std::string freecam_sky_log_text(const freecam::Cam& cam, const SkyFacts& sky, const video::Scene& scene) {
    std::string out;
    char line[1024];
    const double turn = 3968;
    std::snprintf(line, sizeof line,
                  "(test) the free camera's sky: the map %s, %d x %d pixels, the screen at %d, %d; a turn %d pixels "
                  "(%.3f of the map), the view's %.1f x %.1f pixels a radian; above %08x below %08x; turned %.1f, "
                  "%.1f degrees\n",
                  sky.found ? "found" : "not found", sky.width, sky.height, sky.x, sky.y, int(turn),
                  sky.width ? turn / sky.width : 0.0, double(cam.view_scale[0]), double(cam.view_scale[1]), sky.above,
                  sky.below, double(cam.sky_turn[0] / freecam::degree), double(cam.sky_turn[1] / freecam::degree));
    out += line;
    out += sky.stage_report;
    std::snprintf(line, sizeof line,
                  "(test) the free camera's sky's tiles: %d from the pattern RAM (%d of them in the ROM's picture too, "
                  "%d the same pixels), %d from the ROM (the CROM's bank %d), %d neither\n",
                  sky.tiles[0], sky.tiles[1], sky.tiles[2], sky.tiles[3], sky.tiles[4], sky.tiles[5]);
    out += line;

    const int main = freecam::main_viewport(scene);
    if (main < 0) return out + "(test) the free camera: no game camera in this scene\n";
    const video::Viewport& view = scene.viewports[size_t(main)];
    std::vector<float> distances;
    freecam::Vec3 low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
    for (const video::Instance& instance : view.instances) {
        const freecam::Vec3 o = freecam::row(instance.matrix, 3);
        distances.push_back(freecam::length(o));
        low = {std::min(low.x, o.x), std::min(low.y, o.y), std::min(low.z, o.z)};
        high = {std::max(high.x, o.x), std::max(high.y, o.y), std::max(high.z, o.z)};
    }
    std::sort(distances.begin(), distances.end());
    const size_t n = distances.size();
    std::snprintf(line, sizeof line,
                  "(test) the free camera: up (%.3f %.3f %.3f), pitch %.1f, %zu viewports, %zu models (distance: 10%% "
                  "%.0f, median %.0f, 90%% %.0f; x %.0f to %.0f, y %.0f to %.0f, z %.0f to %.0f)\n",
                  double(cam.up.x), double(cam.up.y), double(cam.up.z), double(cam.pitch / freecam::degree),
                  scene.viewports.size(), n, double(distances[n / 10]), double(distances[n / 2]),
                  double(distances[9 * n / 10]), double(low.x), double(high.x), double(low.y), double(high.y),
                  double(low.z), double(high.z));
    out += line;
    for (size_t i = 0; i < scene.viewports.size(); ++i) {
        const video::Viewport& v = scene.viewports[i];
        std::snprintf(line, sizeof line, "(test)   viewport %zu: full %d, root matrix %d, %zu models, priority %d\n", i,
                      int(v.full_screen), v.camera_matrix, v.instances.size(), int(v.priority));
        out += line;
    }
    return out;
}

void freecam_sky_log(const freecam::Cam& cam, const SkyFacts& sky, const video::Scene& scene) {
    std::fputs(freecam_sky_log_text(cam, sky, scene).c_str(), stderr);
}

void fire_path_events(freecam::Path& path, uint64_t frames, uint64_t frame_number, PathEventHost& host) {
    if (!path.loaded) return;
    for (freecam::Path::Event& event : path.events) {
        if (event.done || event.time > double(frames)) continue;
        event.done = true;
        std::fprintf(stderr, "(test) the free camera's path: %s at %" PRIu64 " (frame %" PRIu64 ")\n",
                     event.word.c_str(), frames, frame_number);
        const std::string& word = event.word;
        if (word == "on" || word == "off") {
            if (host.set_camera) host.set_camera(word == "on");
        } else if (word == "pause") {
            if (!host.paused && !host.pause_after_frame)
                toggle_pause(host.paused, host.frame_in_flight, host.pause_after_frame);
        } else if (word == "unpause") {
            if (host.paused)
                toggle_pause(host.paused, host.frame_in_flight, host.pause_after_frame);
            else
                host.pause_after_frame = false;
        } else if (word == "quit") {
            host.running = false;
        }
    }
}

void load_free_camera_path(FreeCamera& camera) {
    camera.path_log.on = std::getenv("QZ3_TEST_FREECAM_PATH_LOG") != nullptr;
    const char* file = std::getenv("QZ3_TEST_FREECAM_PATH");
    if (!file) return;
    freecam::Path& path = camera.path;
    if (!freecam::read_path(path, file)) {
        std::fprintf(stderr, "(test) the free camera's path: %s\n", path.error.c_str());
        return;
    }
    std::fprintf(stderr, "(test) the free camera's path: %zu keys, %zu orbits, %zu events\n", path.keys.size(),
                 path.orbits.size(), path.events.size());
    camera.cam.path_hook = [&camera](freecam::Cam& cam, const video::Scene& scene, const video::Mat4& g) {
        freecam::play_path(camera.path, cam, scene, g, camera.clock, &camera.path_log);
    };
}

FreeCameraHooks free_camera_drawer_hooks(FreeCamera& camera) {
    FreeCameraHooks hooks;
    hooks.on = [&camera] { return camera.cam.on; };
    hooks.follow = [&camera](video::Scene& scene, const video::Scene* previous, float t, float& dx, float& dy) {
        const double frames = camera.frames_shown ? double(*camera.frames_shown) : 0;
        camera.clock = previous ? frames - 1 + double(t) : frames;
        return camera.cam.follow(scene, previous, t, dx, dy);
    };
    return hooks;
}

namespace {

// The scene builder's free-camera flags, changed only between the game thread's frames.
void set_scene_flag(Game& game, bool on) {
    video::SceneBuilder& builder = game.scene_builder;
    if (builder.wide == on && builder.sky_switch == on) return;
    if (game.game_thread_started()) game.wait_idle();
    builder.wide = builder.sky_switch = on;
}

FreeCameraSwitch switch_of(PassContext& pass, FreeCamera& camera) {
    FreeCameraSwitch s{camera.cam, camera.path};
    s.paused = pass.loop.paused;
    s.paused_part_way = pass.loop.frame_posted;
    s.online_mode = camera.online_mode ? camera.online_mode() : pass.online_mode;
    s.toast = [&pass](const std::string& text, double seconds) {
        if (pass.parts.menu) pass.parts.menu->toast(text, seconds);
    };
    s.scene_flag = [&pass](bool on) { set_scene_flag(pass.game, on); };
    s.rebuild_shown = [&pass] {
        if (pass.game.game_thread_started()) pass.game.wait_idle();
        pass.game.rebuild_shown_scene();
    };
    return s;
}

SkyFacts sky_facts(const Game& game) {
    const FramePictures& shown = game.frame_pictures;
    SkyFacts sky;
    sky.found = shown.sky_valid;
    int32_t place[4];
    uint32_t colours[2];
    std::memcpy(place, shown.sky_place, sizeof place);
    std::memcpy(colours, shown.sky_extra, sizeof colours);
    sky.width = place[0], sky.height = place[1], sky.x = place[2], sky.y = place[3];
    sky.above = colours[0], sky.below = colours[1];
    std::copy(std::begin(shown.sky_tiles), std::end(shown.sky_tiles), sky.tiles);
    if (game.tiles) sky.stage_report = game.tiles->stage_report(game.board);
    return sky;
}

}  // namespace

void install_free_camera(PassContext& pass, FreeCamera& camera, TestRun* tests) {
    FramePictures& shown = pass.game.frame_pictures;
    freecam::Cam& cam = camera.cam;
    cam.scene_on_show = [&shown] { return &shown.shown_scenes[shown.shown_slot]; };
    camera.frames_shown = &pass.loop.frames_shown;
    load_free_camera_path(camera);

    pass.set_free_camera = [&pass, &camera](bool on, bool from_pad) {
        FreeCameraSwitch s = switch_of(pass, camera);
        return set_free_camera(s, on, from_pad);
    };
    pass.camera_home = [&cam] { cam.captured = false; };
    pass.move_free_camera = [&cam](const FreeCameraMove& move) { apply_free_camera_move(cam, move); };
    pass.free_camera_pass = [&pass, &cam] {
        pass.free_camera_on = cam.on;
        set_scene_flag(pass.game, cam.on);
    };
    pass.frame_published = [&pass, &camera] {
        MainLoop& loop = pass.loop;
        PathEventHost host{loop.paused, loop.pause_after_frame, loop.frame_posted, loop.running, {}};
        host.set_camera = [&pass](bool on) { pass.free_camera_on = pass.set_free_camera(on, false); };
        fire_path_events(camera.path, loop.frames_shown, pass.game.frames_finished, host);
    };

    if (!tests) return;
    FreeCameraScriptHooks& script = tests->camera;
    script.yaw_degrees = [&cam](float d) { cam.set_yaw_degrees(d); };
    script.pitch_degrees = [&cam](float d) { cam.set_pitch_degrees(d); };
    script.move_by = [&cam](const std::string& text) { cam.move_by(text.c_str()); };
    script.sky_log = [&pass, &cam, &shown] {
        freecam_sky_log(cam, sky_facts(pass.game), shown.shown_scenes[shown.shown_slot]);
    };
    script.main_viewport = [](const video::Scene& scene) { return freecam::main_viewport(scene); };
}
