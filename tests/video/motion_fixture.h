// Scenes made by hand for the pairing and interpolation tests: models as rings of vertices,
// instances placed at view-space positions, and scenes with fresh build serials.
#pragma once

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "video/interpolation.h"
#include "video/scene.h"

namespace motiontest {

using video::Instance;
using video::Mat4;
using video::Mesh;
using video::MeshList;
using video::Scene;
using video::Viewport;

// One mesh of `vertices` vertices on a ring of `radius` around the model's origin, going up
// and down by half the radius; u runs round the ring.
inline MeshList ring(int vertices = 48, float radius = 1) {
    Mesh mesh;
    for (int j = 0; j < vertices; ++j) {
        const float a = 6.2831853f * float(j) / float(vertices);
        video::Vertex v;
        v.x = radius * std::cos(a), v.y = radius * std::sin(a), v.z = radius * 0.5f * float(j % 3 - 1);
        v.nz = 1, v.pnz = 1;
        v.u = float(j) / float(vertices);
        mesh.vertices.push_back(v);
    }
    mesh.quad_marks.assign(size_t(vertices) / 3, 0);
    return {mesh};
}

// A textured ring showing the picture at (tex_x, 0) of the sheet.
inline MeshList picture_ring(int tex_x, int vertices = 48) {
    MeshList list = ring(vertices);
    list[0].textured = true;
    list[0].tex_x = tex_x;
    list[0].tex_w = list[0].tex_h = 64;
    return list;
}

inline std::shared_ptr<const MeshList> share(MeshList list) {
    return std::make_shared<const MeshList>(std::move(list));
}

// A turn about the view's y axis by `angle` radians, then a move to (x, y, z).
inline Mat4 placed(float x, float y, float z, float angle = 0) {
    Mat4 m;
    if (angle != 0) {
        m.m[0][0] = std::cos(angle), m.m[0][2] = -std::sin(angle);
        m.m[2][0] = std::sin(angle), m.m[2][2] = std::cos(angle);
    }
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

inline Instance at(uint32_t model, std::shared_ptr<const MeshList> meshes, float x, float y, float z, float angle = 0) {
    Instance instance;
    instance.model = model;
    instance.meshes = std::move(meshes);
    instance.matrix = placed(x, y, z, angle);
    return instance;
}

inline Scene scene_of(std::vector<std::vector<Instance>> viewports) {
    Scene scene;
    for (std::vector<Instance>& instances : viewports) scene.viewports.emplace_back().instances = std::move(instances);
    scene.serial = video::next_scene_serial();
    return scene;
}

// A field of `count` big objects of their own models on a grid 50 to 100 in front of the viewer,
// all moved by (dx, dy, dz): what a camera pan looks like.
inline std::vector<Instance> field(int count, float dx = 0, float dy = 0, float dz = 0) {
    static const std::shared_ptr<const MeshList> look = share(ring());
    std::vector<Instance> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(at(0x100000 + uint32_t(i) * 0x100, look, float(i % 8) * 6 - 21 + dx,
                         float(i / 8 % 5) * 5 - 10 + dy, -50 - float(i) * 1.25f + dz));
    }
    return out;
}

// Appends the instances to a viewport's list.
inline std::vector<Instance> operator+(std::vector<Instance> a, const std::vector<Instance>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Forgets the process-wide memories, so that each test starts as the program does.
inline void forget_plans() {
    video::kept_plan = video::InterpPlan{};
    video::crowded_models.clear();
}

}  // namespace motiontest
