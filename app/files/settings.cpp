#include "app/files/settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "board/rom_set_loader.h"
#include "display/pad_registry.h"
#include "localisation/languages.h"
#include "net/build_identity.h"
#include "net/release_version.h"
#include "net/update_check.h"
#include "online/text_cleaning.h"
#include "platform/file_read.h"
#include "platform/safe_save.h"

namespace {

using Values = std::map<std::string, std::string>;

constexpr size_t segment_limit = 1100;  // characters of one line read at a time; the rest follows as another
constexpr size_t key_limit = 63;
constexpr size_t value_limit = 1023;
constexpr size_t lobby_limit = 200;
constexpr const char* utf8_mark = "\xEF\xBB\xBF";

// Blanks as the C library's isspace knows them in the "C" locale.
bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool key_char(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

// One segment of a line as " %63[a-z0-9_] = %1023[^\r\n]" matches it: leading blanks, a key of 1 to
// 63 key characters, blanks, '=', blanks, then a value of 1 to 1023 characters up to the line's
// end, trailing blanks kept. The segment ends at its first NUL, as a C string would.
bool match_line(const std::string& segment, std::string& key, std::string& value) {
    const auto* s = reinterpret_cast<const unsigned char*>(segment.c_str());
    while (space(*s)) ++s;
    const unsigned char* key_start = s;
    while (key_char(*s) && size_t(s - key_start) < key_limit) ++s;
    if (s == key_start) return false;
    key.assign(reinterpret_cast<const char*>(key_start), size_t(s - key_start));
    while (space(*s)) ++s;
    if (*s != '=') return false;
    ++s;
    while (space(*s)) ++s;
    const unsigned char* value_start = s;
    while (*s && *s != '\r' && *s != '\n' && size_t(s - value_start) < value_limit) ++s;
    if (s == value_start) return false;
    value.assign(reinterpret_cast<const char*>(value_start), size_t(s - value_start));
    return true;
}

// A decimal integer as atoi and strtoll read one: blanks, a sign, digits; nothing read gives 0.
// Values past 64 bits saturate.
int64_t read_integer(const char*& s, bool& any) {
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    while (space(*u)) ++u;
    bool negative = false;
    if (*u == '+' || *u == '-') negative = *u++ == '-';
    any = digit(*u);
    int64_t value = 0;
    for (; digit(*u); ++u) {
        const int d = *u - '0';
        if (value > (INT64_MAX - d) / 10)
            value = INT64_MAX;
        else
            value = value * 10 + d;
    }
    if (any) s = reinterpret_cast<const char*>(u);
    return negative ? -value : value;
}

int64_t integer_of(const std::string& text) {
    const char* s = text.c_str();
    bool any;
    return read_integer(s, any);
}

int32_t clamp_to(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi)); }

// The file's keys and their last values, and the kept pad mappings in file order.
struct Scan {
    Values values;
    std::vector<std::string> mappings;
    size_t lines = 0;  // lines that held a key
};

// The file's lines into `scan`. The trouble says what kept the file from being read: `missing`
// leaves nothing to lose, anything else is a file there that could not be read whole, whose
// lines must not be taken for all of it.
FileTrouble scan_file(const std::string& path, Scan& scan) {
    std::string segment, key, value;
    bool first = true;
    const auto segment_done = [&] {
        // A UTF-8 mark that an editor put before the first line is no part of its key.
        if (first && segment.rfind(utf8_mark, 0) == 0) segment.erase(0, std::strlen(utf8_mark));
        first = false;
        if (!segment.empty() && match_line(segment, key, value)) {
            ++scan.lines;
            if (key == "pad_mapping")
                scan.mappings.push_back(value);
            else
                scan.values[key] = value;
        }
        segment.clear();
    };
    std::string error;
    FileTrouble trouble;
    const bool read = read_file_pieces(
        path,
        [&](const char* piece, size_t size) {
            for (size_t i = 0; i < size; ++i) {
                segment.push_back(piece[i]);
                if (piece[i] == '\n' || segment.size() >= segment_limit) segment_done();
            }
            return true;
        },
        error, &trouble);
    if (read && !segment.empty()) segment_done();
    return trouble;
}

