// What the front half of start-up settles for the run, in one record: the switches, the command
// line, the input script, the folders, a link still to follow, the machine, the settings and
// their writer. Start-up fills it (app/start/start_up.h); the rest of start-up, the main loop and
// the steps of a pass read it for the rest of the run.
#pragma once

#include <string>

#include "app/files/folders.h"
#include "app/files/settings.h"
#include "app/run/command_line.h"
#include "app/run/switches.h"
#include "board/input_script.h"

struct FrontEnd {
    UserSwitches switches;
    CommandLine options;
    bool interpreting = false;  // QZ3_INTERP, then --interp
    tk::InputScript script;
    bool script_loaded = false;
    Folders folders;
    std::string pending_link;  // at most 64 characters
    std::string system;        // the system description
    bool steam_deck = false;
    Settings settings;
    ConfigWriter writer;
};
