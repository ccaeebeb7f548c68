#include "app/testing/test_shots.h"

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_joystick.h>
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/game/game.h"
#include "app/loop/events.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/plain_numbers.h"
#include "app/run/run_parts.h"
#include "app/testing/online_tests.h"
#include "display/pad_registry.h"
#include "display/window.h"
#include "menu/game_menu.h"
#include "platform/png_writer.h"
#include "video/raster.h"

namespace {

const char* const shots_folder = "build";
constexpr int32_t axis_high = 32767;
constexpr int32_t axis_low = -32768;
constexpr int wide_select_modes = 7;
constexpr int vignettes[] = {0, 55, 40, 25};
constexpr size_t layer_pixels = size_t(layer_width) * layer_height;
constexpr size_t select_wide_pixels = size_t(wide_width) * layer_height;

bool shots_folder_exists() {
    std::error_code error;
    return std::filesystem::is_directory(shots_folder, error);
}

bool online_play(const PassContext& pass) { return pass.online_mode == 3 || pass.online_mode == 4; }

// A name of the input script's or the free camera's: refused, with a line, when it could leave
// the shots' folder.
bool allowed(const std::string& name) {
    if (shot_name_allowed(name)) return true;
    std::fprintf(stderr, "(test) a shot's name with \"/\" or \"..\" refused: %s\n", name.c_str());
    return false;
}

void shoot_window(PassContext& pass, const std::string& file) {
    if (!pass.parts.window.renderer || !shots_folder_exists()) return;
    save_render_png(pass.parts.window.renderer, std::string(shots_folder) + "/" + file, nullptr);
}

void write_words(FILE* file, const Picture& picture) {
    // Little-endian words: the host's order on the machines this runs on.
    if (!picture.empty()) std::fwrite(picture.data(), sizeof(uint32_t), picture.size(), file);
}

const uint16_t* texture_memory(const Game& game) {
    const FramePictures& shown = game.frame_pictures;
    if (shown.texture_copy.size() == size_t(tk::texture_ram_texels) * 2)
        return reinterpret_cast<const uint16_t*>(shown.texture_copy.data());
    return game.board.texture_ram.empty() ? nullptr : game.board.texture_ram.data();
}

void board_shot(TestRun& tests, Game& game, const std::string& path) {
    if (!tests.board_raster) tests.board_raster = std::make_unique<video::Raster>();
    save_board_picture_png(*tests.board_raster, game.frame_pictures, texture_memory(game), path);
}

bool plate_picture(const FramePictures& shown) {
    return shown.select_shown && shown.select_picture.size() == layer_pixels;
}

// An input script's shot name, when its frame is published: the board's picture at once, with
// QZ3_SHOT_LAYERS the layers and dumps, and the window two frames later.
void named_board_shot(PassContext& pass, TestRun& tests, const std::string& name) {
    if (!allowed(name)) return;
    Game& game = pass.game;
    const FramePictures& shown = game.frame_pictures;
    const std::string base = std::string(shots_folder) + "/host_" + name;
    if (shots_folder_exists()) {
        board_shot(tests, game, base + ".png");
        if (tests.shot_layers) {
            if (shown.back.size() == layer_pixels)
                write_png(base + "_below.png", shown.back.data(), layer_width, layer_height);
            if (shown.front.size() == layer_pixels)
                write_png(base + "_above.png", shown.front.data(), layer_width, layer_height);
            if (plate_picture(shown)) {
                write_png(base + "_plate.png", shown.select_picture.data(), layer_width, layer_height);
                if (FILE* view = std::fopen((base + "_view.bin").c_str(), "wb")) {
                    write_words(view, shown.select_picture);
                    write_words(view, shown.front);
                    write_words(view, shown.back);
                    std::fclose(view);
                }
            }
            if (FILE* tile = std::fopen((base + "_tile.bin").c_str(), "wb")) {
                const tk::Tarsus& board = game.board;
                if (!board.tile_ram.empty()) std::fwrite(board.tile_ram.data(), 1, board.tile_ram.size(), tile);
                std::fwrite(board.tile_regs, sizeof board.tile_regs[0], tk::tile_register_count, tile);
                std::fclose(tile);
            }
        }
    }
    NamedShot shot;
    shot.frame = pass.loop.frames_shown + 2;
    shot.name = name;
    shot.plate = plate_picture(shown);
    shot.screen_code = static_cast<int32_t>(shown.select_sub);
    tests.named_shots.push_back(std::move(shot));
}

void redraw_and_compose(PassContext& pass) {
    RunParts& parts = pass.parts;
    if (parts.drawer) parts.drawer->draw(1.0, true);
    if (parts.composer) parts.composer->compose(true);
    if (parts.menu) parts.menu->update(pass.run.settings.show_fps != 0);
}

// The named window shot; on a name plate with QZ3_WIDE_SELECT_SHOTS once in every wide-select
// mode (and, on the select screen, at four vignettes), the picture drawn again for each.
void named_window_shot(PassContext& pass, TestRun& tests, const NamedShot& shot) {
    if (!(tests.wide_select_shots && shot.plate)) {
        shoot_window(pass, "host_win_" + shot.name + ".png");
        return;
    }
    RunParts& parts = pass.parts;
    UserSwitches& switches = pass.run.switches;
    const int mode_before = parts.draw_pass.wide_select;
    const int vignette_before = switches.wide_select_vignette;
    for (int mode = 0; mode < wide_select_modes; ++mode) {
        parts.draw_pass.wide_select = mode;
        redraw_and_compose(pass);
        shoot_window(pass, "host_win_" + shot.name + "_o" + std::to_string(mode) + ".png");
        if (mode != 2 || (shot.screen_code != 19 && shot.screen_code != 20)) continue;
        for (int vignette : vignettes) {
            switches.wide_select_vignette = vignette;
            redraw_and_compose(pass);
            shoot_window(pass, "host_win_" + shot.name + "_o2v" + std::to_string(vignette) + ".png");
        }
        const Picture& wide = pass.game.frame_pictures.select_wide;
        if (tests.shot_layers && wide.size() == select_wide_pixels && shots_folder_exists())
            write_png(std::string(shots_folder) + "/host_" + shot.name + "_sides.png", wide.data(), wide_width,
                      layer_height);
    }
    parts.draw_pass.wide_select = mode_before;
    switches.wide_select_vignette = vignette_before;
    redraw_and_compose(pass);
}

void stick_step(TestRun& tests, const StickStep& step, bool press) {
    SDL_Joystick* stick = tests.stick;
    if (press && (stick || step.kind == 'p' || step.kind == 'q'))
        std::fprintf(stderr, "(test) the test stick: %c%d at pass %llu\n", step.kind, step.number,
                     (unsigned long long)step.pass);
    if (press && step.kind == 'p' && !stick) make_test_stick(tests.stick);
    if (press && step.kind == 'q') {
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
    }
    if (!stick) return;
    switch (step.kind) {
    case '+': SDL_SetJoystickVirtualAxis(stick, step.number, int16_t(press ? axis_high : 0)); break;
    case '-': SDL_SetJoystickVirtualAxis(stick, step.number, int16_t(press ? axis_low : 0)); break;
    case 'b': SDL_SetJoystickVirtualButton(stick, step.number, press); break;
    case 'h': SDL_SetJoystickVirtualHat(stick, 0, press ? uint8_t(step.number & 0xFF) : 0); break;
    default: break;
    }
}

void menu_keys(PassContext& pass, TestRun& tests) {
    if (tests.menu_keys.empty()) return;
    const MainLoop& loop = pass.loop;
    if (!tests.menu_started) {
        if (tests.menu_keys_from_set && loop.frames_shown < tests.menu_keys_from) return;
        tests.menu_started = true;
        tests.menu_start = tests.menu_keys_from_set ? loop.passes : 0;
    }
    const int64_t index = menu_key_due(tests.menu_start, loop.passes, tests.menu_keys.size());
    if (index < 0) return;
    const std::string& key = tests.menu_keys[size_t(index)];
    if (key == "shot")
        tests.menu_shot = uint64_t(index) + 1;
    else
        push_key_press(menu_key_scancode(key));
}

uint32_t ram_word(const tk::Tarsus& board, uint32_t address) {
    uint32_t word = 0;
    if (size_t(address) + 4 <= board.ram.size()) std::memcpy(&word, board.ram.data() + address, 4);
    return word;
}

void trace_frame(PassContext& pass, TestRun& tests) {
    const Game& game = pass.game;
    const tk::GameDesc* desc = game.board.desc;
    if (!tests.trace || !desc || !desc->view_record_at || !tests.camera.main_viewport) return;
    const FramePictures& shown = game.frame_pictures;
    const video::Scene& scene = shown.shown_scenes[shown.shown_slot];
    const int index = tests.camera.main_viewport(scene);
    if (index < 0 || size_t(index) >= scene.viewports.size()) return;
    const video::Viewport& view = scene.viewports[size_t(index)];
    const float(&m)[4][4] = view.camera.m;
    std::fprintf(stderr, "(trace) %llu fwd %.5f %.5f %.5f place %d %d fx %.2f\n",
                 (unsigned long long)pass.loop.frames_shown, double(-m[0][2]), double(-m[1][2]), double(-m[2][2]),
                 int32_t(ram_word(game.board, desc->view_record_at + 4)),
                 int32_t(ram_word(game.board, desc->view_record_at + 8)), 496.0 / double(view.right - view.left));
}

// The free camera's script: every step whose clock has come, in list order.
void free_camera_script(PassContext& pass, TestRun& tests) {
    if (!tests.freecam_read) {
        tests.freecam_read = true;
        tests.freecam_steps = freecam::read_test_script();
    }
    MainLoop& loop = pass.loop;
    const uint64_t clock = loop.frames_shown + loop.still_passes;
    FreeCameraScriptHooks& camera = tests.camera;
    for (freecam::TestStep& step : tests.freecam_steps) {
        if (step.done || step.at > clock) continue;
        step.done = true;
        std::fprintf(stderr, "(test) the free camera: %s%s%s at %llu (frame %llu)\n", step.name.c_str(),
                     step.value.empty() ? "" : "=", step.value.c_str(), (unsigned long long)clock,
                     (unsigned long long)loop.frames_shown);
        const std::string& name = step.name;
        if (name == "on" || name == "off") {
            if (pass.set_free_camera) {
                pass.free_camera_on = pass.set_free_camera(name == "on", false);
            }
        } else if (name == "pause") {
            if (!online_play(pass) && !loop.online_board)
                toggle_pause(loop.paused, loop.frame_posted, loop.pause_after_frame);
        } else if (name == "reset") {
            if (pass.camera_home) pass.camera_home();
        } else if (name == "log") {
            if (camera.sky_log) camera.sky_log();
        } else if (name == "trace") {
            tests.trace = !tests.trace;
        } else if (name == "quit") {
            loop.running = false;
        } else if (name == "shot") {
            const std::string shot = step.value.empty() ? std::to_string(clock) : step.value;
            if (!allowed(shot)) continue;
            RunParts& parts = pass.parts;
            if (loop.paused && parts.drawer) parts.drawer->draw(1.0, false);
            if (parts.composer) parts.composer->compose(true);
            if (parts.menu) parts.menu->update(pass.run.settings.show_fps != 0);
            shoot_window(pass, "host_freecam_" + shot + ".png");
        } else if (name == "yaw") {
            if (camera.yaw_degrees) camera.yaw_degrees(float(atof_plain(step.value.c_str())));
        } else if (name == "pitch") {
            if (camera.pitch_degrees) camera.pitch_degrees(float(atof_plain(step.value.c_str())));
        } else if (name == "move") {
            if (camera.move_by) camera.move_by(step.value);
        }
    }
}

}  // namespace

