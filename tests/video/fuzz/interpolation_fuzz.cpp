// libFuzzer target: the in-between scene over scene pairs as guest display lists can leave
// them, with NaN, infinities and huge values in matrices and vertices, crowds of look-alikes
// large enough for the nearest search, variants, texture flips, missing and empty mesh lists,
// and serials that repeat so that kept plans are replayed over scenes they were not built for.
// After every call `out` must hold exactly the current scene's instances, in order, with only
// their matrix, fade and meshes changed, and the mesh lists the scenes share must be unwritten;
// under the sanitizers, without a read outside any table.
//
// Input: one byte of switches (bits 0-1 how serials are given, bit 2 crowds of look-alikes,
// with bits 3 to 5 too crowds of a thousand and more), then the bytes that choose the frames;
// past the input's end a generator seeded from the input goes on, so that short inputs still
// make large scenes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "video/interpolation.h"
#include "video/scene.h"

namespace {

using video::Instance;
using video::Mesh;
using video::MeshList;
using video::Scene;

void check(bool ok) {
    if (!ok) std::abort();
}

// The input's bytes, then a xorshift generator seeded from them.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {
        for (size_t i = 0; i < size; ++i) state_ = (state_ ^ data[i]) * 0x100000001b3ull;
    }
    uint8_t byte() {
        if (at_ < size_) return data_[at_++];
        state_ ^= state_ << 13, state_ ^= state_ >> 7, state_ ^= state_ << 17;
        return uint8_t(state_ >> 24);
    }
    uint32_t below(uint32_t limit) {
        const uint32_t value = uint32_t(byte()) | uint32_t(byte()) << 8;
        return limit ? value % limit : 0;
    }
    // Mostly small numbers, sometimes a value no sane display list holds.
    float value(float scale) {
        const uint8_t kind = byte();
        switch (kind) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return 3e38f;
        case 4: return -1e30f;
        case 5: return 1e-30f;
        case 6: return 0;
        default: return (float(int8_t(byte())) + float(kind) / 256) * scale;
        }
    }

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
    uint64_t state_ = 14695981039346656037ull;
};

MeshList ring(int vertices, float radius, bool textured = false, int tex_x = 0) {
    Mesh mesh;
    mesh.textured = textured;
    mesh.tex_x = tex_x;
    mesh.tex_w = mesh.tex_h = 64;
    for (int j = 0; j < vertices; ++j) {
        const float a = 6.2831853f * float(j) / float(vertices);
        video::Vertex v;
        v.x = radius * std::cos(a), v.y = radius * std::sin(a), v.z = radius * 0.5f * float(j % 3 - 1);
        v.nz = v.pnz = 1;
        v.u = float(j) / float(vertices);
        mesh.vertices.push_back(v);
    }
    mesh.quad_marks.assign(size_t(vertices) / 3, 0);
    return {mesh};
}

// The mesh lists the scenes share, as the model caches would: variants of one shape, a texture
// flip's two pictures, small and big models, broken vertices, and lists no built scene has.
std::vector<std::shared_ptr<const MeshList>> looks;

void make_looks() {
    const auto add = [](MeshList list) { looks.push_back(std::make_shared<const MeshList>(std::move(list))); };
    add(ring(48, 1));
    add(ring(48, 1, true, 0));
    add(ring(48, 1, true, 64));
    add(ring(12, 0.2f));
    MeshList moved = ring(48, 1.3f);
    for (video::Vertex& v : moved[0].vertices) v.x += 0.4f;
    add(moved);
    MeshList two = ring(24, 1);
    two.push_back(ring(24, 2, true, 32)[0]);
    add(two);
    MeshList broken = ring(48, 1);
    broken[0].vertices[3].x = std::numeric_limits<float>::quiet_NaN();
    broken[0].vertices[7].y = std::numeric_limits<float>::infinity();
    broken[0].vertices[9].z = 3e38f;
    add(broken);
    MeshList other_sheet = ring(48, 1, true, 0);
    other_sheet[0].bank = 1, other_sheet[0].format = 3, other_sheet[0].tex_w = 128;
    add(other_sheet);
    looks.push_back(nullptr);
    add(MeshList{});
    MeshList hollow = ring(48, 1);
    hollow.insert(hollow.begin(), Mesh{});
    add(hollow);
}

