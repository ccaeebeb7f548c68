// Small scenes for the rasteriser's tests: rectangles placed by board-screen pixel in a
// 496 x 384 viewport, drawn into planes of the same size.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/video/raster_scenes.h"
#include "video/raster.h"

namespace rastertest {

// A rectangle of the board's screen, `distance` in front of the viewer, facing it, with the
// texture coordinates 0..1 across it.
inline Shape& pixel_rect(Shape& shape, float x0, float y0, float x1, float y1, float distance = 1) {
    video::Vertex a = at_pixel(x0, y0, distance), b = at_pixel(x1, y0, distance);
    video::Vertex c = at_pixel(x1, y1, distance), d = at_pixel(x0, y1, distance);
    a.u = 0, a.v = 0, b.u = 1, b.v = 0, c.u = 1, c.v = 1, d.u = 0, d.v = 1;
    return shape.quad(a, b, c, d);
}

inline Shape rect_shape(uint32_t colour, float x0, float y0, float x1, float y1, float distance = 1) {
    Shape shape(colour);
    pixel_rect(shape, x0, y0, x1, y1, distance);
    return shape;
}

// A scene of one viewport per priority given, each with its instances.
inline video::Scene scene_of(std::vector<video::Viewport> viewports) {
    video::Scene scene;
    scene.viewports = std::move(viewports);
    scene.serial = video::next_scene_serial();
    return scene;
}

inline video::Scene scene_of(std::vector<video::Instance> instances, uint32_t priority = 0) {
    video::Viewport viewport = screen_viewport(priority);
    viewport.instances = std::move(instances);
    return scene_of(std::vector<video::Viewport>{viewport});
}

// A plane's pixel.
inline const video::Rgba& at(const video::Raster& raster, const video::Plane<video::Rgba>& plane, int x, int y) {
    return plane[size_t(y) * size_t(raster.width) + size_t(x)];
}

// Planes of the board's screen size, drawn.
struct Drawn {
    video::Raster raster;

    explicit Drawn(const video::Scene& scene, const uint16_t* textures = nullptr, int width = 496, int height = 384) {
        raster.set_size(width, height, 0);
        raster.render(scene, textures);
    }
    const video::Rgba& opaque(int x, int y) const { return at(raster, raster.opaque, x, y); }
    const video::Rgba& layer1(int x, int y) const { return at(raster, raster.layer1, x, y); }
    const video::Rgba& layer2(int x, int y) const { return at(raster, raster.layer2, x, y); }
    int stencil(int x, int y) const { return raster.stencil[size_t(y) * size_t(raster.width) + size_t(x)]; }
};

}  // namespace rastertest
