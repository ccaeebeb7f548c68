// Drawing a frame on the GPU: the background, the passes begun, the texture rows that reach the
// GPU, the failures and what they leave for the next frame, and the read-back's size.
#include "tests/video/gpu_test_base.h"
#include "tests/video/raster_fixture.h"

namespace gputest {
namespace {

using rastertest::rect_shape;
using rastertest::scene_of;

std::vector<uint16_t> blank_sheet() { return std::vector<uint16_t>(size_t(2048) * 2048, 0); }

using GpuFrame = GpuTest;

TEST_F(GpuFrame, a_blank_scene_is_one_white_picture_without_polygon_passes) {
    video::Scene scene;
    scene.blank = true;
    ASSERT_TRUE(draw(scene, blank_sheet(), 64, 48, 1)) << gpu.error;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(gpu.read_back(pixels));
    ASSERT_EQ(pixels.size(), size_t(64 * 48));
    for (uint32_t p : pixels) ASSERT_EQ(p, 0xFFFFFFFFu);
    EXPECT_EQ(gpu.last_frame.polygon_passes, 0);
    EXPECT_EQ(gpu.last_frame.background_quads, 1);
}

TEST_F(GpuFrame, a_scene_without_viewports_uploads_one_viewport_record_and_draws_nothing) {
    const video::Scene scene;
    ASSERT_TRUE(draw(scene, blank_sheet(), 64, 48, 1)) << gpu.error;
    EXPECT_EQ(gpu.last_frame.viewport_records, 1u);
    EXPECT_EQ(gpu.last_frame.background_quads, 0);
    EXPECT_EQ(gpu.last_frame.polygon_passes, 0);
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(gpu.read_back(pixels));
    for (uint32_t p : pixels) ASSERT_EQ(p, 0u);
}

TEST_F(GpuFrame, translucent_passes_are_begun_only_for_lists_with_polygons) {
    rastertest::Shape pane = rect_shape(0x80FF0000, 100, 100, 200, 200, 2);
    pane.mesh.translucent = true;
    rastertest::Shape glass = rect_shape(0x8000FF00, 150, 150, 250, 250, 1.5f);
    glass.mesh.translucent = true;
    glass.mesh.second_layer = true;
    rastertest::Shape later = rect_shape(0xFF0000FF, 0, 0, 50, 50, 3);
    later.mesh.second_pass = true;
    const video::Mesh wall = rect_shape(0xFFFFFFFF, 0, 0, 496, 384, 4).mesh;
    struct Case {
        const char* what;
        std::vector<video::Mesh> meshes;
        int opaque_passes, translucent_passes;
    };
    const Case cases[] = {
        {"opaque only", {wall}, 1, 0},
        {"the first layer", {wall, pane.mesh}, 1, 1},
        {"both layers", {wall, pane.mesh, glass.mesh}, 1, 2},
        {"a second pass", {wall, later.mesh}, 2, 0},
        {"only translucent meshes still begin the opaque pass", {glass.mesh}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const video::Scene scene = scene_of({rastertest::instance(c.meshes)});
        ASSERT_TRUE(draw(scene, blank_sheet(), 248, 192, 1)) << gpu.error;
        EXPECT_EQ(gpu.last_frame.polygon_passes, c.opaque_passes);
        EXPECT_EQ(gpu.last_frame.translucent_passes, c.translucent_passes);
        std::vector<uint32_t> from_gpu;
        ASSERT_TRUE(gpu.read_back(from_gpu));
        const PictureDifference d = compare_pictures(cpu_picture(scene, blank_sheet().data(), 248, 192, 1), from_gpu);
        EXPECT_TRUE(d.within()) << d.one_only << " on one only, " << d.beyond_8 << " by more than 8";
    }
}

TEST_F(GpuFrame, a_renderer_made_with_some_pipelines_draws_only_what_needs_no_other) {
    using video::GpuRaster;
    GpuRaster part;
    ASSERT_TRUE(part.init(gpu.device, 1u << GpuRaster::pipeline_opaque | 1u << GpuRaster::pipeline_output))
        << part.error;
    for (int p = 0; p < GpuRaster::pipeline_count; ++p)
        EXPECT_EQ(part.pipelines[p] != nullptr, p == GpuRaster::pipeline_opaque || p == GpuRaster::pipeline_output)
            << p;

    const std::vector<uint16_t> sheet = blank_sheet();
    const auto render = [&](const video::Scene& scene) {
        video::Raster r;
        r.set_size(248, 192, 0);
        r.prepare(scene);
        std::vector<tk::TextureUpload> none;
        return part.target(248, 192, 1) != nullptr && part.render(scene, r, sheet, none);
    };
    const video::Scene wall = scene_of({rastertest::instance({rect_shape(0xFFFFFFFF, 20, 20, 400, 300, 4).mesh})});
    rastertest::Shape pane = rect_shape(0x80FF0000, 100, 100, 200, 200, 2);
    pane.mesh.translucent = true;
    const video::Scene glass = scene_of({rastertest::instance({pane.mesh})});
    const video::Scene blank = [] {
        video::Scene s;
        s.blank = true;
        return s;
    }();

    ASSERT_TRUE(render(wall)) << part.error;
    std::vector<uint32_t> from_part, from_whole;
    ASSERT_TRUE(part.read_back(from_part));
    ASSERT_TRUE(draw(wall, sheet, 248, 192, 1)) << gpu.error;
    ASSERT_TRUE(gpu.read_back(from_whole));
    EXPECT_EQ(from_part, from_whole) << "the opaque scene as the whole renderer draws it";

    for (const video::Scene* scene : {&glass, &blank}) {
        part.error.clear();
        EXPECT_FALSE(render(*scene)) << "a translucent or blank scene needs a pipeline left out";
        EXPECT_EQ(part.error, "a pipeline this renderer was made without");
        EXPECT_TRUE(part.full_upload) << "the next frame uploads the whole texture memory";
    }
    ASSERT_TRUE(render(wall)) << part.error;
    ASSERT_TRUE(part.read_back(from_part));
    EXPECT_EQ(from_part, from_whole) << "a failed frame leaves nothing behind";
    part.release();
}

// A textured rectangle over the whole screen, one texel a pixel, reading rows 0 to 383 of the
// sheet in format 0 (opaque where bit 15 is clear).
video::Scene sheet_scene() {
    rastertest::Shape shape = rect_shape(0xFFFFFFFF, 0, 0, 496, 384, 1);
    shape.textured(0, 0, 512, 512, 0, 1);
    for (video::Vertex& v : shape.mesh.vertices) v.u *= 496.0f / 512, v.v *= 384.0f / 512;
    return scene_of({rastertest::instance({shape.mesh})});
}

// The picture's red at the pixel of texel (x, y).
int red_at(const std::vector<uint32_t>& picture, int x, int y) {
    return int(picture[size_t(y) * 496 + size_t(x)] & 0xFF);
}

TEST_F(GpuFrame, changed_rows_reach_the_gpu_only_when_listed_and_whole_after_a_failure) {
    std::vector<uint16_t> sheet = blank_sheet();
    const video::Scene scene = sheet_scene();
    std::vector<tk::TextureUpload> uploads;
    ASSERT_TRUE(draw(scene, sheet, 496, 384, 1, uploads)) << gpu.error;
    EXPECT_EQ(gpu.last_frame.uploaded_rows, 2048u) << "the first frame uploads everything";

    const uint16_t red = 31 << 10;
    const auto paint = [&](int row) {
        for (int x = 0; x < 496; ++x) sheet[size_t(row) * 2048 + size_t(x)] = red;
    };
    std::vector<uint32_t> picture;
    // Rows 10 to 21 listed by two overlapping rectangles; row 30 changed without being listed.
    for (int row : {10, 15, 21, 30}) paint(row);
    uploads = {{0, 10, 496, 5}, {0, 12, 496, 10}};
    ASSERT_TRUE(gpu.render(scene, raster, sheet, uploads)) << gpu.error;
    EXPECT_TRUE(uploads.empty());
    EXPECT_EQ(gpu.last_frame.uploaded_rows, 12u);
    ASSERT_TRUE(gpu.read_back(picture));
    EXPECT_EQ(red_at(picture, 100, 10), 255);
    EXPECT_EQ(red_at(picture, 100, 15), 255);
    EXPECT_EQ(red_at(picture, 100, 21), 255);
    EXPECT_EQ(red_at(picture, 100, 30), 0) << "row 30 was not listed";

    // 256 rectangles go up by ranges, 257 as the whole sheet.
    uploads.assign(256, tk::TextureUpload{0, 40, 4, 1});
    ASSERT_TRUE(gpu.render(scene, raster, sheet, uploads));
    EXPECT_EQ(gpu.last_frame.uploaded_rows, 1u);
    uploads.assign(257, tk::TextureUpload{0, 40, 4, 1});
    ASSERT_TRUE(gpu.render(scene, raster, sheet, uploads));
    EXPECT_EQ(gpu.last_frame.uploaded_rows, 2048u);
    ASSERT_TRUE(gpu.read_back(picture));
    EXPECT_EQ(red_at(picture, 100, 30), 255) << "the whole upload carried row 30";

    // A short texture memory fails, consumes the list, and the next good frame is whole.
    paint(50);
    uploads = {{0, 200, 4, 1}};
    const std::vector<uint16_t> short_sheet(1024);
    EXPECT_FALSE(gpu.render(scene, raster, short_sheet, uploads));
    EXPECT_EQ(gpu.error, "no texture memory yet");
    EXPECT_TRUE(uploads.empty());
    EXPECT_TRUE(gpu.full_upload);
    ASSERT_TRUE(gpu.render(scene, raster, sheet, uploads));
    EXPECT_EQ(gpu.last_frame.uploaded_rows, 2048u);
    EXPECT_FALSE(gpu.full_upload);
    ASSERT_TRUE(gpu.read_back(picture));
    EXPECT_EQ(red_at(picture, 100, 50), 255);
}

TEST_F(GpuFrame, a_factor_that_does_not_divide_the_width_reads_back_the_truncated_output) {
    const video::Scene scene = scene_of({rastertest::instance({rect_shape(0xFF2080FF, 10, 10, 300, 200, 2).mesh})});
    ASSERT_TRUE(draw(scene, blank_sheet(), 1000, 600, 3)) << gpu.error;
    std::vector<uint32_t> pixels(7, 0xDEADBEEF);
    ASSERT_TRUE(gpu.read_back(pixels));
    EXPECT_EQ(pixels.size(), size_t(333) * 200);
    // The CPU's resolve of the same planes, of the same size.
    video::Raster cpu;
    cpu.set_size(1000, 600, 0);
    cpu.render(scene, blank_sheet().data());
    std::vector<uint32_t> from_cpu(size_t(333) * 200);
    cpu.to_premultiplied(from_cpu.data(), 333 * 4, 3);
    const PictureDifference d = compare_pictures(from_cpu, pixels);
    EXPECT_TRUE(d.within()) << d.one_only << " on one only, " << d.beyond_8 << " by more than 8";
    // Read twice, the kept download buffer gives the same picture.
    std::vector<uint32_t> again;
    ASSERT_TRUE(gpu.read_back(again));
    EXPECT_EQ(again, pixels);
}

TEST_F(GpuFrame, a_mixed_span_is_drawn_with_the_quad_programs_as_on_the_cpu) {
    rastertest::Shape twisted(0xFFFFFFFF, 384.0f / 64);
    video::Vertex a = rastertest::at_pixel(40, 40, 2), b = rastertest::at_pixel(300, 60, 2);
    video::Vertex c = rastertest::at_pixel(280, 330, 2), d = rastertest::at_pixel(60, 300, 2);
    a.u = 0, b.u = 1, c.u = 0.2f, d.u = 0.9f;
    a.v = 0, b.v = 0.1f, c.v = 1, d.v = 0.7f;
    twisted.quad(a, b, c, d);
    twisted.triangle(rastertest::at_pixel(320, 40, 2), rastertest::at_pixel(480, 40, 2),
                     rastertest::at_pixel(400, 200, 2));
    twisted.textured(0, 0, 64, 64, 0);
    rastertest::TextureSheet sheet;
    sheet.put(0, 0, 0, 64, 64, 0, [](float u, float v) {
        return (int(u * 8) + int(v * 8)) % 2 == 0 ? video::Rgba{1, 0.8f, 0.2f, 1} : video::Rgba{0.1f, 0.3f, 0.9f, 1};
    });
    const video::Scene scene = scene_of({rastertest::instance({twisted.mesh})});
    ASSERT_TRUE(draw(scene, sheet.texels, 496, 384, 1)) << gpu.error;
    EXPECT_EQ(gpu.last_frame.batches, 1u);
    EXPECT_EQ(gpu.last_frame.quad_batches, 1u);
    std::vector<uint32_t> from_gpu;
    ASSERT_TRUE(gpu.read_back(from_gpu));
    const std::vector<uint32_t> from_cpu = cpu_picture(scene, sheet.texels.data(), 496, 384, 1);
    const PictureDifference diff = compare_pictures(from_cpu, from_gpu);
    EXPECT_GT(diff.pixels_3d, 40000);
    EXPECT_TRUE(diff.within()) << diff.one_only << " on one only, " << diff.beyond_8 << " by more than 8";
    if (!diff.within()) write_side_by_side("mixed_span.gpu_vs_cpu.png", from_cpu, from_gpu, 496, 384);
}

TEST_F(GpuFrame, a_viewport_placed_far_past_the_planes_draws_as_on_the_cpu) {
    // 40,496 pixels wide around the screen: beyond any GPU's viewport limits, but its middle is
    // on the screen, magnified.
    video::Viewport huge = rastertest::screen_viewport();
    huge.x = -20000, huge.width = 40496;
    huge.y = -15000, huge.height = 30384;
    huge.instances.push_back(rastertest::instance({rect_shape(0xFF2080FF, 247, 191, 249.5f, 192.5f, 2).mesh}));
    const video::Scene scene = scene_of(std::vector<video::Viewport>{huge});
    ASSERT_TRUE(draw(scene, blank_sheet(), 496, 384, 1)) << gpu.error;
    std::vector<uint32_t> from_gpu;
    ASSERT_TRUE(gpu.read_back(from_gpu));
    const PictureDifference d = compare_pictures(cpu_picture(scene, blank_sheet().data(), 496, 384, 1), from_gpu);
    EXPECT_GT(d.pixels_3d, 10000);
    EXPECT_TRUE(d.within()) << d.one_only << " on one only, " << d.beyond_8 << " by more than 8";
}

}  // namespace
}  // namespace gputest
