// Reading a game's ROM set from its zip archives. The search over the known games lives here;
// every search takes its game list as a parameter so that tests can pass their own descriptors.
#pragma once

#include "board/game_desc.h"
#include "board/games.h"

namespace tk {

struct RomSetLoader {
    // The descriptor whose id equals `id` exactly (case-sensitive), searching the null-terminated
    // list `games` in order; null when `id` is null or no game has that id.
    static const GameDesc* find_game(const char* id, const GameDesc* const* games = game_list());
};

}  // namespace tk
