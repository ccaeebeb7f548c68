#include "tests/app/mini_run.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/board/mini_game/mini_game.h"

namespace fs = std::filesystem;

namespace qz3test {

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int shell(const std::string& command, std::string& out) {
    out.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    return pclose(pipe);
}

bool png_size(const fs::path& path, uint32_t& width, uint32_t& height) {
    const std::string bytes = read_text(path);
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return false;
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    width = be32(16);
    height = be32(20);
    return true;
}

void expect_in_order(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing after offset " << at << " in:\n" << text;
        at = found + line.size();
    }
}

void MiniRun::SetUp() {
    fs::create_directories(data());
    fs::create_directories(work());
    std::string error;
    ASSERT_TRUE(write_game_zip(zip(), mini_game_sound, ZipBuilder::Method::deflated, "minisnd/", error)) << error;
    env = {{"QZ3_DATA", data().string()},
           {"HOME", (dir / "home").string()},
           {"XDG_DATA_HOME", (dir / "xdg-data").string()},
           {"XDG_CONFIG_HOME", (dir / "xdg-config").string()},
           {"SDL_AUDIO_DRIVER", "disk"},
           {"SDL_AUDIO_DISK_OUTPUT_FILE", audio().string()},
           {"QZ3_HIDDEN", "1"},
           {"QZ3_QUIT_AFTER", std::nullopt},
           {"QZ3_SCRIPT", std::nullopt},
           {"QZ3_MINI_EVENT", std::nullopt},
           {"QZ3_MINI_EVENT_PASS", std::nullopt},
           {"SDL_RENDER_DRIVER", std::nullopt},
           {"QZ3_WINDOW", std::nullopt},
           {"SDL_VIDEO_DRIVER", std::nullopt}};
}

ChildResult MiniRun::run(double seconds) {
    return run_child({QZ3_MINI, zip().string()}, env, work().string(), seconds);
}

}  // namespace qz3test
