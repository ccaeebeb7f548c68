// menu-demo: the menu engine in a real window. It opens the demo pages, drives them by keys,
// by the mouse and by a virtual gamepad through SDL's event queue, checks where each input
// led, writes PNGs of what it drew, and runs the layout self-checks on every page in every
// language and the pseudo-language, and on the longest toast and notice over the game and pages.
// Exits 1 when a step goes elsewhere or a check finds anything.
//
//   menu-demo [--out <folder>] [--assets <folder>] [--size <w>x<h>] [--renderer <name>]

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "localisation/languages.h"
#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "tests/menu/demo_pages.h"
#include "tests/ui/png_writer.h"
#include "tools/command_line.h"

namespace {

struct Options {
    std::string out = ".";
    std::string assets = QZ3_ASSETS_DIR;
    int width = 1280, height = 720;
    std::string renderer = "software";
};

constexpr const char* usage_text =
    "usage: menu-demo [--out <folder>] [--assets <folder>] [--size <w>x<h>] [--renderer <name>]\n";

// -1 to go on, else the status to exit with.
int parse(int argc, char** argv, Options& o) {
    tooloptions::CommandLine line("menu-demo", usage_text, argc, argv);
    while (line.next()) {
        if (line.help()) {
            line.print_usage();
            return 0;
        }
        if (line.option() == "--size" && line.values(1)) {
            if (!tooloptions::read_size(line.value(0), 320, 8192, o.width, o.height))
                return line.error("--size wants <w>x<h>, each 320 to 8192");
        } else if (line.option() == "--out" && line.values(1))
            o.out = line.value(0);
        else if (line.option() == "--assets" && line.values(1))
            o.assets = line.value(0);
        else if (line.option() == "--renderer" && line.values(1))
            o.renderer = line.value(0);
        else
            return line.unknown_option();
    }
    return -1;
}

class Demo {
public:
    Demo(SDL_Window* window, SDL_Renderer* renderer, const Options& o) : window_(window), renderer_(renderer), o_(o) {}

    // Hands every queued event to the menu, as the host's loop does, and draws a frame.
    void pump(int frames = 2) {
        for (int f = 0; f < frames; ++f) {
            SDL_UpdateJoysticks();
            SDL_Event e;
            while (SDL_PollEvent(&e)) menu.handle_event(e);
            SDL_SetRenderDrawColor(renderer_, 38, 52, 92, 255);
            SDL_RenderClear(renderer_);
            menu.update(false);
            SDL_RenderPresent(renderer_);
            SDL_Delay(5);
        }
    }

    void key(SDL_Scancode code) {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
            e.key.windowID = SDL_GetWindowID(window_);
            e.key.scancode = code;
            e.key.key = SDL_GetKeyFromScancode(code, SDL_KMOD_NONE, false);
            e.key.down = down;
            SDL_PushEvent(&e);
        }
        pump();
    }

