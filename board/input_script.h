// Input scripts: a test tool that drives the game's controls from a text file, frame by frame.
// It presses and holds inputs, lets a random player loose on either side, asks for screenshots
// and ends the run. The host reads the file named by QZ3_SCRIPT once at start-up and applies it
// to the board's 24 input bytes in every frame's input step.
//
// One command a line: frame, command, argument, value, split at white space; "#" starts a
// comment; lines with fewer than two tokens are skipped. The frame is a decimal number, or "+"
// and a number of frames after the previous command's. The value counts when it starts with a
// digit (decimal, 0x hexadecimal, 0 octal) and is -1 otherwise.
//
//   press NAME [N]   hold NAME for N frames (6 when N is missing or 0)
//   hold NAME        hold NAME until released          release NAME   let it go now
//   random [p2] [S]  the side's random player on with seed S, or off without one
//   mark NAME        a mark for the frame                shot [NAME]    a screenshot ("shot")
//   quit             end the run
//
// Input names: p1. or p2. with coin, start, up, down, left, right, punch, kick, guard, escape;
// and test and service alone. Implemented in input_script.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tk {

inline constexpr uint64_t held_until_released = ~uint64_t(0);
inline constexpr uint64_t largest_script = 16 * 1048576;  // bytes; a larger file is refused

struct ScriptCommand {
    uint64_t frame = 0;
    std::string command;
    std::string argument;  // may be empty
    int32_t value = -1;    // -1 when absent
};

struct ScriptHold {
    std::string name;    // an input name; one that maps to no byte is kept and does nothing
    uint64_t until = 0;  // the first frame without it; held_until_released for a hold
};

struct RandomPlayer {
    bool on = false;
    uint64_t state = 1;        // the generator
    uint64_t next_change = 0;  // the frame at which new inputs are drawn
    uint8_t inputs[8] = {};    // up, down, left, right, punch, kick, guard, escape; 0 or 1
};

// What a frame asks of the main loop.
struct ScriptActions {
    bool quit = false;
    std::vector<std::string> marks;
    std::vector<std::string> shots;
};

struct InputScript {
    std::vector<ScriptCommand> commands;  // in file order, frames never decreasing
    uint64_t next = 0;                    // the first command not yet run
    std::vector<ScriptHold> holds;        // at most one per name
    RandomPlayer random[2];               // player 1, player 2

    // Kept by `frame` beside `holds`, which only it changes, so that a frame's work does not grow
    // with the number of names held: the index of each name's hold, and the ends of presses as a
    // heap of (frame, index of the press in `commands`), earliest first. An end whose hold has
    // since been replaced or released is stale and dropped when it comes.
    std::unordered_map<std::string, size_t> hold_index;
    std::vector<std::pair<uint64_t, size_t>> press_ends;

    // Reads and parses the whole file. False with the first error's message: "can't read PATH",
    // "PATH is larger than 16777216 bytes" (`largest_script`),
    // "PATH:LINE: unknown command COMMAND", "PATH:LINE: frame goes backwards" or
    // "PATH:LINE: frame too large" (a frame of 2^64 - 1 or more, which could never come).
    bool read(const std::string& path, std::string& error);
    // The same for a script's text; `path` is only quoted in the messages.
    bool parse(std::string_view text, const std::string& path, std::string& error);
    // Applies what is due at `frame` to `inputs` and returns the frame's actions. Frames must
    // not go down between calls; a frame that skips numbers runs every command that has come.
    ScriptActions frame(uint8_t (&inputs)[24], uint64_t frame);
    // The byte of `name` in `inputs`, or null for a name that maps to none.
    static uint8_t* input_byte(uint8_t (&inputs)[24], std::string_view name);

private:
    // Ends the hold at `index` of `holds`: its byte to 0, the last hold moved into its place.
    void drop_hold(size_t index, uint8_t (&inputs)[24]);
};

}  // namespace tk
