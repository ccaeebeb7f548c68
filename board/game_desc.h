// The constant description of one game that runs on the board: its names, its ROM files, where
// its program lies, the FREE PLAY patch data, the dudodiiler's entry points, its patch table,
// its NVRAM folder and the game-RAM addresses that the rest of the program follows it by.
//
// Three kinds of address occur. A guest address is a PowerPC byte address (a RAM byte lives at
// host position address XOR 3). A stored position is a byte position in a stored image (RAM or
// backup RAM), used as is. A code offset counts from `code_offset` in the fixed program ROM and is
// at the same time the RAM address of that instruction once the game has copied its program to
// address 0. An address field of 0 means the game has no such thing; readers skip their work.
#pragma once

#include <cstdint>

namespace tk {

// One file of a ROM set and where its bytes go: chunks of `width` bytes, the first at `offset` in
// the region, each `stride` bytes after the previous, reversed within the chunk when `reverse`.
struct RomFile {
    const char* name;  // inside the zip archive, without a folder
    uint32_t crc;      // CRC-32, the zip standard's polynomial
    int32_t region;    // 0 fixed program ROM part (2 MB), 1 banked program ROM (64 MB),
                       // 2 video ROM (32 MB), 3 sound program (512 KB), 4 sound samples (8 MB)
    uint32_t offset;
    uint32_t stride;
    uint32_t width;  // at least 1
    bool reverse;
};

struct PatchCheck {
    uint32_t offset;  // code offset
    uint32_t word;    // the program word that must stand there
};

struct PatchWord {
    uint32_t offset;    // code offset
    uint32_t old_word;  // expected before the patch
    uint32_t new_word;
};

// The program words that the host's options replace, with the checks that tell the program is
// the known one. The four picture values are read by the tile generator, not by the patches.
struct PatchTable {
    const PatchCheck* checks;
    uint64_t check_count;
    const PatchWord* words;
    uint64_t word_count;
    const PatchWord* extra;
    uint64_t extra_count;
    uint32_t ram_start;  // main RAM bytes [start, end) cleared when the patches are removed
    uint32_t ram_end;
    uint32_t box_picture_entry;
    uint32_t box_picture_table;   // guest address
    uint32_t picture_archive;     // guest address
    uint32_t picture_index;       // the ROM bank a picture is decoded in first
    uint64_t variant_word_count;  // the variant applies the first this many of `words`
};

struct GameDesc {
    const char* id;           // the set's zip name without ".zip"; the `game` setting
    const char* title;        // long title, quoted by the loader's messages
    const char* short_title;  // the window title
    const char* parent;       // id of the set that supplies the shared files; null for none
    bool online_ready;
    const RomFile* roms;
    uint64_t rom_count;
    uint32_t code_offset;  // where the program copied to RAM 0 starts in the fixed program ROM
    uint32_t code_length;  // bytes
    // The FREE PLAY patch, in code offsets; free_play_text 0 = the game has none.
    uint32_t press_start_text;
    uint32_t free_play_text;
    uint32_t credit_text;
    uint32_t free_play_check_at;
    uint32_t free_play_check_word;
    uint32_t free_play_call_at;
    uint32_t free_play_call_word;
    uint32_t scene_value_1;  // 3D model addresses the scene builder treats specially
    uint32_t scene_value_2;
    // Stored positions in backup RAM.
    uint32_t coin_setting_at;
    uint32_t coin_setting_copy_at;
    uint32_t free_play_flag_at;
    uint32_t settings_at;  // the game's settings block; 0 = none. The indices below count from it.
    int32_t rounds_cpu;
    int32_t rounds_vs;
    int32_t difficulty;
    int32_t demo_sound;
    int32_t energy_cpu;
    int32_t energy_vs;
    int32_t stage_select;
    int32_t country;
    int32_t team_size;           // 0 = no team mode
    int32_t boot_frames;         // frames after a reset that bring two machines to the same frame
    uint32_t watch_byte_at;      // guest address
    uint32_t versus_count_at;    // RAM word position
    uint32_t select_screen_at;   // guest address
    uint32_t scene_bytes_at[3];  // guest addresses
    uint32_t player_block_at;    // guest address
    uint32_t mode_byte_at;       // guest address
    uint32_t stage_var_offset;   // the stage number is the game word at r13 minus this
    uint32_t stage_table_at;     // guest address in program ROM
    uint32_t bank_table_at;      // guest address
    uint32_t view_record_at;     // guest address
    const uint32_t* entries;     // code entry points (RAM addresses), ascending
    uint64_t entry_count;
    const char* nvram_folder;       // under the data folder; "" = the data folder itself
    const PatchTable* patch_table;  // null = none
    uint32_t seed_at;               // RAM word position
    uint32_t boot_watch_at;         // guest address
    uint32_t debug_word_at;         // guest address; bit 0x200000 of this word is the debug mode
};

static_assert(sizeof(GameDesc) == 256, "the descriptor is a 256-byte record");

}  // namespace tk
