#include "app/start/messages.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL3/SDL_messagebox.h>

void show_message(const tr::line& line) {
    std::fprintf(stderr, "%s\n", line.english().c_str());
    if (std::getenv("QZ3_HIDDEN")) return;
    // A box that cannot be shown is no loss: the line is in the log already.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Quazar 3", line.text().c_str(), nullptr);
}
