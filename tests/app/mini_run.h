// A run of qz3-mini as a process of its own on a test X display: a folder of its own with the
// data folder, the mini game's zip and a working folder, the environment a user's run would not
// leak into, and helpers to read what the run left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/child_process.h"
#include "tests/support/files.h"

namespace qz3test {

using Environment = std::map<std::string, std::optional<std::string>>;

std::string read_text(const std::filesystem::path& path);

// What a shell command printed (its stdout), and its status.
int shell(const std::string& command, std::string& out);

// A PNG's width and height from its header.
bool png_size(const std::filesystem::path& path, uint32_t& width, uint32_t& height);

// The lines must come in this order in `text`; the first missing one is named.
void expect_in_order(const std::string& text, const std::vector<std::string>& lines);

class MiniRun : public ::testing::Test {
protected:
    void SetUp() override;

    std::filesystem::path data() const { return dir / "data"; }
    std::filesystem::path work() const { return dir / "work"; }
    std::filesystem::path zip() const { return dir / "minisnd.zip"; }
    std::filesystem::path audio() const { return dir / "audio.raw"; }
    std::string log() const { return read_text(data() / "log.txt"); }

    ChildResult run(double seconds = 120);

    TempDir dir;
    Environment env;
};

}  // namespace qz3test
