#include "app/run/command_line.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/files/links.h"
#include "app/files/settings.h"
#include "app/run/plain_numbers.h"

const char* const usage_text =
    "usage: qz3 [qz3.zip] [--arcade] [--fullscreen | --window] [--no-sound] [--volume N] [--music N] [--effects N]\n"
    "           [--scale N] [--aspect fit|4:3|16:10|16:9|21:9] [--show-boot] [--interp] [--roms <folder>]\n"
    "           [--host [--port N] | --join ADDRESS[:PORT]] [--game qz3|tm]\n"
    "  --game qz3|tm   play Revision D (qz3) or Troupe Match (tm) this time, whatever Game > Version remembers\n";

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

int clamped(const std::string& text, int low, int high) { return std::clamp(atoi_saturated(text.c_str()), low, high); }

bool is_regular_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Whether atoi finds a number at the start of the text: blanks, an optional sign, a digit.
bool begins_with_number(const std::string& text) {
    size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at != std::string::npos && (text[at] == '+' || text[at] == '-')) ++at;
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// The options that take the next argument as their value (--game has its own message).
bool takes_value(const std::string& option) {
    for (const char* name : {"--volume", "--music", "--effects", "--scale", "--aspect", "--join", "--port", "--roms"})
        if (option == name) return true;
    return false;
}

// The game description's id of a --game value, or empty for a value that names none.
std::string edition_of(const std::string& value) {
    if (value == "qz3") return "qz3";
    if (value == "tm" || value == "qz3tm") return "qz3tm";
    return "";
}

}  // namespace

CommandLineVerdict read_command_line(const std::vector<std::string>& arguments, CommandLine& o, std::string& message) {
    const size_t count = arguments.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string& a = arguments[i];
        const bool has_next = i + 1 < count;
        // The tests run in this order, and the first that matches decides.
        if (a.size() == 6) {
            if (a == "--help") return CommandLineVerdict::usage;
            if (a == "--roms" && has_next) {
                o.rom_folder = arguments[++i];
                continue;
            }
        }
        if (a == "-h") return CommandLineVerdict::usage;
        if (a == "--arcade") {
            o.arcade = true;
            continue;
        }
        if (a.size() > 6 && starts_with(a, "--roms=")) {
            o.rom_folder = a.substr(7);
            continue;
        }
        if (a == "--interp") {
            o.interpreting = true;
            continue;
        }
        if (a == "--fullscreen" || a == "--window") {
            o.fullscreen = a == "--fullscreen" ? 1 : 0;
            continue;
        }
        if (a == "--no-sound") {
            o.sound = false;
            continue;
        }
        if ((a == "--volume" || a == "--music" || a == "--effects") && has_next) {
            // Kept in the settings for good: a value that is no number is refused, not saved as 0.
            const std::string& value = arguments[++i];
            if (!begins_with_number(value)) {
                message = a + " " + value + ": a number from 0 to 100\n";
                return CommandLineVerdict::bad;
            }
            int& field = a == "--volume" ? o.volume : a == "--music" ? o.music : o.effects;
            field = clamped(value, 0, 100);
            continue;
        }
        if (a == "--scale" && has_next) {
            o.scale = clamped(arguments[++i], 1, 6);
            continue;
        }
        if (a == "--aspect" && has_next) {
            static const char* const shapes[] = {"fit", "4:3", "16:10", "16:9", "21:9"};
            const std::string& value = arguments[++i];
            int shape = value == "auto" ? 0 : -1;
            for (int s = 0; s < 5 && shape < 0; ++s)
                if (value == shapes[s]) shape = s;
            if (shape < 0) {
                message = "--aspect: fit, 4:3, 16:10, 16:9 or 21:9\n";
                return CommandLineVerdict::bad;
            }
            o.picture_shape = shape;
            continue;
        }
        if (a == "--show-boot" || a == "--host") {
            (a == "--host" ? o.host : o.show_boot) = true;
            continue;
        }
        if (a == "--join" && has_next) {
            o.join_address = arguments[++i];
            continue;
        }
        if (starts_with(a, "--join=")) {
            o.join_address = a.substr(7);
            continue;
        }
        if ((a == "--port" && has_next) || starts_with(a, "--port=")) {
            o.port = clamped(a == "--port" ? arguments[++i] : a.substr(7), 1024, 65535);
            continue;
        }
        if (a == "--game" || starts_with(a, "--game=")) {
            if (a == "--game" && !has_next) {
                message = "--game: qz3 (Revision D) or tm (Troupe Match)\n";
                return CommandLineVerdict::bad;
            }
            const std::string value = a == "--game" ? arguments[++i] : a.substr(7);
            o.game_id = edition_of(value);
            if (o.game_id.empty()) {
                message = "--game " + value + ": qz3 (Revision D) or tm (Troupe Match)\n";
                return CommandLineVerdict::bad;
            }
            continue;
        }
        if (links::is_link(a)) {
            o.pending_link = a.substr(0, 64);
            break;
        }
        if (starts_with(a, "--")) {
            message = (takes_value(a) ? a + ": missing value" : "unknown option " + a) + "\n";
            return CommandLineVerdict::bad;
        }
        if (starts_with(a, "-psn_")) continue;
        if (!is_regular_file(a)) {
            message = a + ": no such file (options start with --)\n";
            return CommandLineVerdict::bad;
        }
        o.rom_zip = a;
    }
    return CommandLineVerdict::run;
}

namespace {

void override_for_the_run(int32_t& field, RunOverride& override_, int value) {
    override_.active = 1;
    override_.saved = field;
    override_.run = value;
    field = value;
}

}  // namespace

void apply_command_line(const CommandLine& o, Settings& s) {
    if (o.scale > 0) override_for_the_run(s.scale, s.scale_override, o.scale);
    if (o.picture_shape >= 0) override_for_the_run(s.picture_shape, s.picture_shape_override, o.picture_shape);
    if (o.fullscreen >= 0) {
        int32_t fullscreen = s.fullscreen;
        override_for_the_run(fullscreen, s.fullscreen_override, o.fullscreen);
        s.fullscreen = uint8_t(fullscreen);
    }
    // The kept ones are changes like the menu's: settings.ini takes them.
    if (o.arcade) s.arcade_mode = 1;
    if (o.volume >= 0) s.volume = o.volume;
    if (o.music >= 0) s.music_volume = o.music;
    if (o.effects >= 0) s.effects_volume = o.effects;
    if (o.arcade || o.volume >= 0 || o.music >= 0 || o.effects >= 0) s.changed = 1;
}

size_t choose_edition(const std::vector<EditionOffer>& offers, const std::string& game_option,
                      const std::string& setting_game, std::string& log_line) {
    const std::string& wanted = game_option.empty() ? setting_game : game_option;
    size_t chosen = 0;
    bool found = false;
    for (size_t i = 0; i < offers.size() && !found; ++i)
        if (offers[i].id == wanted) chosen = i, found = true;
    if (!game_option.empty() && !offers.empty()) {
        if (found)
            log_line = "--game: " + offers[chosen].title + " for this run (Game > Version kept as it was)\n";
        else
            log_line = std::string("--game: ") + (game_option == "qz3tm" ? "Troupe Match" : "Revision D") +
                       " isn't in the ROM folder's zips: playing " + offers[chosen].title + "\n";
    }
    return chosen;
}
