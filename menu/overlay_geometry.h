// The overlay's shapes that are drawn as geometry rather than markup: the notice card's
// spinning arc and the VS banner's backdrop with its badge. Built fresh each frame.
#pragma once

#include <cstdint>
#include <vector>

#include <SDL3/SDL_render.h>

struct overlay_shape {
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
};

// The arc over a box (window pixels) at a dp ratio and SDL tick: 388 vertices, 1,728 indices.
overlay_shape spinner_shape(float left, float top, float width, float height, float dp, uint64_t ticks);

// The backdrop for a window of width x height pixels with every alpha multiplied by fade: the
// left field, the right field, the lower band, the rule and the badge, one shape each.
std::vector<overlay_shape> vs_backdrop_shapes(int width, int height, float fade);
