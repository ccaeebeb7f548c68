// The game's picture of a published frame as the window lays it out at the board's own size,
// without the window: the back layer, the 3D scene over it (drawn by the CPU rasteriser) and
// the front layer over both. host-run writes it as a PNG and the tests probe it.
#pragma once

#include <cstdint>

#include "display/frame_pictures.h"

namespace apptest {

// 496 x 384 opaque pixels (red in the lowest byte) of the shown scene and layers; the texture
// copy is the display side's. Empty when the layer pictures are not the board's size.
Picture shown_picture(const FramePictures& shown);

}  // namespace apptest
