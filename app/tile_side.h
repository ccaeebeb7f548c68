// The game host's real tile generator side: the video library's tile generator, its line
// worker, the 2D layer helpers (layer shift, name plates, the ROM picture box), the stage's sky
// with the rows past the screen, and the sky-lag tracker, behind the host's `TileSide`.
#pragma once

#include <memory>

#include "app/video_side.h"

// The side that start-up hands to `Game`. The line worker's thread starts on the first line.
std::unique_ptr<TileSide> make_tile_side();