class Reader {
public:
    explicit Reader(const Values& v) : values(v) {}

    const std::string* find(const char* key) const {
        const auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    }
    bool has(const char* key) const { return values.count(key) != 0; }

    void integer(const char* key, int32_t& field, int32_t lo, int32_t hi) const {
        if (const std::string* v = find(key)) field = clamp_to(integer_of(*v), lo, hi);
    }
    void flag(const char* key, uint8_t& field) const {
        if (const std::string* v = find(key)) field = integer_of(*v) > 0 ? 1 : 0;
    }
    void text(const char* key, std::string& field) const {
        if (const std::string* v = find(key)) field = *v;
    }

private:
    const Values& values;
};

bool release_version(const std::string& text) {
    update_check::version ignored;
    return update_check::parse_version(text, ignored);
}

void read_room_rules(const std::string& text, OnlineSettings& online) {
    int64_t n[6] = {0, 0, 0, 0, 1, 0};
    int count = 0;
    const char* s = text.c_str();
    for (; count < 6; ++count) {
        bool any;
        const int64_t v = read_integer(s, any);
        if (!any) break;
        n[count] = v;
    }
    if (count < 5) return;
    online.rule_side = n[0] != 0;
    online.rule_ostrel = n[1] != 0;
    online.rule_extra = n[2] != 0;
    online.rule_max = clamp_to(n[3], 0, 32);
    online.rule_stage = n[4] != 0;
    online.rule_change = count == 6 && n[5] != 0;
}

