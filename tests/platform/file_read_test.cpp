// Whole-file reads: regular files come back byte for byte; folders, devices, pipes, missing
// files and failing reads are refused with "can't read PATH"; the size limit holds also for a
// file whose size the system does not know in advance.
#include "platform/file_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace {

using qz3test::TempDir;

std::vector<uint8_t> pattern(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(i * 37 + (i >> 9));
    return bytes;
}

TEST(FileRead, regular_files_come_back_whole) {
    TempDir dir;
    for (size_t length : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(3 * 1048576 + 5)}) {
        const std::vector<uint8_t> written = pattern(length);
        std::string error;
        ASSERT_TRUE(qz3test::write_file(dir / "f.bin", written, error)) << error;
        std::vector<uint8_t> bytes{1, 2, 3};
        ASSERT_TRUE(read_whole_file((dir / "f.bin").string(), bytes, error)) << error;
        EXPECT_EQ(bytes, written) << length << " bytes";
        std::string text = "old";
        ASSERT_TRUE(read_whole_file((dir / "f.bin").string(), text, error)) << error;
        EXPECT_EQ(text, std::string(written.begin(), written.end())) << length << " bytes as text";
    }
    // The system says 0 bytes for this one; it is read to its end all the same.
    std::string status, error;
    ASSERT_TRUE(read_whole_file("/proc/self/status", status, error)) << error;
    EXPECT_EQ(status.rfind("Name:", 0), 0u) << status.substr(0, 40);
}

TEST(FileRead, what_is_no_readable_regular_file_is_refused) {
    TempDir dir;
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {
        dir.path().string(),  // a folder
        (dir / "none").string(),
        "",
        "/dev/null",  // a device
        fifo,         // a pipe with no writer: refused, not waited on
        // A regular file by its kind whose first read fails (there is no memory at address 0).
        "/proc/self/mem",
    };
    for (const std::string& path : paths) {
        std::vector<uint8_t> bytes{1, 2, 3};
        std::string error;
        EXPECT_FALSE(read_whole_file(path, bytes, error)) << path;
        EXPECT_EQ(error, "can't read " + path);
        EXPECT_TRUE(bytes.empty()) << path;
    }
}

// What a failed read found: a caller may make a missing file, but must not write over one that
// is there and was not read.
TEST(FileRead, a_refusal_says_what_stood_in_the_way) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(qz3test::write_file(dir / "f.bin", pattern(10), error)) << error;
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("loop", dir / "loop");
    std::filesystem::create_symlink("nowhere", dir / "dangling");
    const struct {
        std::string path;
        uint64_t limit;
        FileTrouble::Kind kind;
    } cases[] = {
        {(dir / "f.bin").string(), 10, FileTrouble::none},
        {(dir / "none").string(), 10, FileTrouble::missing},
        {(dir / "f.bin" / "below").string(), 10, FileTrouble::missing},  // a file where a folder should be
        {(dir / "dangling").string(), 10, FileTrouble::missing},
        {dir.path().string(), 10, FileTrouble::not_regular},
        {(dir / "pipe").string(), 10, FileTrouble::not_regular},
        {"/dev/zero", 10, FileTrouble::not_regular},
        {(dir / "loop").string(), 10, FileTrouble::unreadable},
        {"/proc/self/mem", 10, FileTrouble::unreadable},  // an I/O error on its first read
        {(dir / "f.bin").string(), 9, FileTrouble::too_large},
    };
    for (const auto& c : cases) {
        std::string bytes;
        FileTrouble trouble;
        trouble.kind = FileTrouble::too_large;
        read_whole_file(c.path, bytes, error, c.limit, &trouble);
        EXPECT_EQ(trouble.kind, c.kind) << c.path << ": " << trouble.text();
        FileTrouble piece_trouble;
        read_file_pieces(
            c.path, [](const char*, size_t) { return true; }, error, &piece_trouble);
        if (c.kind != FileTrouble::too_large) {
            EXPECT_EQ(piece_trouble.kind, c.kind) << c.path << " in pieces";
        }
    }
    // Unreadable by its mode: root reads it all the same.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod((dir / "f.bin").c_str(), 0), 0);
        std::string bytes;
        FileTrouble trouble;
        EXPECT_FALSE(read_whole_file((dir / "f.bin").string(), bytes, error, no_file_size_limit, &trouble));
        EXPECT_EQ(trouble.kind, FileTrouble::unreadable);
        EXPECT_EQ(trouble.text(), "Permission denied");
    }
}

TEST(FileRead, pieces_come_in_order_until_the_reader_wants_no_more) {
    TempDir dir;
    const std::vector<uint8_t> written = pattern(200000);
    std::string error;
    ASSERT_TRUE(qz3test::write_file(dir / "f.bin", written, error)) << error;
    std::vector<uint8_t> got;
    ASSERT_TRUE(read_file_pieces((dir / "f.bin").string(),
                                 [&](const char* piece, size_t size) {
                                     got.insert(got.end(), piece, piece + size);
                                     return true;
                                 },
                                 error));
    EXPECT_EQ(got, written);
    size_t pieces = 0;
    ASSERT_TRUE(read_file_pieces((dir / "f.bin").string(), [&](const char*, size_t) { return ++pieces < 2; }, error));
    EXPECT_EQ(pieces, 2u) << "no piece after the reader said stop";
    EXPECT_FALSE(read_file_pieces((dir / "none").string(), [](const char*, size_t) { return true; }, error));
    EXPECT_EQ(error, "can't read " + (dir / "none").string());
}

TEST(FileRead, a_file_over_the_limit_is_refused) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(qz3test::write_file(dir / "f.bin", pattern(1000), error)) << error;
    const std::string path = (dir / "f.bin").string();
    std::string text;
    EXPECT_TRUE(read_whole_file(path, text, error, 1000)) << "exactly the limit: " << error;
    EXPECT_EQ(text.size(), 1000u);
    EXPECT_FALSE(read_whole_file(path, text, error, 999));
    EXPECT_EQ(error, path + " is larger than 999 bytes");
    EXPECT_TRUE(text.empty());
    // A file that says 0 bytes and holds more is stopped as it is read.
    EXPECT_FALSE(read_whole_file("/proc/self/status", text, error, 16));
    EXPECT_EQ(error, "/proc/self/status is larger than 16 bytes");
}

}  // namespace
