// compose-demo: composes a 1280 x 720 window from synthetic pictures (a 3D picture, the wide
// backgrounds, a HUD front layer, a select screen's side bands, a ROM box and two flags from a
// made-up flag sheet) and writes what the window shows as PNGs: plain, with the CRT colour pass,
// with the screen filter, and with side colours, bands and flags.
//
//   compose-demo --out FOLDER [--renderer NAME] [--crt 0..5] [--brightness 50..150]
//                [--gamma 50..200] [--filter 1..2]
//
// Needs a display: run it under xvfb-run -a, or with SDL_VIDEO_DRIVER=offscreen for the
// software renderer. Exit status 0 when every picture was written, 1 when not, 2 for a bad
// command line.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/flag_sheet.h"
#include "platform/png_writer.h"
#include "tests/display/compose_canvas.h"
#include "tools/command_line.h"

namespace {

constexpr const char* usage_text =
    "usage: compose-demo --out FOLDER [--renderer NAME] [--crt 0..5] [--brightness 50..150]\n"
    "                    [--gamma 50..200] [--filter 1..2]\n";

uint32_t rgb(int r, int g, int b) {
    return 0xFF000000u | uint32_t(std::clamp(r, 0, 255)) | uint32_t(std::clamp(g, 0, 255)) << 8 |
           uint32_t(std::clamp(b, 0, 255)) << 16;
}

// Sky above rolling hills, with a grid on the ground, across the whole 1008 x 512 picture.
std::vector<uint32_t> wide_picture() {
    std::vector<uint32_t> p(1008 * 512);
    for (int v = 0; v < 512; ++v) {
        for (int u = 0; u < 1008; ++u) {
            const double hill = 300 + 40 * std::sin(u / 70.0) + 20 * std::sin(u / 23.0);
            uint32_t c;
            if (v < hill)
                c = rgb(60 + v / 4, 110 + v / 5, 230 - v / 6);
            else if (((u / 48) + (v / 24)) % 2)
                c = rgb(70, 140 - (v - 300) / 4, 60);
            else
                c = rgb(90, 160 - (v - 300) / 4, 70);
            p[size_t(v) * 1008 + size_t(u)] = c;
        }
    }
    return p;
}

// A shaded ball on a transparent picture of the window's shape.
std::vector<uint32_t> ball_picture(int w, int h) {
    std::vector<uint32_t> p(size_t(w) * size_t(h), 0);
    const double cx = w / 2.0, cy = h * 0.55, r = h * 0.3;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r, d2 = dx * dx + dy * dy;
            if (d2 > 1) continue;
            const double light = std::max(0.0, -0.4 * dx - 0.6 * dy + 0.7 * std::sqrt(1 - d2));
            p[size_t(y) * size_t(w) + size_t(x)] =
                rgb(int(40 + 215 * light), int(20 + 90 * light), int(30 + 60 * light));
        }
    }
    return p;
}

// Two life bars and a timer box.
std::vector<uint32_t> hud_picture() {
    std::vector<uint32_t> p(496 * 384, 0);
    auto box = [&](int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) p[size_t(y) * 496 + size_t(x)] = c;
    };
    box(20, 20, 220, 34, rgb(20, 20, 20));
    box(22, 22, 180, 32, rgb(250, 210, 40));
    box(276, 20, 476, 34, rgb(20, 20, 20));
    box(316, 22, 474, 32, rgb(250, 210, 40));
    box(230, 14, 266, 44, rgb(30, 30, 90));
    return p;
}

bool write_flag_sheet(const std::filesystem::path& assets) {
    std::filesystem::create_directories(assets / "ui");
    const int w = flag_cells_per_row * flag_cell_width, rows = (flag_code_count + 19) / 20, h = rows * flag_cell_height;
    std::vector<uint32_t> sheet(size_t(w) * size_t(h), rgb(128, 128, 128));
    for (int i = 0; i < flag_code_count; ++i) {
        const int x0 = (i % 20) * 50 + 1, y0 = (i / 20) * 38 + 1;
        for (int y = 0; y < flag_height; ++y)
            for (int x = 0; x < flag_width; ++x) {
                // Three stripes in colours of the index.
                const int stripe = x * 3 / flag_width;
                const uint32_t c = stripe == 0   ? rgb(i * 37, 40, 200)
                                   : stripe == 1 ? rgb(240, 240, 240)
                                                 : rgb(200, i * 11, 40);
                sheet[size_t(y0 + y) * size_t(w) + size_t(x0 + x)] = c;
            }
    }
    return write_png((assets / "ui" / "flags.png").string(), sheet.data(), w, h);
}

}  // namespace