TestRun::TestRun() = default;
TestRun::~TestRun() {
    if (switches.ram_log) std::fclose(switches.ram_log);
}

void read_test_run(TestRun& tests, uint64_t now) {
    tests.keys = parse_key_steps(std::getenv("QZ3_KEYS"));
    tests.shot_passes = parse_shot_passes(std::getenv("QZ3_SHOT_AT"));
    tests.menu_keys = parse_menu_keys(std::getenv("QZ3_MENU_KEYS"));
    if (const char* from = std::getenv("QZ3_MENU_KEYS_FROM")) {
        tests.menu_keys_from_set = true;
        tests.menu_keys_from = std::strtoull(from, nullptr, 10);
    }
    const char* stick = std::getenv("QZ3_TEST_VJOY");
    tests.stick_steps = parse_stick_steps(stick);
    if (stick_attached_at_start(stick)) make_test_stick(tests.stick);
    tests.shot_layers = std::getenv("QZ3_SHOT_LAYERS") != nullptr;
    tests.wide_select_shots = std::getenv("QZ3_WIDE_SELECT_SHOTS") != nullptr;
    tests.switches.read(now);
}

void push_key_press(int32_t scancode) {
    SDL_Event event{};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.scancode = static_cast<SDL_Scancode>(scancode);
    event.key.key = SDL_GetKeyFromScancode(event.key.scancode, SDL_KMOD_NONE, false);
    event.key.down = true;
    SDL_PushEvent(&event);
    event.type = SDL_EVENT_KEY_UP;
    event.key.down = false;
    SDL_PushEvent(&event);
}

