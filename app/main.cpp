// The program's entry. SDL's application entry calls SDL_main on the main thread; SDL_main owns
// the run from its first line to its return.

#include <cstdio>
#include <cstring>

// Linux needs no special entry, but the program is written against SDL's so that the same
// start-up serves every platform.
#define SDL_MAIN_AVAILABLE
#include <SDL3/SDL_main.h>

namespace {

const char* const usage_text =
    "usage: qz3 [qz3.zip] [--arcade] [--fullscreen | --window] [--no-sound] [--volume N] [--music N] [--effects N]\n"
    "           [--scale N] [--aspect fit|4:3|16:10|16:9|21:9] [--show-boot] [--interp] [--roms <folder>]\n"
    "           [--host [--port N] | --join ADDRESS[:PORT]] [--game qz3|tm]\n"
    "  --game qz3|tm   play Revision D (qz3) or Troupe Match (tm) this time, whatever Game > Version remembers\n";

}  // namespace

int SDL_main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage_text, stdout);
            return 0;
        }
    }
    std::fputs("boot: this build cannot run a game yet: the host around the board is not built\n", stderr);
    return 1;
}
