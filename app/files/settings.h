// Every user preference in one record, `Settings`, owned by SDL_main for the run and kept in
// settings.ini in the data folder: read once at start-up by `ConfigReader`, written back whole by
// `ConfigWriter`. Lines are "key = value"; the first written line after the comment is
// "settings_version = 3".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/controls.h"
#include "online/online_settings.h"

// A command-line option that sets a setting for this run only: the writer writes `saved` while
// the field still holds `run`; once the user changes the setting, the new value is written.
struct RunOverride {
    uint8_t active = 0;
    int32_t saved = 0;
    int32_t run = 0;

    bool operator==(const RunOverride&) const = default;
};

inline constexpr int settings_version_now = 3;

// Integers are clamped into the ranges given when read; flags hold 0 or 1.
struct Settings {
    int32_t settings_version = settings_version_now;
    uint8_t changed = 0;        // set by the reader when the file must be written back at once
    int32_t scale = 0;          // 0..6; 0 the automatic render scale
    int32_t picture_shape = 0;  // 0..4
    int32_t volume = 100;       // 0..100
    int32_t renderer_3d = 2;    // 0 CPU, 1 GPU, 2 Auto
    int32_t music_volume = 100;
    int32_t effects_volume = 100;
    int32_t arcade_coins = -2;  // -2..26
    std::string roms_folder;
    int32_t cheat_ostrel = 0;        // 0..3
    int32_t cheat_ostrel_stage = 7;  // 0, 3, 4, 5, 6 or 7
    uint8_t arcade_random_order = 0;
    uint8_t cheat_debug_mode = 0;
    std::string language = "auto";  // "auto" or a language code
    uint8_t log = 1;
    uint8_t troupe_match_1v1 = 1;
    std::string game;           // a game id
    std::string gpu_3d_failed;  // blank-separated GPU driver names on which the 3D failed
    uint8_t fullscreen = 0;
    uint8_t arcade_mode = 0;
    uint8_t show_fps = 0;
    uint8_t smooth_motion = 1;
    uint8_t hud = 1;
    uint8_t vsync = 1;
    int32_t frame_limit = -1;  // -1, 0, 30, 60, 120 or 144
    uint8_t fullscreen_window = 0;
    uint8_t fullscreen_exclusive = 0;
    uint8_t frame_timings = 0;
    uint8_t background_filter = 1;
    uint8_t sharp_textures = 1;
    int32_t screen_filter = 0;  // 0..2
    OnlineSettings online;
    int32_t crt_colours = 0;   // 0..5
    int32_t brightness = 100;  // 50..150 percent
    int32_t gamma = 100;       // 50..200 percent
    int32_t graphics = 0;      // 0..1
    int32_t antialiasing = 1;  // 1..3
    int32_t window_scale = 0;  // 0..16; 0 Free
    int32_t window_w = 0;      // 0..65535; 0 no remembered window
    int32_t window_h = 0;
    int32_t window_x = 0;  // -65535..65535
    int32_t window_y = 0;
    uint8_t window_maximised = 0;
    PlayerControls players[2] = {default_controls(0), default_controls(1)};
    std::vector<std::string> pad_mappings;  // whole SDL gamepad mappings, in file order
    uint8_t update_check = 1;
    int64_t update_checked = 0;  // 0 or more
    std::string update_tag;
    std::string update_url;
    std::string update_seen;
    RunOverride scale_override;
    RunOverride picture_shape_override;
    RunOverride fullscreen_override;

    bool operator==(const Settings&) const = default;
};

// The defaults on a Steam Deck, set before the file is read (the file's values still win).
void apply_steam_deck_defaults(Settings& settings);

class ConfigReader {
public:
    // Fills the record from the file: later lines win, unknown keys are ignored, numbers are
    // clamped, rejected texts keep the field's value, the pad mappings keep one a pad, and older
    // files are brought up to date (setting `changed` when they must be written back). A missing
    // file leaves every field as it is; so does one that is there and cannot be read whole (not
    // a plain file, unreadable, a read that fails), which is logged and gives false.
    static bool read(Settings& settings, const std::string& path);

    // The `log` key alone, for the log set-up before the settings are read: 1 unless the file
    // turns the log off.
    static uint8_t read_log(const std::string& path);
};

class ConfigWriter {
public:
    // Rewrites the whole file through its temporary file; true when the new file replaced the
    // old one. The first failure of the run is logged, later ones are not; the old file stays.
    // A symbolic link is written through to its file, and the file keeps its mode.
    bool write(const Settings& settings, const std::string& path);
    // The file at `path` was there and could not be read: it is never written over this run
    // (`write` gives false at once).
    void keep_unread(const std::string& path);

    // The file's text as `write` writes it.
    std::string text(const Settings& settings);

private:
    bool failure_logged = false;
    bool line_break_logged = false;
    std::string unread;
};
