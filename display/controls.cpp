#include "display/controls.h"

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include "localisation/tr.h"

namespace {

const char* const action_names[control_action_count] = {
    "up",          "down",       "left",       "right",     "guard", "punch", "kick", "escape",
    "guard_punch", "punch_kick", "guard_kick", "all_three", "start", "coin",  "menu",
};

constexpr int32_t default_keys[2][control_action_count] = {
    {82, 81, 80, 79, 29, 27, 6, 25, 0, 0, 0, 0, 30, 0, 0},  // arrows, Z X C V, 1
    {12, 14, 13, 15, 5, 17, 16, 54, 0, 0, 0, 0, 31, 0, 0},  // I K J L, B N M comma, 2
};
constexpr int32_t default_pad[control_action_count] = {-1, -1, -1, -1, 2, 0, 1, 3, 100, 10, 9, 101, 6, -1, 4};

constexpr int32_t scancode_backspace = 42;
constexpr int32_t scancode_delete = 76;
constexpr int32_t pad_back = 4;
constexpr int32_t trigger_pull = 16001;  // how far a trigger must go to bind it

// The host's own keys and the fixed coin, test and service keys never become bindings.
bool host_key(int32_t scancode) {
    switch (scancode) {
    case 19:  // P
    case 43:  // Tab
    case 60:  // F3
    case 61:  // F4
    case 62:  // F5
    case 63:  // F6
    case 66:  // F9
    case 68:  // F11
    case 69:  // F12
    case 34:  // 5
    case 35:  // 6
    case 59:  // F2
    case 38:  // 9
        return true;
    default: return false;
    }
}

// ASCII capitals only, byte by byte, whatever the locale.
std::string capitals(std::string text) {
    for (char& c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 32);
    }
    return text;
}

const char* prefix_of(int player) { return player == 0 ? "p1_" : "p2_"; }

int32_t key_from_text(const std::string& value) {
    if (value == "none") return 0;
    if (value.size() >= 2 && value[0] == '#' && value[1] >= '0' && value[1] <= '9') {
        int32_t number = 0;
        for (size_t i = 1; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
            number = number * 10 + (value[i] - '0');
            if (number > 511) return 511;
        }
        return number;
    }
    return static_cast<int32_t>(SDL_GetScancodeFromName(value.c_str()));
}

int32_t pad_from_text(const std::string& value) {
    if (value == "lefttrigger") return pad_left_trigger;
    if (value == "righttrigger") return pad_right_trigger;
    return static_cast<int32_t>(SDL_GetGamepadButtonFromString(value.c_str()));
}

std::string key_text(int32_t scancode) {
    if (scancode == 0) return "none";
    // Two keys may share a name (Return and the second Return key): a name that reads back as
    // another key is written as the number, so the binding survives the next start.
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    if (name && *name && static_cast<int32_t>(SDL_GetScancodeFromName(name)) == scancode) return name;
    return "#" + std::to_string(scancode);
}

std::string pad_text(int32_t value) {
    if (value == pad_none) return "none";
    if (value == pad_left_trigger) return "lefttrigger";
    if (value == pad_right_trigger) return "righttrigger";
    const char* name = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(value));
    return name && *name ? name : "none";
}

void line(std::string& out, const char* prefix, const std::string& key, const std::string& value) {
    out += prefix;
    out += key;
    out += " = ";
    out += value;
    out += '\n';
}

int32_t& key_slot(const BindingSlot& slot) {
    PlayerControls& p = slot.players[slot.player];
    const int a = static_cast<int>(slot.action);
    return slot.second ? p.key2[a] : p.key[a];
}

int32_t& pad_slot(const BindingSlot& slot) {
    PlayerControls& p = slot.players[slot.player];
    const int a = static_cast<int>(slot.action);
    return slot.second ? p.pad2[a] : p.pad[a];
}

void mark_changed(const BindingSlot& slot) {
    if (slot.changed) *slot.changed = 1;
}

}  // namespace

const char* control_action_name(int action) {
    return action >= 0 && action < control_action_count ? action_names[action] : "";
}

PlayerControls default_controls(int player) {
    PlayerControls c;
    for (int a = 0; a < control_action_count; ++a) {
        c.key[a] = default_keys[player == 0 ? 0 : 1][a];
        c.pad[a] = default_pad[a];
        c.key2[a] = 0;
        c.pad2[a] = pad_none;
    }
    c.pad_name = "auto";
    return c;
}

void read_controls(PlayerControls& controls, const std::map<std::string, std::string>& values, int player) {
    const std::string prefix = prefix_of(player);
    auto find = [&](const std::string& key) -> const std::string* {
        const auto it = values.find(prefix + key);
        return it == values.end() ? nullptr : &it->second;
    };
    for (int a = 0; a < control_action_count; ++a) {
        const std::string name = action_names[a];
        if (const std::string* v = find("key_" + name)) controls.key[a] = key_from_text(*v);
        if (const std::string* v = find("pad_" + name)) controls.pad[a] = pad_from_text(*v);
        if (const std::string* v = find("key2_" + name)) controls.key2[a] = key_from_text(*v);
        if (const std::string* v = find("pad2_" + name)) controls.pad2[a] = pad_from_text(*v);
    }
    if (const std::string* v = find("pad")) controls.pad_name = *v;
}

