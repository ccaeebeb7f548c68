// The window's, the picture's and the renderer's settings as display/ sees them: pointers into
// the host's settings record, with the flag that their changes raise.
#pragma once

#include <cstdint>

#include "app/settings.h"
#include "display/display_settings.h"

DisplaySettings display_settings_of(Settings& settings, uint8_t& changed);
