// The in-between scene: placements lerped between two frames, the kept plan and its replay, the
// classes that keep an instance where it is, cuts, the still case, the crowded memory, variant
// morphs and texture flips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tests/video/motion_fixture.h"
#include "video/scene_measures.h"

namespace motiontest {
namespace {

class Interpolation : public ::testing::Test {
protected:
    void SetUp() override { forget_plans(); }
    void TearDown() override { forget_plans(); }
};

Mat4 expected_lerp(const Mat4& a, const Mat4& b, float t) {
    Mat4 out;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) out.m[i][j] = a.m[i][j] + (b.m[i][j] - a.m[i][j]) * t;
    }
    return out;
}

void expect_near(const Mat4& a, const Mat4& b, float tolerance = 1e-4f) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "element " << i << "," << j;
    }
}

video::Vec3 carried(const Mat4& m, const video::Vertex& v) { return video::carry_point(m, {v.x, v.y, v.z}); }

std::vector<Instance> with_fade(std::vector<Instance> instances, float fade) {
    for (Instance& i : instances) i.fade = fade;
    return instances;
}

TEST_F(Interpolation, rigid_motion_lerps_every_placement_and_the_kept_plan_replays_it) {
    const Scene previous = scene_of({with_fade(field(40), 0.5f)});
    const Scene current = scene_of({field(40, 1, 0.5f, -2)});
    video::crowded_models[0xDEAD] = 50;  // counts fresh builds down

    for (float t : {0.5f, 0.0f, 0.25f, 1.0f}) {
        SCOPED_TRACE(t);
        Scene out;
        ASSERT_TRUE(Scene::interpolate(previous, current, t, out));
        EXPECT_EQ(out.serial, current.serial);
        ASSERT_EQ(out.viewports.at(0).instances.size(), 40u);
        for (size_t n = 0; n < 40; ++n) {
            const Instance &was = previous.viewports[0].instances[n], &now = current.viewports[0].instances[n];
            const Instance& shown = out.viewports[0].instances[n];
            expect_near(shown.matrix, expected_lerp(was.matrix, now.matrix, t));
            EXPECT_NEAR(shown.fade, 0.5f + 0.5f * t, 1e-6);
            EXPECT_EQ(shown.meshes, now.meshes) << "a rigid object keeps the shared list";
        }
        if (t == 0) expect_near(out.viewports[0].instances[7].matrix, previous.viewports[0].instances[7].matrix, 0);
        if (t == 1) expect_near(out.viewports[0].instances[7].matrix, current.viewports[0].instances[7].matrix, 1e-5f);
    }
    EXPECT_EQ(video::crowded_models[0xDEAD], 49) << "one build; the other three pictures replayed it";
    EXPECT_EQ(video::kept_plan.previous_serial, previous.serial);
    EXPECT_EQ(video::kept_plan.current_serial, current.serial);
    EXPECT_TRUE(video::kept_plan.ok);

    // The replay gives what the build gave.
    Scene built, replayed;
    forget_plans();
    ASSERT_TRUE(Scene::interpolate(previous, current, 0.3f, built));
    ASSERT_TRUE(Scene::interpolate(previous, current, 0.3f, replayed));
    for (size_t n = 0; n < 40; ++n) {
        EXPECT_EQ(replayed.viewports[0].instances[n].matrix, built.viewports[0].instances[n].matrix);
        EXPECT_EQ(replayed.viewports[0].instances[n].fade, built.viewports[0].instances[n].fade);
    }
}

TEST_F(Interpolation, a_plan_for_a_scene_never_built_is_used_and_dropped) {
    Scene previous = scene_of({field(40)});
    const Scene current = scene_of({field(40, 1)});
    previous.serial = 0;
    Scene out;
    ASSERT_TRUE(Scene::interpolate(previous, current, 0.5f, out));
    EXPECT_NEAR(out.viewports[0].instances[0].matrix.m[3][0], current.viewports[0].instances[0].matrix.m[3][0] - 0.5f,
                1e-5);
    EXPECT_EQ(video::kept_plan.current_serial, 0u) << "nothing kept";
    EXPECT_TRUE(video::kept_plan.pairs.empty());
}

