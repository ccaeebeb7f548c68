#include "tests/video/raster_scenes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace rastertest {

namespace {

constexpr float pi = 3.14159265358979f;

int nibble(float v) { return std::clamp(int(std::lround(v * 15)), 0, 15); }
int five_bits(float v) { return std::clamp(int(std::lround(v * 31)), 0, 31); }

uint32_t rgba_bits(int r, int g, int b, int a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

video::Rgba rgb(float r, float g, float b, float a = 1) { return {r, g, b, a}; }

void normalise(float& x, float& y, float& z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > 0) x /= length, y /= length, z /= length;
}

// The frustum of a full-screen 496 x 384 viewport whose vertical half-angle has tangent 0.45.
video::Viewport wide_viewport() {
    video::Viewport v;
    v.full_screen = true;
    v.top = 0.45f;
    v.bottom = -0.45f;
    v.right = 0.45f * 496.0f / 384.0f;
    v.left = -v.right;
    v.mip_scale = 1;
    float sx = 0.35f, sy = 0.8f, sz = 0.5f;
    normalise(sx, sy, sz);
    v.sun[0] = sx, v.sun[1] = sy, v.sun[2] = sz;
    v.sun_intensity = 0.6f;
    v.ambient = 0.2f;
    v.fog_colour[0] = 0.62f, v.fog_colour[1] = 0.68f, v.fog_colour[2] = 0.8f;
    v.fog_density = 0.035f;
    v.fog_start = -0.05f;
    v.fog_ambient = 1;
    v.fog_level = 1;
    return v;
}

void checker_texture(TextureSheet& sheet, int bank, int x, int y) {
    sheet.put(bank, x, y, 256, 256, 0, [](float u, float v) {
        const int cu = int(u * 8), cv = int(v * 8);
        const bool line = std::fmod(u * 8, 1.0f) < 0.06f || std::fmod(v * 8, 1.0f) < 0.06f;
        if (line) return rgb(0.2f, 0.15f, 0.1f);
        return (cu + cv) % 2 == 0 ? rgb(0.85f, 0.78f, 0.6f) : rgb(0.45f, 0.3f, 0.2f);
    });
}

void crate_texture(TextureSheet& sheet, int bank, int x, int y) {
    sheet.put(bank, x, y, 128, 128, 7, [](float u, float v) {
        const float edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
        if (edge < 0.1f) return rgb(0.5f, 0.3f, 0.1f);
        if (std::fabs(u - v) < 0.07f || std::fabs(u + v - 1) < 0.07f) return rgb(0.6f, 0.4f, 0.15f);
        return rgb(0.9f, 0.7f, 0.4f);
    });
}

}  // namespace

uint16_t encode_texel(int format, const video::Rgba& c) {
    switch (format) {
    case 0: return uint16_t((c.a < 0.5f ? 0x8000 : 0) | five_bits(c.r) << 10 | five_bits(c.g) << 5 | five_bits(c.b));
    case 1: return uint16_t(nibble(c.a) << 4 | nibble(c.r));
    case 5: return uint16_t(c.a < 0.5f ? 0xFF : std::clamp(int(std::lround(c.r * 255)), 0, 254));
    case 7: return uint16_t(nibble(c.r) << 12 | nibble(c.g) << 8 | nibble(c.b) << 4 | nibble(c.a));
    case 8: return uint16_t(c.a < 0.5f ? 15 : std::clamp(int(std::lround(c.r * 15)), 0, 14));
    default: return 0;
    }
}

