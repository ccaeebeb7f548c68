// The screen filter drawn over the picture: scan lines (kind 1), or scan lines with a red,
// green and blue stripe mask and darker corners (kind 2). A texture of the picture's size that
// brightens and darkens what lies under it, kept until the size or the kind changes.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_FRect;
class row_pool;

// The scan-line brightness of each of `height` output rows.
std::vector<float> screen_filter_profile(int height, int kind);

// The filter's pixels before scaling, 0..1 per channel (red, green, blue) at column i of a
// picture `width` wide, given the row's profile value and the row's place y = (j + 0.5) / height.
void screen_filter_value(int kind, float profile, int i, int width, float y, float rgb[3]);

// The gain that turns values into bytes: with the doubling blend, the one that keeps the
// picture's mean brightness; without it 255.
float screen_filter_gain(const std::vector<float>& profile, int width, int kind, bool doubling_blend);

// Fills `pixels` (ARGB8888, width x height) in parallel on the pool.
void fill_screen_filter(std::vector<uint32_t>& pixels, int width, int height, int kind, bool doubling_blend,
                        row_pool& pool);

class ScreenFilter {
public:
    ScreenFilter() = default;
    ScreenFilter(const ScreenFilter&) = delete;
    ScreenFilter& operator=(const ScreenFilter&) = delete;
    ~ScreenFilter();

    // Draws the filter of `kind` (1 or 2) over the picture rectangle, rounded to whole pixels.
    void draw(SDL_Renderer* renderer, const SDL_FRect& picture, int kind, row_pool& pool);
    // Forgets the texture (the renderer was reset); it is made again on the next drawing.
    void drop();

    SDL_Texture* texture = nullptr;
    int width = 0, height = 0, kind = 0;
    bool doubling_blend = false;  // the renderer took the custom blend mode

private:
    std::vector<uint32_t> pixels;
};
