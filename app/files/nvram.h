// The board's lasting memories as two plain files: "backup" (the battery-backed RAM, 131,072
// bytes) and "eeprom" (the 93C46's 128 bytes), raw, in the NVRAM folder: the data folder for the
// base game, a subfolder named by the game description for the Troupe Match edition. Read once
// before the game boots; saved when they changed, in the background every 60 s and at once at
// quit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board/tarsus.h"
#include "platform/bg_saver.h"

struct NvramPaths {
    std::string data_folder;
    std::string folder;  // the NVRAM folder: the data folder or a subfolder of it
    std::string backup;  // folder + "/backup"
    std::string eeprom;  // folder + "/eeprom"
};

NvramPaths nvram_paths(const std::string& data_folder, const tk::GameDesc* desc);

// FNV-1a over the backup RAM's bytes, then the EEPROM's 128 bytes. Never leaves the process.
uint64_t nvram_hash(const tk::Tarsus& board);

// Start-up: makes the NVRAM folder when it is a subfolder (errors ignored) and reads both files
// into the board; a missing file is ignored, and one that is there but not taken (another size
// than its image, not a plain file, unreadable) is logged and moved aside to PATH.refused.
// Returns the images' hash for `nvram_hash_saved`.
uint64_t read_nvram(tk::Tarsus& board, const NvramPaths& paths);

class NvramSaver {
public:
    // `hash_saved`, `quit_after` (QZ3_QUIT_AFTER's frame count, -1 when unset) and `online_board`
    // (the board holds an online match's NVRAM) are the main loop's; `wait_idle` waits for the
    // game thread when it has been started (may be empty).
    NvramSaver(tk::Tarsus& board, NvramPaths paths, bg_saver& writer, uint64_t& hash_saved, const int64_t& quit_after,
               const bool& online_board, std::function<void()> wait_idle = {});

    // Saves the images when they changed since they were last read or saved: forced, at once
    // with SafeSave, each image whatever became of the other (logging "couldn't save the NVRAM
    // in %s" when either failed); otherwise through the
    // background writer. Nothing in a timed test run or while the board holds an online match.
    // True when the images were written or queued.
    bool save_nvram(bool force);

    const NvramPaths& paths() const { return paths_; }

private:
    tk::Tarsus& board;
    NvramPaths paths_;
    bg_saver& writer;
    uint64_t& hash_saved;
    const int64_t& quit_after;
    const bool& online_board;
    std::function<void()> wait_idle;
};
