// The whole run: the front end, the host's start-up, the main loop and the quit, for the game
// table given. The program's SDL_main calls it with the real games; a test program runs the mini
// game through it.
#pragma once

#include "app/host_start.h"

int run_program(int argc, char** argv, const GameTable& table);
