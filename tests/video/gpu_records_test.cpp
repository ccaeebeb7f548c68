// The GPU's records at their byte offsets, and the frame's plan: batches, texture rows to
// upload and the background quads. No GPU needed.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/video/raster_fixture.h"
#include "video/gpu_records.h"

namespace gputest {
namespace {

template <typename T>
float float_at(const T& record, size_t offset) {
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&record) + offset, 4);
    return v;
}
template <typename T>
uint32_t word_at(const T& record, size_t offset) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&record) + offset, 4);
    return v;
}

TEST(GpuRecords, a_draw_record_holds_the_mesh_and_instance_at_its_offsets) {
    rastertest::Shape shape(0x80402010);  // red 0x10, green 0x20, blue 0x40, alpha 0x80
    shape.triangle(rastertest::vertex(0, 0, -1), rastertest::vertex(1, 0, -1), rastertest::vertex(0, 1, -1));
    video::Mesh& m = shape.mesh;
    m.textured = m.contour = m.lit = m.specular = true;
    m.bright = true;
    m.format = 7, m.tex_x = 64, m.tex_y = 96, m.tex_w = 256, m.tex_h = 32, m.bank = 1;
    m.wrap_u = 2, m.wrap_v = 1;
    m.shininess = 3, m.specular_level = 0.5f, m.fog_weight = 1.25f;
    m.blend = 0.25f, m.blend_x = 320, m.blend_y = 480;
    video::Scene scene;
    scene.viewports.resize(2);
    video::Instance instance = rastertest::instance({m});
    instance.fade = 0.5f;
    instance.bank_flip = 1;
    video::Span span;
    span.viewport = &scene.viewports[1];
    span.instance = &instance;
    span.mesh = &instance.meshes->front();

    const video::GpuDraw d = video::gpu_draw(span, scene);
    EXPECT_FLOAT_EQ(float_at(d, 0), 16.0f * 0x10 / 255);
    EXPECT_FLOAT_EQ(float_at(d, 4), 16.0f * 0x20 / 255);
    EXPECT_FLOAT_EQ(float_at(d, 8), 16.0f * 0x40 / 255);
    EXPECT_FLOAT_EQ(float_at(d, 12), 0x80 / 255.0f * 0.5f);
    EXPECT_EQ(word_at(d, 16),
              video::draw_flag_textured | video::draw_flag_contour | video::draw_flag_lit | video::draw_flag_specular);
    EXPECT_EQ(word_at(d, 20), 7u);
    EXPECT_EQ(word_at(d, 24), 64u);
    EXPECT_EQ(word_at(d, 28), 96u);
    EXPECT_EQ(word_at(d, 32), 256u);
    EXPECT_EQ(word_at(d, 36), 32u);
    EXPECT_EQ(word_at(d, 40), 0u) << "bank 1 flipped by the instance";
    EXPECT_EQ(word_at(d, 44), 1u * 4 + 2);
    EXPECT_EQ(float_at(d, 48), 4.0f) << "256 x 32: floor(log2 32) - 1";
    EXPECT_EQ(float_at(d, 52), 3.0f);
    EXPECT_EQ(float_at(d, 56), 0.5f);
    EXPECT_EQ(float_at(d, 60), 1.25f);
    EXPECT_EQ(word_at(d, 64), 1u) << "the viewport's index in the scene";
    EXPECT_EQ(float_at(d, 68), 0.25f);
    EXPECT_EQ(word_at(d, 72), 320u);
    EXPECT_EQ(word_at(d, 76), 480u);

    m.textured = false;
    video::Instance plain = rastertest::instance({m});
    span.instance = &plain;
    span.mesh = &plain.meshes->front();
    EXPECT_EQ(float_at(video::gpu_draw(span, scene), 48), 0.0f) << "an untextured mesh's highest level";
}

