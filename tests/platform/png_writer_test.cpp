#include "platform/png_writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "tests/platform/child_process.h"
#include "tests/platform/png_reader.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using qz3test::TempDir;

namespace {

// Where the pictures are left to be looked at.
std::string output_path(const std::string& name) {
    fs::create_directories(QZ3_FILES_OUTPUT);
    return (fs::path(QZ3_FILES_OUTPUT) / name).string();
}

// The output of a command and its exit code.
int run(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture to look at: colour bands, a gradient, a ring and a one-pixel frame, with alpha that
// the writer must drop.
std::vector<uint32_t> test_picture(int w, int h) {
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t r = uint32_t(x * 255 / std::max(w - 1, 1)), g = uint32_t(y * 255 / std::max(h - 1, 1)), b = 0x40;
            const double d = std::hypot(x - w / 2.0, y - h / 2.0);
            if (std::abs(d - std::min(w, h) / 3.0) < 6) r = g = b = 0xFF;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) r = 0xFF, g = 0, b = 0xFF;
            const uint32_t alpha = uint32_t(x * 31 + y) & 0xFF;
            p[size_t(y) * w + x] = alpha << 24 | b << 16 | g << 8 | r;
        }
    return p;
}

}  // namespace

// The smallest picture: red 11, green 22 and blue 33 come out as the raw row 00 11 22 33 (filter
// byte, then red, green, blue), as another inflater reads it too.
TEST(files_png, one_pixel_inflates_to_its_filter_byte_and_red_green_blue) {
    const std::string path = output_path("one_pixel.png");
    const uint32_t pixel = 0x7F332211;
    ASSERT_TRUE(write_png(path, &pixel, 1, 1));
    qz3test::PngPicture png;
    std::string error;
    ASSERT_TRUE(qz3test::read_png(path, png, error)) << error;
    EXPECT_EQ(png.chunk_types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(png.raw, (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33}));

    const std::string python =
        "import sys, zlib\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "at = d.index(b'IDAT')\n"
        "n = int.from_bytes(d[at - 4:at], 'big')\n"
        "print(zlib.decompress(d[at + 4:at + 4 + n]).hex())\n";
    const std::string script = output_path("idat.py");
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(python.c_str(), f);
    std::fclose(f);
    std::string output;
    ASSERT_EQ(run("/usr/bin/python3 " + script + " " + path, output), 0) << output;
    EXPECT_EQ(output, "00112233\n");
}

TEST(files_png, pictures_of_the_programs_sizes_pass_pngcheck_and_decode_pixel_for_pixel) {
    const int sizes[][2] = {{1, 1}, {496, 384}, {1008, 512}, {3, 2}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const std::string path = output_path("picture_" + std::to_string(w) + "x" + std::to_string(h) + ".png");
        const std::vector<uint32_t> pixels = test_picture(w, h);
        ASSERT_TRUE(write_png(path, pixels.data(), w, h));
        std::string output;
        EXPECT_EQ(run("/usr/bin/pngcheck " + path, output), 0) << output;
        EXPECT_NE(output.find("OK"), std::string::npos) << output;

        qz3test::PngPicture png;
        std::string error;
        ASSERT_TRUE(qz3test::read_png(path, png, error)) << error;
        EXPECT_EQ(png.width, uint32_t(w));
        EXPECT_EQ(png.height, uint32_t(h));
        EXPECT_EQ(std::count(png.chunk_types.begin(), png.chunk_types.end(), "IDAT"), 1);
        ASSERT_EQ(png.pixels.size(), pixels.size());
        size_t wrong = 0;
        for (size_t i = 0; i < pixels.size(); ++i) wrong += png.pixels[i] != (pixels[i] | 0xFF000000u);
        EXPECT_EQ(wrong, 0u);
    }
}

// No file is better than a cut-off one: a full disk, or a folder that cannot take the file,
// leaves nothing behind.
TEST(files_png, a_picture_that_cannot_be_written_whole_leaves_no_file) {
    TempDir dir;
    const std::vector<uint32_t> pixels = test_picture(496, 384);
    const std::string full = (dir / "full.png").string();
    EXPECT_EQ(qz3test::run_with_file_limit(4096, [&] { return write_png(full, pixels.data(), 496, 384); }), 1);
    EXPECT_FALSE(fs::exists(full));

    std::string error;
    ASSERT_TRUE(qz3test::write_file(dir / "blocker", {1, 2, 3}, error));
    EXPECT_FALSE(write_png((dir / "blocker" / "x.png").string(), pixels.data(), 496, 384));
    EXPECT_FALSE(write_png((dir / "empty.png").string(), pixels.data(), 0, 384));
    EXPECT_FALSE(fs::exists(dir / "empty.png"));
}

// A rectangle of a renderer's target read back, converted from the target's own layout.
TEST(files_png, a_renderers_rectangle_is_saved_as_drawn) {
    SDL_Surface* target = SDL_CreateSurface(64, 48, SDL_PIXELFORMAT_XRGB8888);
    ASSERT_TRUE(target) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_TRUE(renderer) << SDL_GetError();
    SDL_SetRenderDrawColor(renderer, 200, 30, 10, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 20, 220, 90, 255);
    const SDL_FRect green = {10, 8, 20, 16};
    SDL_RenderFillRect(renderer, &green);

    const std::string path = output_path("renderer_rect.png");
    const SDL_Rect rect = {5, 4, 31, 25};
    ASSERT_TRUE(save_render_png(renderer, path, &rect));
    qz3test::PngPicture png;
    std::string error;
    ASSERT_TRUE(qz3test::read_png(path, png, error)) << error;
    ASSERT_EQ(png.width, 31u);
    ASSERT_EQ(png.height, 25u);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 31; ++x) {
            const int tx = x + 5, ty = y + 4;
            const bool in_green = tx >= 10 && tx < 30 && ty >= 8 && ty < 24;
            ASSERT_EQ(png.pixels[size_t(y) * 31 + x], in_green ? 0xFF5ADC14u : 0xFF0A1EC8u) << x << ", " << y;
        }
    ASSERT_TRUE(save_render_png(renderer, output_path("renderer_whole.png"), nullptr));
    ASSERT_TRUE(qz3test::read_png(output_path("renderer_whole.png"), png, error)) << error;
    EXPECT_EQ(png.width, 64u);
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(target);
}