void TextureSheet::put(int bank, int x, int y, int width, int height, int format,
                       const std::function<video::Rgba(float, float)>& colour) {
    std::vector<video::Rgba> level(size_t(width) * size_t(height));
    for (int t = 0; t < height; ++t) {
        for (int s = 0; s < width; ++s) {
            level[size_t(t) * size_t(width) + size_t(s)] =
                colour((float(s) + 0.5f) / float(width), (float(t) + 0.5f) / float(height));
        }
    }
    int w = width, h = height;
    for (int l = 0; std::min(w, h) >= 2 && l <= video::texture_max_level; ++l) {
        for (int t = 0; t < h; ++t) {
            for (int s = 0; s < w; ++s)
                put_texel(bank, x, y, l, s, t, encode_texel(format, level[size_t(t) * size_t(w) + size_t(s)]));
        }
        const int nw = w / 2, nh = h / 2;
        std::vector<video::Rgba> next(size_t(std::max(nw, 1)) * size_t(std::max(nh, 1)));
        for (int t = 0; t < nh; ++t) {
            for (int s = 0; s < nw; ++s) {
                video::Rgba sum;
                for (int j = 0; j < 2; ++j) {
                    for (int i = 0; i < 2; ++i) {
                        const video::Rgba& p = level[size_t(2 * t + j) * size_t(w) + size_t(2 * s + i)];
                        sum.r += p.r / 4, sum.g += p.g / 4, sum.b += p.b / 4, sum.a += p.a / 4;
                    }
                }
                next[size_t(t) * size_t(nw) + size_t(s)] = sum;
            }
        }
        level = std::move(next);
        w = nw, h = nh;
    }
}

void TextureSheet::put_texel(int bank, int x, int y, int level, int s, int t, uint16_t texel) {
    const video::TexelRect image = video::mip_image_rect(bank, x, y, 0, 0, level);
    texels[size_t(image.y + t) * 2048 + size_t(image.x + s)] = texel;
}

video::Vertex vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    video::Vertex out;
    out.x = x, out.y = y, out.z = z;
    out.nx = out.pnx = nx;
    out.ny = out.pny = ny;
    out.nz = out.pnz = nz;
    out.u = u, out.v = v;
    return out;
}

Shape& Shape::triangle(video::Vertex a, video::Vertex b, video::Vertex c) {
    for (video::Vertex* v : {&a, &b, &c}) {
        video::set_colour_bits(*v, colour);
        v->mip = mip;
        mesh.vertices.push_back(*v);
    }
    mesh.quad_marks.push_back(0);
    return *this;
}

Shape& Shape::quad(video::Vertex a, video::Vertex b, video::Vertex c, video::Vertex d) {
    triangle(a, b, c);
    mesh.quad_marks.back() = 1;
    return triangle(a, c, d);
}

Shape& Shape::box(float hx, float hy, float hz, float repeat) {
    // Each face: its normal and two axes along it (u grows along the first, v along the second).
    struct Face {
        float n[3], a[3], b[3];
    };
    static constexpr Face faces[6] = {
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    const float half[3] = {hx, hy, hz};
    for (const Face& f : faces) {
        video::Vertex corner[4];
        static constexpr float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; ++k) {
            float p[3];
            for (int i = 0; i < 3; ++i) p[i] = (f.n[i] + f.a[i] * su[k] + f.b[i] * sv[k]) * half[i];
            corner[k] =
                vertex(p[0], p[1], p[2], f.n[0], f.n[1], f.n[2], (su[k] + 1) / 2 * repeat, (sv[k] + 1) / 2 * repeat);
        }
        quad(corner[0], corner[1], corner[2], corner[3]);
    }
    return *this;
}

Shape& Shape::sphere(float radius, int rings, int segments, float repeat) {
    const auto point = [&](int ring, int segment) {
        const float theta = pi * float(ring) / float(rings), phi = 2 * pi * float(segment) / float(segments);
        const float nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta), nz = std::sin(theta) * std::sin(phi);
        return vertex(nx * radius, ny * radius, nz * radius, nx, ny, nz, float(segment) / float(segments) * repeat,
                      float(ring) / float(rings) * repeat);
    };
    const auto with_face_normal = [](video::Vertex* corners, int count) {
        float x = 0, y = 0, z = 0;
        for (int i = 0; i < count; ++i) x += corners[i].nx, y += corners[i].ny, z += corners[i].nz;
        normalise(x, y, z);
        for (int i = 0; i < count; ++i) corners[i].pnx = x, corners[i].pny = y, corners[i].pnz = z;
    };
    for (int ring = 0; ring < rings; ++ring) {
        for (int segment = 0; segment < segments; ++segment) {
            video::Vertex c[4] = {point(ring, segment), point(ring, segment + 1), point(ring + 1, segment + 1),
                                  point(ring + 1, segment)};
            if (ring == 0) {
                video::Vertex t[3] = {c[0], c[2], c[3]};
                with_face_normal(t, 3);
                triangle(t[0], t[1], t[2]);
            } else if (ring == rings - 1) {
                video::Vertex t[3] = {c[0], c[1], c[2]};
                with_face_normal(t, 3);
                triangle(t[0], t[1], t[2]);
            } else {
                with_face_normal(c, 4);
                quad(c[0], c[1], c[2], c[3]);
            }
        }
    }
    mesh.smooth = true;
    return *this;
}

