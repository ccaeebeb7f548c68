// raster-run: draws a synthetic scene with the CPU rasteriser and writes the resolved picture
// (premultiplied, so as it shows over black) to a PNG, sized as the window's picture is: 384 x
// scale rows, as wide as the aspect makes it, the 3D drawn at factor times that size and
// reduced. It prints the sizes, the draw lists' counts and the time of each step.
//
//   raster-run [--scene golden|field] [--triangles N] [--scale N] [--factor N]
//              [--aspect W:H] [--frames N] [--arcade-detail] --out FILE.png
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "tests/video/raster_scenes.h"
#include "tools/command_line.h"
#include "video/raster.h"
#include "video/row_pool.h"

namespace {

constexpr const char* usage_text =
    "usage: raster-run [--scene golden|field] [--triangles N] [--scale N] [--factor N]\n"
    "                  [--aspect W:H] [--frames N] [--arcade-detail] --out FILE.png\n";

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    tooloptions::CommandLine line("raster-run", usage_text, argc, argv);
    std::string scene_name = "golden", out;
    int triangles = 20000, scale = 1, factor = 1, frames = 1, aspect_w = 4, aspect_h = 3;
    while (line.next()) {
        if (line.help()) {
            line.print_usage();
            return 0;
        }
        const std::string_view option = line.option();
        if (option == "--arcade-detail") {
            video::arcade_texture_detail = true;
        } else if (!line.values(1)) {
            return line.error("option " + std::string(option) + " needs a value");
        } else if (option == "--scene") {
            scene_name = line.value(0);
            if (scene_name != "golden" && scene_name != "field") return line.error("no scene " + scene_name);
        } else if (option == "--triangles") {
            if (!tooloptions::read_int(line.value(0), 1, 1000000, triangles)) return line.error("bad triangle count");
        } else if (option == "--scale") {
            if (!tooloptions::read_int(line.value(0), 1, 6, scale)) return line.error("the scale is 1 to 6");
        } else if (option == "--factor") {
            if (!tooloptions::read_int(line.value(0), 1, 3, factor)) return line.error("the factor is 1 to 3");
        } else if (option == "--frames") {
            if (!tooloptions::read_int(line.value(0), 1, 10000, frames)) return line.error("bad frame count");
        } else if (option == "--aspect") {
            if (std::sscanf(line.value(0), "%d:%d", &aspect_w, &aspect_h) != 2 || aspect_w < 1 || aspect_h < 1 ||
                aspect_w > 10000 || aspect_h > 10000) {
                return line.error("the aspect is W:H");
            }
        } else if (option == "--out") {
            out = line.value(0);
        } else {
            return line.unknown_option();
        }
    }
    if (out.empty()) return line.error("--out is needed");

    const rastertest::SceneWithTextures scene =
        scene_name == "golden" ? rastertest::golden_scene() : rastertest::triangle_field(triangles);
    // The picture's size as the window's picture targets make it: even width, at least 4:3.
    const int height = 384 * scale;
    const int width43 = int(std::lround(height * 4.0 / 3.0));
    int width = int(std::lroundf(float(height) * float(aspect_w) / float(aspect_h))) & ~1;
    if (width < width43) width = width43;

    video::Raster raster;
    raster.set_size(width * factor, height * factor, width43 * factor);
    double prepare_ms = 0, render_ms = 0, resolve_ms = 0;
    std::vector<uint32_t> picture(size_t(width) * size_t(height));
    for (int frame = 0; frame < frames; ++frame) {
        auto start = std::chrono::steady_clock::now();
        raster.prepare(scene.scene);
        prepare_ms += ms_since(start);
        start = std::chrono::steady_clock::now();
        raster.render(scene.scene, scene.texture_ram());
        render_ms += ms_since(start);
        start = std::chrono::steady_clock::now();
        raster.to_premultiplied(picture.data(), size_t(width) * 4, factor);
        resolve_ms += ms_since(start);
    }
    std::printf("scene %s: %zu triangles, %zu spans, %zu polygons\n", scene_name.c_str(), scene.triangles(),
                raster.spans.size(), raster.polys.size());
    std::printf("planes %d x %d (part %d at %d), picture %d x %d, factor %d, %d threads, %.0f MB of planes\n",
                raster.width, raster.height, raster.part_width, raster.x_offset, width, height, factor,
                row_pool::instance().workers() + 1,
                double(raster.width) * raster.height * double(video::Raster::bytes_per_sample) / 1e6);
    std::printf("per frame: prepare %.2f ms, render (with its prepare) %.2f ms, resolve %.2f ms\n", prepare_ms / frames,
                render_ms / frames, resolve_ms / frames);
    if (!write_png(out, picture.data(), width, height)) {
        std::fprintf(stderr, "raster-run: could not write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s\n", out.c_str());
    return 0;
}
