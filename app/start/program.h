// Start-up and the whole run (app/start/), above every other folder of the host:
//   main.cpp           the program's entry, SDL_main
//   program.cpp        the whole run (this file)
//   start_up.cpp       the front half of start-up (start_up.h)
//   host_start.cpp     the back half of start-up (host_start.h)
//   log_setup.cpp      the log's place and its rotation (log_setup.h)
//   messages.cpp       start-up failures for the user (messages.h)
//   system_report.cpp  the machine's description and its graphics adapters (system_report.h)
//   update_start.cpp   the update check's start (update_start.h)
// What it may call: every other folder of the host; none of them calls into it.
//
// The whole run: the front end, the host's start-up, the main loop and the quit, for the game
// table given. The program's SDL_main calls it with the real games; a test program runs the mini
// game through it.
#pragma once

#include "app/start/host_start.h"

int run_program(int argc, char** argv, const GameTable& table);
