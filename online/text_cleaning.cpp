#include "online/text_cleaning.h"

#include <cstring>

#include "online/pages/text_entry.h"

namespace {

using online_menu::address_clean_alphabet;
using online_menu::name_alphabet;
using online_menu::room_name_alphabet;

// ASCII case only, whatever the locale: bytes of other scripts are dropped by the alphabets.
unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

bool in_alphabet(const char* alphabet, unsigned char c) {
    return c != 0 && std::strchr(alphabet, static_cast<char>(c)) != nullptr;
}

template <typename Fold>
std::string keep(const std::string& text, const char* alphabet, size_t limit, Fold fold) {
    std::string out;
    for (const char byte : text) {
        const unsigned char c = fold(static_cast<unsigned char>(byte));
        if (in_alphabet(alphabet, c) && out.size() < limit) out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string trim_blanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    return text.substr(start);
}

}  // namespace

std::string clean_player_name(const std::string& text) {
    return trim_blanks(keep(text, name_alphabet, online_menu::name_length, upper));
}

std::string clean_room_name(const std::string& text) {
    return trim_blanks(keep(text, room_name_alphabet, online_menu::room_name_length, upper));
}

std::string clean_address(const std::string& text) {
    return keep(text, address_clean_alphabet, online_menu::address_length, lower);
}
