// The front half of start-up, in its order: the early switches, the command line, the run
// switches and the input script, the folders, the hand-off of a link to the copy running, the
// log and its banner, the Steam Deck, the folder report, the running-copy claim and the link
// scheme, the settings with the language, and the command line's overrides. What it settles
// lives in `FrontEnd` (app/run/front_end.h), which the rest of the run reads.
#pragma once

#include <string>

#include "app/run/front_end.h"

// The machine is a Steam Deck when Steam said so (the SteamDeck switch) or when the system
// description names the Deck's APU; only the second case has a log line, with its line end.
bool is_steam_deck(bool steam_deck_switch, const std::string& system, std::string& log_line);

// Runs the steps; false when the run ends here, with its exit code (0 after the usage text or
// a link handed over, 2 for a bad command line or an input script that does not load).
bool start_front_end(int argc, char** argv, FrontEnd& run, int& exit_code);
