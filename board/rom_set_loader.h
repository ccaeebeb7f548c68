// Reading a game's ROM set from its zip archives. The search over the known games lives here;
// every search takes its game list as a parameter so that tests can pass their own descriptors.
//
// A set's archive may hold only the files in which it differs from its parent set; the others
// then come from the parent's archive in the same folder (qz3tm.zip beside qz3.zip). Each ROM
// file of the game's list is taken by name and CRC-32, else by CRC-32 alone, else by CRC-32 from
// the parent archive, extracted, checked against its CRC-32 and scattered into its region.
//
// The operations are stateless and keep nothing between calls. Implemented in
// rom_set_loader.cpp; the zip structures in zip_reader.cpp (zip_reader.h); find_game in games.cpp.
#pragma once

#include <string>
#include <vector>

#include "board/game_desc.h"
#include "board/games.h"
#include "board/rom_set.h"
#include "board/zip_reader.h"

namespace tk {

// Sizes of the loader's five scratch regions, by RomFile::region.
inline constexpr uint32_t region_sizes[5] = {0x200000, 0x4000000, 0x2000000, 0x80000, 0x800000};

struct RomSetLoader {
    // The set for `game` from the archive at `zip` (UTF-8) and its parent's archive beside it.
    // Not ok: the message says that the archive is unreadable, or names every ROM file that is
    // missing or unusable, in list order.
    static RomSet load(const std::string& zip, const GameDesc& game);
    // The games of `games` (null-terminated, in its order) whose every ROM file's CRC-32 the
    // archive, with its parent's archive, holds. Reads only the directories, and of a large
    // archive only its last MiB (and its start when the directory begins before that).
    static std::vector<const GameDesc*> list_sets(const std::string& zip, const GameDesc* const* games = game_list());
    // The path of `set` + ".zip" in the folder of `zip` (the current folder when `zip` has no
    // folder part); empty when `set` is null, when that is not an existing regular file, or when
    // it is the file `zip` itself.
    static std::string zip_path(const std::string& zip, const char* set);
    // The archive at `path` into `directory`; with `tail_only`, of an archive over 1 MiB only the
    // last MiB is read, and its start as well when the directory begins before that. False for
    // a file that cannot be read, is under 22 bytes or over 512 MiB, or has no valid directory.
    static bool read_directory(ZipDirectory& directory, const std::string& path, bool tail_only);
    // Reverses the bytes of every whole 4-byte group: big-endian words become host-order words.
    static void to_host_words(std::vector<uint8_t>& bytes);
    // The descriptor whose id equals `id` exactly (case-sensitive), searching the null-terminated
    // list `games` in order; null when `id` is null or no game has that id.
    static const GameDesc* find_game(const char* id, const GameDesc* const* games = game_list());
};

}  // namespace tk
