// The picture drawer: turns the shown frame into the textures that the window's composer draws.
// The 3D picture, with motion interpolated between two board frames, is drawn by the CPU
// rasteriser or by the GPU path; on request the 2D pictures and side fills follow
// (display/side_fills.h). Runs on the main thread while the game thread is idle.
#pragma once

#include <atomic>
#include <cstdint>

#include "display/composition.h"
#include "display/display_settings.h"
#include "display/drawer_hooks.h"
#include "display/frame_pictures.h"
#include "display/side_fills.h"
#include "video/scene.h"

struct SDL_Renderer;
struct SDL_Texture;
struct PictureTextures;
struct RenderScale;
struct RendererState;
struct WindowState;

namespace video {
class Raster;
}

// Milliseconds the drawer adds to the host's frame timings.
struct DrawTimings {
    double interpolation = 0;
    double prepare = 0;
    double gpu_drawing = 0;
    double gpu_recording = 0;
    double picture_output = 0;
};

// What the drawer reads and writes of the host; it keeps the references.
struct DrawerLinks {
    SDL_Renderer* renderer = nullptr;
    FramePictures& shown;
    PictureTextures& textures;
    RenderScale& scale;
    RendererState& renderer_state;
    const WindowState& window;
    DisplaySettings settings;
    video::Raster& raster;  // the CPU rasteriser
    DrawTimings& timings;
    const DrawPass& pass;
    CompositionInputs& out;
    DrawerHooks hooks;
    std::atomic<bool>* wide_fill_wanted = nullptr;
};

class PictureDrawer {
public:
    explicit PictureDrawer(DrawerLinks links);
    ~PictureDrawer();
    PictureDrawer(const PictureDrawer&) = delete;
    PictureDrawer& operator=(const PictureDrawer&) = delete;

    // One picture: t (0 to 1) how far it lies from the previous board frame to the current one;
    // with_2d also makes the 2D pictures. False only when no picture texture can be made.
    bool draw(double t, bool with_2d);

    // Counters over the run.
    uint64_t interpolated = 0;
    uint64_t interpolation_failures = 0;
    // This picture's interpolation and prepare time, milliseconds.
    double interpolation_prepare_ms = 0;

    // The free camera's sky texture, or null.
    SDL_Texture* sky_texture() const { return sky; }
    // After a reset of the renderer: the sky texture destroyed and forgotten, its size and stamp
    // zeroed, so that the next picture under the free camera makes and fills it again.
    void drop_sky();
    const SideFills& side_fills() const { return sides; }

private:
    void draw_sky();
    void draw_on_cpu(const video::Scene& scene, float aspect);
    void log_picture(double t, const video::Scene& scene, bool blended) const;

    DrawerLinks links;
    video::Scene between;      // the in-between scene
    video::Scene free_camera;  // the chosen scene moved by the free camera
    SDL_Texture* sky = nullptr;
    int sky_w = 0, sky_h = 0;
    uint64_t sky_stamp = 0;
    SideFills sides;
    Picture select_side;  // the select fill's 1008 x 384 side picture
    // The CPU's 3D picture as resolved, the picture texture's size; the texture gets the part
    // that differs from what it holds.
    std::vector<uint32_t> picture;
};
