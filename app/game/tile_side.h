// The game host's real tile generator side: the video library's tile generator, its line
// worker, the 2D layer helpers (layer shift, name plates, the ROM picture box), the stage's sky
// with the rows past the screen, and the sky-lag tracker, behind the host's `TileSide`.
#pragma once

#include <memory>

#include "app/game/video_side.h"
#include "video/sky.h"

// The side that start-up hands to `Game`. The line worker's thread starts on the first line.
std::unique_ptr<TileSide> make_tile_side();

// The host's sky record from the generator's: the header every time (the placement as the
// width, height, x0 and y0, then the colours above and below the map), the pixels only when
// they were made again since the record last took them. The generator's rebuild count serves
// as the record's key.
void take_sky(const video::SkyPicture& made, SkyPicture& record);
