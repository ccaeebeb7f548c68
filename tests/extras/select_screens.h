// Synthetic select screens for the widescreen fill: a textured backdrop graded from top to bottom
// and darkened toward both edges, a busy box of character faces in the middle (no backdrop), small
// undrawn gaps near the edges, on the portrait screens (19, 20) a portrait band over rows 68..261
// at both edges, and a front layer with text lines reaching the edges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

using Picture = std::vector<uint32_t>;

inline constexpr int width = 496;
inline constexpr int height = 384;

inline uint32_t pixel(int c0, int c1, int c2) {
    auto b = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return 0xFF000000u | b(c0) | b(c1) << 8 | b(c2) << 16;
}

Picture select_screen(int screen);
// Transparent but for text near the top left and the bottom right edge.
Picture front_text();
// The back layer under the select screen: the select picture itself.
inline Picture back_layer(int screen) { return select_screen(screen); }
Picture undrawn();
// One colour everywhere.
Picture uniform(uint32_t colour);

// The 8-column band next to the edge has the fixture's portrait only on screens 19 and 20.
inline bool portrait_row(int screen, int row) { return (screen == 19 || screen == 20) && row >= 68 && row < 262; }

}  // namespace fixtures
