#include "display/button_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_stdinc.h>
#include <SDL3/SDL_timer.h>

#include "localisation/tr.h"

namespace {

constexpr int step_count = 10;
constexpr int menu_step = 9;
constexpr int start_step = 8;
constexpr uint64_t wait_limit_ms = 10000;
constexpr int pressed_limit = 8000;  // an axis this far from rest counts as pressed
constexpr int answer_limit = 16000;  // and this far answers
constexpr int centred_limit = 7999;  // a resting stick this near 0 gets leftx and lefty
constexpr double toast_seconds = 4;

struct SetupStep {
    const char* log_name;
    const char* field;
    tr::text prompt;
    int action;  // the action rebound after the set-up; -1 none
    int button;  // the standard button it is rebound to
};

const SetupStep setup_steps[step_count] = {
    {"Up", "dpup", tr::CTL_UP, -1, -1},
    {"Down", "dpdown", tr::CTL_DOWN, -1, -1},
    {"Left", "dpleft", tr::CTL_LEFT, -1, -1},
    {"Right", "dpright", tr::CTL_RIGHT, -1, -1},
    {"Guard", "x", tr::CTL_GUARD, int(ControlAction::guard), SDL_GAMEPAD_BUTTON_WEST},
    {"Punch", "a", tr::CTL_PUNCH, int(ControlAction::punch), SDL_GAMEPAD_BUTTON_SOUTH},
    {"Kick", "b", tr::CTL_KICK, int(ControlAction::kick), SDL_GAMEPAD_BUTTON_EAST},
    {"Escape", "y", tr::CTL_ESCAPE, int(ControlAction::escape), SDL_GAMEPAD_BUTTON_NORTH},
    {"Start", "start", tr::CTL_START, int(ControlAction::start), SDL_GAMEPAD_BUTTON_START},
    {"Menu (View or Select; Start again if it has none)", "back", tr::SETUP_MENU_STEP, -1, -1},
};

const char* const spare_button_fields[] = {"leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "misc1",
                                           "paddle1",      "paddle2",       "paddle3",     "paddle4"};

// An input as the used set keeps it: both halves of an axis, and an inverted axis, are the axis.
std::string cleaned_input(std::string input) {
    if (input.size() >= 2 && (input[0] == '+' || input[0] == '-')) input.erase(0, 1);
    if (!input.empty() && input.back() == '~') input.pop_back();
    return input;
}

std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    for (const std::string& s : list)
        if (s == item) return true;
    return false;
}

}  // namespace

ButtonSetup::ButtonSetup(MenuCalls& menu_, PadRegistry& registry_, ControlSettings settings_,
                         std::function<uint64_t()> clock_)
    : menu(menu_), registry(registry_), settings(settings_), clock(std::move(clock_)) {}

ButtonSetup::~ButtonSetup() {
    if (joystick) SDL_CloseJoystick(joystick);
}

uint64_t ButtonSetup::now() const { return clock ? clock() : SDL_GetTicks(); }

void ButtonSetup::close() {
    if (joystick) SDL_CloseJoystick(joystick);
    joystick = nullptr;
    player = -1;
}

void ButtonSetup::stop(tr::text toast_text, const char* log_line) {
    close();
    menu.end_capture();
    menu.toast(tr::str(toast_text), toast_seconds);
    if (log_line) std::fputs(log_line, stderr);
}

void ButtonSetup::start(int p) {
    if (p < 0 || p > 1) return;
    SDL_Gamepad* pad = registry.pads[p];
    if (!pad) {
        menu.toast(tr::str(tr::SETUP_NO_PAD), toast_seconds);
        return;
    }
    close();
    joystick = SDL_OpenJoystick(SDL_GetGamepadID(pad));
    if (!joystick) {
        menu.toast(tr::str(tr::SETUP_UNREADABLE), toast_seconds);
        return;
    }
    player = p;
    step = 0;
    held = true;
    skip = false;
    since = now();
    answers.clear();
    rest.clear();
    char* mapping_text = SDL_GetGamepadMapping(pad);
    old_mapping = mapping_text ? mapping_text : "";
    SDL_free(mapping_text);
    const int axes = SDL_GetNumJoystickAxes(joystick);
    for (int k = 0; k < axes; ++k) rest.push_back(SDL_GetJoystickAxis(joystick, k));
    const char* name = SDL_GetJoystickName(joystick);
    std::fprintf(stderr, "set up buttons: player %d, %s (%s): %d buttons, %d hats, %d axes\n", p + 1,
                 name && *name ? name : "(no name)", joystick_guid_text(SDL_GetJoystickID(joystick)).c_str(),
                 SDL_GetNumJoystickButtons(joystick), SDL_GetNumJoystickHats(joystick), axes);
    prompt();
}

