// The program's entry. SDL's application entry calls SDL_main on the main thread; SDL_main owns
// the run from its first line to its return.

// Linux needs no special entry, but the program is written against SDL's so that the same
// start-up serves every platform.
#define SDL_MAIN_AVAILABLE
#include <SDL3/SDL_main.h>

#include "app/start/program.h"
#include "board/games.h"

int SDL_main(int argc, char* argv[]) { return run_program(argc, argv, GameTable{tk::game_list()}); }
