// Which pad each player uses: SDL gamepad mappings (a mapping database and the ones set up in
// Controls), a generated stick layout for joysticks SDL does not know as gamepads, and the
// assignment of the open gamepads to the two players by their pad choices. Also the small pad
// helpers that the button set-up and the Controls rows share, and the test stick.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_joystick.h>

#include "display/controls.h"

class PadRegistry {
public:
    SDL_Gamepad* pads[2] = {};  // player 1's and player 2's pad; null for none
    uint8_t pads_swapped = 0;   // Swap pads of two pads of one kind; not saved
    // GUID texts of the joysticks given the generated stick layout in this run.
    std::set<std::string> stick_layout_guids;

    // gamecontrollerdb.txt from the data folder and the program folder (each path once), then
    // the settings' pad_mapping lines, which thus win over the file's for the same GUID.
    void load_mappings(const std::string& data_folder, const std::string& program_folder,
                       const std::vector<std::string>& pad_mappings);
    // Gives each of SDL's joysticks a stick layout where it needs one.
    void open_joysticks();
    // Examines a joystick once: an unknown stick or pad with enough buttons gets a generated
    // gamepad mapping, which makes SDL report it as a new gamepad.
    void give_stick_layout(SDL_JoystickID id);
    // Reopens both players' pads: named pads first, then free pads for "auto" players (real
    // gamepads before sticks with the generated layout), then for players whose named pad is
    // missing; swapped at the end when pads_swapped is set.
    void assign_players(const PlayerControls players[2]);
    // Closes both players' pads (at quit).
    void close_pads();

private:
    std::set<SDL_JoystickID> examined;
};

// The joystick's GUID as 32 hexadecimal digits.
std::string joystick_guid_text(SDL_JoystickID id);
// The GUID text of a gamepad's joystick; "" for none.
std::string gamepad_guid_text(SDL_Gamepad* pad);
// A joystick's name as a mapping string holds it: commas become blanks; "Joystick" for none.
std::string joystick_mapping_name(const char* name);
// Removes every mapping of the GUID (its text before the first comma); true when one went.
bool forget_pad_mappings(std::vector<std::string>& pad_mappings, const std::string& guid);

// The most pads whose set-up mappings the settings keep.
inline constexpr size_t most_pad_mappings = 256;
// One mapping a pad: for each GUID the last mapping in the list, kept in the order of those
// kept, and of them at most `most_pad_mappings`, the last ones. Returns how many went.
size_t keep_one_mapping_a_pad(std::vector<std::string>& pad_mappings);
// Attaches the test automation's virtual stick and opens it into the slot (null on failure).
void make_test_stick(SDL_Joystick*& slot);