void ButtonSetup::prompt() {
    const std::string text = tr::format(tr::SETUP_PRESS, {{"button", tr::str(setup_steps[step].prompt)},
                                                          {"player", std::to_string(player + 1)},
                                                          {"n", std::to_string(step + 1)},
                                                          {"of", std::to_string(step_count)}});
    menu.capture(
        text, [this](const SDL_Event& e) { return on_key(e); }, [this] { on_stop(); });
}

bool ButtonSetup::on_key(const SDL_Event& event) {
    if (event.type == SDL_EVENT_KEY_DOWN &&
        (event.key.scancode == SDL_SCANCODE_DELETE || event.key.scancode == SDL_SCANCODE_BACKSPACE))
        skip = true;
    return false;  // the capture stays; the pad itself is read by polling
}

void ButtonSetup::on_stop() {
    close();
    std::fputs("set up buttons: stopped\n", stderr);
}

void ButtonSetup::poll() {
    if (player < 0) return;
    if (!menu.capturing()) {
        close();
        return;
    }
    if (!SDL_JoystickConnected(joystick)) {
        close();
        menu.end_capture();
        menu.toast(tr::str(tr::SETUP_DISCONNECTED), toast_seconds);
        return;
    }

    // Buttons win over hats and hats over axes; within a kind the lowest index wins.
    std::string input;
    bool pressed = false;
    const int buttons = SDL_GetNumJoystickButtons(joystick);
    for (int i = 0; i < buttons; ++i)
        if (SDL_GetJoystickButton(joystick, i)) {
            pressed = true;
            if (input.empty()) input = "b" + std::to_string(i);
        }
    const int hats = SDL_GetNumJoystickHats(joystick);
    for (int j = 0; j < hats; ++j) {
        const Uint8 v = SDL_GetJoystickHat(joystick, j);
        if (v == SDL_HAT_CENTERED) continue;
        pressed = true;
        if (input.empty() && (v == SDL_HAT_UP || v == SDL_HAT_RIGHT || v == SDL_HAT_DOWN || v == SDL_HAT_LEFT))
            input = "h" + std::to_string(j) + "." + std::to_string(v);
    }
    const int axes = std::min<int>(SDL_GetNumJoystickAxes(joystick), static_cast<int>(rest.size()));
    for (int k = 0; k < axes; ++k) {
        const int32_t d = int32_t(SDL_GetJoystickAxis(joystick, k)) - int32_t(rest[k]);
        if (std::abs(d) > pressed_limit) pressed = true;
        if (input.empty() && std::abs(d) > answer_limit) input = (d < 0 ? "-a" : "+a") + std::to_string(k);
    }

    const uint64_t t = now();
    if (held) {
        if (!pressed) {
            held = false;
            since = t;
        } else if (t - since > wait_limit_ms) {
            stop(tr::SETUP_HELD, "set up buttons: something held for 10 s\n");
        }
        return;  // no answer in a pass that began held
    }

    if (step < menu_step) {
        if (skip) {
            record("");
        } else if (input.empty() || contains(answers, input)) {
            // A repeated input does not restart the ten seconds.
            if (t - since > wait_limit_ms) stop(tr::SETUP_TIMEOUT, "set up buttons: nothing pressed for 10 s\n");
        } else {
            record(input);
        }
        return;
    }

    // The Menu step: Start again means the pad has no View or Select.
    if (skip || (!input.empty() && input == answers[start_step])) {
        record("");
    } else if (input.empty() || contains(answers, input)) {
        if (t - since > wait_limit_ms) {
            std::fputs("set up buttons: Menu not pressed for 10 s: kept as it was\n", stderr);
            answers.push_back("");
            finish();
        }
    } else {
        record(input);
    }
}

void ButtonSetup::record(const std::string& input) {
    std::fprintf(stderr, "set up buttons: %s is %s\n", setup_steps[step].log_name,
                 input.empty() ? "skipped" : input.c_str());
    answers.push_back(input);
    skip = false;
    held = true;
    since = now();
    if (++step == step_count)
        finish();
    else
        prompt();
}

