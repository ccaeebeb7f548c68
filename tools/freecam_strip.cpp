// freecam-strip: a camera path file played over a synthetic fight and drawn by the CPU
// rasteriser, eight pictures in one PNG (four a row, in clock order, left to right then down).
// The fight is two fighters on a tiled floor, swaying a little; the game's camera stands still in
// front of them. The clocks run evenly from the path's first time to its last. For each picture
// the tool prints the clock, where the free camera is around the fighters and where it looks.
// A path file that does not read prints the reader's reason and ends with 1.
//
//   freecam-strip PATHFILE OUT.png
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "extras/freecam_path.h"
#include "extras/freecam_playback.h"
#include "extras/freecam_view.h"
#include "platform/png_writer.h"
#include "tests/extras/fight_scenes.h"
#include "video/raster.h"

namespace {

constexpr int picture_width = 512;  // the 4:3 picture of 384 rows
constexpr int picture_height = 384;
constexpr int per_row = 4;
constexpr int pictures = 8;
constexpr int gap = 4;

// The clocks of the pictures: the path's first and last times and six between.
std::vector<double> clocks_of(const freecam::Path& path) {
    double first = INFINITY, last = -INFINITY;
    auto take = [&](double t) { first = std::min(first, t), last = std::max(last, t); };
    for (const freecam::Path::Key& key : path.keys) take(key.time);
    for (const freecam::Path::Orbit& orbit : path.orbits) take(orbit.start), take(orbit.end);
    if (!std::isfinite(first)) first = last = 0;
    if (last <= first) last = first + 60;
    std::vector<double> clocks;
    for (int k = 0; k < pictures; ++k) clocks.push_back(first + (last - first) * k / (pictures - 1));
    return clocks;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: freecam-strip PATHFILE OUT.png\n");
        return 2;
    }
    freecam::Path path;
    if (!freecam::read_path(path, argv[1])) {
        std::fprintf(stderr, "freecam-strip: %s\n", path.error.c_str());
        return 1;
    }
    std::printf("the path: %zu keys, %zu orbits, %zu events\n", path.keys.size(), path.orbits.size(),
                path.events.size());

    const video::Mat4 game = fightscene::looking_toward({0, 1100, 3400}, {0, 800, 0});
    freecam::Cam cam;
    double clock = 0;
    cam.path_hook = [&path, &clock](freecam::Cam& c, const video::Scene& scene, const video::Mat4& g) {
        freecam::play_path(path, c, scene, g, clock);
    };
    cam.on = true;

    video::Raster raster;
    raster.set_size(picture_width, picture_height, picture_width);
    const std::vector<uint16_t> texels(size_t(2048) * 2048, 0);
    const int strip_width = per_row * picture_width + (per_row - 1) * gap;
    const int rows = (pictures + per_row - 1) / per_row;
    const int strip_height = rows * picture_height + (rows - 1) * gap;
    std::vector<uint32_t> strip(size_t(strip_width) * strip_height, 0xFF000000);
    std::vector<uint32_t> picture(size_t(picture_width) * picture_height);

    const std::vector<double> clocks = clocks_of(path);
    for (int k = 0; k < pictures; ++k) {
        clock = clocks[size_t(k)];
        const float sway = float(std::sin(clock / 40)) * 150;
        video::Scene scene = fightscene::fight(game, {{-350 + sway, 0, 0}, {350 - sway * 0.5f, 0, 100}});
        float dx = 0, dy = 0;
        const bool moved = cam.follow(scene, nullptr, 1, dx, dy);
        const freecam::Rel at = freecam::to_rel(cam, cam.position, path.centre);
        std::printf("clock %.1f: %s, around the fighters %.0f %.1f %.0f, looking %.1f %.1f\n", clock,
                    moved ? "moved" : "as the game", double(at.distance), double(at.angle / freecam::degree),
                    double(at.height), double(cam.yaw / freecam::degree), double(cam.pitch / freecam::degree));
        raster.prepare(scene);
        raster.render(scene, texels.data());
        raster.to_premultiplied(picture.data(), size_t(picture_width) * 4, 1);
        const int left = (k % per_row) * (picture_width + gap), top = (k / per_row) * (picture_height + gap);
        for (int y = 0; y < picture_height; ++y)
            std::copy_n(&picture[size_t(y) * picture_width], picture_width,
                        &strip[size_t(top + y) * strip_width + left]);
    }
    if (!write_png(argv[2], strip.data(), strip_width, strip_height)) {
        std::fprintf(stderr, "freecam-strip: could not write %s\n", argv[2]);
        return 1;
    }
    std::printf("wrote %s (%d pictures, %d x %d)\n", argv[2], pictures, strip_width, strip_height);
    return 0;
}
