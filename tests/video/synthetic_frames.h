// Whole synthetic frames for scene-dump and the benchmarks: viewports whose pointer lists reach
// `objects` node chains, each `depth` nodes deep (matrices, translations, a level-of-detail
// selection at the bottom) ending in one of the frame's models, which lie half in polygon
// memory (reading the colour table) and half in the video ROM (with their own colours).
#pragma once

#include <cstdint>

#include "board/tarsus.h"

namespace videotest {

struct FrameShape {
    int viewports = 2;
    int objects = 1000;  // instances, one per object
    int depth = 10;      // nodes per object
    int models = 60;     // distinct models
    int polygons_per_model = 40;
};

// Whether the frame's nodes, lists and models fit the places the board's memories have for them.
bool frame_fits(const FrameShape& shape);
// Writes the frame into the board's memories (one that fits); returns the number of nodes it holds.
int write_synthetic_frame(tk::Tarsus& board, const FrameShape& shape);

// A frame of one model of `polygons` polygons (quads sharing corners, several render states),
// shown once: a cold decode's work.
void write_large_model_frame(tk::Tarsus& board, int polygons);

}  // namespace videotest
