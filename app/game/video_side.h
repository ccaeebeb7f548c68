// What the host asks of the tile generator, its line worker, the 2D layer helpers and the
// sky-lag tracker, which `Game` owns and drives from its frame end. The host never looks inside
// them; they see the board and, for the name plates and the ROM picture box, the host. (The 3D
// scene builder is the video library's own `video::SceneBuilder`, held by value.)
//
// Threads: `line` runs on the thread that runs the board; the job posted to the line worker runs
// on the worker's thread; everything else runs on the thread that runs the board, or on the
// main thread while the game thread is idle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "display/frame_pictures.h"
#include "video/scene.h"

namespace tk {
class Tarsus;
}

class Game;

class TileSide {
public:
    virtual ~TileSide() = default;

    // Set-up: the board the line worker snapshots its lines from. Called once, before any line.
    virtual void attach(tk::Tarsus& board) = 0;

    // --- the line worker
    // One scan line (0 to 383; others are ignored): its tile registers are snapshotted; the
    // worker's thread starts on the first line, is synced at line 0 and woken every 16 lines
    // and at line 383.
    virtual void line(unsigned number) = 0;
    // The worker's thread has started.
    virtual bool worker_running() const = 0;
    // Moves the job into the worker's job slot (dropping a job still there) and wakes it; the
    // job runs on the worker's thread, outside the worker's lock.
    virtual void post(std::function<void()> job) = 0;
    // Returns when every queued line and the posted job are done; empties the line queue.
    virtual void sync() = 0;

    // --- the tile generator
    // This frame's per-frame data (tile_frame_data_size bytes), valid after sync.
    virtual const uint8_t* frame_data() const = 0;
    // The three flags the host sets before the frame-end job runs: make the select pictures,
    // the select sub-state is new, the select fill's diagnostic mode.
    virtual void set_select_flags(bool select_fill, bool fresh, bool diagnostic) = 0;
    virtual bool select_fill() const = 0;
    virtual void copy_layers(Picture& back, Picture& front) = 0;
    virtual void wide_picture(Picture& wide) = 0;
    virtual void select_pictures(Picture& select, Picture& select_wide) = 0;
    // Fills rows above (rows_a, from the larger sky-lag value) and below (rows_b, from the
    // smaller) the screen in the wide picture from the stage map; 0 to 64 each.
    virtual void sky_past(const tk::Tarsus& board, int rows_a, int rows_b, Picture& wide) = 0;
    // Builds the stage's sky, or clears its valid flag.
    virtual void make_sky(const tk::Tarsus& board, SkyPicture& sky) = 0;
    // The text about the stage maps found in game memory (the free camera's sky log).
    virtual std::string stage_report(const tk::Tarsus&) const { return {}; }

    // --- the 2D layer helpers
    // The back layer's scroll between two frames; false when none was found.
    virtual bool layer_shift(const uint8_t* data_before, const uint8_t* data_now, const Picture& back_before,
                             const Picture& back_now, float& x, float& y) = 0;
    // Draws the names into the game's name fields; false when it drew nothing.
    virtual bool draw_name_plates(Game& host, Picture& front, const std::string& first, const std::string& second,
                                  PlateBoxes& boxes) = 0;
    virtual void draw_plate_texts(Game& host, Picture& front, const std::string& first, const std::string& second) = 0;
    // Draws the picture from the game ROM into its box when the screen shows the empty box,
    // setting box.drawn.
    virtual void draw_rom_picture_box(Game& host, Picture& front, RomBox& box) = 0;

    // --- the sky-lag tracker, which follows the scenes
    virtual void sky_lag_step(const video::Scene& before, const video::Scene& now, bool shift_found, float x,
                              float y) = 0;
    // The tracker's vertical offset of this frame and of the previous one.
    virtual float sky_lag_now() const = 0;
    // Its horizontal offset of this frame.
    virtual float sky_lag_now_x() const = 0;
    virtual float sky_lag_before() const = 0;
    virtual void zero_sky_lag() = 0;
    virtual const SkyLagRecord& sky_lag() const = 0;
};