TEST(GpuRecords, a_viewport_record_holds_the_lights_spot_and_fog_at_their_offsets) {
    video::Viewport v;
    v.sun[0] = 0.1f, v.sun[1] = 0.2f, v.sun[2] = 0.3f, v.sun_intensity = 0.9f, v.ambient = 0.15f;
    v.spot_x = 10, v.spot_y = 20, v.spot_w = 30, v.spot_h = 40, v.spot_start = 2, v.spot_extent = -5;
    v.spot_colour[1] = 1, v.fog_spot_colour[2] = 1;
    v.fog_colour[0] = 0.5f, v.fog_colour[1] = 0.6f, v.fog_colour[2] = 0.7f;
    v.fog_density = 0.03f, v.fog_start = -0.1f, v.fog_spot = 0.4f, v.fog_ambient = 0.8f;
    const video::GpuViewport r = video::gpu_viewport(v);
    struct Field {
        size_t offset;
        float value;
    };
    const Field fields[] = {{0, 0.1f},    {4, 0.2f},   {8, 0.3f},   {12, 0.9f}, {16, 0.15f}, {20, 1.0f},  {24, 0},
                            {28, 0},      {32, 10},    {36, 20},    {40, 30},   {44, 40},    {48, 2},     {52, -5},
                            {56, 0},      {60, 0},     {64, 0},     {68, 1},    {72, 0},     {76, 0},     {80, 0},
                            {84, 0},      {88, 1},     {92, 0},     {96, 0.5f}, {100, 0.6f}, {104, 0.7f}, {108, 0.03f},
                            {112, -0.1f}, {116, 0.4f}, {120, 0.8f}, {124, 0}};
    for (const Field& f : fields) EXPECT_EQ(float_at(r, f.offset), f.value) << "offset " << f.offset;
}

TEST(GpuRecords, vertex_and_quad_records_carry_the_projected_corners) {
    video::DrawPoly poly;
    poly.span = 5;
    poly.count = 4;
    poly.mean_value = 1;
    poly.convex = 1;
    for (int i = 0; i < 4; ++i) {
        poly.x[i] = 100 + 10.0f * float(i);
        poly.y[i] = 50 + 5.0f * float(i);
        poly.w[i] = 0.5f;
        for (int k = 0; k < video::attribute_count; ++k) poly.attributes[i][k] = float(i * 100 + k) * 0.5f;
    }
    video::Span span;
    // Placed partly off the planes: measured in the clipped rectangle the GPU draws it in.
    span.origin_x = -100, span.origin_y = 20, span.span_w = 400, span.span_h = 130;
    span.x0 = 100, span.y0 = 50, span.x1 = 300, span.y1 = 150;

    const video::GpuVertex v = video::gpu_vertex(poly, 2, span, 7);
    // Corner 2 at (120, 60): X = 20 / 200 x 2 - 1 = -0.8, Y = 1 - 10 / 100 x 2 = 0.8; W = 2.
    EXPECT_FLOAT_EQ(float_at(v, 0), -1.6f);
    EXPECT_FLOAT_EQ(float_at(v, 4), 1.6f);
    EXPECT_FLOAT_EQ(float_at(v, 8), 0.001f);
    EXPECT_FLOAT_EQ(float_at(v, 12), 2.0f);
    for (int k = 0; k < video::attribute_count; ++k)
        EXPECT_FLOAT_EQ(float_at(v, 16 + 4 * size_t(k)), float(200 + k)) << "the plain attribute " << k;
    EXPECT_EQ(word_at(v, 60), 5u);
    EXPECT_EQ(word_at(v, 64), 7u);

    const video::GpuQuad q = video::gpu_quad(poly);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(float_at(q, 16 * size_t(j)), poly.x[j]);
        EXPECT_EQ(float_at(q, 16 * size_t(j) + 4), poly.y[j]);
        EXPECT_EQ(float_at(q, 16 * size_t(j) + 8), 0.5f);
        EXPECT_EQ(float_at(q, 16 * size_t(j) + 12), j == 0 ? 1.0f : 0.0f) << "the convex flag on corner 0 only";
        for (int k = 0; k < video::attribute_count; ++k)
            EXPECT_EQ(float_at(q, 64 + 48 * size_t(j) + 4 * size_t(k)), poly.attributes[j][k]);
        EXPECT_EQ(float_at(q, 64 + 48 * size_t(j) + 44), 0.0f);
    }
    poly.convex = 0;
    EXPECT_EQ(float_at(video::gpu_quad(poly), 12), 0.0f);
}