Shape& Shape::textured(int x, int y, int width, int height, int format, int wrap, int bank) {
    mesh.textured = true;
    mesh.tex_x = x, mesh.tex_y = y;
    mesh.tex_w = width, mesh.tex_h = height;
    mesh.format = format;
    mesh.wrap_u = mesh.wrap_v = wrap;
    mesh.bank = bank;
    return *this;
}

video::Vertex at_pixel(float px, float py, float distance) {
    return vertex((px / 248.0f - 1) * distance, (1 - py / 192.0f) * distance, -distance);
}

video::Viewport screen_viewport(uint32_t priority) {
    video::Viewport v;
    v.priority = priority;
    v.sun[2] = 1;
    v.sun_intensity = 1;
    v.mip_scale = 1;
    return v;
}

video::Instance instance(std::vector<video::Mesh> meshes, float x, float y, float z, float turn) {
    video::Instance out;
    out.meshes = std::make_shared<const video::MeshList>(std::move(meshes));
    const float c = std::cos(turn), s = std::sin(turn);
    out.matrix.m[0][0] = c, out.matrix.m[0][2] = -s;
    out.matrix.m[2][0] = s, out.matrix.m[2][2] = c;
    out.matrix.m[3][0] = x, out.matrix.m[3][1] = y, out.matrix.m[3][2] = z;
    return out;
}

size_t SceneWithTextures::triangles() const {
    size_t count = 0;
    for (const video::Viewport& v : scene.viewports) {
        for (const video::Instance& i : v.instances) {
            for (const video::Mesh& m : *i.meshes) count += m.vertices.size() / 3;
        }
    }
    return count;
}