uint64_t fingerprint(const std::vector<std::shared_ptr<const MeshList>>& lists) {
    uint64_t h = 14695981039346656037ull;
    const auto fold = [&h](const void* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const uint8_t*>(bytes)[i]) * 0x100000001b3ull;
    };
    for (const auto& list : lists) {
        if (!list) continue;
        for (const Mesh& mesh : *list) {
            const int32_t fields[] = {mesh.format,  mesh.tex_x,   mesh.tex_y,
                                      mesh.tex_w,   mesh.tex_h,   mesh.bank,
                                      mesh.blend_x, mesh.blend_y, int32_t(mesh.textured)};
            fold(fields, sizeof fields);
            fold(&mesh.blend, sizeof mesh.blend);
            fold(mesh.vertices.data(), mesh.vertices.size() * sizeof(video::Vertex));
        }
    }
    return h;
}
uint64_t looks_fingerprint = 0;

Instance fresh(Reader& in) {
    Instance instance;
    // Some models shared by many instances, most met once.
    instance.model = 0x1000 + ((in.byte() & 1) ? in.below(16) : in.below(4096)) * 0x40;
    instance.meshes = looks[in.byte() % looks.size()];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) instance.matrix.m[i][j] = (i == j ? 1.0f : 0.0f) + float(int8_t(in.byte())) / 256;
    }
    instance.matrix.m[3][0] = in.value(0.5f), instance.matrix.m[3][1] = in.value(0.5f);
    instance.matrix.m[3][2] = -std::fabs(in.value(1.0f)) - 1;
    instance.fade = float(in.byte()) / 255;
    instance.bank_flip = in.byte() & 1;
    instance.path = in.byte();
    return instance;
}

// The next frame's instance: mostly one of the last frame's moved a little, sometimes a variant,
// a newcomer, or one with a matrix element that no longer is a number.
Instance follow(Reader& in, const std::vector<Instance>& was, float pan) {
    if (was.empty()) return fresh(in);
    Instance instance = was[in.below(uint32_t(was.size()))];
    const uint8_t what = in.byte() % 10;
    if (what == 8) return fresh(in);
    instance.matrix.m[3][0] += pan + float(int8_t(in.byte())) / 512;
    instance.matrix.m[3][1] += float(int8_t(in.byte())) / 1024;
    if (what == 5) instance.meshes = looks[in.byte() % looks.size()];
    if (what == 6) instance.model += 0x40;
    if (what == 7) instance.matrix.m[in.byte() % 4][in.byte() % 4] = in.value(1.0f);
    if (what == 9) instance.matrix.m[0][in.byte() % 3] += float(int8_t(in.byte())) / 64;
    return instance;
}

Scene next_frame(Reader& in, const Scene* last, bool crowds, bool huge) {
    Scene scene;
    const size_t views = crowds ? 1 : in.byte() % 4;
    for (size_t v = 0; v < views; ++v) {
        video::Viewport& viewport = scene.viewports.emplace_back();
        viewport.x = float(in.byte()), viewport.width = 496 - viewport.x;
        viewport.left = -1 - float(in.byte() % 4), viewport.top = 1 + float(in.byte() % 4);
        const std::vector<Instance> none;
        const std::vector<Instance>& was =
            last && !last->viewports.empty() ? last->viewports[in.byte() % last->viewports.size()].instances : none;
        const size_t count = huge ? 1000 + in.below(600) : crowds ? 33 + in.below(300) : in.below(80);
        const float pan = float(int8_t(in.byte())) / 128;
        for (size_t i = 0; i < count; ++i) {
            if (crowds && was.empty()) {
                // One look-alike model: groups of far more than 1024 combinations.
                Instance instance = fresh(in);
                instance.model = 0x2000;
                instance.meshes = looks[3];
                viewport.instances.push_back(instance);
            } else {
                viewport.instances.push_back(last ? follow(in, was, pan) : fresh(in));
            }
        }
    }
    scene.blank = in.byte() == 0;
    return scene;
}

