// The flag sheet that the build draws (flags.png with its sprite sheet flags.rcss) against the
// online screens' flag table: every code the screens may draw has its sprite, whole inside the
// picture and painted, and the sheet names no code twice.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "online/pages/online_kit.h"
#include "ui/png_decoder.h"

namespace {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "    flag-gb: 51px 1px 48px 36px;" lines of the sprite sheet, by code; a code seen twice is
// reported.
std::map<std::string, Rect> sprites(const std::string& sheet, std::vector<std::string>& twice) {
    std::map<std::string, Rect> out;
    std::istringstream lines(sheet);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("flag-");
        if (at == std::string::npos || line.find(':', at) == std::string::npos) continue;
        const std::string code = line.substr(at + 5, line.find(':', at) - at - 5);
        Rect r;
        if (std::sscanf(line.c_str() + line.find(':', at) + 1, " %dpx %dpx %dpx %dpx", &r.x, &r.y, &r.w, &r.h) != 4)
            continue;
        if (out.count(code)) twice.push_back(code);
        out[code] = r;
    }
    return out;
}

TEST(flag_sprites, every_code_of_the_flag_table_has_a_painted_sprite_in_the_sheet) {
    const std::string folder = std::string(QZ3_ASSETS_DIR) + "/ui";
    const std::vector<uint8_t> sheet_bytes = file_bytes(folder + "/flags.rcss");
    ASSERT_FALSE(sheet_bytes.empty()) << folder << "/flags.rcss";
    std::vector<std::string> twice;
    const std::map<std::string, Rect> sheet = sprites(std::string(sheet_bytes.begin(), sheet_bytes.end()), twice);
    EXPECT_TRUE(twice.empty()) << twice.front();

    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    std::string error;
    ASSERT_TRUE(ui::decode_png(file_bytes(folder + "/flags.png"), rgba, width, height, error)) << error;

    const std::string table = online_menu::flag_codes;
    int codes = 0;
    for (size_t i = 0; i + 1 < table.size(); i += 3, ++codes) {
        const std::string code = table.substr(i, 2);
        const auto found = sheet.find(code);
        ASSERT_NE(found, sheet.end()) << "no sprite flag-" << code;
        const Rect r = found->second;
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= width && r.y + r.h <= height)
            << code << " at " << r.x << "," << r.y << " " << r.w << "x" << r.h << " in " << width << "x" << height;
        // Opaque inside: a flag never shows the screen through it.
        int clear = 0;
        for (int y = r.y; y < std::min(r.y + r.h, height); ++y)
            for (int x = r.x; x < std::min(r.x + r.w, width); ++x)
                if (rgba[(size_t(y) * width + x) * 4 + 3] < 255) ++clear;
        EXPECT_EQ(clear, 0) << code;
    }
    EXPECT_EQ(codes, 257);
    EXPECT_NE(sheet.find("xx"), sheet.end());
}

}  // namespace