bool save_board_picture_png(video::Raster& raster, const FramePictures& shown, const uint16_t* texture_ram,
                            const std::string& path) {
    raster.set_size(layer_width, layer_height, layer_width);
    raster.render(shown.shown_scenes[shown.shown_slot], texture_ram);
    Picture picture(layer_pixels, 0xFF000000u);
    if (shown.back.size() == layer_pixels)
        for (size_t i = 0; i < layer_pixels; ++i)
            if (shown.back[i] >> 24) picture[i] = shown.back[i];
    raster.composite(picture.data(), picture.data());
    if (shown.front.size() == layer_pixels)
        for (size_t i = 0; i < layer_pixels; ++i)
            if (shown.front[i] >> 24) picture[i] = shown.front[i];
    return write_png(path, picture.data(), layer_width, layer_height);
}

void test_pass_steps(PassContext& pass) {
    TestRun* tests = pass.tests;
    if (!tests) return;
    stick_pass(*tests, pass.loop.passes);
    menu_keys(pass, *tests);
}

void stick_pass(TestRun& tests, uint64_t pass) {
    for (const StickStep& step : tests.stick_steps) {
        if (pass == step.pass)
            stick_step(tests, step, true);
        else if (pass == step.pass + stick_hold_passes)
            stick_step(tests, step, false);
    }
}

