// The text entry's event handler, the default room name and the objection to a program link
// during an activity.

#include <cstring>

#include "menu/game_menu.h"
#include "online/pages/online_pages.h"
#include "online/pages/text_entry.h"
#include "online/text_cleaning.h"

namespace online_menu {

namespace {

constexpr SDL_Keymod ctrl_or_gui = 0x0cc0;
constexpr SDL_Keymod shift_ctrl_or_gui = 0x0cc3;

void delete_last(Entry& entry) {
    if (!entry.text.empty()) entry.text.pop_back();
    entry.message.clear();
}

bool letter_or_digit(SDL_Keycode key) { return (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9'); }

bool key_down(game_menu& menu, Entry& entry, const std::string& alphabet, size_t max_length,
              const SDL_KeyboardEvent& key, const std::function<void()>& confirm, const std::function<void()>& back,
              const std::function<void()>& changed) {
    if (key.scancode == SDL_SCANCODE_BACKSPACE) {
        delete_last(entry);
        return true;
    }
    // The text-input events that come with a held key do the typing.
    if (key.repeat) return true;
    if (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) {
        confirm();
        return true;
    }
    if (key.scancode == SDL_SCANCODE_ESCAPE) {
        back();
        return true;
    }
    const bool ctrl = (key.mod & ctrl_or_gui) != 0;
    if (key.key == SDLK_V && ctrl) {
        paste_into(entry, alphabet, max_length);
        changed();
        return true;
    }
    // The key press that switched the prompts from the pad to the keyboard started text input,
    // and no text-input event follows for it: its character is typed here, once.
    if (menu.text_input_fresh && letter_or_digit(key.key)) {
        if ((key.mod & shift_ctrl_or_gui) == 0) {
            const char c = static_cast<char>(key.key);
            if (type_into(entry, alphabet, max_length, &c, 1)) changed();
            return true;
        }
        return !ctrl;
    }
    // Arrows, function keys and the like go on to the menu.
    if (key.key < 32 || key.key > 126) return false;
    return !ctrl;
}

}  // namespace

bool entry_event(game_menu& menu, Entry& entry, const std::string& alphabet, size_t max_length, const SDL_Event& event,
                 std::function<void()> confirm, std::function<void()> back, std::function<void()> changed) {
    switch (event.type) {
    case SDL_EVENT_TEXT_INPUT: {
        const char* text = event.text.text ? event.text.text : "";
        if (type_into(entry, alphabet, max_length, text, std::strlen(text))) changed();
        return true;
    }
    case SDL_EVENT_KEY_DOWN: return key_down(menu, entry, alphabet, max_length, event.key, confirm, back, changed);
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        switch (event.gbutton.button) {
        case SDL_GAMEPAD_BUTTON_EAST: back(); return true;
        case SDL_GAMEPAD_BUTTON_WEST: delete_last(entry); return true;
        case SDL_GAMEPAD_BUTTON_NORTH:
            paste_into(entry, alphabet, max_length);
            changed();
            return true;
        case SDL_GAMEPAD_BUTTON_START: confirm(); return true;
        default: return false;  // South reaches the menu, which types the selected key
        }
    default: return false;
    }
}

std::string room_name_or_default(const OnlineSettings& settings) {
    if (!settings.room_name.empty()) return settings.room_name;
    return clean_room_name(settings.name + "'S ROOM");
}

}  // namespace online_menu

tr::line Online::link_busy_reason() const {
    if (mode == 1 || mode == 2 || mode == 3) return tr::line(tr::LINK_FINISH_FIRST);
    return {};
}
