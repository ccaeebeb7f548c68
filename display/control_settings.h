// The settings that the Controls pages and the button set-up change, as the host's settings
// record holds them: both players' bindings, the pad mappings set up in Controls, and the flag
// that has the host write settings.ini later.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/controls.h"

struct ControlSettings {
    PlayerControls* players = nullptr;                 // both players, player 1 first
    std::vector<std::string>* pad_mappings = nullptr;  // whole SDL gamepad mappings, in file order
    uint8_t* changed = nullptr;                        // the host's settings-changed flag
};