TEST(GpuRecords, upload_ranges_are_whole_rows_sorted_and_merged) {
    using Rects = std::vector<tk::TextureUpload>;
    using Ranges = std::vector<video::RowRange>;
    const auto rect = [](uint32_t y, uint32_t h) { return tk::TextureUpload{0, y, 16, h}; };
    struct Case {
        const char* what;
        Rects uploads;
        bool full;
        Ranges expected;
    };
    Rects many(256, rect(0, 1));
    for (uint32_t i = 0; i < 256; ++i) many[i] = rect(i * 8, 1);
    Ranges many_rows;
    for (uint32_t i = 0; i < 256; ++i) many_rows.push_back({i * 8, 1});
    Rects too_many = many;
    too_many.push_back(rect(3, 1));
    const Case cases[] = {
        {"nothing changed", {}, false, {}},
        {"overlapping rectangles", {rect(12, 10), rect(10, 5)}, false, {{10, 12}}},
        {"touching ones merge", {rect(0, 4), rect(4, 4)}, false, {{0, 8}}},
        {"apart ones stay apart", {rect(30, 2), rect(0, 4)}, false, {{0, 4}, {30, 2}}},
        {"a rectangle past the last row", {rect(2040, 100)}, false, {{2040, 8}}},
        {"a row past the sheet wraps", {rect(2050, 1)}, false, {{2, 1}}},
        {"a rectangle inside another", {rect(100, 50), rect(110, 5)}, false, {{100, 50}}},
        {"256 rectangles by ranges", many, false, many_rows},
        {"257 rectangles all rows", too_many, false, {{0, 2048}}},
        {"a whole upload asked for", {rect(10, 1)}, true, {{0, 2048}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ranges got = video::upload_ranges(c.uploads, c.full);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.expected[i].first);
            EXPECT_EQ(got[i].count, c.expected[i].count);
        }
    }
}