SceneWithTextures golden_scene() {
    SceneWithTextures out;
    TextureSheet& sheet = *out.textures;
    checker_texture(sheet, 0, 0, 0);
    crate_texture(sheet, 0, 256, 0);
    // A sprite of grey leaves, transparent outside a six-pointed star.
    sheet.put(0, 384, 0, 64, 64, 8, [](float u, float v) {
        const float dx = u - 0.5f, dy = v - 0.5f;
        const float r = std::sqrt(dx * dx + dy * dy), angle = std::atan2(dy, dx);
        const bool inside = r < 0.3f + 0.15f * std::cos(6 * angle);
        return inside ? rgb(0.5f + 0.5f * std::cos(20 * r), 0, 0, 1) : rgb(0, 0, 0, 0);
    });
    // Stripes, opaque and translucent by turns.
    sheet.put(0, 448, 0, 64, 64, 7,
              [](float u, float) { return int(u * 4) % 2 == 0 ? rgb(1, 0.9f, 0.3f, 1) : rgb(0.3f, 0.9f, 1, 0.4f); });
    // A banner: a blue-to-white gradient with a grid, for the twisted quad.
    sheet.put(0, 512, 0, 128, 64, 0, [](float u, float v) {
        const bool line = std::fmod(u * 8, 1.0f) < 0.12f || std::fmod(v * 4, 1.0f) < 0.12f;
        return line ? rgb(0.1f, 0.1f, 0.2f) : rgb(0.2f + 0.8f * u, 0.3f + 0.6f * u, 1.0f);
    });
    // Rings in grey and alpha, in the second bank.
    sheet.put(1, 0, 0, 64, 64, 1, [](float u, float v) {
        const float r = std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
        return int(r * 10) % 2 == 0 ? rgb(1, 1, 1, 1) : rgb(0.4f, 0.4f, 0.4f, 1);
    });

    video::Viewport main = wide_viewport();
    main.spot_x = 248, main.spot_y = 330, main.spot_w = 90, main.spot_h = 40;
    main.spot_start = 1, main.spot_extent = 25;
    main.spot_colour[0] = main.spot_colour[1] = 1;
    main.fog_spot_colour[0] = main.fog_spot_colour[1] = 1;
    main.fog_spot = 0.3f;

    // The floor: 2 x 20 quads, one texture every two units.
    Shape floor(0xFFFFFFFF, 384.0f / (256 * 0.5f));
    floor.textured(0, 0, 256, 256, 0);
    floor.mesh.lit = true;
    floor.mesh.fog_weight = 1;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 20; ++j) {
            const float x0 = -12 + 4.0f * float(i), x1 = x0 + 4;
            const float z0 = -1.5f - 2.0f * float(j), z1 = z0 - 2;
            floor.quad(vertex(x0, -1.2f, z0, 0, 1, 0, x0 / 2, z0 / 2), vertex(x1, -1.2f, z0, 0, 1, 0, x1 / 2, z0 / 2),
                       vertex(x1, -1.2f, z1, 0, 1, 0, x1 / 2, z1 / 2), vertex(x0, -1.2f, z1, 0, 1, 0, x0 / 2, z1 / 2));
        }
    }
    main.instances.push_back(instance({floor.mesh}));

    Shape ball(0xFF3030E0);
    ball.sphere(0.9f, 12, 20);
    ball.mesh.lit = true;
    ball.mesh.specular = true;
    ball.mesh.shininess = 2;
    ball.mesh.specular_level = 0.8f;
    ball.mesh.fog_weight = 1;
    main.instances.push_back(instance({ball.mesh}, -1.3f, -0.3f, -5.5f));

    Shape crate(0xFFFFFFFF, 384.0f / 128 / 1.4f);
    crate.box(0.7f, 0.7f, 0.7f).textured(256, 0, 128, 128, 7);
    crate.mesh.lit = true;
    crate.mesh.fog_weight = 1;
    main.instances.push_back(instance({crate.mesh}, 1.4f, -0.5f, -4.5f, 0.5f));

    Shape tree(0xFF40D040, 384.0f / 64 / 1.6f);
    tree.textured(384, 0, 64, 64, 8, 1);
    tree.mesh.contour = true;
    tree.mesh.fog_weight = 1;
    tree.quad(vertex(-0.8f, 0.8f, 0, 0, 0, 1, 0, 0), vertex(0.8f, 0.8f, 0, 0, 0, 1, 1, 0),
              vertex(0.8f, -0.8f, 0, 0, 0, 1, 1, 1), vertex(-0.8f, -0.8f, 0, 0, 0, 1, 0, 1));
    main.instances.push_back(instance({tree.mesh}, -0.2f, 2.0f, -12));

    Shape window(0xFFFFFFFF, 384.0f / 64 / 1.2f);
    window.textured(448, 0, 64, 64, 7, 1);
    window.mesh.texture_alpha = true;
    window.mesh.lit = true;
    window.mesh.fog_weight = 1;
    window.quad(vertex(-0.6f, 0.6f, 0, 0, 0, 1, 0, 0), vertex(0.6f, 0.6f, 0, 0, 0, 1, 1, 0),
                vertex(0.6f, -0.6f, 0, 0, 0, 1, 1, 1), vertex(-0.6f, -0.6f, 0, 0, 0, 1, 0, 1));
    main.instances.push_back(instance({window.mesh}, 2.4f, 0.5f, -7, -0.4f));

    // A trapezoid in one plane with a rectangle of texture: its attributes are not planar.
    Shape banner(0xFFFFFFFF, 384.0f / 128 / 2);
    banner.textured(512, 0, 128, 64, 0, 1);
    banner.mesh.fog_weight = 1;
    banner.quad(vertex(-3.4f, 1.3f, -8, 0, 0, 1, 0, 0), vertex(-1.3f, 0.9f, -8, 0, 0, 1, 1, 0),
                vertex(-1.3f, 0.1f, -8, 0, 0, 1, 1, 1), vertex(-3.4f, -0.4f, -8, 0, 0, 1, 0, 1));
    main.instances.push_back(instance({banner.mesh}));

    Shape pane(0x80E06020);
    pane.mesh.translucent = true;
    pane.quad(vertex(-0.3f, 0.15f, -3.2f), vertex(0.3f, 0.15f, -3.2f), vertex(0.3f, -0.55f, -3.2f),
              vertex(-0.3f, -0.55f, -3.2f));
    main.instances.push_back(instance({pane.mesh}));

    Shape glass(0xA040E040);
    glass.mesh.translucent = true;
    glass.mesh.second_layer = true;
    glass.quad(vertex(0.05f, 0.35f, -3), vertex(0.55f, 0.35f, -3), vertex(0.55f, -0.25f, -3),
               vertex(0.05f, -0.25f, -3));
    main.instances.push_back(instance({glass.mesh}));
    out.scene.viewports.push_back(main);

    // An inset of priority 1 in the top right corner: a faded box over an opaque ball.
    video::Viewport inset;
    inset.priority = 1;
    inset.x = 360, inset.y = 16, inset.width = 120, inset.height = 90;
    inset.top = 0.5f, inset.bottom = -0.5f, inset.right = 0.5f * 120 / 90, inset.left = -inset.right;
    inset.mip_scale = 1;
    inset.sun[1] = 0.6f, inset.sun[2] = 0.8f;
    inset.sun_intensity = 0.9f;
    inset.ambient = 0.3f;
    Shape rings(0xFFFFFFFF, 384.0f / 64 / 1.2f);
    rings.box(0.6f, 0.6f, 0.6f).textured(0, 0, 64, 64, 1, 0, 1);
    rings.mesh.lit = true;
    video::Instance faded = instance({rings.mesh}, 0, 0, -3, 0.7f);
    faded.fade = 0.75f;
    Shape moon(0xFF20C0FF);
    moon.sphere(0.8f, 8, 12);
    moon.mesh.lit = true;
    inset.instances.push_back(instance({moon.mesh}, 1.1f, -0.4f, -4.5f));
    inset.instances.push_back(faded);
    out.scene.viewports.push_back(inset);
    out.scene.serial = video::next_scene_serial();
    return out;
}

