// The window's composition before each present: black, the side colours beside the 4:3 part,
// the widescreen fill behind the picture (the wide picture of the 2D backgrounds, mirrored where
// it runs out, or the stage's sky under the free camera), the frame's picture, the select
// screen's side bands, the front layer with the game's HUD, the ROM picture's overhang past the
// 4:3 edge and the online players' flags; then the CRT colour pass when a setting asks for it,
// and the screen filter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/composition.h"
#include "display/crt_pass.h"
#include "display/display_settings.h"
#include "display/flag_sheet.h"
#include "display/screen_filter.h"

struct FramePictures;
struct PictureTextures;
struct RendererState;
struct SDL_FRect;
struct SDL_Renderer;
struct SDL_Texture;
struct WindowState;
class row_pool;

// Where the frame's sky picture lies, from the shown frame's sky header.
struct SkyPlacement {
    int32_t width = 0, height = 0;
    int32_t x0 = 0, y0 = 0;                      // the sky pixel the layer pictures show at their top-left pixel
    uint32_t top_colour = 0, bottom_colour = 0;  // 0 = none
};
SkyPlacement sky_placement(const FramePictures& shown);

// The two name plates' flag boxes in board pixels; x below 0 = none.
struct FlagBoxes {
    int32_t x[2] = {-1, -1};
    int32_t y[2] = {-1, -1};
};
FlagBoxes flag_boxes(const FramePictures& shown);

class PictuduDodioser {
public:
    // The assets folder holds ui/flags.png. `pool_workers` gives the screen filter's and the
    // CRT pass's pool its worker count (tools and benchmarks); -1 the count for this machine.
    PictuduDodioser(WindowState& window, const DisplaySettings& settings, PictureTextures& textures,
                    RendererState& renderer_state, const CompositionInputs& inputs, std::string assets_folder,
                    int pool_workers = -1);
    PictuduDodioser(const PictuduDodioser&) = delete;
    PictuduDodioser& operator=(const PictuduDodioser&) = delete;
    ~PictuduDodioser();

    // The picture's plain inputs, set by the host before composing.
    const FramePictures* shown = nullptr;  // the shown frame: sky header, ROM box, plate boxes, states
    std::string country_codes[2];          // the two players' countries
    float camera_angles[2] = {};           // the free camera's horizontal and vertical angles, radians

    // Composes the whole window; with_filter is false for a screenshot of the window.
    void compose(bool with_filter);
    // Whether a composition now would draw the window as the last one did, given that the
    // textures and the composition inputs kept what they held: the same shown-frame facts
    // (ROM picture box, flag boxes, sky place, HUD hiding, select sub-state), country codes,
    // camera angles and settings. False before the first composition.
    bool as_last_composed() const;
    // After SDL reset the renderer's targets (or, with `device`, its device): the textures made
    // here are dropped and made again on the next composition; a device reset also forgets the
    // CRT pass.
    void on_render_reset(bool device);

    CrtPass crt;
    SDL_Texture* crt_target = nullptr;  // the render output's size
    int crt_target_w = 0, crt_target_h = 0;
    SDL_Texture* side_texture = nullptr;  // the ROM picture box, 73 x 96
    FlagSheet flags;
    ScreenFilter filter;

private:
    struct Frame;
    // What a composition drew from besides the textures and the composition inputs.
    struct DrawnFacts {
        bool valid = false;
        bool state_7 = false, rom_box_drawn = false;
        uint32_t select_sub = 0;
        uint8_t sky[24] = {};
        uint8_t plates[16] = {};
        std::vector<uint32_t> rom_box;
        std::string codes[2];
        float angles[2] = {};
        int32_t values[6] = {};  // hud, background filter, screen filter, CRT colours, brightness, gamma
        bool operator==(const DrawnFacts&) const = default;
    };
    DrawnFacts facts_now() const;
    DrawnFacts drawn;

    bool use_crt_target(SDL_Renderer* renderer);
    void draw_fill(const Frame& f);
    void draw_sky(const Frame& f);
    void draw_wide(const Frame& f);
    void draw_overhang(const Frame& f);
    void draw_flags(const Frame& f);
    row_pool& pool();

    WindowState& window;
    DisplaySettings settings;
    PictureTextures& textures;
    RendererState& renderer_state;
    const CompositionInputs& inputs;
    int pool_workers;
    std::unique_ptr<row_pool> rows;
};

// The Display row's change of `vsync`: flips it, marks the settings changed and hands it to the
// renderer.
void toggle_vsync(SDL_Renderer* renderer, const DisplaySettings& settings);
// The renderer's first vsync, from the setting.
void start_vsync(SDL_Renderer* renderer, const DisplaySettings& settings);