TEST(GpuRecords, a_span_mixing_quads_and_triangles_is_one_quad_batch) {
    // A twisted quad (drawn with mean-value weights) and a triangle of the same mesh, then a
    // second mesh: two batches in list 0.
    rastertest::Shape twisted(0xFFFFFFFF);
    video::Vertex a = rastertest::at_pixel(10, 10), b = rastertest::at_pixel(200, 30);
    video::Vertex c = rastertest::at_pixel(190, 200), d = rastertest::at_pixel(20, 180);
    a.u = 0, b.u = 1, c.u = 0.2f, d.u = 0.9f;
    a.v = 0, b.v = 0.1f, c.v = 1, d.v = 0.7f;
    twisted.quad(a, b, c, d);
    twisted.triangle(rastertest::at_pixel(300, 10), rastertest::at_pixel(400, 10), rastertest::at_pixel(350, 90));
    twisted.mesh.textured = true;
    twisted.mesh.tex_w = twisted.mesh.tex_h = 64;
    const rastertest::Shape other = rastertest::rect_shape(0xFF00FF00, 300, 200, 400, 300);
    const video::Scene scene = rastertest::scene_of({rastertest::instance({twisted.mesh, other.mesh})});
    video::Raster raster;
    raster.set_size(496, 384, 0);
    raster.prepare(scene);
    ASSERT_EQ(raster.lists[0][0][0].size(), 3u) << "the quad, the triangle and the other mesh's quad";
    ASSERT_EQ(raster.polys[0].mean_value, 1);

    std::vector<video::GpuVertex> vertices;
    std::vector<video::GpuQuad> quads;
    std::vector<video::GpuBatch> batches;
    video::GpuBatchRange lists[video::gpu_draw_lists];
    video::build_batches(raster, vertices, quads, batches, lists);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(lists[0].first, 0u);
    EXPECT_EQ(lists[0].end, 2u);
    for (int n = 1; n < video::gpu_draw_lists; ++n) EXPECT_EQ(lists[n].first, lists[n].end) << "list " << n;
    EXPECT_TRUE(batches[0].quad);
    EXPECT_EQ(batches[0].first, 0u);
    EXPECT_EQ(batches[0].count, 9u) << "the quad's two fan triangles and the triangle";
    ASSERT_EQ(quads.size(), 1u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(vertices[size_t(i)].quad, 0u);
    for (int i = 6; i < 9; ++i) EXPECT_EQ(vertices[size_t(i)].quad, video::no_quad);
    EXPECT_FALSE(batches[1].quad) << "a planar quad is drawn as triangles";
    EXPECT_EQ(batches[1].first, 9u);
    EXPECT_EQ(batches[1].count, 6u);
    EXPECT_EQ(vertices.size(), 15u);
}

TEST(GpuRecords, the_fog_layer_takes_its_tint_from_the_first_viewport_with_its_fog_colour) {
    video::GpuFrameBlock frame{10, 2, 3, 0};
    video::Viewport fogged = rastertest::screen_viewport(1);
    fogged.fog_level = 0.5f;
    fogged.fog_colour[0] = 0.5f, fogged.fog_colour[1] = 1, fogged.fog_colour[2] = 0.25f;
    video::Viewport unlit_spot = rastertest::screen_viewport(2);
    std::copy(fogged.fog_colour, fogged.fog_colour + 3, unlit_spot.fog_colour);
    unlit_spot.fog_spot = 0.75f, unlit_spot.fog_spot_colour[0] = 1, unlit_spot.fog_ambient = 0.5f;
    unlit_spot.spot_x = 1, unlit_spot.spot_y = 2, unlit_spot.spot_w = 3, unlit_spot.spot_h = 4;
    video::Viewport lit = unlit_spot;
    lit.fog_density = 0.1f;
    video::Viewport other_colour = unlit_spot;
    other_colour.fog_colour[0] = 0.1f;

    struct Case {
        const char* what;
        std::vector<video::Viewport> viewports;
        bool drawn;
        float spot_red;  // the tint's red: fog_spot_colour x spot weight x fog colour
    };
    const Case cases[] = {
        {"no fogged viewport", {unlit_spot}, false, 0},
        {"no viewport with the fog colour lit or spotted", {fogged, other_colour}, false, 0},
        {"an unlit viewport with a spot tints by its fog_spot", {other_colour, fogged, unlit_spot}, true, 0.75f * 0.5f},
        {"a lit one first tints without the spot", {lit, fogged, unlit_spot}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        video::Scene scene;
        scene.viewports = c.viewports;
        const video::BackgroundQuad q = video::fog_quad(scene, frame);
        ASSERT_EQ(q.viewport != nullptr, c.drawn);
        if (!c.drawn) continue;
        EXPECT_EQ(q.viewport->fog_level, 0.5f);
        EXPECT_FLOAT_EQ(q.block.colour[0], 0.5f * 0.5f);
        EXPECT_FLOAT_EQ(q.block.colour[3], 0.5f);
        EXPECT_FLOAT_EQ(q.block.spot[0], c.spot_red);
        EXPECT_EQ(q.block.spot[3], 1.0f);
        EXPECT_EQ(q.block.ellipse[3], 4.0f);
        EXPECT_EQ(q.block.map[0], 10.0f);
    }
}

TEST(GpuRecords, the_darkening_takes_the_least_ambient_unfogged_viewport_of_the_first_priority) {
    const auto viewport = [](uint32_t priority, float ambient, float density, float level) {
        video::Viewport v = rastertest::screen_viewport(priority);
        v.fog_ambient = ambient, v.fog_density = density, v.fog_level = level;
        return v;
    };
    struct Case {
        const char* what;
        std::vector<video::Viewport> viewports;
        float alpha;  // 1 - the chosen fog_ambient; -1 for none
    };
    const Case cases[] = {
        {"no viewports", {}, -1},
        {"the darkest of the first priority",
         {viewport(2, 0.1f, 1, 0), viewport(1, 0.6f, 1, 0), viewport(1, 0.3f, 1, 0)},
         0.7f},
        {"a fogged viewport is passed over", {viewport(0, 0.2f, 1, 0.5f), viewport(0, 0.4f, 1, 0)}, 0.6f},
        {"one without fog distance is passed over", {viewport(0, 0.2f, 0, 0)}, -1},
        {"an ambient of 1 darkens nothing", {viewport(0, 1, 1, 0)}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        video::Scene scene;
        scene.viewports = c.viewports;
        const video::BackgroundQuad q = video::fade_quad(scene, video::GpuFrameBlock{0, 1, 1, 0});
        ASSERT_EQ(q.viewport != nullptr, c.alpha >= 0);
        if (c.alpha >= 0) {
            EXPECT_FLOAT_EQ(q.block.colour[3], c.alpha);
        }
    }
}

}  // namespace
}  // namespace gputest