void apply(Settings& s, const Scan& scan) {
    const Reader r(scan.values);
    const bool any_key = scan.lines > 0;

    r.integer("scale", s.scale, 0, 6);
    r.integer("picture_shape", s.picture_shape, 0, 4);
    r.integer("volume", s.volume, 0, 100);
    r.integer("music_volume", s.music_volume, 0, 100);
    r.integer("effects_volume", s.effects_volume, 0, 100);
    r.integer("arcade_coins", s.arcade_coins, -2, 26);
    r.integer("renderer_3d", s.renderer_3d, 0, 2);
    r.text("roms_folder", s.roms_folder);
    if (const std::string* v = r.find("game"))
        if (tk::RomSetLoader::find_game(v->c_str())) s.game = *v;
    r.integer("cheat_ostrel", s.cheat_ostrel, 0, 3);
    r.integer("cheat_ostrel_stage", s.cheat_ostrel_stage, 0, 7);
    if (s.cheat_ostrel_stage == 1 || s.cheat_ostrel_stage == 2) s.cheat_ostrel_stage = 7;
    r.flag("arcade_random_order", s.arcade_random_order);
    r.flag("cheat_debug_mode", s.cheat_debug_mode);
    OnlineSettings& o = s.online;
    if (const std::string* v = r.find("online_name")) o.name = clean_player_name(*v);
    if (const std::string* v = r.find("online_address")) o.address = clean_address(*v);
    if (const std::string* v = r.find("online_lobby"))
        if (v->rfind("https://", 0) == 0 || v->rfind("http://", 0) == 0) o.lobby = v->substr(0, lobby_limit);
    r.integer("online_delay", o.delay, -1, 10);
    r.integer("online_port", o.port, 1024, 65535);
    r.integer("online_connection", o.connection, 0, 2);
    r.flag("online_hide_ip", o.hide_ip);
    r.integer("online_max_ping", o.max_ping, 0, 1000);
    r.flag("online_chime", o.chime);
    r.flag("online_stage_select", o.stage_select);
    if (const std::string* v = r.find("online_room_name")) o.room_name = clean_room_name(*v);
    r.integer("online_room_listed", o.room_listed, 0, 2);
    r.integer("online_rooms_show", o.rooms_show, 0, 2);
    r.flag("online_quick_listed", o.quick_listed);
    if (const std::string* v = r.find("online_room_rules")) read_room_rules(*v, o);
    // Files from before the marker had the stage select off by mistake: on once.
    if (any_key && !r.has("online_stage_select_on")) {
        if (!o.stage_select)
            std::fputs("settings: stage select online turned on (once: Online > Settings turns it off)\n", stderr);
        o.stage_select = 1;
        s.changed = 1;
    }
    r.text("gpu_3d_failed", s.gpu_3d_failed);
    std::string failed_build;
    r.text("gpu_3d_failed_build", failed_build);
    r.flag("fullscreen", s.fullscreen);
    r.flag("arcade_mode", s.arcade_mode);
    r.flag("frame_timings", s.frame_timings);
    r.flag("show_fps", s.show_fps);
    r.flag("hud", s.hud);
    r.flag("vsync", s.vsync);
    s.frame_limit = 120;
    r.integer("frame_limit", s.frame_limit, -1, 1000);
    if (s.frame_limit != -1 && s.frame_limit != 0 && s.frame_limit != 30 && s.frame_limit != 60 && s.frame_limit != 144)
        s.frame_limit = 120;
    r.flag("smooth_motion", s.smooth_motion);
    r.flag("smooth_backgrounds", s.background_filter);
    r.flag("background_filter", s.background_filter);
    r.flag("sharp_textures", s.sharp_textures);
    r.integer("screen_filter", s.screen_filter, 0, 2);
    r.integer("crt_colours", s.crt_colours, 0, 5);
    r.integer("brightness", s.brightness, 50, 150);
    r.integer("gamma", s.gamma, 50, 200);
    r.integer("graphics", s.graphics, 0, 1);
    r.integer("antialiasing", s.antialiasing, 1, 3);
    r.integer("window_scale", s.window_scale, 0, 16);
    r.integer("window_w", s.window_w, 0, 65535);
    r.integer("window_h", s.window_h, 0, 65535);
    r.integer("window_x", s.window_x, -65535, 65535);
    r.integer("window_y", s.window_y, -65535, 65535);
    r.flag("window_maximised", s.window_maximised);
    if (s.window_w <= 63 || s.window_h <= 47) s.window_w = s.window_h = 0;
    r.flag("troupe_match_1v1", s.troupe_match_1v1);
    r.flag("log", s.log);
    r.flag("update_check", s.update_check);
    if (const std::string* v = r.find("update_checked")) s.update_checked = std::max<int64_t>(integer_of(*v), 0);
    const std::string* tag = r.find("update_tag");
    const std::string* url = r.find("update_url");
    if (tag && url && release_version(*tag) && update_check::is_release_page(*url, update_check::repository)) {
        s.update_tag = *tag;
        s.update_url = *url;
    }
    if (const std::string* v = r.find("update_seen"))
        if (release_version(*v)) s.update_seen = *v;
    if (const std::string* v = r.find("language")) {
        int ignored;
        s.language = tr::parse_language(*v, ignored) ? *v : "auto";
    }
    r.flag("fullscreen_window", s.fullscreen_window);
    r.flag("fullscreen_exclusive", s.fullscreen_exclusive);
    if (s.antialiasing == 0) s.antialiasing = 1;
    read_controls(s.players[0], scan.values, 0);
    read_controls(s.players[1], scan.values, 1);
    s.pad_mappings.insert(s.pad_mappings.end(), scan.mappings.begin(), scan.mappings.end());
    const size_t mappings_read = s.pad_mappings.size();
    if (const size_t dropped = keep_one_mapping_a_pad(s.pad_mappings))
        std::fprintf(stderr,
                     "settings: %zu of the %zu pad_mapping lines left out: one a pad (the last), %zu pads at most\n",
                     dropped, mappings_read, most_pad_mappings);
    // A file without a version is from before versions were written.
    s.settings_version = 0;
    r.integer("settings_version", s.settings_version, 0, 1000);
    const int version = s.settings_version;
    // Arcade mode once coined with a tap of View: it stays the coin.
    if (s.arcade_mode && !r.has("p1_pad_menu")) {
        const int coin = static_cast<int>(ControlAction::coin), menu = static_cast<int>(ControlAction::menu);
        for (PlayerControls& p : s.players)
            if (p.pad[coin] == pad_none && p.pad[menu] == SDL_GAMEPAD_BUTTON_BACK) {
                p.pad[coin] = SDL_GAMEPAD_BUTTON_BACK;
                p.pad[menu] = pad_none;
                s.changed = 1;
                std::fputs(
                    "settings: View tapped stays the arcade way's coin (the menu: L3 + R3, the touchpad, View + Start "
                    "or Esc)\n",
                    stderr);
            }
    }
    // The GPU's failures are remembered for the build that had them only.
    if (!s.gpu_3d_failed.empty()) {
        if (version <= 2) {
            std::fprintf(
                stderr,
                "settings: the GPU's failures remembered by an older build forgotten (%s): the GPU tried again\n",
                s.gpu_3d_failed.c_str());
            s.gpu_3d_failed.clear();
            s.changed = 1;
        } else if (failed_build != update_check::build_identity()) {
            std::fprintf(
                stderr,
                "settings: the GPU's failures remembered by %s forgotten (%s): this build tries the GPU again\n",
                failed_build.empty() ? "an older build" : failed_build.c_str(), s.gpu_3d_failed.c_str());
            s.gpu_3d_failed.clear();
            s.changed = 1;
        }
    }
    if (version <= 2 && any_key) s.changed = 1;
    s.settings_version = settings_version_now;
}

