// The free camera's scripted path for test runs and recordings: a text file of keys (places with a
// way of looking, at times), orbits (turns around the fighters between two times) and events
// (words the host acts on at times). Times are board frames counted from the run's start; angles
// are written in degrees and kept in radians. Read once at start-up; played by freecam_playback.
//
// Lines, after a "#" cut off and split at blanks:
//   notoast
//   aim A
//   key TIME game|rel D ANGLE H|pos X Y Z  lookat game|lookat fighters|look YAW PITCH
//   at TIME WORD
//   orbit START END through DEGREES [radius R] [height H]
// A time "+N" is N after the running time (an orbit's end: N after its start).
#pragma once

#include <string>
#include <vector>

#include "extras/freecam_view.h"

namespace freecam {

struct Path {
    struct Key {
        double time = 0;              // frames
        int place = 0;                // 0 the game camera's position, 1 around the fighters, 2 a world position
        float values[3] = {0, 0, 0};  // place 1: distance, angle (radians), height; place 2: x, y, z
        int look = 0;                 // 0 as the game's camera, 1 at the fighters, 2 fixed angles
        float yaw = 0;                // look 2, radians
        float pitch = 0;
    };
    struct Orbit {
        double start = 0;  // frames
        double end = 0;    // after start
        float sweep = 0;   // radians, signed
        bool has_radius = false;
        bool has_height = false;
        float radius = 0;  // the distance to end at
        float height = 0;  // the height to end at
        // Playback: the starting place (distance, angle, height) and look, fixed once.
        bool started = false;
        float from[3] = {0, 0, 0};
        float from_yaw = 0, from_pitch = 0;
    };
    struct Event {
        double time = 0;  // frames
        std::string word;
        bool done = false;
    };

    std::vector<Key> keys;  // in file order
    std::vector<Orbit> orbits;
    std::vector<Event> events;
    bool notoast = false;  // switching the camera on shows no hint
    bool loaded = false;   // the whole file was read; only then is the path played and its events fired
    float aim = 0;         // the height above the fighters' centre that looking at them aims at
    // Playback: the smoothed centre between the fighters and the clock it was last updated at.
    bool have_centre = false;
    Vec3 centre;
    double last_time = 0;
    std::string error;  // why reading failed
};

// Reads `file_name` into `path`; false with `path.error` set. Keys, orbits and events read before
// a bad line stay, but `loaded` stays false.
bool read_path(Path& path, const std::string& file_name);

// The leading number of `text` as the C library reads it in the "C" locale, whatever the user's
// locale is: blanks, a sign, then a decimal or hexadecimal number, "inf" or "nan". 0 with `end` at
// `text` when none is there.
double read_number(const char* text, const char** end = nullptr);

}  // namespace freecam
