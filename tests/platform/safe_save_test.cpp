#include "platform/safe_save.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "tests/platform/child_process.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using qz3test::TempDir;

namespace {

std::vector<uint8_t> bytes_of(const fs::path& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(qz3test::read_file(path, bytes, error)) << error;
    return bytes;
}

void put_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    ASSERT_TRUE(qz3test::write_file(path, bytes, error)) << error;
}

std::vector<uint8_t> pattern(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

}  // namespace

TEST(files_safe_save, new_bytes_replace_the_old_file_and_no_temporary_file_stays) {
    TempDir dir;
    const std::string path = (dir / "settings.ini").string();
    put_file(path, pattern(5000, 1));
    const std::vector<uint8_t> fresh = pattern(300, 9);
    ASSERT_TRUE(SafeSave(path, fresh.data(), fresh.size()));
    EXPECT_EQ(bytes_of(path), fresh);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    ASSERT_TRUE(SafeSave(path, nullptr, 0));
    EXPECT_EQ(fs::file_size(path), 0u);
}

// Each failure leaves the old file (or folder) as it was and no temporary file.
TEST(files_safe_save, a_failed_save_keeps_the_old_file_whole_and_leaves_no_temporary_file) {
    struct Case {
        const char* name;
        // Lays out the folder and returns the path to save to.
        std::function<std::string(const TempDir&)> layout;
        bool in_full_disk;  // saved in a child whose files stop growing at 4096 bytes
    };
    const std::vector<Case> cases = {
        {"a path under a regular file",
         [](const TempDir& d) {
             put_file(d / "blocker", pattern(10, 0));
             return (d / "blocker" / "settings.ini").string();
         },
         false},
        {"a path that is a folder",
         [](const TempDir& d) {
             fs::create_directory(d / "settings.ini");
             put_file(d / "settings.ini" / "inside", pattern(10, 0));
             return (d / "settings.ini").string();
         },
         false},
        {"a full disk while writing",
         [](const TempDir& d) {
             put_file(d / "backup", pattern(20000, 3));
             return (d / "backup").string();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = c.layout(dir);
        const bool was_file = fs::is_regular_file(path);
        const std::vector<uint8_t> before = was_file ? bytes_of(path) : std::vector<uint8_t>();
        const std::vector<uint8_t> fresh = pattern(65536, 77);
        bool saved;
        if (c.in_full_disk)
            saved = qz3test::run_with_file_limit(4096, [&] { return SafeSave(path, fresh.data(), fresh.size()); }) == 0;
        else
            saved = SafeSave(path, fresh.data(), fresh.size());
        EXPECT_FALSE(saved);
        EXPECT_FALSE(fs::exists(path + ".tmp"));
        if (was_file) {
            EXPECT_EQ(bytes_of(path), before);
        } else if (fs::is_directory(path)) {
            EXPECT_TRUE(fs::exists(fs::path(path) / "inside"));
        }
    }
}

// A writer killed at any moment, also between its write and its rename, leaves the kept file
// either as the old bytes or as the new ones, never a mixture or a cut-off file.
TEST(files_safe_save, a_writer_killed_at_any_moment_never_leaves_a_mixed_file) {
    TempDir dir;
    const std::string path = (dir / "backup").string();
    const std::vector<uint8_t> a = pattern(131072, 1), b = pattern(98304, 2);
    put_file(path, a);
    // The kills land within a few saves' time, whatever this disk's speed.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(SafeSave(path, a.data(), a.size()));
    const auto save_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const unsigned span_us = static_cast<unsigned>(std::min<long long>(4 * save_us.count() + 1000, 200000));
    std::mt19937 random(12345);
    int both_seen = 0;
    for (int round = 0; round < 40; ++round) {
        // The child says when its first save is done: its start-up (slow under a sanitizer) is
        // not part of the window the kill may land in.
        int first_saved[2];
        ASSERT_EQ(pipe(first_saved), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(first_saved[0]);
            for (int i = 0;; ++i) {
                const std::vector<uint8_t>& next = (i + round) % 2 ? a : b;  // rounds start with either
                SafeSave(path, next.data(), next.size());
                if (i == 0) {
                    [[maybe_unused]] const ssize_t told = write(first_saved[1], "s", 1);
                    close(first_saved[1]);
                }
            }
        }
        close(first_saved[1]);
        char told = 0;
        const ssize_t first = read(first_saved[0], &told, 1);
        close(first_saved[0]);
        if (first == 1) std::this_thread::sleep_for(std::chrono::microseconds(random() % span_us));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_EQ(first, 1) << "round " << round << ": the writer never finished its first save";
        const std::vector<uint8_t> now = bytes_of(path);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes of neither";
        both_seen |= now == a ? 1 : 2;
    }
    EXPECT_EQ(both_seen, 3) << "the kill never landed after a save of each kind";
}

TEST(files_safe_save, read_exact_file_takes_only_a_file_of_the_exact_length) {
    enum Kind { file, none, pipe, folder, device };
    struct Case {
        const char* name;
        Kind kind;
        long file_length;
        bool filled;
        std::string refused;  // {path} stands for the path
    };
    const Case cases[] = {
        {"exact", file, 128, true, ""},
        {"one short", file, 127, false, "{path}: 127 bytes, not 128"},
        {"one over", file, 129, false, "{path}: more than 128 bytes"},
        {"empty", file, 0, false, "{path}: 0 bytes, not 128"},
        {"none", none, 0, false, ""},
        {"a pipe, not waited on", pipe, 0, false, "{path}: not a plain file"},
        {"a folder", folder, 0, false, "{path}: not a plain file"},
        {"a link to a device", device, 0, false, "{path}: not a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = (dir / "eeprom").string();
        switch (c.kind) {
        case file: put_file(path, pattern(static_cast<size_t>(c.file_length), 40)); break;
        case none: break;
        case pipe: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        case folder: fs::create_directory(path); break;
        case device: fs::create_symlink("/dev/zero", path); break;
        }
        std::vector<uint8_t> destination(128, 0xEE);
        std::string refused = "old";
        EXPECT_EQ(read_exact_file(path, destination.data(), destination.size(), &refused), c.filled);
        EXPECT_EQ(destination, c.filled ? pattern(128, 40) : std::vector<uint8_t>(128, 0xEE));
        std::string expected = c.refused;
        if (const size_t at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path);
        EXPECT_EQ(refused, expected);
    }
}

TEST(files_safe_save, a_refused_file_is_kept_aside_under_the_first_free_name) {
    TempDir dir;
    const std::string path = (dir / "backup").string();
    std::string kept;
    EXPECT_FALSE(keep_aside(path, kept)) << "nothing to move";
    put_file(path, pattern(10, 1));
    fs::create_directory(path + ".refused.2");  // a folder, even an empty one, is not taken over
    put_file(path + ".refused", pattern(20, 2));
    ASSERT_TRUE(keep_aside(path, kept));
    EXPECT_EQ(kept, path + ".refused.3");
    EXPECT_EQ(bytes_of(kept), pattern(10, 1));
    EXPECT_EQ(bytes_of(path + ".refused"), pattern(20, 2)) << "an earlier refused file stays";
    EXPECT_FALSE(fs::exists(path));
}

// A settings file the user keeps elsewhere through a link, or keeps to themselves, stays so.
TEST(files_safe_save, a_kept_file_is_written_through_its_link_and_keeps_its_mode) {
    TempDir dir;
    fs::create_directories(dir / "real");
    const std::string real = (dir / "real").string() + "/";
    struct Link {
        std::string at, to;
    };
    struct Case {
        const char* name;
        std::vector<Link> links;  // made in order
        std::string path;         // saved to
        std::string target;       // where the bytes go
    };
    const Case cases[] = {
        {"the file itself", {}, real + "plain.ini", real + "plain.ini"},
        {"an absolute link", {{dir / "abs.ini", real + "abs.ini"}}, dir / "abs.ini", real + "abs.ini"},
        {"a relative link", {{dir / "rel.ini", "real/rel.ini"}}, dir / "rel.ini", real + "rel.ini"},
        {"a link to a link",
         {{real + "hop.ini", real + "twice.ini"}, {dir / "twice.ini", "real/hop.ini"}},
         dir / "twice.ini",
         real + "twice.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_file(c.target, pattern(50, 3));
        ASSERT_EQ(chmod(c.target.c_str(), 0600), 0);
        for (const Link& link : c.links) fs::create_symlink(link.to, link.at);
        const std::vector<uint8_t> fresh = pattern(70, 4);
        ASSERT_TRUE(SafeSaveKeepingFile(c.path, fresh.data(), fresh.size()));
        EXPECT_EQ(bytes_of(c.target), fresh);
        EXPECT_EQ(fs::status(c.target).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
        for (const Link& link : c.links) EXPECT_TRUE(fs::is_symlink(link.at)) << link.at << ": the link stays a link";
        EXPECT_FALSE(fs::exists(c.target + ".tmp"));
    }
    // A link to nothing yet: the file it names is made.
    const std::string dangling = (dir / "new.ini").string();
    fs::create_symlink(real + "new.ini", dangling);
    const std::vector<uint8_t> fresh = pattern(5, 5);
    ASSERT_TRUE(SafeSaveKeepingFile(dangling, fresh.data(), fresh.size()));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(bytes_of(real + "new.ini"), fresh);
}

TEST(files_safe_save, copy_file_copies_in_blocks_or_says_why_not) {
    TempDir dir;
    const std::string source = (dir / "mine.zip").string();
    const std::vector<uint8_t> contents = pattern(1048576 * 2 + 17, 5);  // three blocks
    put_file(source, contents);
    fs::create_directory(dir / "roms");
    fs::create_directory(dir / "folder.zip");

    struct Case {
        const char* name;
        std::string source, destination;
        bool full_disk;
        std::string error;  // empty: the copy succeeds
    };
    const std::string missing = (dir / "missing.zip").string();
    const std::string no_folder = (dir / "nowhere" / "qz3.zip").string();
    const std::string onto_folder = (dir / "folder.zip").string();
    const std::string full = (dir / "roms" / "full.zip").string();
    const Case cases[] = {
        {"copied", source, (dir / "roms" / "qz3.zip").string(), false, ""},
        {"no source", missing, (dir / "roms" / "x.zip").string(), false, "can't read " + missing},
        {"no destination folder", source, no_folder, false, "can't write " + no_folder + ".tmp"},
        {"onto a folder", source, onto_folder, false, "couldn't write " + onto_folder},
        {"a full disk", source, full, true, "couldn't write " + full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        bool copied;
        if (c.full_disk) {
            // The child cannot hand its error text back; its result and the files tell.
            copied = qz3test::run_with_file_limit(100000, [&] {
                         std::string e;
                         return copy_file(c.source, c.destination, e) || e != c.error;
                     }) == 0;
            error = copied ? "" : c.error;
        } else {
            copied = copy_file(c.source, c.destination, error);
        }
        EXPECT_EQ(copied, c.error.empty());
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(fs::exists(c.destination + ".tmp"));
        if (copied) {
            EXPECT_EQ(bytes_of(c.destination), contents);
        }
        if (c.full_disk) {
            EXPECT_FALSE(fs::exists(c.destination));
        }
    }
}