bool has_line_break(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

class Lines {
public:
    Lines(std::string& out, bool& logged) : out(out), logged(logged) {}

    void integer(const char* key, int64_t value) { put(key, std::to_string(value)); }
    // A text holding a line break would end its line early and start another key's: such a
    // text is left out, and the first one of the run logged.
    bool text(const char* key, const std::string& value) {
        if (!fits(key, value)) return false;
        put(key, value);
        return true;
    }
    bool fits(const char* key, const std::string& value) {
        if (!has_line_break(value)) return true;
        if (!logged) {
            std::fprintf(stderr, "settings: %s holds a line break: left out of settings.ini\n", key);
            logged = true;
        }
        return false;
    }

private:
    void put(const char* key, const std::string& value) {
        out += key;
        out += " = ";
        out += value;
        out += '\n';
    }

    std::string& out;
    bool& logged;
};

int32_t written(int32_t field, const RunOverride& o) { return o.active && field == o.run ? o.saved : field; }

}  // namespace

void apply_steam_deck_defaults(Settings& settings) {
    settings.fullscreen = 1;
    settings.scale = 2;
    settings.picture_shape = 2;
}

bool ConfigReader::read(Settings& settings, const std::string& path) {
    Scan scan;
    const FileTrouble trouble = scan_file(path, scan);
    if (trouble.kind == FileTrouble::missing) return true;
    if (trouble.kind != FileTrouble::none) {
        std::fprintf(stderr, "settings: can't read %s (%s): this run has the defaults, and the file is left as it is\n",
                     path.c_str(), trouble.text().c_str());
        return false;
    }
    apply(settings, scan);
    return true;
}

uint8_t ConfigReader::read_log(const std::string& path) {
    Scan scan;
    uint8_t log = 1;
    if (scan_file(path, scan).kind == FileTrouble::none) Reader(scan.values).flag("log", log);
    return log;
}

