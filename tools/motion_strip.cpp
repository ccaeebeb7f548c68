// motion-strip: the in-between pictures of two frames of a moving synthetic scene, drawn by the
// CPU rasteriser side by side into one PNG. The scene is the rasteriser's golden scene with its
// models moved between the frames: the ball rolls right, the crate turns and slides, the sprite
// sinks. Each picture is `video::Scene::interpolate` at t = 0, 1/(N-1), ..., 1, so the strip shows
// whether the motion is smooth. The tool checks what it can see for itself: t = 0 draws exactly
// the previous frame, t = 1 exactly the current one, and every in-between picture differs from
// both; it prints the pixels each picture changed against its left neighbour.
//
//   motion-strip [--pictures N] [--factor N] --out FILE.png
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "tests/video/raster_scenes.h"
#include "tools/command_line.h"
#include "video/raster.h"
#include "video/scene.h"

namespace {

constexpr const char* usage_text = "usage: motion-strip [--pictures N] [--factor N] --out FILE.png\n";

constexpr int picture_width = 512;  // the 4:3 picture of 384 rows
constexpr int picture_height = 384;
constexpr int gap = 4;  // black columns between pictures

// The previous frame: the golden scene's models where they were one frame earlier. Every
// instance gets a model address of its own, as the display-list walk gives them.
void move_back(video::Scene& scene) {
    for (video::Viewport& viewport : scene.viewports) {
        for (size_t i = 0; i < viewport.instances.size(); ++i) {
            video::Instance& instance = viewport.instances[i];
            instance.model = 0x200000 + uint32_t(i) * 0x40;
            video::Mat4& m = instance.matrix;
            switch (i) {
            case 1:  // the ball, rolling right
                m.m[3][0] -= 0.9f;
                break;
            case 2: {                                         // the crate: turned 0.3 radians less and further left
                const float c = 0.9553365f, s = -0.2955202f;  // cos and sin of -0.3
                for (int row = 0; row < 3; ++row) {
                    const float x = m.m[row][0], z = m.m[row][2];
                    m.m[row][0] = c * x + s * z;
                    m.m[row][2] = -s * x + c * z;
                }
                m.m[3][0] -= 0.4f;
                break;
            }
            case 3:  // the sprite, sinking
                m.m[3][1] += 0.8f;
                break;
            default: break;
            }
        }
    }
}

void number_models(video::Scene& scene) {
    for (video::Viewport& viewport : scene.viewports) {
        for (size_t i = 0; i < viewport.instances.size(); ++i)
            viewport.instances[i].model = 0x200000 + uint32_t(i) * 0x40;
    }
}

void draw(video::Raster& raster, const video::Scene& scene, const uint16_t* texels, int factor,
          std::vector<uint32_t>& picture) {
    raster.prepare(scene);
    raster.render(scene, texels);
    picture.assign(size_t(picture_width) * picture_height, 0);
    raster.to_premultiplied(picture.data(), size_t(picture_width) * 4, factor);
}

size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    tooloptions::CommandLine line("motion-strip", usage_text, argc, argv);
    std::string out;
    int pictures = 5, factor = 1;
    while (line.next()) {
        if (line.help()) {
            line.print_usage();
            return 0;
        }
        const std::string_view option = line.option();
        if (!line.values(1)) {
            return line.error("option " + std::string(option) + " needs a value");
        } else if (option == "--pictures") {
            if (!tooloptions::read_int(line.value(0), 2, 17, pictures)) return line.error("the pictures are 2 to 17");
        } else if (option == "--factor") {
            if (!tooloptions::read_int(line.value(0), 1, 3, factor)) return line.error("the factor is 1 to 3");
        } else if (option == "--out") {
            out = line.value(0);
        } else {
            return line.unknown_option();
        }
    }
    if (out.empty()) return line.error("--out is needed");

    rastertest::SceneWithTextures frames = rastertest::golden_scene();
    video::Scene current = frames.scene;
    number_models(current);
    current.serial = video::next_scene_serial();
    video::Scene previous = frames.scene;
    move_back(previous);
    previous.serial = video::next_scene_serial();

    video::Raster raster;
    raster.set_size(picture_width * factor, picture_height * factor, picture_width * factor);
    std::vector<uint32_t> previous_picture, current_picture;
    draw(raster, previous, frames.texture_ram(), factor, previous_picture);
    draw(raster, current, frames.texture_ram(), factor, current_picture);

    const int strip_width = pictures * picture_width + (pictures - 1) * gap;
    std::vector<uint32_t> strip(size_t(strip_width) * picture_height, 0xFF000000);
    std::vector<uint32_t> picture, left;
    bool good = true;
    for (int k = 0; k < pictures; ++k) {
        const float t = float(k) / float(pictures - 1);
        video::Scene between;
        const bool moved = video::Scene::interpolate(previous, current, t, between);
        draw(raster, between, frames.texture_ram(), factor, picture);
        const size_t from_previous = differing(picture, previous_picture);
        const size_t from_current = differing(picture, current_picture);
        std::printf("t %.3f: %s, %zu pixels from the previous frame, %zu from the current one", t,
                    moved ? "interpolated" : "as current", from_previous, from_current);
        if (k > 0) std::printf(", %zu from the picture before", differing(picture, left));
        std::printf("\n");
        if (k == 0 && from_previous != 0) {
            std::fprintf(stderr, "motion-strip: t = 0 does not draw the previous frame\n");
            good = false;
        } else if (k == pictures - 1 && from_current != 0) {
            std::fprintf(stderr, "motion-strip: t = 1 does not draw the current frame\n");
            good = false;
        } else if (k > 0 && k < pictures - 1 && (!moved || from_previous == 0 || from_current == 0)) {
            std::fprintf(stderr, "motion-strip: the picture at t = %.3f is not in between\n", t);
            good = false;
        }
        for (int y = 0; y < picture_height; ++y) {
            for (int x = 0; x < picture_width; ++x) {
                strip[size_t(y) * strip_width + size_t(k) * (picture_width + gap) + x] =
                    picture[size_t(y) * picture_width + x];
            }
        }
        left = picture;
    }
    if (!write_png(out, strip.data(), strip_width, picture_height)) {
        std::fprintf(stderr, "motion-strip: could not write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s (%d pictures, %d x %d)\n", out.c_str(), pictures, strip_width, picture_height);
    return good ? 0 : 1;
}
