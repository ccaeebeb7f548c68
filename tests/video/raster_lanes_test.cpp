// The vector pixel paths (four lanes everywhere, eight where the processor has AVX2) against the
// one-pixel path: every plane the same to the bit, over scenes that use every drawing feature,
// shapes whose edges and corners fall on pixel centres, and sizes that no vector width divides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/video/raster_fixture.h"

namespace rastertest {
namespace {

using Path = video::Raster::PixelPath;

struct Planes {
    video::Plane<video::Rgba> opaque, layer1, layer2;
    video::Plane<float> depth;
    video::Plane<uint8_t> stencil;
};

Planes draw(const video::Scene& scene, const uint16_t* textures, int width, int height, Path path) {
    video::Raster raster;
    raster.pixel_path = path;
    raster.set_size(width, height, 0);
    raster.render(scene, textures);
    return {raster.opaque, raster.layer1, raster.layer2, raster.depth, raster.stencil};
}

template <typename T>
std::string first_difference(const char* plane, const video::Plane<T>& a, const video::Plane<T>& b, int width) {
    if (a.size() != b.size()) return std::string(plane) + ": sizes differ";
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) {
            return std::string(plane) + " differs first at x " + std::to_string(i % size_t(width)) + ", y " +
                   std::to_string(i / size_t(width));
        }
    }
    return {};
}

std::vector<Path> vector_paths() {
    std::vector<Path> paths = {Path::four_lanes};
    if (video::Raster::widest_pixel_path() == Path::eight_lanes) paths.push_back(Path::eight_lanes);
    return paths;
}

// Every plane of every vector path against the one-pixel path; the count of opaque pixels
// drawn, so that a case can check it drew something.
int expect_same_planes(const video::Scene& scene, const uint16_t* textures, int width, int height) {
    const Planes reference = draw(scene, textures, width, height, Path::one_pixel);
    for (Path path : vector_paths()) {
        SCOPED_TRACE(path == Path::four_lanes ? "four lanes" : "eight lanes");
        const Planes got = draw(scene, textures, width, height, path);
        for (const std::string& difference : {first_difference("opaque", got.opaque, reference.opaque, width),
                                              first_difference("layer 1", got.layer1, reference.layer1, width),
                                              first_difference("layer 2", got.layer2, reference.layer2, width),
                                              first_difference("depth", got.depth, reference.depth, width),
                                              first_difference("stencil", got.stencil, reference.stencil, width)}) {
            EXPECT_EQ(difference, "");
        }
    }
    int drawn = 0;
    for (const video::Rgba& p : reference.opaque) drawn += p.a > 0;
    return drawn;
}

TEST(RasterLanes, scenes_of_every_feature_draw_the_same_bits_on_every_path) {
    struct Size {
        int width, height;
    };
    // The board's size, sizes that leave a row's last group part full, and one of a few rows.
    const Size sizes[] = {{496, 384}, {333, 257}, {97, 61}, {1001, 5}};
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const SceneWithTextures field = feature_field(seed);
        const Size size = sizes[seed % 4];
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        expect_same_planes(field.scene, field.texture_ram(), size.width, size.height);
    }
    const SceneWithTextures golden = golden_scene();
    EXPECT_GT(expect_same_planes(golden.scene, golden.texture_ram(), 513, 385), 513 * 385 / 2);
    const SceneWithTextures triangles = triangle_field(3000);
    EXPECT_GT(expect_same_planes(triangles.scene, triangles.texture_ram(), 992, 768), 992 * 768 / 2);
}

TEST(RasterLanes, edges_and_corners_on_pixel_centres_draw_the_same_bits_on_every_path) {
    TextureSheet sheet;
    sheet.put(0, 0, 0, 64, 64, 0, [](float u, float v) { return video::Rgba{u, v, 1 - u, 1}; });
    // A quad whose texture is twisted, so drawn with mean-value weights. At a distance of 1 in
    // a 496 x 384 picture, corners at multiples of 15.5 across and odd multiples of 1.5 down
    // project onto pixel centres exactly: the weights then meet a corner and edges through
    // pixel centres.
    const auto twisted = [](float x0, float y0, float x1, float y1) {
        Shape shape(0xFFFFFFFF);
        pixel_rect(shape, x0, y0, x1, y1, 1);
        std::swap(shape.mesh.vertices[1].u, shape.mesh.vertices[1].v);
        shape.textured(0, 0, 64, 64, 0);
        shape.mesh.lit = true;
        return shape;
    };
    struct Case {
        const char* name;
        std::vector<Shape> shapes;
    };
    const std::vector<Case> cases = {
        {"a twisted quad with corners on pixel centres", {twisted(15.5f, 7.5f, 108.5f, 103.5f)}},
        {"twisted quads a pixel and less wide", {twisted(30.5f, 30.5f, 31.5f, 31.5f), twisted(40.25f, 40, 40.75f, 41)}},
        {"rectangles with edges on pixel centres, side by side",
         {rect_shape(0xFF00FF00, 10.5f, 10.5f, 50.5f, 60.5f), rect_shape(0xFFFF0000, 50.5f, 10.5f, 90.5f, 60.5f)}},
        {"a rectangle across the whole screen and beyond", {rect_shape(0xFF808080, -400, -300, 900, 700, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<video::Instance> instances;
        for (const Shape& shape : c.shapes) instances.push_back(instance({shape.mesh}));
        const video::Scene scene = scene_of(instances);
        for (const auto& [width, height] : {std::pair{496, 384}, std::pair{203, 157}}) {
            EXPECT_GT(expect_same_planes(scene, sheet.texels.data(), width, height), 0);
        }
    }
    video::Raster raster;
    raster.set_size(496, 384, 0);
    raster.prepare(scene_of({instance({twisted(15.5f, 7.5f, 108.5f, 103.5f).mesh})}));
    ASSERT_EQ(raster.polys.size(), 1u);
    const video::DrawPoly& quad = raster.polys[0];
    EXPECT_EQ(quad.mean_value, 1) << "the twisted quad takes mean-value weights";
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(quad.x[k] - std::floor(quad.x[k]), 0.5f) << "corner " << k << " on a pixel centre";
        EXPECT_EQ(quad.y[k] - std::floor(quad.y[k]), 0.5f) << "corner " << k << " on a pixel centre";
    }
}

}  // namespace
}  // namespace rastertest
