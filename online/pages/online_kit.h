// The pieces every online screen is written from: foot hints, connection steps, flags, letter
// boxes, the on-screen keyboard, the browser's filter buttons and a listed room's title. Each
// returns markup for the menu's screen document (texts escaped inside, unless said).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "localisation/line.h"
#include "localisation/text.h"
#include "menu/markup.h"
#include "online/online.h"

namespace online_menu {

// One entry of a screen's foot. A key that is null or empty leaves the hint out in its mode.
struct Hint {
    const char* pad_key = nullptr;       // "A", "B", "X", "Y", "Start"
    const char* keyboard_key = nullptr;  // "Enter", "Esc", "Backspace"
    tr::line label;
};

enum StepState : int { step_waiting = 0, step_now = 1, step_done = 2, step_bad = 3 };

// One step of a list of connection steps; the label is already in the current language.
struct Step {
    std::string label;
    int state = step_waiting;  // a StepState
};

// The 257 lower-case two-letter codes that have a flag sprite, three characters apart: the
// menu's country list, from which the flag sheet is drawn.
inline const char* const flag_codes = country_codes;

// An img of the class given with the sprite "flag-" + the lower-cased code, or "" when the code
// is not two bytes long or has no flag.
std::string flag_image(const std::string& code, const std::string& classes);
std::string foot_hints(bool gamepad, std::initializer_list<Hint> hints);
std::string steps_markup(const std::vector<Step>& steps);
// `size`: "" (normal), "nm" (names) or "big"; `filled`: the extra class of a box holding a letter.
std::string code_boxes(const std::string& text, size_t count, const std::string& size, bool caret, bool dash,
                       const std::string& filled);
// The keys of `alphabet` in rows of `columns`, then DELETE (and OK when `ok`); `classes` "name" or "code".
std::string screen_keyboard(const std::string& alphabet, size_t columns, int selected, bool ok,
                            const std::string& classes);
// A selectable filter button of the room browser for row `index`.
std::string filter_button(int index, tr::text label, bool on, int selected);
// A listed room's title as plain text (not escaped).
std::string room_title(const Online::RoomRow& room);

}  // namespace online_menu
