// Where the ROM set comes from when the command line names none: the chosen ROM folder, the data
// folder's "roms" folder, the side folder's, and at last the user, asked to pick the zip, which
// is copied into the ROM folder so that the question comes once. Also which games a ROM zip and
// its sibling zips supply, and Game > Add Troupe Match's picker with the main loop's handling of
// the zip it picked.
//
// Every operation takes the game table (null-ended, in its order): its first game is the base
// game, its first game with a parent set is the Troupe Match edition, and the set zips are the
// games' ids with ".zip".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/game_desc.h"
#include "localisation/line.h"

struct SDL_Window;

struct RomSetChoice {
    const tk::GameDesc* desc = nullptr;
    std::string zip;  // the zip that supplies it
};

// --- the chosen ROM folder

struct RomFolderChoice {
    std::string folder;    // absolute; empty when none was chosen
    std::string log_line;  // "ROM folder (--roms): ..." or "ROM folder: <data>/roms", with its line end
};

// The first of --roms, QZ3_ROMS and the settings' roms_folder that names a folder, made absolute:
// the first two against the working folder, the setting against the data folder.
RomFolderChoice choose_rom_folder(const std::string& roms_option, const std::optional<std::string>& roms_switch,
                                  const std::string& roms_setting, const std::string& data_folder,
                                  const std::function<const char*(const char*)>& getenv);

// --- the file picker

// What the picker hands back. Its callback may come on another thread: it fills `failed` and
// `files` first and sets `done` last (release); the waiting side reads `done` (acquire) first.
struct ZipPickerState {
    std::atomic<bool> done{false};
    bool failed = false;             // the system has no picker
    std::vector<std::string> files;  // empty when the user cancelled
};

// The picker's completion callback (SDL's dialog file callback); `state` is a ZipPickerState.
// No list means an error (no picker here), an empty list a cancel.
void zip_picker_done(void* state, const char* const* files, int filter);

// Opens a picker for one zip that reports into `state`; `state` is kept alive until it is done.
using ZipPickerOpener = std::function<void(SDL_Window* parent, std::shared_ptr<ZipPickerState> state)>;
// SDL's file dialog with the zip filter, no default location and one file only.
void open_zip_picker(SDL_Window* parent, std::shared_ptr<ZipPickerState> state);

// --- the search

// The search's folders: F, searched first (the chosen folder, else D); D, the data folder's
// "roms" folder; S, the side folder's "roms" folder when no folder was chosen and there is a
// side folder, else D.
struct RomSearchFolders {
    std::string searched;   // F
    std::string data_roms;  // D
    std::string side_roms;  // S
    bool chosen = false;    // F is a folder the user chose
    const tk::GameDesc* const* games = nullptr;
};

RomSearchFolders rom_search_folders(const std::string& data_folder, const std::string& side_folder,
                                    const std::string& chosen_folder, const tk::GameDesc* const* games);

// The first set zip of the table in `folder` that is a regular file naming at least one game;
// else the base game's zip there (which may not exist).
std::string find_set_zip(const std::string& folder, const tk::GameDesc* const* games);
// Whether the zip loads: true with `rom_zip` set to it, else `reason` is the loader's message
// followed by two line breaks.
bool check_set_zip(const std::string& path, const tk::GameDesc* const* games, std::string& rom_zip,
                   std::string& reason);
// Copies F's set zips into S, once (a copy of the same size stays), when S is the per-user
// folder kept beside a program-folder installation.
void keep_rom_copy(const RomSearchFolders& folders);

// The user's side of the search: SDL's message boxes and file picker by default; tests play the
// user with their own.
struct RomSearchDialogs {
    std::function<void()> start;                        // starts what the boxes need
    std::function<bool(const std::string& text)> show;  // an information box; false when none can be shown
    ZipPickerOpener open_picker;
};
const RomSearchDialogs& sdl_rom_search_dialogs();

// The search's folders: the data folder, the side folder (empty when none) and the chosen ROM
// folder (empty when none was chosen). True when `rom_zip` names a usable zip; `link` may come
// back with a program link dropped while the picker was open. `games` is the game table,
// null-ended. `hidden` (QZ3_HIDDEN) logs what it would have asked and never asks.
bool RomFolderSearch(const std::string& data_folder, const std::string& side_folder, const std::string& chosen_folder,
                     std::string& rom_zip, std::string& link, bool hidden, const tk::GameDesc* const* games,
                     const RomSearchDialogs& dialogs = sdl_rom_search_dialogs());

// The sets that `rom_zip` and the set zips beside it supply, in the table's order: a game comes
// from the zip named after it when that zip holds it, else from the first zip (the given one
// first) that holds it.
std::vector<RomSetChoice> list_rom_sets(const std::string& rom_zip, const tk::GameDesc* const* games);

// --- Game > Add Troupe Match

// The row's request: the picker it opened and the failure it shows.
struct TroupeMatchRequest {
    std::shared_ptr<ZipPickerState> picker;  // none when nothing waits
    tr::line error;                          // the last failure; empty when none

    // A picker is open (the row shows "choosing...").
    bool choosing() const { return picker && !picker->done.load(std::memory_order_acquire); }
};

// The row's action: refused (false) while its picker is open, while the board holds an online
// match's NVRAM or while the online driver is not idle; otherwise clears the request's failure and
// opens a fresh picker over the game window.
bool pick_troupe_match_zip(TroupeMatchRequest& request, SDL_Window* window, bool online_board, int32_t online_mode,
                           const ZipPickerOpener& open = open_zip_picker);

struct TroupeMatchOutcome {
    enum class Kind {
        waiting,  // no picker, or it is still open
        nothing,  // the user chose no file
        added,    // the edition's zip is beside the base game's: set `game`, save, quit and start again
        failed,   // `error` says why
    };
    Kind kind = Kind::waiting;
    std::string log_line;  // added and failed: the English line for the log, with its line end
    tr::line error;        // failed: G_ADD_NO_PICKER, G_ADD_NOT_TM or G_ADD_NO_COPY
    std::string game_id;   // added: the edition's id, the new `game` setting
    std::string target;    // added: where the edition's zip now is
};

// The main loop's step for the row: once the picker is done, puts the chosen zip at the edition's
// zip beside `rom_zip` (the running set's zip) when it supplies the edition there, and frees the
// picker. A failure is also left in the request for the row. The caller logs `log_line`,
// refreshes the menu, and on `added` sets the game, marks the settings changed and ends the run
// with a relaunch.
TroupeMatchOutcome add_troupe_match(TroupeMatchRequest& request, const std::string& rom_zip,
                                    const tk::GameDesc* const* games);
