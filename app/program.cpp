#include "app/program.h"

#include <cstdio>

#include "app/links.h"
#include "app/start_up.h"

int run_program(int argc, char** argv, const GameTable&) {
    FrontEnd run;
    int exit_code = 0;
    if (!start_front_end(argc, argv, run, exit_code)) return exit_code;

    std::fputs("boot: this build cannot run a game yet: the host around the board is not built\n", stderr);
    links::release_pid(run.folders.data_folder);
    return 1;
}
