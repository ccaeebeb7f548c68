#include "app/files/nvram.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "board/rom_set_loader.h"
#include "platform/safe_save.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using qz3test::TempDir;

namespace {

std::vector<uint8_t> pattern(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13);
    return bytes;
}

std::vector<uint8_t> bytes_of(const fs::path& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(qz3test::read_file(path, bytes, error)) << error;
    return bytes;
}

std::vector<uint8_t> eeprom_bytes(const tk::Tarsus& board) {
    const auto* p = reinterpret_cast<const uint8_t*>(board.eeprom.contents);
    return {p, p + 128};
}

// A board as the host has it once the game is loaded: backup RAM of its size, the EEPROM erased.
std::unique_ptr<tk::Tarsus> fresh_board() {
    auto board = std::make_unique<tk::Tarsus>();
    board->backup.assign(tk::backup_size, 0x00);
    board->eeprom.init();
    return board;
}

// The main loop's fields that the saver reads, and a background writer that counts its writes.
struct Host {
    uint64_t hash_saved = 0;
    int64_t quit_after = -1;
    bool online_board = false;
    int writes = 0;
    bg_saver writer{[this](const std::string& path, const uint8_t* data, size_t length) {
        ++writes;
        return SafeSave(path, data, length);
    }};
};

}  // namespace

TEST(nvram, only_files_of_their_images_exact_sizes_are_read) {
    struct Case {
        long backup, eeprom;  // file sizes, -1 none
    };
    const Case cases[] = {{131072, 128}, {131071, 128}, {131073, 127}, {131072, 129}, {-1, -1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.backup) + " and " + std::to_string(c.eeprom) + " bytes");
        TempDir dir;
        const NvramPaths paths = nvram_paths(dir.path().string(), tk::RomSetLoader::find_game("qz3"));
        std::string error;
        if (c.backup >= 0) {
            ASSERT_TRUE(qz3test::write_file(paths.backup, pattern(size_t(c.backup), 1), error));
        }
        if (c.eeprom >= 0) {
            ASSERT_TRUE(qz3test::write_file(paths.eeprom, pattern(size_t(c.eeprom), 2), error));
        }
        auto board = fresh_board();
        testing::internal::CaptureStderr();
        const uint64_t hash = read_nvram(*board, paths);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(board->backup, c.backup == 131072 ? pattern(131072, 1) : std::vector<uint8_t>(131072, 0));
        EXPECT_EQ(eeprom_bytes(*board), c.eeprom == 128 ? pattern(128, 2) : std::vector<uint8_t>(128, 0xFF));
        EXPECT_EQ(hash, nvram_hash(*board));
    }
}