void ButtonSetup::add_field(const std::string& field, const std::string& input) {
    mapping += field + ":" + input + ",";
    written.insert(field);
    used.insert(cleaned_input(input));
}

void ButtonSetup::finish() {
    const int p = player;
    const std::string guid = joystick_guid_text(SDL_GetJoystickID(joystick));
    const std::string name = joystick_mapping_name(SDL_GetJoystickName(joystick));
    const int buttons = SDL_GetNumJoystickButtons(joystick);
    mapping = guid + "," + name + ",";
    written.clear();
    used.clear();

    for (size_t i = 0; i < answers.size() && i < step_count; ++i)
        if (!answers[i].empty()) add_field(setup_steps[i].field, answers[i]);

    // What SDL's old mapping had beyond the answers, where its inputs are still free.
    const std::vector<std::string> items = split_commas(old_mapping);
    for (size_t i = 2; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (item.empty()) continue;
        const size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = item.substr(0, colon);
        const std::string value = item.substr(colon + 1);
        if (key == "platform" || key == "crc" || written.count(key) || used.count(cleaned_input(value))) continue;
        add_field(key, value);
    }

    if (!written.count("leftx") && !used.count("a0") && !used.count("a1") && rest.size() >= 2 &&
        std::abs(int(rest[0])) <= centred_limit && std::abs(int(rest[1])) <= centred_limit) {
        add_field("leftx", "a0");
        add_field("lefty", "a1");
    }

    size_t f = 0;
    constexpr size_t spare_count = std::size(spare_button_fields);
    for (int i = 0; i < buttons; ++i) {
        const std::string input = "b" + std::to_string(i);
        if (used.count(input)) continue;
        while (f < spare_count && written.count(spare_button_fields[f])) ++f;
        if (f == spare_count) break;
        add_field(spare_button_fields[f], input);
    }

    close();
    menu.end_capture();

    const int r = SDL_AddGamepadMapping(mapping.c_str());
    const std::string add_error = r < 0 ? SDL_GetError() : "";
    bool taken = false;
    if (r >= 0) {
        char* in_force = SDL_GetGamepadMappingForGUID(SDL_StringToGUID(guid.c_str()));
        const std::string body = mapping.substr(guid.size() + 1, mapping.size() - guid.size() - 2);
        taken = in_force && std::string(in_force).find(body) != std::string::npos;
        SDL_free(in_force);
    }
    if (!taken) {
        const std::string why = r < 0 ? add_error : "another, from Steam or SDL_GAMECONTROLLERCONFIG, decides";
        std::fprintf(stderr, "set up buttons: the mapping wasn't taken (%s): %s\n", why.c_str(), mapping.c_str());
        menu.toast(tr::str(r < 0 ? tr::SETUP_FAILED : tr::SETUP_STEAM), toast_seconds);
        return;
    }

    std::fprintf(stderr, "set up buttons: %s\n", mapping.c_str());
    registry.stick_layout_guids.erase(guid);
    if (settings.pad_mappings) {
        forget_pad_mappings(*settings.pad_mappings, guid);
        settings.pad_mappings->push_back(mapping);
    }
    const int other = 1 - p;
    const bool other_same_kind = registry.pads[other] && gamepad_guid_text(registry.pads[other]) == guid;
    if (settings.players)
        for (int q = 0; q < 2; ++q) {
            if (q != p && !(registry.pads[q] && gamepad_guid_text(registry.pads[q]) == guid)) continue;
            PlayerControls& c = settings.players[q];
            for (int s = 4; s <= start_step; ++s) {
                if (answers[s].empty()) continue;
                const int b = setup_steps[s].button;
                for (int a = first_pad_action; a < control_action_count; ++a) {
                    if (c.pad[a] == b) c.pad[a] = pad_none;
                    if (c.pad2[a] == b) c.pad2[a] = pad_none;
                }
                c.pad[setup_steps[s].action] = b;
            }
        }
    if (settings.changed) *settings.changed = 1;
    menu.refresh();
    if (other_same_kind)
        menu.toast(
            tr::format(tr::SETUP_DONE_BOTH, {{"player", std::to_string(p + 1)}, {"other", std::to_string(other + 1)}}),
            toast_seconds);
    else
        menu.toast(tr::format(tr::SETUP_DONE, {{"player", std::to_string(p + 1)}}), toast_seconds);
}
