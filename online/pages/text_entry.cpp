#include "online/pages/text_entry.h"

#include <SDL3/SDL_clipboard.h>
#include <SDL3/SDL_stdinc.h>

#include <cstring>

namespace online_menu {

bool type_into(Entry& entry, const std::string& alphabet, size_t max_length, const char* data, size_t count) {
    bool added = false;
    for (size_t i = 0; i < count; ++i) {
        if (alphabet.empty()) continue;
        char c = data[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (alphabet.find(c) == std::string::npos) continue;
        if (entry.text.size() >= max_length) continue;
        entry.text += c;
        added = true;
    }
    if (added) entry.message.clear();
    return added;
}

void paste_into(Entry& entry, const std::string& alphabet, size_t max_length) {
    char* text = SDL_GetClipboardText();
    if (!text) return;
    type_into(entry, alphabet, max_length, text, std::strlen(text));
    SDL_free(text);
}

}  // namespace online_menu