TEST_F(Interpolation, blank_scenes_are_refused_with_out_a_copy_of_current) {
    const Scene previous = scene_of({field(40)});
    Scene current = scene_of({field(40, 1)});
    for (bool previous_blank : {true, false}) {
        Scene was = previous, now = current;
        (previous_blank ? was : now).blank = true;
        Scene out = scene_of({field(3)});
        EXPECT_FALSE(Scene::interpolate(was, now, 0.5f, out));
        EXPECT_EQ(out.blank, now.blank);
        ASSERT_EQ(out.viewports.size(), 1u);
        ASSERT_EQ(out.viewports[0].instances.size(), 40u);
        EXPECT_EQ(out.viewports[0].instances[5].matrix, now.viewports[0].instances[5].matrix);
    }
}

// What the in-between scene shows of each current instance, viewport by viewport: 'i' its
// placement lerped from the instance the kept plan names, 'c' its current placement, 'f' a
// placement from a fix-up.
void expect_shown(const Scene& previous, const Scene& current, const Scene& out, float t,
                  const std::vector<std::string>& shown) {
    ASSERT_EQ(out.viewports.size(), current.viewports.size());
    ASSERT_EQ(shown.size(), current.viewports.size());
    const video::InterpPlan& plan = video::kept_plan;
    for (size_t v = 0; v < shown.size(); ++v) {
        const std::vector<Instance>& now = current.viewports[v].instances;
        ASSERT_EQ(out.viewports[v].instances.size(), now.size());
        ASSERT_EQ(shown[v].size(), now.size());
        for (size_t n = 0; n < now.size(); ++n) {
            SCOPED_TRACE("viewport " + std::to_string(v) + " instance " + std::to_string(n));
            const Instance& o = out.viewports[v].instances[n];
            EXPECT_EQ(o.model, now[n].model);
            EXPECT_EQ(o.meshes, now[n].meshes);
            if (shown[v][n] == 'c') {
                EXPECT_EQ(o.matrix, now[n].matrix);
                EXPECT_EQ(o.fade, now[n].fade);
            } else if (shown[v][n] == 'i') {
                const int32_t w = plan.pairs.at(v).at(n);
                ASSERT_GE(w, 0);
                const Instance& was = previous.viewports.at(size_t(plan.viewport_map.at(v))).instances.at(size_t(w));
                expect_near(o.matrix, expected_lerp(was.matrix, now[n].matrix, t));
            } else {
                bool fixed = false;
                for (const video::PlanFixup& f : plan.fixups) fixed = fixed || (f.viewport == v && f.instance == n);
                EXPECT_TRUE(fixed);
                EXPECT_NE(o.matrix, now[n].matrix);
            }
        }
    }
}

std::vector<Instance> newcomers(int count, int vertices) {
    std::vector<Instance> out;
    for (int i = 0; i < count; ++i)
        out.push_back(at(0xF00000 + uint32_t(i), share(ring(vertices)), 200, float(i), -60));
    return out;
}