SceneWithTextures triangle_field(int triangles) {
    SceneWithTextures out;
    checker_texture(*out.textures, 0, 0, 0);
    crate_texture(*out.textures, 0, 256, 0);
    video::Viewport main = wide_viewport();

    // Two fifths of the triangles in a rolling floor of eight strips, the rest in spheres and
    // boxes.
    const int grid = std::max(8, int(std::sqrt(float(triangles) * 0.4f / 2)) / 8 * 8);
    const auto ground = [&](int i, int j) {
        const float x = -14 + 28.0f * float(i) / float(grid), z = -1.5f - 40.0f * float(j) / float(grid);
        const float y = -1.4f + 0.25f * std::sin(x * 0.9f) * std::cos(z * 0.7f);
        float nx = -0.225f * std::cos(x * 0.9f) * std::cos(z * 0.7f), ny = 1,
              nz = 0.175f * std::sin(x * 0.9f) * std::sin(z * 0.7f);
        normalise(nx, ny, nz);
        return vertex(x, y, z, nx, ny, nz, x / 2, z / 2);
    };
    int left = triangles;
    for (int strip = 0; strip < 8; ++strip) {
        Shape floor(0xFFFFFFFF, 384.0f / 128);
        floor.textured(0, 0, 256, 256, 0);
        floor.mesh.lit = true;
        floor.mesh.smooth = true;
        floor.mesh.fog_weight = 1;
        for (int i = 0; i < grid; ++i) {
            for (int j = strip * grid / 8; j < (strip + 1) * grid / 8; ++j) {
                floor.quad(ground(i, j), ground(i + 1, j), ground(i + 1, j + 1), ground(i, j + 1));
            }
        }
        left -= int(floor.mesh.vertices.size() / 3);
        main.instances.push_back(instance({floor.mesh}));
    }

    uint32_t seed = 12345;
    const auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    for (int k = 0; left > 0; ++k) {
        Shape shape(0xFFFFFFFF, 384.0f / 128);
        if (k % 2 == 0) {
            shape.colour =
                rgba_bits(100 + int(random() * 155), 100 + int(random() * 155), 100 + int(random() * 155), 255);
            shape.sphere(0.45f, 6, 10, 2);
        } else {
            shape.box(0.35f, 0.35f, 0.35f);
        }
        shape.textured(k % 2 == 0 ? 0 : 256, 0, k % 2 == 0 ? 256 : 128, k % 2 == 0 ? 256 : 128, k % 2 == 0 ? 0 : 7);
        shape.mesh.lit = true;
        shape.mesh.specular = k % 4 == 0;
        shape.mesh.shininess = 1;
        shape.mesh.specular_level = 0.6f;
        shape.mesh.fog_weight = 1;
        if (k % 3 == 0) {
            shape.mesh.translucent = true;
            shape.mesh.second_layer = k % 6 == 0;
            for (video::Vertex& v : shape.mesh.vertices)
                video::set_colour_bits(v, (video::colour_bits(v) & 0xFFFFFF) | 0x90000000u);
        }
        left -= int(shape.mesh.vertices.size() / 3);
        const float z = -6 - random() * 30;
        const float x = (random() * 2 - 1) * (-z) * 0.55f, y = -0.9f + random() * 0.35f * (-z);
        main.instances.push_back(instance({shape.mesh}, x, y, z, random() * 6));
    }
    out.scene.viewports.push_back(main);
    out.scene.serial = video::next_scene_serial();
    return out;
}

