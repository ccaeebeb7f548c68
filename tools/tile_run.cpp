// tile-run: draws frames of a synthetic tile RAM fixture the way the game host does (each scan
// line queued on the tile line worker, the frame-end job making the pictures) and writes the
// back, front, wide, select and wide select pictures of the last frame as PNG files. With
// --stage it scrolls the synthetic stage world instead and writes every frame's wide picture.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/video/scrolling_world.h"
#include "tests/video/tile_scenes.h"
#include "video/layer_pictures.h"
#include "video/tile_gen.h"
#include "video/tile_worker.h"

namespace {

const char* const usage_text =
    "usage: tile-run OUT_FOLDER [--scene NAME | --stage] [--frames N] [--background RRGGBB]\n"
    "  --scene NAME         stage (default), shapes, line_scroll, mask_blocks, colour_offsets or\n"
    "                       front_and_back\n"
    "  --frames N           frames to draw, 1 to 10000 (default 8); layers 2 and 3 scroll from\n"
    "                       frame to frame\n"
    "  --stage              a scrolling stage world instead: its camera moves right 6 pixels a\n"
    "                       frame for the first half of the frames and back for the second;\n"
    "                       every frame's wide picture is written as stage_NNNN.png (1008 x 512)\n"
    "                       with a line saying how much of each margin shows the stage's map\n"
    "  --no-stage-map       with --stage: the game names no stage, so its map is not found and\n"
    "                       the margins are predicted and remembered\n"
    "  --background RRGGBB  the colour that transparent pixels are shown in (default 503050)\n"
    "Writes back.png and front.png (496 x 384), wide.png (1008 x 512), select.png (496 x 384) and\n"
    "select_wide.png (1008 x 384) into OUT_FOLDER, and prints one line per picture with its size and\n"
    "the number of pixels drawn.\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "tile-run: %s\n%s", message.c_str(), usage_text);
    return 2;
}

