// The program's entry. SDL's application entry calls SDL_main on the main thread; SDL_main owns
// the run from its first line to its return.

#include <cstdio>

// Linux needs no special entry, but the program is written against SDL's so that the same
// start-up serves every platform.
#define SDL_MAIN_AVAILABLE
#include <SDL3/SDL_main.h>

#include "app/links.h"
#include "app/start_up.h"

int SDL_main(int argc, char* argv[]) {
    // The command line, the switches, the folders, the log, the running-copy claim and the
    // settings: the run-long values that the rest of start-up and the main loop use.
    FrontEnd run;
    int exit_code = 0;
    if (!start_front_end(argc, argv, run, exit_code)) return exit_code;

    std::fputs("boot: this build cannot run a game yet: the host around the board is not built\n", stderr);
    links::release_pid(run.folders.data_folder);
    return 1;
}
