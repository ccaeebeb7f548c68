#include "display/controls_rows.h"

#include <utility>
#include <vector>

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_stdinc.h>

#include "localisation/tr.h"

namespace {

constexpr double toast_seconds = 4;

tr::text action_text(ControlAction action) { return tr::text(tr::CTL_UP.id + static_cast<int>(action)); }

void mark_changed(const ControlSettings& settings) {
    if (settings.changed) *settings.changed = 1;
}

}  // namespace

ControlsRows::ControlsRows(MenuCalls& menu_, PadRegistry& registry_, ControlSettings settings_)
    : menu(menu_), registry(registry_), settings(settings_) {}

BindingSlot ControlsRows::slot(int player, bool second, ControlAction action) const {
    BindingSlot s;
    s.players = settings.players;
    s.player = player;
    s.second = second;
    s.action = action;
    s.changed = settings.changed;
    return s;
}

std::string ControlsRows::pad_choice_text(int player) const {
    std::string name;
    if (SDL_Gamepad* pad = registry.pads[player]) {
        const char* n = SDL_GetGamepadName(pad);
        name = n && *n ? n : tr::str(tr::CTL_GAMEPAD);
    }
    const std::string& choice = settings.players[player].pad_name;
    if (choice == "none") return tr::str(tr::CTL_NONE);
    if (choice == "auto")
        return name.empty() ? tr::str(tr::CTL_ANY_PAD_NONE) : tr::format(tr::CTL_ANY_PAD, {{"pad", name}});
    return name.empty() ? tr::str(tr::CTL_CHOSEN_PAD_GONE) : name;
}

void ControlsRows::step_pad_choice(int player, int step) {
    // Each kind of pad once: two pads of one kind share a GUID, and the assignment tells them
    // apart. Listing it twice would leave the choice stuck on its first place.
    std::vector<std::string> choices = {"auto"};
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    for (int i = 0; i < count; ++i) {
        std::string guid = joystick_guid_text(ids[i]);
        bool listed = false;
        for (const std::string& c : choices) listed = listed || c == guid;
        if (!listed) choices.push_back(std::move(guid));
    }
    SDL_free(ids);
    choices.push_back("none");

    PlayerControls& mine = settings.players[player];
    const int n = static_cast<int>(choices.size());
    int position = 0;
    for (int i = 0; i < n; ++i)
        if (choices[i] == mine.pad_name) {
            position = i;
            break;
        }
    mine.pad_name = choices[((position + step) % n + n) % n];
    PlayerControls& other = settings.players[1 - player];
    if (mine.pad_name != "auto" && mine.pad_name != "none" && other.pad_name == mine.pad_name) other.pad_name = "auto";
    mark_changed(settings);
    registry.assign_players(settings.players);
}

void ControlsRows::swap_pads() {
    const std::string a = registry.pads[0] ? gamepad_guid_text(registry.pads[0]) : "none";
    const std::string b = registry.pads[1] ? gamepad_guid_text(registry.pads[1]) : "none";
    if (a == b) {
        // Two pads of one kind (or none): only the assignment can tell them apart.
        registry.pads_swapped ^= 1;
        std::swap(registry.pads[0], registry.pads[1]);
        return;
    }
    settings.players[0].pad_name = b;
    settings.players[1].pad_name = a;
    mark_changed(settings);
    registry.assign_players(settings.players);
}

void ControlsRows::reset_controls(int player) {
    const int other = 1 - player;
    if (SDL_Gamepad* pad = registry.pads[player]) {
        const std::string guid = gamepad_guid_text(pad);
        if (registry.pads[other] && gamepad_guid_text(registry.pads[other]) == guid)
            menu.toast(tr::str(tr::CTL_RESET_SAME_KIND), toast_seconds);
        else if (settings.pad_mappings && forget_pad_mappings(*settings.pad_mappings, guid))
            menu.toast(tr::str(tr::CTL_RESET_FORGOTTEN), toast_seconds);
    }
    PlayerControls& mine = settings.players[player];
    mine = default_controls(player);
    PlayerControls& theirs = settings.players[other];
    for (int32_t key : mine.key) {
        if (key == 0) continue;
        for (int a = 0; a < control_action_count; ++a) {
            if (theirs.key[a] == key) theirs.key[a] = 0;
            if (theirs.key2[a] == key) theirs.key2[a] = 0;
        }
    }
    mark_changed(settings);
    registry.assign_players(settings.players);
}

std::string ControlsRows::key_binding_text(int player, bool second, ControlAction action) const {
    const PlayerControls& c = settings.players[player];
    const int32_t key = second ? c.key2[static_cast<int>(action)] : c.key[static_cast<int>(action)];
    if (key == 0) return "-";
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(key));
    if (name && *name) return name;
    return tr::format(tr::CTL_KEY_N, {{"n", std::to_string(key)}});
}

void ControlsRows::capture_key_binding(int player, bool second, ControlAction action) {
    const std::string prompt = tr::format(player == 0 ? tr::CTL_PRESS_KEY_P1 : tr::CTL_PRESS_KEY_P2,
                                          {{"control", tr::str(action_text(action))}});
    const BindingSlot s = slot(player, second, action);
    menu.capture(prompt, [s](const SDL_Event& e) { return key_capture_filter(s, e); }, {});
}

void ControlsRows::capture_pad_binding(int player, bool second, ControlAction action) {
    BindingSlot s = slot(player, second, action);
    s.allow_back = !second && (action == ControlAction::coin || action == ControlAction::menu);
    const tr::text text = s.allow_back ? (player == 0 ? tr::CTL_PRESS_PAD_P1 : tr::CTL_PRESS_PAD_P2)
                                       : (player == 0 ? tr::CTL_PRESS_PAD_VIEW_P1 : tr::CTL_PRESS_PAD_VIEW_P2);
    const std::string prompt = tr::format(text, {{"control", tr::str(action_text(action))}});
    menu.capture(prompt, [s](const SDL_Event& e) { return pad_capture_filter(s, e); }, {});
}
