// The window's, the picture's and the renderer choice's view of the settings record: pointers
// into it, so that what display/ changes lands in the record that settings.ini is written from.
#pragma once

#include "display/display_settings.h"

struct Settings;

// The view stays valid while `settings` lives; `changed` points at the record's own flag.
DisplaySettings display_settings_of(Settings& settings);