void test_script_shots(PassContext& pass, const std::vector<std::string>& shots) {
    if (pass.tests) pass.tests->script_shots.insert(pass.tests->script_shots.end(), shots.begin(), shots.end());
}

void test_frame_published(PassContext& pass) {
    if (pass.frame_published) pass.frame_published();
    TestRun* tests = pass.tests;
    if (!tests) return;
    MainLoop& loop = pass.loop;
    const tk::Tarsus& board = pass.game.board;
    tests->switches.frame_published(loop.frames_shown, board.ram.data(), board.ram.size());
    const std::vector<std::string> names = std::move(tests->script_shots);
    tests->script_shots.clear();
    for (const std::string& name : names) named_board_shot(pass, *tests, name);
    for (auto step = tests->keys.begin(); step != tests->keys.end();) {
        if (step->frame != loop.frames_shown) {
            ++step;
            continue;
        }
        push_key_press(step->scancode);
        tests->after_key_shots.push_back(step->frame + after_key_shot_frames);
        step = tests->keys.erase(step);
    }
    trace_frame(pass, *tests);
}

bool test_skips_drawing(const PassContext& pass) {
    return pass.tests && pass.tests->switches.no_pictures && pass.loop.passes % no_pictures_every != 0;
}

void test_after_drawing(PassContext& pass) {
    if (pass.tests) pass.tests->switches.after_drawing(SDL_GetTicksNS(), pass.parts.scale.in_force);
}

void test_shot_step(PassContext& pass) {
    TestRun* tests = pass.tests;
    if (!tests) return;
    MainLoop& loop = pass.loop;
    const uint64_t count = loop.frames_shown;

    for (auto shot = tests->after_key_shots.begin(); shot != tests->after_key_shots.end();) {
        if (*shot > count) {
            ++shot;
            continue;
        }
        shoot_window(pass, "host_window_" + std::to_string(*shot - after_key_shot_frames) + ".png");
        shot = tests->after_key_shots.erase(shot);
    }

    // A shot taken may draw again and so change nothing of the list; take them in order.
    std::vector<NamedShot> due;
    for (auto shot = tests->named_shots.begin(); shot != tests->named_shots.end();) {
        if (shot->frame > count) {
            ++shot;
            continue;
        }
        due.push_back(std::move(*shot));
        shot = tests->named_shots.erase(shot);
    }
    for (const NamedShot& shot : due) named_window_shot(pass, *tests, shot);

    for (uint64_t at : tests->shot_passes)
        if (at == loop.passes) shoot_window(pass, "host_window_at_" + std::to_string(at) + ".png");

    online_test_shots(pass);

    if (tests->menu_shot) {
        shoot_window(pass, "host_window_menu_" + std::to_string(tests->menu_shot) + ".png");
        tests->menu_shot = 0;
    }

    free_camera_script(pass, *tests);

    if (pass.parts.window.window) {
        WindowContext window = pass_window(pass);
        window_test_pass(window, loop.passes);
    }

    if (!loop.running && pass.run.switches.quit_after_set && !tests->quit_shots_taken) {
        tests->quit_shots_taken = true;
        Game& game = pass.game;
        if (game.game_thread_started()) game.wait_idle();
        if (shots_folder_exists()) board_shot(*tests, game, std::string(shots_folder) + "/host_last.png");
        shoot_window(pass, "host_window.png");
    }
}

void test_window_shot(PassContext& pass, const std::string& file) { shoot_window(pass, file); }

void test_after_present(PassContext& pass) {
    if (pass.tests) pass.tests->switches.after_present(SDL_GetTicksNS());
}

double test_refresh_rate(const PassContext& pass, const std::function<double()>& display) {
    if (!pass.tests) return display ? display() : 0;
    return pass.tests->switches.refresh_rate(display);
}