// A file that is there and not taken may be the only copy of a player's records: it is said so
// and moved aside, so that the next save writes beside it, not over it.
TEST(nvram, a_file_there_but_not_taken_is_said_and_kept_aside) {
    struct Case {
        const char* name;
        std::function<void(const std::string&, size_t)> make;  // at the path, for an image of the size
        std::string why;                                       // {size} the image's size
    };
    const std::vector<Case> cases = {
        {"one byte too long",
         [](const std::string& p, size_t size) {
             std::string error;
             ASSERT_TRUE(qz3test::write_file(p, pattern(size + 1, 3), error)) << error;
         },
         "more than {size} bytes"},
        {"one byte short",
         [](const std::string& p, size_t size) {
             std::string error;
             ASSERT_TRUE(qz3test::write_file(p, pattern(size - 1, 3), error)) << error;
         },
         "{less} bytes, not {size}"},
        {"a pipe", [](const std::string& p, size_t) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a plain file"},
        {"a folder", [](const std::string& p, size_t) { fs::create_directory(p); }, "not a plain file"},
        {"a link to a device", [](const std::string& p, size_t) { fs::create_symlink("/dev/zero", p); },
         "not a plain file"},
        {"a link to itself", [](const std::string& p, size_t) { fs::create_symlink(fs::path(p).filename(), p); },
         "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const NvramPaths paths = nvram_paths(dir.path().string(), tk::RomSetLoader::find_game("qz3tm"));
        fs::create_directories(paths.folder);
        c.make(paths.backup, tk::backup_size);
        c.make(paths.eeprom, 128);
        const fs::file_type kind = fs::symlink_status(paths.backup).type();
        auto board = fresh_board();
        testing::internal::CaptureStderr();
        read_nvram(*board, paths);
        const std::string log = testing::internal::GetCapturedStderr();
        const struct {
            std::string path;
            size_t size;
            const char* what;
        } images[] = {{paths.backup, tk::backup_size, "backup RAM"}, {paths.eeprom, 128, "EEPROM"}};
        for (const auto& [path, size, what] : images) {
            std::string why = c.why;
            const std::pair<std::string, size_t> sizes[] = {{"{size}", size}, {"{less}", size - 1}};
            for (const auto& [name, value] : sizes)
                if (const size_t at = why.find(name); at != std::string::npos)
                    why.replace(at, name.size(), std::to_string(value));
            EXPECT_NE(log.find("nvram: " + path + ": " + why + ": kept as " + path +
                               ".refused; the game starts with fresh " + what + "\n"),
                      std::string::npos)
                << log;
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
            EXPECT_EQ(fs::symlink_status(path + ".refused").type(), kind) << path;
        }
        EXPECT_EQ(board->backup, std::vector<uint8_t>(131072, 0));
        EXPECT_EQ(eeprom_bytes(*board), std::vector<uint8_t>(128, 0xFF));
    }
}

// The base game keeps its files in the data folder, Troupe Match in its own subfolder, which is
// made at start-up and again when a save finds it gone.
TEST(nvram, each_game_saves_in_its_own_folder) {
    for (const char* id : {"qz3", "qz3tm"}) {
        SCOPED_TRACE(id);
        TempDir dir;
        const std::string data = (dir / "data").string();
        const tk::GameDesc* game = tk::RomSetLoader::find_game(id);
        ASSERT_TRUE(game);
        const NvramPaths paths = nvram_paths(data, game);
        const bool own_folder = std::string(id) == "qz3tm";
        EXPECT_EQ(paths.folder, own_folder ? data + "/qz3tm" : data);
        EXPECT_EQ(paths.backup, paths.folder + "/backup");
        EXPECT_EQ(paths.eeprom, paths.folder + "/eeprom");

        auto board = fresh_board();
        Host host;
        host.hash_saved = read_nvram(*board, paths);
        EXPECT_EQ(fs::is_directory(paths.folder), own_folder);
        fs::remove_all(data);  // gone since the start

        board->backup[77] = 0x42;
        board->eeprom.contents[5] = 0x1234;
        NvramSaver saver(*board, paths, host.writer, host.hash_saved, host.quit_after, host.online_board);
        ASSERT_TRUE(saver.save_nvram(true));
        EXPECT_EQ(bytes_of(paths.backup), board->backup);
        EXPECT_EQ(bytes_of(paths.eeprom), eeprom_bytes(*board));
        EXPECT_EQ(host.hash_saved, nvram_hash(*board));
        EXPECT_EQ(host.writes, 0);
    }
}

TEST(nvram, saves_happen_only_when_the_images_changed_and_may_be_saved) {
    struct Case {
        const char* name;
        bool change;
        int64_t quit_after;
        bool online_board;
        bool saved;
    };
    const Case cases[] = {
        {"no change", false, -1, false, false},
        {"a change", true, -1, false, true},
        {"a timed test run", true, 600, false, false},
        {"a timed test run of 0 frames", true, 0, false, false},
        {"an online match's NVRAM", true, -1, true, false},
    };
    for (const bool force : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (force ? ", forced" : ", in the background"));
            TempDir dir;
            const NvramPaths paths = nvram_paths(dir.path().string(), tk::RomSetLoader::find_game("qz3tm"));
            auto board = fresh_board();
            Host host;
            host.quit_after = c.quit_after;
            host.online_board = c.online_board;
            host.hash_saved = read_nvram(*board, paths);
            const uint64_t before = host.hash_saved;
            if (c.change) board->backup[131071] ^= 1;
            int waits = 0;
            NvramSaver saver(*board, paths, host.writer, host.hash_saved, host.quit_after, host.online_board,
                             [&waits] { ++waits; });
            host.writer.start();
            EXPECT_EQ(saver.save_nvram(force), c.saved);
            host.writer.stop();
            EXPECT_EQ(waits, 1);
            EXPECT_EQ(fs::exists(paths.backup), c.saved);
            EXPECT_EQ(fs::exists(paths.eeprom), c.saved);
            EXPECT_EQ(host.writes, c.saved && !force ? 2 : 0);
            EXPECT_EQ(host.hash_saved, c.saved ? nvram_hash(*board) : before);
            if (c.saved) {
                EXPECT_EQ(bytes_of(paths.backup), board->backup);
            }
            // Saved once, a second call finds nothing new.
            EXPECT_FALSE(saver.save_nvram(force));
        }
}

TEST(nvram, a_forced_save_that_fails_says_so_and_counts_as_not_saved) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(qz3test::write_file(dir / "data", {1}, error));  // the data folder is a regular file
    const NvramPaths paths = nvram_paths((dir / "data").string(), tk::RomSetLoader::find_game("qz3"));
    auto board = fresh_board();
    Host host;
    host.hash_saved = ~nvram_hash(*board);
    const uint64_t before = host.hash_saved;
    NvramSaver saver(*board, paths, host.writer, host.hash_saved, host.quit_after, host.online_board);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(saver.save_nvram(true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "couldn't save the NVRAM in " + paths.folder + "\n");
    EXPECT_EQ(host.hash_saved, before);
}

// The EEPROM is saved even when the backup RAM cannot be: one failure loses no more than its own.
TEST(nvram, a_forced_save_writes_each_image_whatever_became_of_the_other) {
    TempDir dir;
    const NvramPaths paths = nvram_paths(dir.path().string(), tk::RomSetLoader::find_game("qz3"));
    auto board = fresh_board();
    Host host;
    host.hash_saved = read_nvram(*board, paths);
    // Something the save's move cannot replace took the backup's place since the start.
    fs::create_directories(fs::path(paths.backup) / "in the way");
    board->eeprom.contents[3] = 0x5A5A;
    board->backup[9] = 0x77;
    const uint64_t before = host.hash_saved;
    NvramSaver saver(*board, paths, host.writer, host.hash_saved, host.quit_after, host.online_board);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(saver.save_nvram(true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "couldn't save the NVRAM in " + paths.folder + "\n");
    EXPECT_EQ(bytes_of(paths.eeprom), eeprom_bytes(*board));
    EXPECT_TRUE(fs::is_directory(paths.backup));
    EXPECT_EQ(host.hash_saved, before) << "the next save tries both again";
}
