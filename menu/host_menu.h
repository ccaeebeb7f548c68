// What the in-game pages reach of the host: the settings as pointers into its settings record,
// its flags, the running game, and its operations as function objects. The host fills one in
// (app/loop/menu_host.cpp); tests fill one with a recording fake. Nothing here owns anything: every
// pointer and reference must outlive the pages built on it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "display/controls.h"
#include "display/display_settings.h"
#include "menu/menu_page.h"

class game_menu;
namespace tk {
struct GameDesc;
}
namespace snd {
class SoundBoard;
}

// The settings the pages read and change. `display.changed` is the host's settings-changed flag:
// every row that changes a setting raises it.
struct MenuSettings {
    DisplaySettings display;
    std::string* language = nullptr;  // "auto" or a language code
    uint8_t* arcade_mode = nullptr;
    uint8_t* log = nullptr;
    uint8_t* update_check = nullptr;
    std::string* update_tag = nullptr;
    std::string* update_url = nullptr;
    std::string* update_seen = nullptr;
    std::string* game = nullptr;  // the game id to load at the next start
    uint8_t* troupe_match_1v1 = nullptr;
    int32_t* cheat_ostrel = nullptr;        // 0 off
    int32_t* cheat_ostrel_stage = nullptr;  // 0, 3..6 or 7
    uint8_t* arcade_random_order = nullptr;
    uint8_t* cheat_debug_mode = nullptr;
    int32_t* volume = nullptr;  // percent
    int32_t* music_volume = nullptr;
    int32_t* effects_volume = nullptr;
    uint8_t* show_fps = nullptr;
    int32_t* frame_limit = nullptr;     // -1 the screen's rate, 0 none, else pictures a second
    PlayerControls* players = nullptr;  // both players, player 1 first
};

// The sound board and the discipline of its gains' writers: lock the mutex, wait until the sound
// thread is outside the board, write, unlock.
struct MenuSound {
    snd::SoundBoard* board = nullptr;
    std::mutex* mutex = nullptr;
    std::condition_variable* idle = nullptr;
    bool* busy = nullptr;
};

// The 3D's and the governor's state as the Quality and Display rows show it.
struct MenuPicture {
    std::function<int()> shape_in_effect;         // 0 fit .. 4 21:9
    std::function<int()> render_scale_in_effect;  // 1..6
    std::function<int()> start_render_scale;      // the automatic scale chosen at start
    std::function<int()> effective_antialiasing;  // 1..3, the factor drawn now
    std::function<int()> scale_cuts;              // governor steps off the render scale
    std::function<int()> aa_cut;                  // governor's (or a fall-back's) antialiasing cut
    std::function<bool()> smooth_cut;             // smooth motion held to 60 a second
    std::function<bool()> renderer_crashed;       // the GPU renderer's start crashed last time
    std::function<bool()> retry_next_start;
    std::function<int()> started_with;  // the 3D renderer the run started with: 0 CPU, 1 GPU, 2 Auto
    std::function<bool()> on_gpu;       // the 3D is drawn on the GPU now
    std::function<bool()> failed_now;   // the GPU's 3D failed during this run
    std::function<std::string()> cpu_fallback_note;
    std::function<int()> refresh_rate;  // Hz of the window's display, rounded; 0 unknown
    std::function<bool()> crt_failed;   // the CRT colour pass cannot run on this renderer
};

struct HostMenu {
    game_menu* menu = nullptr;
    MenuSettings settings;
    MenuSound sound;
    MenuPicture picture;

    // The host's flags.
    bool* main_loop_running = nullptr;   // cleared: the run ends with the normal shutdown
    bool* restart_after_quit = nullptr;  // set: the program starts itself again after the quit
    bool* match_board_loaded = nullptr;  // the board holds an online match's game
    bool* paused = nullptr;              // the P key's two pause flags
    bool* paused_alt = nullptr;
    bool* service_menu_request = nullptr;                      // the arcade's own test menu is asked for
    int32_t* free_camera_request = nullptr;                    // -1 none, 0 off, 1 on; applied after the menu closes
    std::vector<uint8_t>* arcade_settings_snapshot = nullptr;  // empty: no Arcade page visit pending
    std::function<int()> online_mode;                          // 0 idle .. 3 in a match, 4 watching
    std::function<bool()> free_camera_on;

    // The running game, and the games whose ROM sets were found at start.
    const tk::GameDesc* game = nullptr;
    bool troupe_match = false;  // the running game is the Troupe Match edition
    std::vector<const tk::GameDesc*> versions;
    std::vector<uint8_t>* backup = nullptr;  // the board's backup RAM

    // The host's operations.
    std::function<void()> wait_idle;  // the game's thread idle (nothing on that thread or unstarted)
    std::function<void()> restart_game;
    std::function<void()> reset_board;
    std::function<void(bool pc)> set_pc_play_style;
    std::function<bool()> update_note_due;
    std::function<bool(const std::string& url, std::string& error)> open_url;
    std::function<void()> pause_sound_with_menu;  // the audio paused or resumed for the menu's state
    std::function<void()> add_troupe_match;       // the file dialog of Add Troupe Match
    std::function<bool()> add_choosing;           // its dialog is open
    std::function<std::string()> add_error;       // its failure, in the current language; "" none
    std::function<void()> toggle_troupe_match_mode;

    // The controls: what the Controls pages' rows call.
    std::function<std::string(int player)> controller_summary;
    std::function<void(int player, int delta)> choose_pad;
    std::function<void()> swap_pads;
    std::function<void(int player)> button_setup;
    std::function<void(int player)> reset_controls;
    std::function<std::string(int player, int set, int action)> key_binding_text;
    std::function<void(int player, int set, int action)> capture_key;
    std::function<std::string(int player, int set, int action)> pad_binding_text;
    std::function<void(int player, int set, int action)> capture_pad_button;

    // The window and the picture's rows.
    std::function<bool()> is_fullscreen;
    std::function<void(bool on)> set_fullscreen;
    std::function<void(int step)> step_picture_shape;
    std::function<void(int step)> step_window_scale;
    std::function<void(int step)> step_render_scale;
    std::function<void(int step)> step_antialiasing;
    std::function<void(int step)> step_renderer_3d;
    std::function<void()> toggle_graphics_driver;
    std::function<void()> toggle_smooth_motion;
    std::function<void()> toggle_vsync;
    std::function<void(bool linear)> background_scale_mode;  // the backgrounds' texture filtering
    std::function<void(bool arcade)> arcade_texture_detail;  // the 3D's texture-detail switch

    // The online pages, absent (empty) until they exist: the main online page with its back
    // action, the rows of a running match appended to a page, and the version tag refreshed
    // before the online page is built.
    std::function<menu_page(std::function<void()> back)> online_page;
    std::function<void(std::vector<menu_item>& rows)> match_rows;
    std::function<void()> refresh_net_version_tag;
};