    // The pointer moves onto a row for real; the press and release are queued as SDL gets them.
    bool click_row(int index) {
        Rml::Rectanglef box;
        if (!menu.row_box(index, box)) return false;
        const float density = SDL_GetWindowPixelDensity(window_);
        const float x = (box.left + box.right) / 2 / density, y = (box.top + box.bottom) / 2 / density;
        SDL_WarpMouseInWindow(window_, x, y);
        pump();
        if (!menu.mouse_moved && menu.selected != index) {
            // No motion came back from the window system: send it as SDL would.
            SDL_Event m{};
            m.type = SDL_EVENT_MOUSE_MOTION;
            m.motion.windowID = SDL_GetWindowID(window_);
            m.motion.x = x;
            m.motion.y = y;
            SDL_PushEvent(&m);
            pump();
        }
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
            e.button.windowID = SDL_GetWindowID(window_);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.down = down;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
            SDL_PushEvent(&e);
            pump(1);
        }
        pump();
        return true;
    }

    bool attach_pad() {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.name = "menu-demo pad";
        const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        if (!id) return false;
        joystick_ = SDL_OpenJoystick(id);
        gamepad_ = SDL_OpenGamepad(id);
        pump();
        return joystick_ && gamepad_;
    }

    void pad(SDL_GamepadButton button) {
        SDL_SetJoystickVirtualButton(joystick_, button, true);
        pump();
        SDL_SetJoystickVirtualButton(joystick_, button, false);
        pump();
    }

    void stick(SDL_GamepadAxis axis, Sint16 value) {
        SDL_SetJoystickVirtualAxis(joystick_, axis, value);
        pump();
        SDL_SetJoystickVirtualAxis(joystick_, axis, 0);
        pump();
    }

    void expect(bool ok, const std::string& what) {
        std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
        if (!ok) ++failures;
    }

    void shoot(const std::string& name) {
        SDL_SetRenderDrawColor(renderer_, 38, 52, 92, 255);
        SDL_RenderClear(renderer_);
        menu.update(false);
        SDL_Surface* read = SDL_RenderReadPixels(renderer_, nullptr);
        SDL_Surface* rgba = read ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32) : nullptr;
        if (read) SDL_DestroySurface(read);
        std::string error;
        const std::string path = o_.out + "/" + name + ".png";
        if (!rgba ||
            !uitest::write_png(path, static_cast<uint8_t*>(rgba->pixels), rgba->w, rgba->h, rgba->pitch, error)) {
            std::fprintf(stderr, "menu-demo: %s: %s\n", path.c_str(), rgba ? error.c_str() : SDL_GetError());
            ++failures;
        } else {
            std::printf("picture %s\n", path.c_str());
        }
        if (rgba) SDL_DestroySurface(rgba);
        SDL_RenderPresent(renderer_);
    }

    int self_checks(const std::string& where) {
        std::vector<std::string> found;
        if (std::string fit = menu.page_fit(); !fit.empty()) found.push_back(fit);
        for (auto list : {menu.overflow(), menu.clashes(), menu.misaligned(), menu.message_faults()})
            found.insert(found.end(), list.begin(), list.end());
        for (const std::string& f : found) std::printf("check %s: %s\n", where.c_str(), f.c_str());
        return static_cast<int>(found.size());
    }

    void close_pad() {
        if (gamepad_) SDL_CloseGamepad(gamepad_);
        if (joystick_) SDL_CloseJoystick(joystick_);
    }

    game_menu menu;
    menudemo::DemoState state;
    int failures = 0;