// `out` holds exactly `current`'s instances, changed only in matrix, fade and meshes, and as
// `current` when the call refused.
void check_out(const Scene& current, const Scene& out, bool result) {
    check(out.blank == current.blank && out.serial == current.serial);
    check(out.viewports.size() == current.viewports.size());
    if (current.blank) check(!result);
    for (size_t v = 0; v < current.viewports.size(); ++v) {
        const video::Viewport &now = current.viewports[v], &shown = out.viewports[v];
        check(shown.x == now.x && shown.width == now.width && shown.left == now.left && shown.top == now.top);
        check(shown.instances.size() == now.instances.size());
        for (size_t i = 0; i < now.instances.size(); ++i) {
            const Instance &a = now.instances[i], &b = shown.instances[i];
            check(a.model == b.model && a.bank_flip == b.bank_flip && a.path == b.path && a.scale == b.scale);
            check(bool(a.meshes) == bool(b.meshes));
            if (!result) {
                check(std::memcmp(&a.matrix, &b.matrix, sizeof a.matrix) == 0);
                check(std::memcmp(&a.fade, &b.fade, sizeof a.fade) == 0);
                check(a.meshes == b.meshes);
            }
            if (a.meshes && a.meshes != b.meshes) {
                // A morph's own list: the current list's meshes with other vertex floats.
                check(a.meshes->size() == b.meshes->size());
                for (size_t k = 0; k < a.meshes->size(); ++k) {
                    const Mesh &x = (*a.meshes)[k], &y = (*b.meshes)[k];
                    check(x.vertices.size() == y.vertices.size() && x.key == y.key && x.tex_x == y.tex_x &&
                          x.tex_y == y.tex_y && x.tex_w == y.tex_w && x.bank == y.bank);
                }
            }
        }
    }
}

void write_seed(const char* folder, const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    make_looks();
    looks_fingerprint = fingerprint(looks);
    if (const char* seeds = std::getenv("QZ3_FUZZ_SEEDS")) {
        write_seed(seeds, "consecutive", {0, 1, 40, 7, 9, 1});
        write_seed(seeds, "repeated-serials", {2, 2, 30, 0, 1, 2, 3, 4, 5});
        write_seed(seeds, "crowds", {4, 1});
        write_seed(seeds, "huge-crowds", {0x3C, 1});
        write_seed(seeds, "never-built", {1, 3, 60});
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t switches = data[0];
    Reader in(data + 1, size - 1);
    // Each input starts as the program does.
    video::kept_plan = video::InterpPlan{};
    video::crowded_models.clear();

    std::vector<Scene> frames;
    frames.reserve(3);
    for (int k = 0; k < 3; ++k)
        frames.push_back(next_frame(in, k ? &frames.back() : nullptr, switches & 4, (switches & 0x3C) == 0x3C));
    for (size_t k = 0; k < frames.size(); ++k) {
        switch (switches & 3) {
        case 0: frames[k].serial = k + 1; break;           // consecutive frames: the memories carry
        case 1: frames[k].serial = 0; break;               // never built: nothing is kept
        default: frames[k].serial = in.byte() % 3; break;  // repeats: kept plans meet other scenes
        }
    }

    struct Call {
        int previous, current;
    } const calls[] = {{0, 1}, {0, 1}, {1, 2}, {1, 2}, {0, 2}, {2, 1}, {1, 2}};
    Scene out;
    for (const Call& call : calls) {
        const float t = float(in.byte()) / 255;
        const Scene &previous = frames[size_t(call.previous)], &current = frames[size_t(call.current)];
        const bool result = Scene::interpolate(previous, current, t, out);
        if (previous.blank) check(!result);
        check_out(current, out, result);
    }
    check(fingerprint(looks) == looks_fingerprint);
    return 0;
}
