// The files the host keeps (app/files/): where they live (this file), the settings (settings.h)
// and their view for the window and the picture (display_view.h), the NVRAM files (nvram.h), the
// ROM set's search (rom_search.h), and program links with the single running copy (links.h). It
// calls nothing else of the host; every other folder may call it.
//
// Where the host's files live: the program folder (the program and its assets), the data folder
// (settings.ini, the NVRAM files, the log, screenshots and every other kept file), the side
// folder that keeps a copy of the ROM zip, and the ROM zip when it is already known.
//
// Installed, the data folder is the per-user folder that SDL provides; portable (a marker file
// beside the program or in the folder above), it is the program folder; beside a "roms" folder,
// it is the program folder too and the per-user folder becomes the side folder.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct Folders {
    std::string program_folder;
    std::string data_folder;              // without a trailing '/', but for "/" itself
    std::string side_folder;              // empty, or the per-user folder beside a program-folder installation
    std::string rom_zip;                  // from the command line, "roms/qz3.zip", or chosen by the ROM search
    std::optional<std::string> portable;  // the portable marker's description
};

// What the folder rules read of the outside world, so that tests can give their own.
struct FolderSources {
    std::optional<std::string> base_path;  // SDL's base path, ending with '/'; none when SDL gives none
    // SDL's preference path for "Quazar 3 Dudodi", ending with '/'; asked only when a rule needs
    // it, since SDL creates the folder.
    std::function<std::optional<std::string>()> pref_path;
    std::function<const char*(const char*)> getenv;  // the environment
};

// The sources of this process: SDL and the environment.
FolderSources host_folder_sources();

std::string locate_program_folder(const FolderSources& sources);

// The first marker found, "portable.txt", "portable" or "portable.txt.txt" as a regular file in
// the program folder, then in the folder above: "portable.txt beside the program", "portable in
// the folder above", ...
std::optional<std::string> find_portable_marker(const std::string& program_folder);

// The first of <base>assets, <base>../../assets and assets that holds ui/menu.rml; else "assets".
std::string find_assets_folder(const FolderSources& sources);

// A folder typed by the user as an absolute, normalised path: trailing blanks, one pair of
// surrounding quotes and a leading ~ (HOME, else USERPROFILE) dealt with, a relative path joined
// to `base` (or the working folder when `base` is empty). Empty for an empty text.
std::string resolve_folder(const std::string& text, const std::string& base,
                           const std::function<const char*(const char*)>& getenv);

// Fills `Folders` at start-up. `rom_zip` is the ROM zip named on the command line (or empty);
// `roms_option` says whether --roms was given.
Folders fill_folders(const FolderSources& sources, const std::string& rom_zip, bool roms_option);

// The folder report for the log, once it is set up; empty when there is nothing to say.
std::string folders_log_line(const Folders& folders);