private:
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    const Options& o_;
    SDL_Joystick* joystick_ = nullptr;
    SDL_Gamepad* gamepad_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (int status = parse(argc, argv, o); status >= 0) return status;
    // The pictures' folder is made here: a run must not depend on another program having made it.
    std::error_code made;
    std::filesystem::create_directories(o.out, made);
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        std::fprintf(stderr, "menu-demo: SDL does not start: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("menu-demo", o.width, o.height, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, o.renderer.c_str()) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "menu-demo: no window or %s renderer: %s\n", o.renderer.c_str(), SDL_GetError());
        return 1;
    }
    SDL_ShowWindow(window);
    int failures = 0, findings = 0;
    {
        Demo demo(window, renderer, o);
        game_menu& menu = demo.menu;
        if (!menu.init(window, renderer, o.assets)) {
            std::fprintf(stderr, "menu-demo: the menus do not start from %s\n", o.assets.c_str());
            return 1;
        }
        menu.set_version("v0.1.0");
        demo.pump();

        // Keys: down twice to Sound, Enter opens it, Right twice raises the volume, Esc back.
        menudemo::open_page(menu, demo.state, "pause");
        demo.pump();
        demo.key(SDL_SCANCODE_DOWN);
        demo.key(SDL_SCANCODE_DOWN);
        demo.expect(menu.selected == 2, "keys: Down twice selects Sound");
        demo.key(SDL_SCANCODE_RETURN);
        demo.expect(menu.top_page().title == tr::str(tr::P_SOUND), "keys: Enter opens the Sound page");
        demo.key(SDL_SCANCODE_RIGHT);
        demo.key(SDL_SCANCODE_RIGHT);
        demo.expect(demo.state.volume == 100, "keys: Right twice sets the volume to 100");
        demo.shoot("keys-sound");
        demo.key(SDL_SCANCODE_ESCAPE);
        demo.expect(menu.pages.size() == 1 && menu.selected == 2, "keys: Esc goes back to Sound on the pause page");

        // Mouse: onto Display and click; on the Display page a click on the shape's left arrow.
        demo.expect(demo.click_row(1), "mouse: the Display row is on screen");
        demo.expect(menu.top_page().title == tr::str(tr::P_DISPLAY), "mouse: a click opens the Display page");
        demo.expect(demo.click_row(2), "mouse: the picture shape row is on screen");
        demo.expect(demo.state.shape == 1, "mouse: a click on the shape row steps it");
        demo.shoot("mouse-display");
        {
            SDL_Event e{};
            e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
            e.button.windowID = SDL_GetWindowID(window);
            e.button.button = SDL_BUTTON_RIGHT;
            e.button.down = true;
            SDL_PushEvent(&e);
            demo.pump();
        }
        demo.expect(menu.pages.size() == 1, "mouse: the right button goes back");

        // The virtual pad: down to Online, A opens the room screen, the stick moves the line.
        demo.expect(demo.attach_pad(), "pad: a virtual gamepad is attached");
        menu.select(0);
        for (int i = 0; i < 5; ++i) demo.pad(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
        demo.expect(menu.selected == 5, "pad: the d-pad goes down to Online");
        demo.expect(menu.gamepad_hints, "pad: the prompts switch to the pad");
        demo.pad(SDL_GAMEPAD_BUTTON_SOUTH);
        demo.expect(static_cast<bool>(menu.top_page().screen), "pad: A opens the room screen");
        for (int i = 0; i < 6; ++i) demo.stick(SDL_GAMEPAD_AXIS_LEFTY, 30000);
        demo.expect(menu.selected == 6, "pad: the stick moves six players down");
        demo.expect(menu.scroll_top > 0, "pad: the line of players scrolls");
        menu.toast(tr::str(tr::ROOM2_WON_STAYS), 4);
        demo.pump();
        demo.shoot("pad-room");
        demo.pad(SDL_GAMEPAD_BUTTON_EAST);
        demo.expect(menu.pages.size() == 1, "pad: B goes back");
        demo.pad(SDL_GAMEPAD_BUTTON_START);
        demo.expect(!menu.open, "pad: Start closes the menu");
        menu.toast("", 4);
        demo.close_pad();
        demo.pump();
        failures += demo.failures;
        demo.failures = 0;

        // The self-checks on every page in every language.
        for (int language = 0; language < tr::language_count; ++language) {
            tr::set_current(language);
            menu.apply_language();
            for (const std::string& name : menudemo::page_names()) {
                menudemo::open_page(menu, demo.state, name);
                demo.pump(1);
                findings += demo.self_checks(std::string(tr::code_of(language)) + " " + name);
                if (language == 0 || language == 2 || language == 8 || language == 13)
                    demo.shoot(name + "-" + tr::code_of(language));
            }
            // The longest toast, and a notice as long, over the game, beside a page of rows, in a
            // screen's note line and over a screen without one.
            for (const std::string& name : {std::string("game"), std::string("pause"), std::string("room"),
                                            std::string("screen")}) {
                if (name == "game") {
                    menu.close();
                } else if (name == "screen") {
                    menudemo::open_page(menu, demo.state, "room");
                    menu.pages.back().shows_notes = false;
                    menu.rebuild();
                } else {
                    menudemo::open_page(menu, demo.state, name);
                }
                for (const bool notice : {false, true}) {
                    if (notice)
                        menu.notice(tr::str(tr::NOTICE_STARTING), menudemo::longest_toast(), "");
                    else
                        menu.toast(menudemo::longest_toast(), 4);
                    demo.pump(1);
                    const std::string where = name + (notice ? "-notice" : "-toast");
                    findings += demo.self_checks(std::string(tr::code_of(language)) + " " + where);
                    if (language == 0 || language == 13) demo.shoot(where + "-" + tr::code_of(language));
                    menu.toast("", 4);
                    menu.notice("", "", "");
                }
            }
            menu.close();
        }
        failures += demo.failures;
    }
    std::printf("self-checks: %d findings\n", findings);
    std::printf("steps: %d failed\n", failures);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return failures == 0 && findings == 0 ? 0 : 1;
}
