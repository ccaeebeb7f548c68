// Program links (ru3zudizo://qz3/join/ABC-DEF, ru3zudizo://qz3tm/watch/ABCDEF) and the single
// running copy. The copy in charge records its process id in running.pid in the data folder; a
// second start that was given a link hands it over through link.txt there and ends, and the
// copy in charge picks it up from its main loop. The two files are the only state shared
// between processes; every call comes from the main thread.
#pragma once

#include <string>

namespace links {

struct Parsed {
    std::string game;  // "qz3" or "qz3tm"
    std::string verb;  // "join" or "watch"
    std::string code;  // 6 characters of the room code alphabet, upper case, no dash
};

// The room code alphabet: A to Z without I, L and O, then 2 to 9.
extern const std::string code_letters;

// Whether the first 10 characters, lower-cased, are "ru3zudizo:".
bool is_link(const std::string& text);
// Fills `out` only when the text is a link this program takes.
bool parse(const std::string& text, Parsed& out);

std::string pid_path(const std::string& data_folder);
std::string link_path(const std::string& data_folder);
// The whole file as bytes; empty when it cannot be opened or is not a regular file.
std::string read_whole_file(const std::string& path);

// Whether the id names another live process that runs this very program file.
bool same_program_running(long pid);
// Records this process in running.pid unless another live copy holds it.
void claim_pid(const std::string& data_folder);
// Removes running.pid when it holds this process's id.
void release_pid(const std::string& data_folder);
// Hands the link to the copy in charge; true when it was handed and this run must end.
bool hand_off(const std::string& data_folder, const std::string& link);
// Picks up and removes link.txt; true with its text when it held a link that is not stale
// (written more than 60 s ago). `link` keeps the text read in any case.
bool take_handed_link(const std::string& data_folder, std::string& link);

// Makes the desktop open ru3zudizo:// links with this program, for this user. The log line, or
// an empty text when nothing needed doing.
std::string register_scheme();

}  // namespace links