SceneWithTextures feature_field(uint32_t seed) {
    SceneWithTextures out;
    uint32_t state = seed * 2654435761u + 1;
    const auto bits = [&state] {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        return state;
    };
    const auto unit = [&] { return float(bits() >> 8) / float(1 << 24); };
    const auto between = [&](float lo, float hi) { return lo + (hi - lo) * unit(); };
    const auto one_of = [&](std::initializer_list<float> values) { return values.begin()[bits() % values.size()]; };
    const auto chance = [&](float p) { return unit() < p; };

    // Random texels everywhere: every format then decodes to every kind of colour and alpha.
    for (uint16_t& texel : out.textures->texels) texel = uint16_t(bits());

    const auto random_viewport = [&](uint32_t priority, bool full_screen) {
        video::Viewport v = wide_viewport();
        v.priority = priority;
        v.full_screen = full_screen;
        if (!full_screen) {
            v.x = between(-60, 400), v.y = between(-60, 300);
            v.width = between(40, 300), v.height = between(40, 250);
        }
        float sx = between(-1, 1), sy = between(-1, 1), sz = between(-1, 1);
        normalise(sx, sy, sz);
        v.sun[0] = sx, v.sun[1] = sy, v.sun[2] = sz;
        v.sun_intensity = between(0, 1.5f);
        v.ambient = between(0, 0.6f);
        v.spot_x = between(0, 496), v.spot_y = between(0, 384);
        v.spot_w = one_of({0, 40, 120}), v.spot_h = between(10, 100);
        v.spot_start = between(-2, 8);
        v.spot_extent = one_of({0, 6, -12, 40});
        for (int c = 0; c < 3; ++c) {
            v.spot_colour[c] = between(0, 1);
            v.fog_spot_colour[c] = chance(0.5f) ? between(0, 1) : 0.0f;
            v.fog_colour[c] = between(0, 1);
        }
        v.fog_density = one_of({0, 0.02f, 0.1f});
        v.fog_start = one_of({0, -0.1f, 0.3f});
        v.fog_spot = between(0, 1);
        v.fog_ambient = between(0.3f, 1.2f);
        v.fog_level = one_of({0, 0, 0.5f, 1});
        v.word36_level = one_of({0, 0.5f});
        v.mip_scale = one_of({1, 1, 0.25f, 4, 0});
        return v;
    };
    const auto random_mesh = [&] {
        Shape shape(uint32_t(bits()) | (chance(0.6f) ? 0xFF000000u : 0u), one_of({3, 3, 0, 12, -2, 0.01f}));
        video::Mesh& m = shape.mesh;
        if (chance(0.8f)) {
            const int size_u = int(one_of({32, 64, 128, 256, 1024, 48, 96})), size_v = int(one_of({32, 64, 256, 40}));
            shape.textured(int(bits() % 64) * 32, int(bits() % 32) * 32, size_u, size_v, int(bits() % 13),
                           int(bits() % 4), int(bits() % 2));
            m.wrap_v = int(bits() % 4);
            m.contour = chance(0.25f);
            m.texture_alpha = chance(0.25f);
            m.invert = chance(0.2f);
            if (chance(0.3f)) {
                m.blend = one_of({0.5f, 1, 0.125f});
                m.blend_x = int(bits() % 64) * 32, m.blend_y = int(bits() % 32) * 32;
            }
        }
        m.translucent = chance(0.3f);
        m.second_layer = chance(0.4f);
        m.second_pass = chance(0.15f);
        m.stencil = chance(0.1f);
        m.lit = chance(0.7f);
        m.vertex_shade = chance(0.3f);
        m.smooth = chance(0.5f);
        m.specular = chance(0.4f);
        m.shininess = float(bits() % 4);
        m.specular_level = between(0, 1.5f);
        m.bright = chance(0.1f);
        m.fog_weight = one_of({0, 1, 1.9375f, 0.5f});
        return shape;
    };
    // A corner placed by board-screen pixel at a depth, with its own normal, shade and texture
    // coordinates.
    const auto corner = [&](float px, float py, float distance, float uv_scale) {
        video::Vertex v = at_pixel(px, py, distance);
        float nx = between(-1, 1), ny = between(-1, 1), nz = between(-1, 1);
        normalise(nx, ny, nz);
        v.nx = nx, v.ny = ny, v.nz = nz;
        v.pnx = 0, v.pny = 0, v.pnz = chance(0.1f) ? -1.0f : 1.0f;  // now and then facing away
        v.u = between(-2, 2) * uv_scale, v.v = between(-2, 2) * uv_scale;
        v.shade = between(-0.2f, 1.2f);
        return v;
    };

    const int viewports = 2 + int(bits() % 2);
    for (int k = 0; k < viewports; ++k) {
        video::Viewport v = random_viewport(uint32_t(bits() % 4), k == 0 || chance(0.3f));
        const int instances = 6 + int(bits() % 10);
        for (int i = 0; i < instances; ++i) {
            Shape shape = random_mesh();
            const int polygons = 1 + int(bits() % 30);
            for (int n = 0; n < polygons; ++n) {
                // From below a pixel to far past the screen, near and far.
                const float size = one_of({0.3f, 2, 8, 20, 40, 40, 80, 150, 1500});
                const float cx = between(-50, 550), cy = between(-50, 430);
                const float distance = between(1, 30) * one_of({1, 1, 1, 1, 0.01f});
                const float uv_scale = one_of({1, 1, 1, 30, 1e5f, 3e9f});
                const auto at = [&](float dx, float dy, float depth_step) {
                    return corner(cx + dx * size, cy + dy * size, distance * (1 + depth_step), uv_scale);
                };
                const float lean = one_of({0, 0, 0.3f, -0.5f, 3});
                switch (bits() % 5) {
                case 0:
                    shape.triangle(at(between(-1, 1), between(-1, 1), 0), at(between(-1, 1), between(-1, 1), lean),
                                   at(between(-1, 1), between(-1, 1), -lean * 0.5f));
                    break;
                case 1:  // a rectangle, flat or leaning
                    shape.quad(at(-1, -1, 0), at(1, -1, lean), at(1, 1, lean), at(-1, 1, 0));
                    break;
                case 2:  // any four corners: convex, concave or crossed
                    shape.quad(at(between(-1, 0), between(-1, 0), 0), at(between(0, 1), between(-1, 0), lean),
                               at(between(0, 1), between(0, 1), 0), at(between(-1, 0), between(0, 1), -lean));
                    break;
                case 3: {  // concave: one corner pulled inside
                    const float in = between(0.1f, 0.9f);
                    shape.quad(at(-1, -1, 0), at(1, -1, 0), at(in - 0.5f, in - 0.5f, lean), at(-1, 1, 0));
                    break;
                }
                default: {  // across the near plane
                    video::Vertex a = at(-1, 0, 0), b = at(1, 0, 0), c = at(0, 1, 0);
                    c.z = -c.z;
                    shape.triangle(a, b, c);
                    break;
                }
                }
                if (chance(0.2f))
                    std::swap(shape.mesh.vertices[shape.mesh.vertices.size() - 1],
                              shape.mesh.vertices[shape.mesh.vertices.size() - 2]);
            }
            video::Instance placed = instance({shape.mesh});
            placed.fade = one_of({1, 1, 1, 0.5f, 0.02f});
            placed.bank_flip = bits() % 2;
            v.instances.push_back(placed);
        }
        out.scene.viewports.push_back(v);
    }
    out.scene.serial = video::next_scene_serial();
    return out;
}

}  // namespace rastertest
