// Where the ROM set comes from when the command line names none: the chosen ROM folder, the data
// folder's "roms" folder, the side folder's, and at last the user, asked to pick the zip, which
// is copied into the ROM folder so that the question comes once. Also which games a ROM zip and
// its sibling zips supply, and Game > Add Troupe Match's picker.
#pragma once

#include <string>
#include <vector>

#include "board/game_desc.h"

struct RomSetChoice {
    const tk::GameDesc* desc = nullptr;
    std::string zip;  // the zip that supplies it
};

// The search's folders: the data folder, the side folder (empty when none) and the chosen ROM
// folder (empty when none was chosen). True when `rom_zip` names a usable zip; `link` may come
// back with a program link dropped while the picker was open. `games` is the game table,
// null-ended.
bool RomFolderSearch(const std::string& data_folder, const std::string& side_folder, const std::string& chosen_folder,
                     std::string& rom_zip, std::string& link, bool hidden, const tk::GameDesc* const* games);

// The sets that `rom_zip` and the set zips beside it supply, in the table's order.
std::vector<RomSetChoice> list_rom_sets(const std::string& rom_zip, const tk::GameDesc* const* games);
