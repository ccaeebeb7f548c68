#include "online/online_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "online/online.h"
#include "online/pages/online_checks.h"
#include "online/pages/text_entry.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_address_byte(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// Where a dotted IPv4 address that begins at `start` ends, and where its fourth group begins;
// false when four groups of 1 to 3 digits are not there or a digit or '.' follows them.
bool ipv4_at(const std::string& text, size_t start, size_t& last_group, size_t& end) {
    size_t at = start;
    for (int group = 0; group < 4; ++group) {
        const size_t digits_from = at;
        while (at < text.size() && is_digit(text[at])) ++at;
        const size_t digits = at - digits_from;
        if (digits < 1 || digits > 3) return false;
        if (group == 3) {
            last_group = digits_from;
            end = at;
            return at == text.size() || (!is_digit(text[at]) && text[at] != '.');
        }
        if (at >= text.size() || text[at] != '.') return false;
        ++at;
    }
    return false;
}

}  // namespace

void online_log(const std::string& text) { std::fprintf(stderr, "online: %s\n", mask_addresses(text).c_str()); }

std::string mask_addresses(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (is_digit(c) && (i == 0 || (!is_digit(text[i - 1]) && text[i - 1] != '.'))) {
            size_t last_group = 0, end = 0;
            if (ipv4_at(text, i, last_group, end)) {
                out.append(text, i, last_group - i);
                out += 'x';
                i = end;
                continue;
            }
        } else if (c == '[') {
            const size_t close = text.find(']', i + 1);
            bool masked = close != std::string::npos && close - i - 1 >= 3;
            for (size_t k = i + 1; masked && k < close; ++k) masked = is_address_byte(text[k]);
            if (masked) {
                const size_t first = text.find(':', i + 1);
                const size_t second = first < close ? text.find(':', first + 1) : std::string::npos;
                if (second < close)
                    out.append(text, i, second - i);
                else
                    out += '[';
                out += ":...]";
                i = close + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

std::string masked_copy(const std::string& text) { return mask_addresses(text); }

std::string short_address(const std::string& text) {
    if (text.empty()) return "none";
    if (text[0] == '[') {
        // A short host would otherwise take its bracket and port into the cut.
        const size_t close = text.find(']');
        return text.substr(0, std::min<size_t>(10, close)) + "...]" +
               (close == std::string::npos ? std::string() : text.substr(close + 1));
    }
    const size_t dot = text.rfind('.');
    const size_t colon = text.rfind(':');
    if (dot != std::string::npos && colon != std::string::npos && colon > dot)
        return text.substr(0, dot + 1) + "x" + text.substr(colon);
    return text;
}

std::string addresses_text(const std::vector<std::string>& addresses) {
    if (addresses.empty()) return "none";
    std::string out;
    for (const std::string& address : addresses) {
        if (!out.empty()) out += ", ";
        out += short_address(address);
    }
    return out;
}

std::string clean_room_code(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != 0 && std::strchr(online_menu::code_alphabet, c) && out.size() < online_menu::code_length) out += c;
    }
    return out;
}

bool is_clean_code(const std::string& text) { return clean_room_code(text) == text; }

bool is_room_code(const std::string& text) { return text.size() == 6 && is_clean_code(text); }

std::string country_or_empty(const std::string& text) {
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    return text.size() == 2 && upper(text[0]) && upper(text[1]) ? text : std::string();
}

bool is_private_ipv4(const std::string& text) {
    unsigned n[4];
    char after;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &n[0], &n[1], &n[2], &n[3], &after) < 4) return false;
    return n[0] == 10 || (n[0] == 169 && n[1] == 254) || (n[0] == 172 && n[1] >= 16 && n[1] <= 31) ||
           (n[0] == 192 && n[1] == 168);
}

bool is_local_lobby(const std::string& text) { return is_local_lobby_text(text.data(), text.size()); }

bool is_hex_key(const std::string& text, size_t length) { return is_hex_text(text, length); }

std::string Online::side_country(int side) const {
    if (mode == 4) return country_or_empty(watch_countries[side & 1]);
    const int own_side = is_host ? 0 : 1;
    return (side & 1) == own_side ? own_country : opponent_country;
}

bool Online::listed_code(const std::string& code) const {
    const std::string clean = clean_room_code(code);
    if (clean.empty()) return false;
    for (const RoomRow& row : rooms)
        if (row.is_room2 && (row.code == clean || row.watch == clean)) return true;
    return false;
}
