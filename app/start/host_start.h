// The back half of start-up, after the front end: the update check's start, the ROM set found
// and chosen, the game loaded, the online driver's set-up, the NVRAM read and its writer started,
// the unseen boot, then SDL with the window, the renderer and the 3D's back end, the picture's
// textures, the audio stream, the sound settings, the pads, the menus, the governor's first hold
// and the window's full screen and scale.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board/game_desc.h"

struct CompositionInputs;
struct FramePictures;
struct FrontEnd;
struct MainLoop;
struct RunParts;
class Game;
class Online;

// The games this program can play, handed in so that a test program can run the mini game
// through the same start-up.
struct GameTable {
    const tk::GameDesc* const* games = nullptr;  // null-ended, in the table's order
    // A test program's seams, empty in the real program: called after every published frame
    // (the game thread idle); the online mode as the free camera takes it; called after every
    // drawing of a picture with the shown frame, what the drawer left for the composer and the
    // picture's place between the frames.
    std::function<void(Game&)> frame_published{};
    std::function<int32_t()> camera_online_mode{};
    std::function<void(const FramePictures& shown, const CompositionInputs& drawn, double t)> picture_drawn{};
};

// Runs the steps; false when the run ends here, with its exit code (1 for a failed load, video,
// window, renderer or texture; 0 or 1 when the ROM folder search ended without a set).
bool start_host(FrontEnd& run, MainLoop& loop, RunParts& parts, Game& game, Online& online, const GameTable& table,
                int& exit_code);
