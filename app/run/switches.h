// The user's environment switches, read once at start-up into one record that later parts of
// the program read. A switch counts as set when its variable exists, even with an empty value,
// except QZ3_ROMS, whose empty value counts as absent. QZ3_DATA is the folder rules' own
// (app/files/folders.h); the test automation's switches are read with the test automation.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct UserSwitches {
    bool hidden = false;                    // QZ3_HIDDEN: show nothing, ask nothing
    int64_t quit_after = -1;                // QZ3_QUIT_AFTER: published frames, -1 never
    bool quit_after_set = false;            // QZ3_QUIT_AFTER exists
    bool interpreting = false;              // QZ3_INTERP
    std::optional<std::string> script;      // QZ3_SCRIPT: an input script's path
    std::optional<std::string> roms;        // QZ3_ROMS, never empty
    std::optional<std::string> update_url;  // QZ3_UPDATE_URL
    bool steam_deck = false;                // SteamDeck
    bool window_given = false;              // QZ3_WINDOW with two numbers
    int window_w = 0, window_h = 0;
    int renderer_3d = -1;                      // QZ3_3D: 1 "gpu", 2 "auto", 0 anything else; -1 not set
    bool sdl_render_driver = false;            // SDL_RENDER_DRIVER
    bool sdl_gpu_driver = false;               // SDL_GPU_DRIVER
    bool gpu3d_no_probe = false;               // QZ3_GPU3D_NO_PROBE
    bool gpu3d_probe_any = false;              // QZ3_GPU3D_PROBE_ANY
    bool pace_log = false;                     // QZ3_PACE_LOG
    bool no_emu_thread = false;                // QZ3_NO_EMU_THREAD
    bool no_even_pace = false;                 // QZ3_NO_EVEN_PACE
    bool no_halves = false;                    // QZ3_NO_HALVES
    bool govern = false;                       // QZ3_GOVERN
    std::optional<unsigned long> seed;         // QZ3_SEED, strtoul with base 0
    std::optional<int> versus_count;           // QZ3_VERSUS_COUNT
    std::optional<std::string> sky_lag;        // QZ3_SKY_LAG, read by the frame end
    bool pic_log = false;                      // QZ3_PIC_LOG
    int wide_sky = 1;                          // QZ3_WIDE_SKY: 0 off
    int wide_select = 2;                       // QZ3_WIDE_SELECT, 0..6
    bool wide_select_shots = false;            // QZ3_WIDE_SELECT_SHOTS
    std::string wide_select_shots_value;       // handed to the fill as it is
    bool wide_select_diagnostic = false;       // with QZ3_WIDE_SELECT_SHOTS, or mode 4
    int wide_select_vignette = 55;             // QZ3_WIDE_SELECT_VIGNETTE, 0..100
    std::optional<double> wide_select_usek;    // QZ3_WIDE_SELECT_USEK
    std::optional<double> wide_select_noise;   // QZ3_WIDE_SELECT_NOISE
    std::optional<int> wide_select_streak;     // QZ3_WIDE_SELECT_STREAK
    std::optional<int> wide_select_noise_own;  // QZ3_WIDE_SELECT_NOISE_OWN
};

// Reads every switch from `getenv`.
UserSwitches read_switches(const std::function<const char*(const char*)>& getenv);