std::string ConfigWriter::text(const Settings& s) {
    std::string out = "# Quazar 3 settings (the in-game menu writes these)\n";
    Lines l(out, line_break_logged);
    const OnlineSettings& o = s.online;
    l.integer("settings_version", settings_version_now);
    l.integer("scale", written(s.scale, s.scale_override));
    l.integer("picture_shape", written(s.picture_shape, s.picture_shape_override));
    l.integer("fullscreen", written(s.fullscreen, s.fullscreen_override));
    l.integer("volume", s.volume);
    l.integer("arcade_mode", s.arcade_mode);
    l.integer("show_fps", s.show_fps);
    l.integer("smooth_motion", s.smooth_motion);
    l.integer("renderer_3d", s.renderer_3d);
    l.integer("background_filter", s.background_filter);
    if (!s.roms_folder.empty()) l.text("roms_folder", s.roms_folder);
    if (!s.game.empty()) l.text("game", s.game);
    if (s.cheat_ostrel != 0) l.integer("cheat_ostrel", s.cheat_ostrel);
    l.integer("cheat_ostrel_stage", s.cheat_ostrel_stage);
    if (s.arcade_random_order) l.integer("arcade_random_order", 1);
    if (s.cheat_debug_mode) l.integer("cheat_debug_mode", 1);
    l.integer("troupe_match_1v1", s.troupe_match_1v1);
    if (!s.log) l.integer("log", 0);
    l.integer("update_check", s.update_check);
    l.integer("update_checked", s.update_checked);
    // The reader takes the tag and its page only together.
    if (!s.update_tag.empty() && l.fits("update_tag", s.update_tag) && l.fits("update_url", s.update_url)) {
        l.text("update_tag", s.update_tag);
        l.text("update_url", s.update_url);
    }
    if (!s.update_seen.empty()) l.text("update_seen", s.update_seen);
    l.text("language", s.language);
    if (s.fullscreen_window) l.integer("fullscreen_window", 1);
    if (s.fullscreen_exclusive) l.integer("fullscreen_exclusive", 1);
    if (!s.gpu_3d_failed.empty() && l.text("gpu_3d_failed", s.gpu_3d_failed))
        l.text("gpu_3d_failed_build", update_check::build_identity());
    l.integer("crt_colours", s.crt_colours);
    l.integer("brightness", s.brightness);
    l.integer("gamma", s.gamma);
    l.integer("sharp_textures", s.sharp_textures);
    l.integer("hud", s.hud);
    l.integer("vsync", s.vsync);
    l.integer("frame_limit", s.frame_limit);
    if (s.graphics != 0) l.integer("graphics", s.graphics);
    l.integer("window_scale", s.window_scale);
    if (s.window_w > 0) {
        l.integer("window_w", s.window_w);
        l.integer("window_h", s.window_h);
        l.integer("window_x", s.window_x);
        l.integer("window_y", s.window_y);
        l.integer("window_maximised", s.window_maximised);
    }
    l.integer("screen_filter", s.screen_filter);
    l.integer("antialiasing", s.antialiasing);
    l.integer("music_volume", s.music_volume);
    l.integer("effects_volume", s.effects_volume);
    l.integer("arcade_coins", s.arcade_coins);
    l.integer("frame_timings", s.frame_timings);
    l.text("online_name", o.name);
    l.integer("online_delay", o.delay);
    l.integer("online_connection", o.connection);
    l.integer("online_port", o.port);
    if (!o.address.empty()) l.text("online_address", o.address);
    if (!o.lobby.empty()) l.text("online_lobby", o.lobby);
    l.integer("online_hide_ip", o.hide_ip);
    l.integer("online_max_ping", o.max_ping);
    l.integer("online_chime", o.chime);
    l.integer("online_stage_select", o.stage_select);
    l.integer("online_stage_select_on", 1);
    if (!o.room_name.empty()) l.text("online_room_name", o.room_name);
    l.integer("online_room_listed", o.room_listed);
    l.integer("online_rooms_show", o.rooms_show);
    l.integer("online_quick_listed", o.quick_listed);
    char rules[96];
    std::snprintf(rules, sizeof rules, "%d %d %d %d %d %d", o.rule_side, o.rule_ostrel, o.rule_extra, o.rule_max,
                  o.rule_stage, o.rule_change);
    l.text("online_room_rules", rules);
    for (int p = 0; p < 2; ++p) {
        l.fits(p == 0 ? "p1_pad" : "p2_pad", s.players[p].pad_name);
        write_controls(s.players[p], out, p);
    }
    for (const std::string& mapping : s.pad_mappings) l.text("pad_mapping", mapping);
    return out;
}

void ConfigWriter::keep_unread(const std::string& path) { unread = path; }

bool ConfigWriter::write(const Settings& settings, const std::string& path) {
    // A file that is there and could not be read may hold every setting the user has: the
    // run's settings are not worth its loss.
    if (!unread.empty() && path == unread) return false;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    const std::string contents = text(settings);
    if (SafeSaveKeepingFile(path, contents.data(), contents.size())) return true;
    if (!failure_logged) {
        std::fprintf(stderr, "couldn't save the settings in %s\n", path.c_str());
        failure_logged = true;
    }
    return false;
}
