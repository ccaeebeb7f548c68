#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/screenshot_names.h"
#include "platform/wav_header.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using qz3test::TempDir;

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One fact of `sox --i` about a sound file; empty when sox refuses the file.
std::string sox_info(const char* option, const std::string& path) {
    FILE* pipe = popen(("/usr/bin/sox --i " + std::string(option) + " " + path + " 2>&1").c_str(), "r");
    if (!pipe) return "";
    std::string out(256, '\0');
    out.resize(std::fread(out.data(), 1, out.size(), pipe));
    return pclose(pipe) == 0 ? out : "";
}

void touch(const fs::path& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    std::fclose(f);
}

}  // namespace

TEST(files_wav, an_empty_recording_says_36_and_0) {
    uint8_t header[44];
    make_wav_header(header, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 4), "RIFF");
    EXPECT_EQ(le32(header + 4), 36u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header + 8), 8), "WAVEfmt ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header + 36), 4), "data");
    EXPECT_EQ(le32(header + 40), 0u);
}

// A recording writes its header at the start, its samples, then the header again with the
// lengths; sox then reads the sound's length.
TEST(files_wav, sox_reads_the_length_of_a_finished_recording) {
    TempDir dir;
    const std::string path = (dir / "sound.wav").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_TRUE(write_wav_header(f, 0));
    const uint32_t frames = 66150;  // 1.5 s
    uint32_t written = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t s[2] = {static_cast<int16_t>((i * 300) & 0x7FFF), static_cast<int16_t>(-(int)(i & 0xFFF))};
        written += static_cast<uint32_t>(std::fwrite(s, 1, sizeof s, f));
    }
    ASSERT_TRUE(write_wav_header(f, written));
    // Back at the end: a later write goes after the samples.
    EXPECT_EQ(std::ftell(f), long(44 + written));
    std::fclose(f);
    EXPECT_EQ(fs::file_size(path), 44u + frames * 4);

    EXPECT_NEAR(std::atof(sox_info("-D", path).c_str()), 1.5, 1e-6);
    EXPECT_EQ(sox_info("-r", path), "44100\n");
    EXPECT_EQ(sox_info("-c", path), "2\n");
    EXPECT_EQ(sox_info("-b", path), "16\n");
}

TEST(files_screenshots, each_run_takes_the_first_free_names_after_the_last_it_used) {
    TempDir dir;
    const std::string folder = screenshot_folder(dir.path().string());
    EXPECT_EQ(folder, (dir / "Screenshots").string());
    ASSERT_TRUE(fs::is_directory(folder));
    for (const char* name : {"qz3_0001.png", "qz3_0002.png", "qz3_0003.png", "qz3_0006.png"})
        touch(fs::path(folder) / name);
    ScreenshotNames names;
    EXPECT_EQ(names.next(folder), folder + "/qz3_0004.png");
    touch(folder + "/qz3_0004.png");
    EXPECT_EQ(names.next(folder), folder + "/qz3_0005.png");
    // The run does not go back to a name it passed, even when its file is gone.
    fs::remove(folder + "/qz3_0004.png");
    touch(folder + "/qz3_0005.png");
    EXPECT_EQ(names.next(folder), folder + "/qz3_0007.png");
}

TEST(files_screenshots, past_9999_the_numbers_go_on_and_no_screenshot_is_replaced) {
    TempDir dir;
    const std::string folder = screenshot_folder(dir.path().string());
    char name[32];
    for (int i = 1; i <= 9999; ++i) {
        std::snprintf(name, sizeof name, "/qz3_%04d.png", i);
        touch(folder + name);
    }
    // A link that leads nowhere is a name taken too: a screenshot never goes through it.
    fs::create_symlink(dir / "elsewhere.png", folder + "/qz3_10000.png");
    ScreenshotNames names;
    EXPECT_EQ(names.next(folder), folder + "/qz3_10001.png");
    touch(folder + "/qz3_10001.png");
    EXPECT_EQ(names.next(folder), folder + "/qz3_10002.png");
}
