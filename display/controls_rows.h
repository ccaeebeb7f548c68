// The callbacks of the Controls pages' rows: the text and the stepping of a player's pad choice,
// Swap pads, Reset to defaults, the text of a key binding, and the key and pad-button captures
// that change a binding. The "Set up buttons" row calls ButtonSetup::start and the pad-button
// rows show pad_binding_text (display/controls.h).
#pragma once

#include <string>

#include "display/control_settings.h"
#include "display/controls.h"
#include "display/menu_calls.h"
#include "display/pad_registry.h"

class ControlsRows {
public:
    ControlsRows(MenuCalls& menu, PadRegistry& registry, ControlSettings settings);

    // The Player and Pad rows' value: the pad the player has, by the player's choice.
    std::string pad_choice_text(int player) const;
    // The Pad row's change: through "auto", each connected kind of pad once, and "none".
    void step_pad_choice(int player, int step);
    void swap_pads();
    void reset_controls(int player);
    // A keyboard row's value: "-" unbound, SDL's key name, or "Key {n}".
    std::string key_binding_text(int player, bool second, ControlAction action) const;
    // The keyboard and pad-button rows' activation: a capture with the binding's prompt.
    void capture_key_binding(int player, bool second, ControlAction action);
    void capture_pad_binding(int player, bool second, ControlAction action);

private:
    BindingSlot slot(int player, bool second, ControlAction action) const;

    MenuCalls& menu;
    PadRegistry& registry;
    ControlSettings settings;
};
