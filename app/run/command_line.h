// The command line: read once at start-up, before any folder is settled and before the log is
// redirected. It asks for the usage text, overrides a few settings for this run, changes a few
// for good, names the ROM zip, the edition to play this run, online play, or carries a link.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct Settings;

// The four lines that --help prints to stdout.
extern const char* const usage_text;

struct CommandLine {
    std::string rom_zip;       // a plain argument naming an existing regular file
    std::string rom_folder;    // --roms
    std::string join_address;  // --join
    std::string game_id;       // --game: "qz3" or "qz3tm"
    std::string pending_link;  // a program link, cut to 64 characters
    bool interpreting = false;
    bool sound = true;
    int volume = -1;  // -1 not given, else 0..100
    int music = -1;
    int effects = -1;
    int scale = 0;           // 0 not given, else 1..6
    int picture_shape = -1;  // -1 not given, else 0..4
    int fullscreen = -1;     // -1 not given, 1 full screen, 0 window
    bool arcade = false;
    bool show_boot = false;
    bool host = false;
    int port = 0;  // 0 not given, else 1024..65535
};

enum class CommandLineVerdict {
    run,    // go on with the options read
    usage,  // print usage_text to stdout; the run ends with 0
    bad,    // print the message to stderr; the run ends with 2
};

// Reads the arguments after the program's name. `options` starts as given (its interpreting
// flag from QZ3_INTERP); `message` gets the line for stderr, with its line end, when bad.
CommandLineVerdict read_command_line(const std::vector<std::string>& arguments, CommandLine& options,
                                     std::string& message);

// The overrides into the settings once settings.ini has been read: scale, picture shape and
// fullscreen for this run only, arcade mode, volume, music and effects for good.
void apply_command_line(const CommandLine& options, Settings& settings);

// A ROM set found, as the choice of the edition sees it.
struct EditionOffer {
    std::string id;     // the game description's id
    std::string title;  // its long title
};

// The set to play out of a non-empty list: --game's edition, else the setting game, else the
// first set. `log_line` gets the --game line (with its line end) when --game was given.
size_t choose_edition(const std::vector<EditionOffer>& offers, const std::string& game_option,
                      const std::string& setting_game, std::string& log_line);