TEST_F(Interpolation, classes_cuts_and_the_still_case) {
    const auto look = share(ring());
    const auto other_look = share(ring(48, 1.1f));
    const std::string followed(40, 'i');
    std::vector<Instance> towards = field(40);
    for (Instance& i : towards) i.matrix.m[3][2] += 20;
    struct Case {
        const char* name;
        Scene previous, current;
        bool result;
        std::vector<std::string> shown;
        std::function<void(const Scene&)> also = nullptr;
    } cases[] = {
        {"two scenes without viewports", scene_of({}), scene_of({}), true, {}},
        {"a turn above 0.75 in one element keeps the current matrix",
         scene_of({field(40) + std::vector{at(7, other_look, 0, 0, -20)}}),
         scene_of({field(40) + std::vector{at(7, other_look, 0, 0, -20, 1.5707964f)}}),
         true,
         {followed + "c"}},
        {"a move by more than half the distance",
         scene_of({field(40) + std::vector{at(7, other_look, 0, 0, -20)}}),
         scene_of({field(40) + std::vector{at(7, other_look, 15, 0, -20)}}),
         true,
         {followed + "c"}},
        {"swapped look-alikes are followed each to its nearest",
         scene_of({field(40) + std::vector{at(1, look, -2, 0, -10), at(1, look, 2, 0, -10)}}),
         scene_of({field(40) + std::vector{at(1, look, 2.1f, 0, -10), at(1, look, -2.1f, 0, -10)}}),
         true,
         {followed + "ii"},
         [](const Scene&) {
             EXPECT_EQ(video::kept_plan.pairs[0][40], 41);
             EXPECT_EQ(video::kept_plan.pairs[0][41], 40);
         }},
        {"a current viewport no previous one matches",
         scene_of({field(40)}),
         scene_of({field(40, 1), newcomers(2, 48)}),
         true,
         {followed, "cc"}},
        {"a cut: 31 big followed, 40 small newcomers",
         scene_of({field(31)}),
         scene_of({field(31, 1) + newcomers(40, 12)}),
         false,
         {std::string(71, 'c')}},
        {"32 big followed are no cut",
         scene_of({field(32)}),
         scene_of({field(32, 1) + newcomers(40, 12)}),
         true,
         {std::string(32, 'i') + std::string(40, 'c')}},
        {"a cut: the unique big models moved by over a quarter of their distance",
         scene_of({field(40)}),
         scene_of({towards}),
         false,
         {std::string(40, 'c')}},
        {"still: a big look-alike's pair restored by its neighbour's motion",
         scene_of({{at(5, look, 0, 0, -100), at(5, look, 0, 0, -8)}}),
         scene_of({{at(5, look, 2, 0, -100), at(5, look, 2, 0, -8)}}),
         true,
         {"ii"},
         [](const Scene&) {
             EXPECT_EQ(video::kept_plan.pairs[0], (std::vector<int32_t>{0, 1}));
         }},
        {"still: a fix-up gives a jumping big object the camera's motion",
         scene_of({field(40) + std::vector{at(7, other_look, 0, 0, -30)}}),
         scene_of({field(40, 1) + std::vector{at(7, other_look, 0, 0, -10)}}),
         true,
         {followed + "f"},
         [](const Scene& out) {
             ASSERT_EQ(video::kept_plan.fixups.size(), 1u);
             EXPECT_NEAR(video::kept_plan.fixups[0].matrix.m[3][0], -1, 1e-4) << "the camera's pan undone";
             const Mat4& m = out.viewports[0].instances[40].matrix;
             EXPECT_NEAR(m.m[3][0], -0.5f, 1e-4) << "half way from where the pan says it was";
             EXPECT_NEAR(m.m[3][2], -10, 1e-4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forget_plans();
        for (int call = 0; call < 2; ++call) {  // built, then replayed
            SCOPED_TRACE(call ? "replayed" : "built");
            Scene out;
            EXPECT_EQ(Scene::interpolate(c.previous, c.current, 0.5f, out), c.result);
            expect_shown(c.previous, c.current, out, 0.5f, c.shown);
            if (c.also) c.also(out);
        }
    }
}

TEST_F(Interpolation, a_kept_plan_over_other_scenes_with_its_serials_reads_nothing_outside_them) {
    // The plan of a crowd with morphs and a fix-up, replayed over scenes that share the serials
    // but hold fewer instances: every index is checked before it is used.
    const auto look = share(ring());
    std::vector<Instance> was = field(40) + std::vector{at(7, look, 0, 0, -30)};
    std::vector<Instance> now = field(40, 1) + std::vector{at(7, look, 0, 0, -10)};
    const Scene previous = scene_of({was}), current = scene_of({now});
    Scene out;
    ASSERT_TRUE(Scene::interpolate(previous, current, 0.5f, out));
    ASSERT_FALSE(video::kept_plan.fixups.empty());

    Scene small_previous = scene_of({field(3)}), small_current = scene_of({field(2, 1)});
    small_previous.serial = previous.serial, small_current.serial = current.serial;
    EXPECT_TRUE(Scene::interpolate(small_previous, small_current, 0.5f, out));
    ASSERT_EQ(out.viewports.size(), 1u);
    ASSERT_EQ(out.viewports[0].instances.size(), 2u);
    EXPECT_EQ(out.viewports[0].instances[1].model, small_current.viewports[0].instances[1].model);
}

TEST_F(Interpolation, a_model_whose_small_instances_jumped_stays_crowded_for_114_further_builds) {
    constexpr uint32_t swarm = 0x7000;
    const auto mote = share(ring(12, 0.1f));
    const auto motes = [&](float spread) {
        std::vector<Instance> out;
        for (int i = 0; i < 4; ++i) out.push_back(at(swarm, mote, (float(i) - 1.5f) * spread, 0, -50));
        return out;
    };
    const auto crowded_motes = [] {
        const std::vector<uint8_t>& marks = video::kept_plan.crowded.at(0);
        return int(std::count(marks.begin() + 40, marks.end(), 1));
    };

    const Scene before = scene_of({field(40) + motes(4)});
    const Scene jumped = scene_of({field(40) + motes(7)});
    Scene out;
    ASSERT_TRUE(Scene::interpolate(before, jumped, 0.5f, out));
    EXPECT_EQ(crowded_motes(), 4) << "they jumped";
    ASSERT_EQ(video::crowded_models.count(swarm), 1u);
    EXPECT_EQ(video::crowded_models[swarm], 115);
    EXPECT_EQ(out.viewports[0].instances[40].matrix, jumped.viewports[0].instances[40].matrix) << "shown as current";

    // The next frame remembers them through the plan it follows, even with the model forgotten.
    video::crowded_models.erase(swarm);
    const Scene still = scene_of({field(40) + motes(7)});
    ASSERT_TRUE(Scene::interpolate(jumped, still, 0.5f, out));
    EXPECT_EQ(crowded_motes(), 4) << "the kept plan's marks";
    ASSERT_TRUE(Scene::interpolate(scene_of({field(40) + motes(7)}), scene_of({field(40) + motes(7)}), 0.5f, out));
    EXPECT_EQ(crowded_motes(), 0) << "frames that do not follow it forget";

    // The model's countdown: set again, then builds of unrelated frames where nothing jumps.
    ASSERT_TRUE(Scene::interpolate(before, scene_of({field(40) + motes(7)}), 0.5f, out));
    for (int build = 1; build <= 115; ++build) {
        SCOPED_TRACE(build);
        ASSERT_TRUE(Scene::interpolate(scene_of({field(40) + motes(4)}), scene_of({field(40) + motes(4)}), 0.5f, out));
        if (build <= 114) {
            EXPECT_EQ(crowded_motes(), 4);
            EXPECT_EQ(video::crowded_models[swarm], 115 - build);
        } else {
            EXPECT_EQ(crowded_motes(), 0);
            EXPECT_EQ(video::crowded_models.count(swarm), 0u);
        }
    }
}

// Frames of one object whose texture shows picture 0 or picture 64 of the sheet, changing
// every `period` frames (two variants of the model, as the display lists give them).
std::vector<Scene> flipping(int period, int frames) {
    const auto first = share(picture_ring(0)), second = share(picture_ring(64));
    std::vector<Scene> out;
    for (int k = 0; k < frames; ++k) {
        const bool other = (k / period) % 2;
        out.push_back(scene_of({{at(other ? 0x3100 : 0x3000, other ? second : first, 0, 0, -20)}}));
    }
    return out;
}

TEST_F(Interpolation, texture_flips_at_a_steady_pace_cross_fade_between_the_pictures) {
    struct Case {
        int period;
        int morph_length;  // of the record the second flip makes
    } cases[] = {{2, 2}, {8, 8}, {9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("every " + std::to_string(c.period) + " frames");
        forget_plans();
        const std::vector<Scene> frames = flipping(c.period, 2 * c.period + 2);
        Scene out;
        for (int k = 1; k < int(frames.size()); ++k) {
            const Scene &was = frames[size_t(k - 1)], &now = frames[size_t(k)];
            for (float t : {0.5f, 0.25f}) {  // built, then replayed
                ASSERT_TRUE(Scene::interpolate(was, now, t, out));
                const video::FlipRecord& record = video::kept_plan.flips.at(0).at(0);
                const Instance& shown = out.viewports[0].instances[0];
                const bool second_flip = k == 2 * c.period, after_it = k == 2 * c.period + 1;
                if (k == c.period) {
                    EXPECT_EQ(record.age, 0);
                    EXPECT_EQ(record.length, 0) << "a first flip starts no morph";
                }
                if (second_flip) {
                    EXPECT_EQ(record.age, 0);
                    EXPECT_EQ(record.length, c.morph_length);
                    EXPECT_EQ(record.old_meshes, was.viewports[0].instances[0].meshes);
                }
                if ((second_flip || after_it) && c.morph_length > 0) {
                    const float d = (float(after_it) + t) / float(c.morph_length);
                    ASSERT_NE(shown.meshes, now.viewports[0].instances[0].meshes);
                    const Mesh& mesh = shown.meshes->at(0);
                    EXPECT_FLOAT_EQ(mesh.blend, 1 - d);
                    EXPECT_EQ(mesh.blend_x, 64) << "the old picture over the new";
                    EXPECT_EQ(mesh.blend_y, 0);
                    EXPECT_EQ(mesh.tex_x, 0);
                    EXPECT_EQ(now.viewports[0].instances[0].meshes->at(0).blend, 0) << "the shared list is untouched";
                } else {
                    EXPECT_EQ(shown.meshes, now.viewports[0].instances[0].meshes) << "frame " << k;
                }
            }
        }
    }
}

MeshList moved_ring(float dx, float du, float scale = 1, float stretch_x = 1) {
    MeshList list = ring();
    for (video::Vertex& v : list[0].vertices) {
        v.x = v.x * scale * stretch_x + dx, v.y *= scale, v.z *= scale;
        v.u += du;
    }
    return list;
}

TEST_F(Interpolation, a_variant_of_the_same_triangles_is_morphed_into_when_it_is_one_shape) {
    // The ring's box is 2 x 2 x 1: a quarter of its diagonal is 0.75.
    struct Case {
        const char* name;
        MeshList variant;
        bool morphed;
    } cases[] = {
        {"moved a little", moved_ring(0.1f, 0), true},
        {"moved far, same texture coordinates", moved_ring(2, 0), true},
        {"moved far, other texture coordinates: one shape moved", moved_ring(2, 0.01f), true},
        {"twice the size, other texture coordinates: within a quarter of its own box", moved_ring(0, 0.01f, 2), true},
        {"stretched four times, other texture coordinates: another shape", moved_ring(0, 0.01f, 1, 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forget_plans();
        const MeshList original = ring();
        const auto was_list = share(original), now_list = share(c.variant);
        const Scene previous = scene_of({{at(0x4000, was_list, 0, 0, -20)}});
        const Scene current = scene_of({{at(0x4100, now_list, 0.5f, 0, -20, 0.2f)}});
        Scene out;
        ASSERT_TRUE(Scene::interpolate(previous, current, 0.5f, out));
        EXPECT_EQ(video::kept_plan.morph_sources[0][0], c.morphed ? 1 : 0);
        const Instance& shown = out.viewports[0].instances[0];
        expect_near(shown.matrix, expected_lerp(previous.viewports[0].instances[0].matrix,
                                                current.viewports[0].instances[0].matrix, 0.5f));
        if (!c.morphed) {
            EXPECT_EQ(shown.meshes, now_list);
            continue;
        }
        ASSERT_NE(shown.meshes, now_list);
        for (size_t j = 0; j < original[0].vertices.size(); ++j) {
            const video::Vec3 a = carried(previous.viewports[0].instances[0].matrix, original[0].vertices[j]);
            const video::Vec3 b = carried(current.viewports[0].instances[0].matrix, c.variant[0].vertices[j]);
            const video::Vec3 s = carried(shown.matrix, shown.meshes->at(0).vertices[j]);
            EXPECT_NEAR(s.x, (a.x + b.x) / 2, 1e-4);
            EXPECT_NEAR(s.y, (a.y + b.y) / 2, 1e-4);
            EXPECT_NEAR(s.z, (a.z + b.z) / 2, 1e-4);
        }
        EXPECT_EQ(was_list->at(0).vertices[5].x, original[0].vertices[5].x) << "shared lists are never written";
        EXPECT_EQ(now_list->at(0).vertices[5].x, c.variant[0].vertices[5].x);
    }
}

TEST_F(Interpolation, lerp_meshes_goes_through_the_inverse_unless_the_lerped_matrix_is_singular) {
    Mat4 mirrored = placed(0, 0, -10);
    mirrored.m[0][0] = -1;
    struct Case {
        const char* name;
        Mat4 source, target;
        bool through_inverse;
    } cases[] = {
        {"moved and turned", placed(0, 0, -10), placed(2, 1, -12, 0.4f), true},
        {"mirrored: at t = 0.5 the x axis vanishes (|det| <= 1e-12)", placed(0, 0, -10), mirrored, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshList from = ring(), to = moved_ring(0.3f, 0, 1.5f);
        Instance source = at(1, share(from), 0, 0, 0), target = at(2, share(to), 0, 0, 0);
        source.matrix = c.source, target.matrix = c.target;
        for (video::Vertex& v : std::const_pointer_cast<MeshList>(source.meshes)->at(0).vertices) v.nx = 1, v.nz = 0;
        Instance morphed = target;
        Instance::lerp_meshes(source, morphed, 0.5f);
        ASSERT_NE(morphed.meshes, target.meshes);
        const Mat4 between = expected_lerp(c.source, c.target, 0.5f);
        const auto mid = [](video::Vec3 a, video::Vec3 b) {
            return video::Vec3{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
        };
        for (size_t j = 0; j < to[0].vertices.size(); ++j) {
            const video::Vertex &s = source.meshes->at(0).vertices[j], &n = to[0].vertices[j];
            const video::Vertex& m = morphed.meshes->at(0).vertices[j];
            video::Vec3 position, expected, normal, expected_normal;
            if (c.through_inverse) {
                // Drawn with the lerped matrix, the vertex lies half way in view space.
                position = carried(between, m);
                expected = mid(carried(c.source, s), carried(c.target, n));
                normal = video::carry_direction(between, {m.nx, m.ny, m.nz});
                expected_normal = mid(video::carry_direction(c.source, {s.nx, s.ny, s.nz}),
                                      video::carry_direction(c.target, {n.nx, n.ny, n.nz}));
            } else {
                position = {m.x, m.y, m.z};
                expected = mid({s.x, s.y, s.z}, {n.x, n.y, n.z});
                normal = {m.nx, m.ny, m.nz};
                expected_normal = mid({s.nx, s.ny, s.nz}, {n.nx, n.ny, n.nz});
            }
            EXPECT_NEAR(position.x, expected.x, 1e-4) << j;
            EXPECT_NEAR(position.y, expected.y, 1e-4) << j;
            EXPECT_NEAR(position.z, expected.z, 1e-4) << j;
            EXPECT_NEAR(normal.x, expected_normal.x, 1e-4) << j;
            EXPECT_NEAR(normal.z, expected_normal.z, 1e-4) << j;
            EXPECT_EQ(m.u, n.u) << "texture coordinates stay the target's";
        }
        EXPECT_EQ(target.meshes->at(0).vertices[1].x, to[0].vertices[1].x) << "the target's own list is untouched";
    }
}

}  // namespace
}  // namespace motiontest

namespace motiontest {
namespace {

TEST_F(Interpolation, pair_near_logs_the_instances_around_a_screen_point_at_every_build) {
    // The default viewport shows (0, 0, -10) at the screen's centre, 248,192; (0.1, 0, -10) at 250.48.
    const Scene previous = scene_of({{at(1, share(ring()), 0, 0, -10), at(2, share(ring()), 4, 0, -10)}});
    const Scene current = scene_of({{at(1, share(ring()), 0.1f, 0, -10), at(2, share(ring()), 4, 0, -10)}});
    struct Case {
        const char* near;
        bool matrices;
        std::string log;
    } cases[] = {
        {"248,192,5", false,
         "near vp 0 now 0 00000001 at 250,192 <- 0 00000001 at 248,192 crowded 0\n"
         "near vp 0 was 0 00000001 at 248,192 taken 1\n"},
        {"248,192,1", false, "near vp 0 was 0 00000001 at 248,192 taken 1\n"},
        {" 250, 192,1", true,
         "near vp 0 now 0 00000001 at 250,192 <- 0 00000001 at 248,192 crowded 0\n"
         " 1.00/1.00 0.00/0.00 0.00/0.00 0.00/0.00 0.00/0.00 1.00/1.00 0.00/0.00 0.00/0.00"
         " 0.00/0.00 0.00/0.00 1.00/1.00 0.00/0.00 0.00/0.10 0.00/0.00 -10.00/-10.00 1.00/1.00"
         " meshes 1/1 same 0\n"},
        {"248", false, ""},  // no radius: only an exact hit, and there is none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.near);
        forget_plans();
        setenv("QZ3_PAIR_NEAR", c.near, 1);
        if (c.matrices) setenv("QZ3_PAIR_MAT", "1", 1);
        Scene out;
        testing::internal::CaptureStderr();
        Scene::interpolate(previous, current, 0.5f, out);
        Scene::interpolate(previous, current, 0.5f, out);  // a replay logs nothing
        const std::string log = testing::internal::GetCapturedStderr();
        unsetenv("QZ3_PAIR_NEAR");
        unsetenv("QZ3_PAIR_MAT");
        EXPECT_EQ(log, c.log);
    }
}

}  // namespace
}  // namespace motiontest
