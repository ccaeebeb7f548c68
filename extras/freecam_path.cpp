#include "extras/freecam_path.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace freecam {

double read_number(const char* text, const char** end) {
    if (end) *end = text;
    if (!text) return 0;
    const char* at = text;
    while (*at == ' ' || (*at >= '\t' && *at <= '\r')) ++at;
    bool negative = false;
    if (*at == '+' || *at == '-') negative = *at++ == '-';
    // from_chars takes neither a sign nor the 0x of a hexadecimal number.
    std::chars_format format = std::chars_format::general;
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
        const char c = at[2];
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.';
        if (digit) {
            at += 2;
            format = std::chars_format::hex;
        }
    }
    double value = 0;
    const char* last = at + std::strlen(at);
    const std::from_chars_result result = std::from_chars(at, last, value, format);
    if (result.ptr == at) {
        // "0x" with nothing after it reads as the 0 before the x.
        if (format == std::chars_format::general || at[-1] != 'x') return 0;
        if (end) *end = at - 1;
        return negative ? -0.0 : 0.0;
    }
    if (result.ec == std::errc::result_out_of_range) {
        // As strtod: too large saturates, too small underflows to 0.
        const char* e = std::strpbrk(at, format == std::chars_format::hex ? "pP" : "eE");
        const bool tiny = e && e < result.ptr && e[1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    }
    if (end) *end = result.ptr;
    return negative ? -value : value;
}

namespace {

constexpr size_t line_buffer = 512;  // lines of at most 511 characters; longer ones come in pieces

double number(const std::string& word) { return read_number(word.c_str()); }
float angle(const std::string& word) { return float(number(word)) * degree; }

// "+N" is N after `base`; anything else is absolute.
double time_of(const std::string& word, double base) {
    return !word.empty() && word[0] == '+' ? base + number(word.substr(1)) : number(word);
}

std::vector<std::string> words_of(const char* line) {
    std::vector<std::string> words;
    std::string text(line);
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos) break;
        const size_t end = std::min(text.find_first_of(" \t\r\n", at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// The look words from `first` on; false when they are not a whole look.
bool read_look(const std::vector<std::string>& w, size_t first, Path::Key& key) {
    if (w.size() < first + 2) return false;
    if (w[first] == "lookat") {
        if (w[first + 1] == "game") {
            key.look = 0;
            return true;
        }
        if (w[first + 1] == "fighters") {
            key.look = 1;
            return true;
        }
        return false;
    }
    if (w[first] == "look" && w.size() >= first + 3) {
        key.look = 2;
        key.yaw = angle(w[first + 1]);
        key.pitch = angle(w[first + 2]);
        return true;
    }
    return false;
}

bool read_key(const std::vector<std::string>& w, double& running, Path& path) {
    if (w.size() < 3) return false;
    Path::Key key;
    key.time = time_of(w[1], running);
    size_t look_from = 0;
    if (w[2] == "game") {
        if (w.size() < 5) return false;
        key.place = 0;
        look_from = 3;
    } else if (w[2] == "rel" || w[2] == "pos") {
        if (w.size() < 8) return false;
        key.place = w[2] == "rel" ? 1 : 2;
        for (int i = 0; i < 3; ++i) key.values[i] = float(number(w[3 + size_t(i)]));
        if (key.place == 1) key.values[1] = angle(w[4]);
        look_from = 6;
    } else {
        return false;
    }
    if (!read_look(w, look_from, key)) return false;
    running = key.time;
    path.keys.push_back(key);
    return true;
}

bool read_orbit(const std::vector<std::string>& w, double& running, Path& path) {
    if (w.size() < 5 || w[3] != "through") return false;
    Path::Orbit orbit;
    orbit.start = time_of(w[1], running);
    orbit.end = time_of(w[2], orbit.start);
    orbit.sweep = angle(w[4]);
    // Name and value pairs from the sixth word on; a name left without a value is ignored.
    if (w.size() >= 7) {
        for (size_t i = 5; i + 1 < w.size(); i += 2) {
            if (w[i] == "radius") {
                orbit.radius = float(number(w[i + 1]));
                orbit.has_radius = true;
            } else if (w[i] == "height") {
                orbit.height = float(number(w[i + 1]));
                orbit.has_height = true;
            } else {
                return false;
            }
        }
    }
    if (!(orbit.start < orbit.end)) return false;
    running = orbit.end;
    path.orbits.push_back(orbit);
    return true;
}

bool read_line(const std::vector<std::string>& w, double& running, Path& path) {
    const std::string& first = w[0];
    if (first == "notoast") {
        path.notoast = true;
        return true;
    }
    if (first == "aim") {
        if (w.size() != 2) return false;
        path.aim = float(number(w[1]));
        return true;
    }
    if (first == "key") return read_key(w, running, path);
    if (first == "at") {
        if (w.size() != 3) return false;
        Path::Event event;
        event.time = time_of(w[1], running);
        event.word = w[2];
        running = event.time;
        path.events.push_back(event);
        return true;
    }
    if (first == "orbit") return read_orbit(w, running, path);
    return false;
}

}  // namespace

bool read_path(Path& path, const std::string& file_name) {
    std::FILE* file = std::fopen(file_name.c_str(), "r");
    if (!file) {
        path.error = "can't open " + file_name;
        return false;
    }
    char line[line_buffer];
    double running = 0;
    int number_of_line = 0;
    while (std::fgets(line, sizeof line, file)) {
        ++number_of_line;
        const std::vector<std::string> w = words_of(line);
        if (w.empty()) continue;
        if (!read_line(w, running, path)) {
            path.error = file_name + " line " + std::to_string(number_of_line) + ": not understood";
            std::fclose(file);
            return false;
        }
    }
    std::fclose(file);
    path.loaded = true;
    return true;
}

}  // namespace freecam