int main(int argc, char** argv) {
    tooloptions::CommandLine line("compose-demo", usage_text, argc, argv);
    std::string out, renderer = "software";
    int crt = 1, brightness = 110, gamma = 100, filter = 2;
    while (line.next()) {
        if (line.help()) {
            line.print_usage();
            return 0;
        }
        const std::string_view option = line.option();
        if (!line.values(1)) return line.error("option " + std::string(option) + " needs a value");
        bool ok = true;
        if (option == "--out")
            out = line.value(0);
        else if (option == "--renderer")
            renderer = line.value(0);
        else if (option == "--crt")
            ok = tooloptions::read_int(line.value(0), 0, 5, crt);
        else if (option == "--brightness")
            ok = tooloptions::read_int(line.value(0), 50, 150, brightness);
        else if (option == "--gamma")
            ok = tooloptions::read_int(line.value(0), 50, 200, gamma);
        else if (option == "--filter")
            ok = tooloptions::read_int(line.value(0), 1, 2, filter);
        else
            return line.unknown_option();
        if (!ok) return line.error("bad " + std::string(option.substr(2)));
    }
    if (out.empty()) return line.error("no --out folder");
    std::error_code made;
    std::filesystem::create_directories(out, made);
    const std::filesystem::path assets = std::filesystem::path(out) / "compose-assets";
    if (!write_flag_sheet(assets)) {
        std::fprintf(stderr, "compose-demo: can't write the flag sheet under %s\n", assets.string().c_str());
        return 1;
    }

    composetest::Canvas c(renderer.c_str(), 1280, 720, assets.string());
    if (!c.error.empty()) {
        std::fprintf(stderr, "compose-demo: %s\n", c.error.c_str());
        return 1;
    }
    c.set_picture(ball_picture(640, 360), 640, 360);
    c.set_wide(wide_picture());
    c.set_front(hud_picture());
    c.inputs.side_fill = true;
    c.inputs.wide_shift[0] = 120;
    c.inputs.fallback_colour = rgb(60, 110, 230);

    int failures = 0;
    auto shot = [&](const char* name) {
        const std::string path = (std::filesystem::path(out) / (std::string("compose-") + name + ".png")).string();
        if (!c.compose() || !write_png(path, c.pixels.data(), c.width, c.height)) {
            std::fprintf(stderr, "compose-demo: %s not written: %s\n", path.c_str(), c.error.c_str());
            ++failures;
            return;
        }
        std::printf("%s\n", path.c_str());
    };
    shot("plain");

    c.values.crt_colours = crt;
    c.values.brightness = brightness;
    c.values.gamma = gamma;
    shot("crt");
    c.values.crt_colours = 0;
    c.values.brightness = 100;
    c.values.gamma = 100;

    c.values.screen_filter = filter;
    shot("filter");
    c.values.screen_filter = 0;

    // The select screen: side colours and bands beside the 4:3 part, the ROM box reaching past
    // its right edge, and the two players' flags in the name plates.
    c.inputs.side_fill = false;
    c.inputs.side_colours[0] = rgb(90, 20, 30);
    c.inputs.side_colours[1] = rgb(20, 30, 90);
    c.inputs.bands[0] = {{40, 120, rgb(200, 60, 60)}, {260, 340, rgb(200, 160, 60)}};
    c.inputs.bands[1] = {{40, 120, rgb(60, 60, 200)}, {260, 340, rgb(60, 160, 200)}};
    c.shown->rom_box_drawn = true;
    c.shown->rom_box_picture.resize(73 * 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 73; ++x)
            c.shown->rom_box_picture[size_t(y) * 73 + size_t(x)] =
                (x < 2 || x > 70 || y < 2 || y > 93) ? rgb(250, 250, 250) : rgb(40 + x * 2, 60 + y, 120);
    const int32_t boxes[4] = {17, 49, 467, 49};
    std::memcpy(c.shown->plate_boxes.data(), boxes, sizeof boxes);
    c.composer->country_codes[0] = "US";
    c.composer->country_codes[1] = "jp";
    shot("sides");
    return failures ? 1 : 0;
}
