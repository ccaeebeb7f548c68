// Starting the program again after the player switched the game version (Game > Version): the
// new copy takes the version from settings.ini, so every --game option is left out.
#pragma once

#include <string>
#include <vector>

// The arguments without the --game options that name a version ("--game=qz3", "--game=tm",
// "--game=qz3tm", and "--game" followed by "qz3", "tm" or "qz3tm"); everything else as it was.
std::vector<std::string> without_game_option(const std::vector<std::string>& arguments);

// Starts this program's file with the program's arguments so edited, through no shell and with
// no descriptor but the standard three passed on; true when the new process started.
bool relaunch_self(int argc, char** argv);
