// The games the program knows: the base game "qz3" and the Troupe Match edition "qz3tm".
//
// The names and CRC-32 values of their ROM files are placeholders that no real file carries, so
// the real sets are not recognised yet; the records keep the layout the loader scatters by. The
// entry lists hold the known entry points only; the dudodiiler finds the rest by itself. Neither
// game has its patch rows, so neither has a patch table.
#pragma once

#include "board/game_desc.h"

namespace tk {

extern const GameDesc qz3_game;
extern const GameDesc qz3tm_game;

// Null-terminated, in the order every search walks: qz3, then qz3tm.
const GameDesc* const* game_list();

}  // namespace tk