void write_controls(const PlayerControls& controls, std::string& out, int player) {
    const char* prefix = prefix_of(player);
    // A pad choice holding a line break would end its line early and start another key's.
    if (controls.pad_name.find_first_of("\r\n") == std::string::npos) line(out, prefix, "pad", controls.pad_name);
    for (int a = 0; a < control_action_count; ++a)
        line(out, prefix, std::string("key_") + action_names[a], key_text(controls.key[a]));
    for (int a = first_pad_action; a < control_action_count; ++a)
        line(out, prefix, std::string("pad_") + action_names[a], pad_text(controls.pad[a]));
    for (int a = 0; a < control_action_count; ++a)
        if (controls.key2[a] != 0)
            line(out, prefix, std::string("key2_") + action_names[a], key_text(controls.key2[a]));
    for (int a = first_pad_action; a < control_action_count; ++a)
        if (controls.pad2[a] != pad_none)
            line(out, prefix, std::string("pad2_") + action_names[a], pad_text(controls.pad2[a]));
}

bool key_capture_filter(const BindingSlot& slot, const SDL_Event& event) {
    if (event.type != SDL_EVENT_KEY_DOWN || !slot.players) return false;
    int32_t scancode = static_cast<int32_t>(event.key.scancode);
    if (scancode == scancode_backspace || scancode == scancode_delete) scancode = 0;
    if (host_key(scancode)) return false;
    // One key never drives two bindings, of either player.
    if (scancode != 0)
        for (int p = 0; p < 2; ++p)
            for (int a = 0; a < control_action_count; ++a) {
                if (slot.players[p].key[a] == scancode) slot.players[p].key[a] = 0;
                if (slot.players[p].key2[a] == scancode) slot.players[p].key2[a] = 0;
            }
    key_slot(slot) = scancode;
    mark_changed(slot);
    return true;
}

bool pad_capture_filter(const BindingSlot& slot, const SDL_Event& event) {
    if (!slot.players) return false;
    int32_t value;
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN:
        if (event.key.scancode != scancode_backspace && event.key.scancode != scancode_delete) return false;
        pad_slot(slot) = pad_none;
        mark_changed(slot);
        return true;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        value = event.gbutton.button;
        // Back opens the menu; it is bound only where the slot allows it, and otherwise swallowed.
        if (value == pad_back && !slot.allow_back) return false;
        break;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
        if (event.gaxis.value < trigger_pull) return false;
        if (event.gaxis.axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER)
            value = pad_left_trigger;
        else if (event.gaxis.axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER)
            value = pad_right_trigger;
        else
            return false;
        break;
    default: return false;
    }
    // One pad control drives one of this player's actions; the other player's pad is another pad.
    PlayerControls& p = slot.players[slot.player];
    for (int a = first_pad_action; a < control_action_count; ++a) {
        if (p.pad[a] == value) p.pad[a] = pad_none;
        if (p.pad2[a] == value) p.pad2[a] = pad_none;
    }
    pad_slot(slot) = value;
    mark_changed(slot);
    return true;
}

std::string pad_binding_text(const BindingSlot& slot) {
    if (!slot.players) return "-";
    const int32_t value = pad_slot(slot);
    switch (value) {
    case -1: return "-";
    case 0: return "A";
    case 1: return "B";
    case 2: return "X";
    case 3: return "Y";
    case 4: return "View";
    case 5: return "Guide";
    case 6: return "Start";
    case 7: return tr::str(tr::PAD_LEFT_STICK);
    case 8: return tr::str(tr::PAD_RIGHT_STICK);
    case 9: return "LB";
    case 10: return "RB";
    case 11: return tr::str(tr::PAD_DPAD_UP);
    case 12: return tr::str(tr::PAD_DPAD_DOWN);
    case 13: return tr::str(tr::PAD_DPAD_LEFT);
    case 14: return tr::str(tr::PAD_DPAD_RIGHT);
    case 20: return tr::str(tr::PAD_TOUCHPAD);
    case pad_left_trigger: return "LT";
    case pad_right_trigger: return "RT";
    default: {
        const char* name = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(value));
        return name && *name ? name : "?";
    }
    }
}

std::string start_control_name(const PlayerControls& player1, SDL_Gamepad* const pads[2]) {
    const int start = static_cast<int>(ControlAction::start);
    const int32_t value = player1.pad[start];
    SDL_Gamepad* pad = pads ? pads[0] : nullptr;
    if (value != pad_none && pad) {
        if (value == SDL_GAMEPAD_BUTTON_START) {
            const char* name = SDL_GetGamepadName(pad);
            if (name && SDL_strstr(name, "Steam Deck")) return "MENU";
            switch (SDL_GetGamepadType(pad)) {
            case SDL_GAMEPAD_TYPE_XBOXONE: return "MENU";
            case SDL_GAMEPAD_TYPE_PS3:
            case SDL_GAMEPAD_TYPE_PS4:
            case SDL_GAMEPAD_TYPE_PS5: return "OPTIONS";
            case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO:
            case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
            case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
            case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return "+";
            default: return "START";
            }
        }
        if (value == pad_left_trigger) return "LT";
        if (value == pad_right_trigger) return "RT";
        const char* name = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(value));
        return name && *name ? capitals(name) : "START";
    }
    const int32_t key = player1.key[start];
    if (key == 0) return "-";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(key));
    if (name && *name) return capitals(name);
    return capitals(tr::format(tr::CTL_KEY_N, {{"n", std::to_string(key)}}));
}
