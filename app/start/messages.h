// Start-up failures reach the user here: a line in the log in English and, unless the run is
// hidden (QZ3_HIDDEN), an error message box in the user's language titled "Quazar 3".
#pragma once

#include "localisation/line.h"

void show_message(const tr::line& line);
