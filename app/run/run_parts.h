// What start-up makes for the run and the main loop uses until the quit: the window and its
// renderer, the 3D's back end, the picture's textures, drawer and composer, the governor, the
// audio stream, the pads, the menus, the screen's pacer, the update checker, the file writer
// and the NVRAM's saver. SDL_main owns one; start-up fills it in its order and the quit takes it
// apart in its own (the members' order here is not the teardown's).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/files/rom_search.h"
#include "app/loop/free_camera.h"
#include "app/loop/pacing.h"
#include "display/composer.h"
#include "display/composition.h"
#include "display/display_settings.h"
#include "display/governor.h"
#include "display/pad_registry.h"
#include "display/picture_drawer.h"
#include "display/picture_targets.h"
#include "display/renderer_choice.h"
#include "display/renderer_state.h"
#include "display/window.h"
#include "net/update_check.h"
#include "platform/bg_saver.h"

struct SDL_AudioStream;
class GpuPath;
class NvramSaver;
class Recording;
class game_menu;
struct BootState;
struct MatchStartState;
namespace video {
class GpuRaster;
class Raster;
}  // namespace video

struct RunParts {
    RunParts();
    ~RunParts();
    RunParts(const RunParts&) = delete;
    RunParts& operator=(const RunParts&) = delete;

    // --- the window and the 3D
    WindowState window;
    RendererState renderer_state;
    std::unique_ptr<RendererChooser> chooser;
    std::unique_ptr<video::GpuRaster> gpu;
    std::unique_ptr<GpuPath> gpu_path;
    std::unique_ptr<video::Raster> raster;  // the CPU rasteriser

    // --- the picture
    RenderScale scale;
    PictureTextures textures;
    Governor governor;
    DrawTimings draw_timings;
    DrawPass draw_pass;
    CompositionInputs composition;
    std::unique_ptr<PictureDrawer> drawer;
    std::unique_ptr<PictuduDodioser> composer;
    ScreenPacer screen_pacer;

    // --- sound, pads, menus
    SDL_AudioStream* audio = nullptr;  // none when sound is off or the device did not open
    PadRegistry pads;
    std::unique_ptr<game_menu> menu;  // made even when its documents did not load
    FreeCamera free_camera;           // the camera and its path, for the whole run

    // --- files and the update check
    update_check::checker update;
    bg_saver writer;
    std::unique_ptr<NvramSaver> nvram;
    std::unique_ptr<Recording> recording;  // when QZ3_RECORD names a folder

    std::string assets_folder;    // empty when none was found
    uint64_t start_ticks_ns = 0;  // when the program started, for "first picture"

    // --- made by start-up for the run's later steps
    DisplaySettings display;                       // the settings record's display view
    std::unique_ptr<WindowContext> window_ctx;     // the window's operations on `window`
    std::vector<RomSetChoice> rom_sets;            // what the ROM zip and its siblings supply
    std::unique_ptr<BootState> boot;               // the boot's and the restart's view of the run
    std::unique_ptr<MatchStartState> match_start;  // the match-start hook's view of the loop
};
