#include "app/files/nvram.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/safe_save.h"

namespace {

constexpr uint64_t fnv_basis = 14695981039346656037ull;
constexpr uint64_t fnv_prime = 0x100000001b3ull;

uint64_t fold(uint64_t hash, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * fnv_prime;
    return hash;
}

void make_folder(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
}

// One image from its file. A file that is there and not taken (another size, not a plain file,
// unreadable) is moved aside, so that the next save does not write over what may be the only
// copy of a player's records.
void read_image(const std::string& path, void* image, size_t length, const char* what) {
    std::string refused, kept;
    if (read_exact_file(path, image, length, &refused) || refused.empty()) return;
    if (keep_aside(path, kept))
        std::fprintf(stderr, "nvram: %s: kept as %s; the game starts with fresh %s\n", refused.c_str(), kept.c_str(),
                     what);
    else
        std::fprintf(stderr, "nvram: %s, and it couldn't be moved aside; the game starts with fresh %s\n",
                     refused.c_str(), what);
}

}  // namespace

NvramPaths nvram_paths(const std::string& data_folder, const tk::GameDesc* desc) {
    NvramPaths p;
    p.data_folder = data_folder;
    p.folder = data_folder;
    if (desc && desc->nvram_folder && *desc->nvram_folder) p.folder += std::string("/") + desc->nvram_folder;
    p.backup = p.folder + "/backup";
    p.eeprom = p.folder + "/eeprom";
    return p;
}

uint64_t nvram_hash(const tk::Tarsus& board) {
    uint64_t hash = fold(fnv_basis, board.backup.data(), board.backup.size());
    return fold(hash, reinterpret_cast<const uint8_t*>(board.eeprom.contents), sizeof board.eeprom.contents);
}

uint64_t read_nvram(tk::Tarsus& board, const NvramPaths& paths) {
    if (paths.folder != paths.data_folder) make_folder(paths.folder);
    // The backup image is read only into a loaded board's RAM of its full size.
    if (board.backup.size() == tk::backup_size)
        read_image(paths.backup, board.backup.data(), tk::backup_size, "backup RAM");
    read_image(paths.eeprom, board.eeprom.contents, sizeof board.eeprom.contents, "EEPROM");
    return nvram_hash(board);
}

NvramSaver::NvramSaver(tk::Tarsus& board_, NvramPaths paths, bg_saver& writer_, uint64_t& hash_saved_,
                       const int64_t& quit_after_, const bool& online_board_, std::function<void()> wait_idle_)
    : board(board_),
      paths_(std::move(paths)),
      writer(writer_),
      hash_saved(hash_saved_),
      quit_after(quit_after_),
      online_board(online_board_),
      wait_idle(std::move(wait_idle_)) {}

bool NvramSaver::save_nvram(bool force) {
    // The images are not read while a frame runs.
    if (wait_idle) wait_idle();
    if (quit_after >= 0 || online_board) return false;
    const uint64_t hash = nvram_hash(board);
    if (hash == hash_saved) return false;
    // The files go into the NVRAM folder, which for Troupe Match is below the data folder.
    make_folder(paths_.folder);
    const uint8_t* eeprom = reinterpret_cast<const uint8_t*>(board.eeprom.contents);
    if (force) {
        // Each image on its own: one that cannot be written does not keep the other from its file.
        const bool backup_saved = SafeSave(paths_.backup, board.backup.data(), board.backup.size());
        const bool eeprom_saved = SafeSave(paths_.eeprom, eeprom, sizeof board.eeprom.contents);
        if (!backup_saved || !eeprom_saved) {
            std::fprintf(stderr, "couldn't save the NVRAM in %s\n", paths_.folder.c_str());
            return false;
        }
        hash_saved = hash;
        return true;
    }
    writer.put(paths_.backup, board.backup.data(), board.backup.size());
    writer.put(paths_.eeprom, eeprom, sizeof board.eeprom.contents);
    hash_saved = hash;
    return true;
}
