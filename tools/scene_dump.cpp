// scene-dump: builds the scene of a synthetic display list written into a board's memories and
// prints what the walk made of it: each viewport with its rectangle, frustum, camera and the
// instances, meshes and triangles it holds, then the totals and the two build times (the first
// decoding every model, the second from the caches).
//
//   scene-dump [--objects N] [--depth N] [--viewports N] [--models N] [--polygons N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "tests/video/display_list_writer.h"
#include "tests/video/synthetic_frames.h"
#include "video/scene_builder.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: scene-dump [--objects N] [--depth N] [--viewports N] [--models N] [--polygons N]\n");
    return 2;
}

double build_ms(video::SceneBuilder& builder, const tk::Tarsus& board, video::Scene& scene) {
    const auto start = std::chrono::steady_clock::now();
    builder.build(board, scene);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    videotest::FrameShape shape;
    for (int i = 1; i < argc; ++i) {
        int* field = nullptr;
        if (!std::strcmp(argv[i], "--objects")) field = &shape.objects;
        if (!std::strcmp(argv[i], "--depth")) field = &shape.depth;
        if (!std::strcmp(argv[i], "--viewports")) field = &shape.viewports;
        if (!std::strcmp(argv[i], "--models")) field = &shape.models;
        if (!std::strcmp(argv[i], "--polygons")) field = &shape.polygons_per_model;
        if (field == nullptr || i + 1 >= argc) return usage();
        char* end = nullptr;
        const long value = std::strtol(argv[++i], &end, 10);
        if (*end != 0 || value < 1 || value > 100000) return usage();
        *field = int(value);
    }
    if (!videotest::frame_fits(shape)) {
        std::fprintf(stderr, "scene-dump: the frame does not fit the board's memories\n");
        return 2;
    }

    videotest::BoardPtr board = videotest::make_board();
    const int nodes = videotest::write_synthetic_frame(*board, shape);
    video::SceneBuilder builder;
    video::Scene scene;
    const double cold = build_ms(builder, *board, scene);
    const double warm = build_ms(builder, *board, scene);

    std::printf("scene %llu: %zu viewports from %d nodes\n", (unsigned long long)scene.serial, scene.viewports.size(),
                nodes);
    size_t instances = 0, meshes = 0, triangles = 0;
    std::set<uint32_t> models;
    for (size_t v = 0; v < scene.viewports.size(); ++v) {
        const video::Viewport& p = scene.viewports[v];
        size_t viewport_meshes = 0, viewport_triangles = 0;
        for (const video::Instance& instance : p.instances) {
            models.insert(instance.model);
            viewport_meshes += instance.meshes->size();
            for (const video::Mesh& mesh : *instance.meshes) viewport_triangles += mesh.vertices.size() / 3;
        }
        std::printf(
            "viewport %zu: priority %u, %gx%g at %g,%g%s, frustum x %g..%g y %g..%g, camera matrix %d, "
            "%zu instances, %zu meshes, %zu triangles\n",
            v, p.priority, p.width, p.height, p.x, p.y, p.full_screen ? " (full screen)" : "", p.left, p.right,
            p.bottom, p.top, p.camera_matrix, p.instances.size(), viewport_meshes, viewport_triangles);
        instances += p.instances.size();
        meshes += viewport_meshes;
        triangles += viewport_triangles;
    }
    std::printf("total: %zu viewports, %zu instances of %zu models, %zu meshes, %zu triangles\n",
                scene.viewports.size(), instances, models.size(), meshes, triangles);
    std::printf("caches: %zu fixed, %zu watched; first build %.3f ms, second %.3f ms\n", builder.fixed_models.size(),
                builder.watched_models.size(), cold, warm);
    return 0;
}