bool parse_number(std::string_view text, int base, uint64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

uint32_t background_pixel(uint64_t rgb) {
    return 0xFF000000u | uint32_t(rgb) >> 16 | (uint32_t(rgb) & 0xFF00) | (uint32_t(rgb) & 0xFF) << 16;
}

// The stage world scrolled frame by frame through the line worker, as the host draws a frame.
int run_stage(const std::string& folder, uint64_t frames, uint64_t background, bool stage_map) {
    worldtest::ScrollingWorld world;
    if (!stage_map) world.set_stage(-1);
    const int start_x = 4000;
    world.start(start_x, 0);
    video::TileGen gen;
    video::TileWorker worker(&gen, &world.board());
    video::LayerPictures pictures;
    int x = start_x;
    for (uint64_t frame = 0; frame < frames; ++frame) {
        if (frame > 0) {
            x += frame <= frames / 2 ? 6 : -6;
            world.scroll_to(x);
        }
        for (uint32_t line = 0; line < uint32_t(video::screen_lines); ++line) worker.line(line);
        worker.post([&] { gen.wide_picture(pictures.wide); });
        worker.sync();

        // How many margin pixels show what the map has there.
        int same[2] = {}, all[2] = {};
        for (int line = 2; line < video::screen_lines; ++line)
            for (int wx = 2; wx < video::wide_width; ++wx) {
                if (wx >= video::margin_width && wx < video::margin_width + video::screen_width) continue;
                const int side = wx < video::margin_width ? 0 : 1;
                ++all[side];
                same[side] += gen.wide_buffer[size_t(line) * video::wide_width + size_t(wx)] == world.truth(wx, line);
            }
        char name[32];
        std::snprintf(name, sizeof name, "stage_%04u.png", unsigned(frame));
        const std::string path = folder + "/" + name;
        if (!tiletest::write_picture(path, pictures.wide, video::wide_width, video::wide_picture_height,
                                     background_pixel(background))) {
            std::fprintf(stderr, "tile-run: could not write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s camera %d left margin %.1f%% right margin %.1f%% as the map\n", name, x,
                    100.0 * same[0] / all[0], 100.0 * same[1] / all[1]);
    }
    worker.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder, scene = "stage";
    bool stage = false, stage_map = true;
    uint64_t frames = 8, background = 0x503050;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (arg == "--scene") {
            const char* v = value();
            if (!v) return usage_error("--scene needs a name");
            scene = v;
        } else if (arg == "--stage") {
            stage = true;
        } else if (arg == "--no-stage-map") {
            stage_map = false;
        } else if (arg == "--frames") {
            const char* v = value();
            if (!v || !parse_number(v, 10, frames) || frames < 1 || frames > 10000)
                return usage_error("--frames needs a number from 1 to 10000");
        } else if (arg == "--background") {
            const char* v = value();
            if (!v || std::strlen(v) != 6 || !parse_number(v, 16, background))
                return usage_error("--background needs six hexadecimal digits");
        } else if (arg.starts_with("--")) {
            return usage_error("unknown option " + std::string(arg));
        } else if (folder.empty()) {
            folder = arg;
        } else {
            return usage_error("one output folder only");
        }
    }
    if (folder.empty()) return usage_error("no output folder");

    if (stage) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            std::fprintf(stderr, "tile-run: %s: %s\n", folder.c_str(), error.message().c_str());
            return 1;
        }
        return run_stage(folder, frames, background, stage_map);
    }

    auto board = tiletest::make_tile_board();
    if (!tiletest::build_scene(*board, scene)) return usage_error("unknown scene " + scene);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "tile-run: %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }

    video::TileGen gen;
    video::TileWorker worker(&gen, board.get());
    video::LayerPictures pictures;
    std::vector<uint32_t> select, select_wide;
    uint32_t scroll[4];
    for (int n = 0; n < 4; ++n) scroll[n] = tiletest::reg(*board, 0x60 + 4 * uint32_t(n));
    for (uint64_t frame = 0; frame < frames; ++frame) {
        gen.select_screen = 1;
        gen.select_wide = 1;
        // Between frames the back layers move on: their x scroll in the register, or every
        // line of their scroll table, stored through the board's bus as the game would.
        if (frame > 0)
            for (int n = 2; n < 4; ++n) {
                if (!(scroll[n] & tiletest::line_scroll_on)) continue;
                for (uint32_t line = 0; line < uint32_t(video::screen_lines); ++line) {
                    const uint32_t at = 0xF1000000 + 0xF6000 + 0x400 * uint32_t(n) + 2 * line;
                    board->write16(at, uint16_t(board->read16(at) + n - 1));
                }
            }
        for (uint32_t line = 0; line < uint32_t(video::screen_lines); ++line) {
            for (int n = 2; n < 4; ++n)
                tiletest::set_reg(*board, 0x60 + 4 * uint32_t(n),
                                  (scroll[n] & ~0x3FFu) | uint32_t((scroll[n] + (n - 1) * frame) & 0x3FF));
            worker.line(line);
        }
        worker.post([&] {
            gen.copy_layers(pictures.back, pictures.front);
            gen.wide_picture(pictures.wide);
            gen.select_pictures(select, select_wide);
        });
        worker.sync();
    }
    worker.stop();

    const struct {
        const char* name;
        const std::vector<uint32_t>* pixels;
        int width, height;
    } outputs[] = {
        {"back.png", &pictures.back, 496, 384},       {"front.png", &pictures.front, 496, 384},
        {"wide.png", &pictures.wide, 1008, 512},      {"select.png", &select, 496, 384},
        {"select_wide.png", &select_wide, 1008, 384},
    };
    for (const auto& out : outputs) {
        const std::string path = folder + "/" + out.name;
        if (!tiletest::write_picture(path, *out.pixels, out.width, out.height, background_pixel(background))) {
            std::fprintf(stderr, "tile-run: could not write %s\n", path.c_str());
            return 1;
        }
        size_t drawn = 0;
        for (uint32_t p : *out.pixels) drawn += (p >> 24) != 0;
        std::printf("%s %dx%d drawn %zu\n", out.name, out.width, out.height, drawn);
    }
    return 0;
}
