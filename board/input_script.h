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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

inline constexpr uint64_t held_until_released = ~uint64_t(0);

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

    // Reads and parses the whole file. False with the first error's message: "can't read PATH",
    // "PATH:LINE: unknown command COMMAND" or "PATH:LINE: frame goes backwards".
    bool read(const std::string& path, std::string& error);
    // The same for a script's text; `path` is only quoted in the messages.
    bool parse(std::string_view text, const std::string& path, std::string& error);
    // Applies what is due at `frame` to `inputs` and returns the frame's actions. Frames must
    // not go down between calls; a frame that skips numbers runs every command that has come.
    ScriptActions frame(uint8_t (&inputs)[24], uint64_t frame);
    // The byte of `name` in `inputs`, or null for a name that maps to none.
    static uint8_t* input_byte(uint8_t (&inputs)[24], std::string_view name);
};

}  // namespace tk
