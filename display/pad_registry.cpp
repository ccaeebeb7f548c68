#include "display/pad_registry.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

namespace {

constexpr int16_t rest_limit = 8000;  // an axis this near 0 is at rest

bool left_alone(SDL_JoystickType type) {
    switch (type) {
    case SDL_JOYSTICK_TYPE_WHEEL:
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
    case SDL_JOYSTICK_TYPE_GUITAR:
    case SDL_JOYSTICK_TYPE_DRUM_KIT:
    case SDL_JOYSTICK_TYPE_THROTTLE: return true;
    default: return false;
    }
}

bool axis_at_rest(SDL_Joystick* joystick, int axis) {
    Sint16 initial = 0;
    if (SDL_GetJoystickAxisInitialState(joystick, axis, &initial) && std::abs(int(initial)) > rest_limit) return false;
    return std::abs(int(SDL_GetJoystickAxis(joystick, axis))) <= rest_limit;
}

std::string stick_layout(const std::string& guid, const std::string& name, int buttons, int hats, bool centred) {
    static const char* const face_fields[8] = {"a",           "b",           "x", "y", "leftshoulder", "rightshoulder",
                                               "lefttrigger", "righttrigger"};
    std::string m = guid + "," + name + ",";
    for (int i = 0; i < buttons && i < 8; ++i) m += std::string(face_fields[i]) + ":b" + std::to_string(i) + ",";
    if (buttons > 9)
        m += "back:b8,start:b9,";
    else if (buttons == 9)
        m += "start:b8,";
    if (hats > 0) m += "dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,";
    if (centred) m += "leftx:a0,lefty:a1,";
    return m;
}

// A pad's name from its mapping line: the text between the first and second commas.
std::string mapping_pad_name(const std::string& mapping) {
    const size_t first = mapping.find(',');
    if (first == std::string::npos) return "";
    const size_t second = mapping.find(',', first + 1);
    return mapping.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

std::string mapping_guid(const std::string& mapping) { return mapping.substr(0, mapping.find(',')); }

}  // namespace

std::string joystick_guid_text(SDL_JoystickID id) {
    char text[64] = {};
    SDL_GUIDToString(SDL_GetJoystickGUIDForID(id), text, sizeof text);
    return text;
}

std::string gamepad_guid_text(SDL_Gamepad* pad) { return pad ? joystick_guid_text(SDL_GetGamepadID(pad)) : ""; }

std::string joystick_mapping_name(const char* name) {
    if (!name || !*name) return "Joystick";
    std::string text = name;
    for (char& c : text)
        if (c == ',') c = ' ';
    return text;
}

bool forget_pad_mappings(std::vector<std::string>& pad_mappings, const std::string& guid) {
    const size_t before = pad_mappings.size();
    std::erase_if(pad_mappings, [&](const std::string& m) { return mapping_guid(m) == guid; });
    return pad_mappings.size() != before;
}

size_t keep_one_mapping_a_pad(std::vector<std::string>& pad_mappings) {
    std::unordered_map<std::string, size_t> last;
    for (size_t i = 0; i < pad_mappings.size(); ++i) last[mapping_guid(pad_mappings[i])] = i;
    std::vector<std::string> kept;
    kept.reserve(last.size());
    for (size_t i = 0; i < pad_mappings.size(); ++i)
        if (last[mapping_guid(pad_mappings[i])] == i) kept.push_back(std::move(pad_mappings[i]));
    if (kept.size() > most_pad_mappings) kept.erase(kept.begin(), kept.end() - most_pad_mappings);
    const size_t dropped = pad_mappings.size() - kept.size();
    pad_mappings = std::move(kept);
    return dropped;
}

void PadRegistry::load_mappings(const std::string& data_folder, const std::string& program_folder,
                                const std::vector<std::string>& pad_mappings) {
    std::set<std::string> tried;
    for (std::string folder : {data_folder, program_folder}) {
        while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
        if (folder.empty()) continue;
        const std::string path = folder + "/gamecontrollerdb.txt";
        if (!tried.insert(path).second) continue;
        SDL_PathInfo info;
        if (!SDL_GetPathInfo(path.c_str(), &info) || info.type != SDL_PATHTYPE_FILE) continue;
        const int count = SDL_AddGamepadMappingsFromFile(path.c_str());
        if (count < 0)
            std::fprintf(stderr, "pads: couldn't read %s: %s\n", path.c_str(), SDL_GetError());
        else
            std::fprintf(stderr, "pads: %d mappings from %s\n", count, path.c_str());
    }
    for (const std::string& mapping : pad_mappings) {
        if (SDL_AddGamepadMapping(mapping.c_str()) < 0)
            std::fprintf(stderr, "pads: a pad_mapping in settings.ini wasn't taken (%s): %s\n", SDL_GetError(),
                         mapping.c_str());
        else
            std::fprintf(stderr, "pads: the buttons set up in Controls for %s (%s)\n",
                         mapping_pad_name(mapping).c_str(), mapping_guid(mapping).c_str());
    }
}

void PadRegistry::open_joysticks() {
    int count = 0;
    SDL_JoystickID* ids = SDL_GetJoysticks(&count);
    if (!ids) return;
    for (int i = 0; i < count; ++i) give_stick_layout(ids[i]);
    SDL_free(ids);
}

void PadRegistry::give_stick_layout(SDL_JoystickID id) {
    if (SDL_IsGamepad(id)) return;
    if (!examined.insert(id).second) return;
    if (left_alone(SDL_GetJoystickTypeForID(id))) return;
    SDL_Joystick* joystick = SDL_OpenJoystick(id);
    if (!joystick) return;
    const int buttons = SDL_GetNumJoystickButtons(joystick);
    const int hats = SDL_GetNumJoystickHats(joystick);
    const int axes = SDL_GetNumJoystickAxes(joystick);
    const std::string name = joystick_mapping_name(SDL_GetJoystickName(joystick));
    const std::string guid = joystick_guid_text(id);
    SDL_UpdateJoysticks();
    const bool centred = axes >= 2 && axis_at_rest(joystick, 0) && axis_at_rest(joystick, 1);
    SDL_CloseJoystick(joystick);

    if (buttons > 0 && (hats > 0 || buttons > 5 || (buttons > 3 && centred))) {
        const std::string mapping = stick_layout(guid, name, buttons, hats, centred);
        if (SDL_AddGamepadMapping(mapping.c_str()) < 0) {
            std::fprintf(stderr, "a joystick SDL doesn't know: %s (%s): couldn't give it a stick's layout: %s\n",
                         name.c_str(), guid.c_str(), SDL_GetError());
            return;
        }
        stick_layout_guids.insert(guid);
        std::fprintf(stderr,
                     "a joystick SDL doesn't know: %s (%s): given a stick's layout; set its buttons in Controls\n",
                     name.c_str(), guid.c_str());
    } else if (buttons > 0 || hats > 0) {
        std::fprintf(stderr,
                     "a joystick SDL doesn't know: %s (%s): %d buttons, %d hats, %d axes: not a stick, left alone\n",
                     name.c_str(), guid.c_str(), buttons, hats, axes);
    }
}

void PadRegistry::close_pads() {
    for (SDL_Gamepad*& pad : pads) {
        if (pad) SDL_CloseGamepad(pad);
        pad = nullptr;
    }
}

void PadRegistry::assign_players(const PlayerControls players[2]) {
    close_pads();
    open_joysticks();

    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    std::vector<std::string> guids(count);
    std::vector<bool> taken(count, false);
    for (int i = 0; i < count; ++i) guids[i] = joystick_guid_text(ids[i]);

    auto named = [](const std::string& choice) { return choice != "auto" && choice != "none"; };
    for (int p = 0; p < 2; ++p) {
        if (!named(players[p].pad_name)) continue;
        for (int i = 0; i < count; ++i)
            if (!taken[i] && guids[i] == players[p].pad_name) {
                pads[p] = SDL_OpenGamepad(ids[i]);
                taken[i] = true;
                break;
            }
    }

    // A free pad: a real gamepad first, else a stick that was given the generated layout.
    auto serve = [&](int p) {
        for (const bool stick : {false, true})
            for (int i = 0; i < count; ++i) {
                if (taken[i] || (stick_layout_guids.count(guids[i]) != 0) != stick) continue;
                taken[i] = true;
                pads[p] = SDL_OpenGamepad(ids[i]);
                if (pads[p]) return;
                break;
            }
    };
    for (int pass = 0; pass < 2; ++pass)
        for (int p = 0; p < 2; ++p) {
            const std::string& choice = players[p].pad_name;
            if (pads[p] || choice == "none") continue;
            if (choice == "auto" || pass == 1) serve(p);
        }
    SDL_free(ids);

    if (pads_swapped && pads[0] && pads[1]) std::swap(pads[0], pads[1]);
    for (int p = 0; p < 2; ++p)
        if (pads[p]) std::fprintf(stderr, "player %d: %s\n", p + 1, SDL_GetGamepadName(pads[p]));
    if (!pads[0] && !pads[1]) {
        int joysticks = 0;
        SDL_free(SDL_GetJoysticks(&joysticks));
        std::fprintf(stderr, "pads: none (%d gamepads, %d joysticks seen)\n", count, joysticks);
    }
}

void make_test_stick(SDL_Joystick*& slot) {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    static_assert(sizeof(SDL_VirtualJoystickDesc) == 136);
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.vendor_id = 0x1234;
    desc.product_id = 0x5678;
    desc.naxes = 2;
    desc.nbuttons = 10;
    desc.nhats = 1;
    desc.name = "QZ3 Test Stick";
    slot = nullptr;
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    if (id) slot = SDL_OpenJoystick(id);
    if (!slot) {
        std::fprintf(stderr, "(test) a virtual stick: %s, %s\n", SDL_GetError(), "not a gamepad to SDL");
        return;
    }
    std::fprintf(stderr, "(test) a virtual stick: %s, %s\n", joystick_guid_text(id).c_str(),
                 SDL_IsGamepad(id) ? "a gamepad to SDL" : "not a gamepad to SDL");
}
