#include "app/rom_search.h"

bool RomFolderSearch(const std::string&, const std::string&, const std::string&, std::string&, std::string&, bool,
                     const tk::GameDesc* const*) {
    return false;
}

std::vector<RomSetChoice> list_rom_sets(const std::string&, const tk::GameDesc* const*) { return {}; }
