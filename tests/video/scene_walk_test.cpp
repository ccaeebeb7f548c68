// The display-list walk over synthetic lists: the viewport list and each viewport's words, node
// chains and lists, matrices, culling, level-of-detail selection, the walk's limits, hidden
// models, and lists that point past the end of their memory.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "board/game_desc.h"
#include "tests/video/scene_fixture.h"

namespace videotest {
namespace {

using FrameSetup = std::function<void(Frame&)>;

struct ListCase {
    const char* name;
    FrameSetup setup;
    size_t viewports;
};

TEST(SceneViewports, ends_where_its_next_pointer_says_and_after_64) {
    const ListCase cases[] = {
        {"0x01000000 ends the list",
         [](Frame& f) {
             f.list.viewport(first_viewport, ViewportWords().next(end_of_viewports));
             f.list.viewport(0x800100, ViewportWords());
         },
         1},
        {"0x01000001 is followed to word 1",
         [](Frame& f) {
             f.list.viewport(first_viewport, ViewportWords().next(0x01000001));
             f.list.viewport(0x000001, ViewportWords());
         },
         2},
        {"a next pointer of 0 ends the list",
         [](Frame& f) { f.list.viewport(first_viewport, ViewportWords().next(0)); }, 1},
        {"an invalid next pointer ends the list",
         [](Frame& f) { f.list.viewport(first_viewport, ViewportWords().next(invalid_address)); }, 1},
        {"the 65th viewport is never read",
         [](Frame& f) {
             for (uint32_t i = 0; i < 70; ++i) {
                 f.list.viewport(first_viewport + 64 * i, ViewportWords().next(first_viewport + 64 * (i + 1)));
             }
         },
         64},
        {"a board without memories has no viewport",
         [](Frame& f) {
             f.list.viewport(first_viewport, ViewportWords());
             f.board->culling_ram_high.clear();
         },
         0},
        {"a viewport whose words run past the end is not read",
         [](Frame& f) {
             f.list.viewport(first_viewport, ViewportWords());
             f.board->culling_ram_high.resize(37);
         },
         0},
    };
    for (const ListCase& c : cases) {
        Frame f;
        c.setup(f);
        EXPECT_EQ(f.build().viewports.size(), c.viewports) << c.name;
    }
}

TEST(SceneViewports, each_word_converts_to_its_field) {
    Frame f;
    ViewportWords v;
    v.w[0] = 2 << 3;
    v.w[3] = bits(0.75f);
    v.w[4] = bits(1), v.w[5] = bits(2), v.w[6] = bits(3);
    v.w[7] = bits(1.5f);
    v.w[8] = bits(0.25f), v.w[9] = bits(0.5f), v.w[10] = bits(0.75f), v.w[11] = bits(0.125f);
    v.rectangle(160, 320, 1201, 800);
    v.w[29] = 10u << 16 | uint16_t(-80);
    v.w[30] = 0u << 16 | 800;
    v.w[31] = bits(2.5f);
    v.w[32] = 5u << 11 | 6u << 8 | 51;
    v.w[33] = bits(4);
    v.w[34] = 0x00FF8000;
    v.w[35] = bits(-3);
    v.w[36] = 255u << 16 | 102u << 8 | 0;
    v.w[37] = 51u << 16 | uint16_t(-510);
    v.first_node(0x100);
    v.w[0] |= 0x20;  // nodes not walked: the viewport is still there, with its words
    f.list.viewport(first_viewport, v);
    f.list.node(0x100, Node{.child = model_pointer(f.model())});

    ASSERT_EQ(f.build().viewports.size(), 1u);
    const video::Viewport& p = f.scene.viewports[0];
    EXPECT_TRUE(p.instances.empty());
    EXPECT_EQ(p.priority, 2u);
    EXPECT_EQ(p.mip_scale, 0.75f);
    EXPECT_EQ(p.sun[0], 2);
    EXPECT_EQ(p.sun[1], -3);
    EXPECT_EQ(p.sun[2], -1);
    EXPECT_EQ(p.sun_intensity, 1) << "clamped";
    EXPECT_EQ(p.left, -0.5f);
    EXPECT_EQ(p.right, 3.5f);
    EXPECT_EQ(p.bottom, -0.5f);
    EXPECT_EQ(p.top, 1.5f);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    EXPECT_EQ(p.width, 300.25f);
    EXPECT_EQ(p.height, 200);
    EXPECT_EQ(p.spot_y, -10);
    EXPECT_EQ(p.spot_h, 205) << "roundf(2047 / 10)";
    EXPECT_EQ(p.spot_x, 100);
    EXPECT_EQ(p.spot_w, 2047) << "a size of 0 counts as 1";
    EXPECT_EQ(p.spot_extent, 2.5f);
    EXPECT_EQ((std::vector<float>{p.spot_colour[0], p.spot_colour[1], p.spot_colour[2]}),
              (std::vector<float>{1, 0, 1}));
    EXPECT_EQ((std::vector<float>{p.fog_spot_colour[0], p.fog_spot_colour[1], p.fog_spot_colour[2]}),
              (std::vector<float>{1, 1, 0}));
    EXPECT_FLOAT_EQ(p.fog_level, 0.2f);
    EXPECT_EQ(p.spot_start, 0.25f);
    EXPECT_EQ(p.fog_colour[0], 1);
    EXPECT_FLOAT_EQ(p.fog_colour[1], 128 / 255.0f);
    EXPECT_EQ(p.fog_colour[2], 0);
    EXPECT_EQ(p.fog_density, 3);
    EXPECT_FLOAT_EQ(p.ambient, 0.4f);
    EXPECT_EQ(p.fog_spot, 1);
    EXPECT_EQ(p.word36_level, 0);
    EXPECT_EQ(p.fog_start, -2);
    EXPECT_FLOAT_EQ(p.fog_ambient, 0.2f);
    EXPECT_FALSE(p.full_screen);
    EXPECT_EQ(p.camera_matrix, -1);
    EXPECT_EQ(p.camera, video::Mat4{});
}

TEST(SceneViewports, clamps_and_full_screen) {
    struct Case {
        const char* name;
        uint32_t w7, w35;           // sun intensity, fog density
        uint32_t x16, y16, w4, h4;  // rectangle words
        float intensity, density;
        bool full_screen;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"the whole screen", bits(0.25f), bits(2), 0, 0, 496 * 4, 384 * 4, 0.25f, 2, true},
        {"495 x 383 is enough", bits(nan), bits(inf), 0, 0, 495 * 4, 383 * 4, 0, 0, true},
        {"494.75 wide is not", bits(-1), bits(nan), 0, 0, 495 * 4 - 1, 384 * 4, 0, 0, false},
        {"moved by a sixteenth is not", bits(2), bits(-inf), 1, 0, 496 * 4, 384 * 4, 1, 0, false},
        {"382.75 high is not", bits(1), bits(-0.5f), 0, 0, 496 * 4, 383 * 4 - 1, 1, 0.5f, false},
    };
    for (const Case& c : cases) {
        Frame f;
        ViewportWords v;
        v.w[7] = c.w7;
        v.w[35] = c.w35;
        v.rectangle(c.x16, c.y16, c.w4, c.h4);
        f.list.viewport(first_viewport, v);
        const video::Viewport& p = f.build().viewports.at(0);
        EXPECT_EQ(p.sun_intensity, c.intensity) << c.name;
        EXPECT_EQ(p.fog_density, c.density) << c.name;
        EXPECT_EQ(p.full_screen, c.full_screen) << c.name;
    }
}

// The models a viewport's walk reaches, in scene order, for node trees built by each row.
struct WalkCase {
    const char* name;
    std::function<std::vector<uint32_t>(Frame&)> setup;  // returns the models expected
};

void run_walk_cases(const WalkCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Frame f;
        f.list.standard(0x100);
        const std::vector<uint32_t> expected = cases[i].setup(f);
        f.build();
        EXPECT_EQ(f.models(), expected) << cases[i].name;
    }
}

TEST(SceneChains, siblings_are_walked_last_first_and_stop_where_a_node_says) {
    // Three siblings 0x100 -> 0x108 -> 0x110, each with a model; `change` alters the middle one.
    auto three = [](Frame& f, const std::function<void(Node&)>& change) {
        const uint32_t a = f.model(), b = f.model(), c = f.model();
        Node first{.child = model_pointer(a), .sibling = 0x108};
        Node second{.child = model_pointer(b), .sibling = 0x110};
        Node third{.child = model_pointer(c)};
        change(second);
        f.list.node(0x100, first);
        f.list.node(0x108, second);
        f.list.node(0x110, third);
        return std::vector<uint32_t>{a, b, c};
    };
    const WalkCase cases[] = {
        {"third, second, first",
         [&](Frame& f) {
             auto m = three(f, [](Node&) {});
             return std::vector<uint32_t>{m[2], m[1], m[0]};
         }},
        {"low flag bits 6 end the chain after the node",
         [&](Frame& f) {
             auto m = three(f, [](Node& n) { n.flags = 0x06; });
             return std::vector<uint32_t>{m[1], m[0]};
         }},
        {"a skipped node ends the chain and is not walked",
         [&](Frame& f) {
             auto m = three(f, [](Node& n) { n.flags = 0x301; });
             return std::vector<uint32_t>{m[0]};
         }},
        {"flag bits 0-1 clear skip the node",
         [&](Frame& f) {
             auto m = three(f, [](Node& n) { n.flags = 0x04; });
             return std::vector<uint32_t>{m[0]};
         }},
        {"a sibling with bit 24 is none",
         [&](Frame& f) {
             auto m = three(f, [](Node& n) { n.sibling = 0x110 | no_sibling; });
             return std::vector<uint32_t>{m[1], m[0]};
         }},
        {"a sibling address of 0 is none, whatever its colour bits",
         [&](Frame& f) {
             auto m = three(f, [](Node& n) { n.sibling = 7u << 25; });
             return std::vector<uint32_t>{m[1], m[0]};
         }},
        {"an invalid sibling ends the chain",
         [&](Frame& f) {
             auto m = three(f, [](Node& n) { n.sibling = invalid_address; });
             return std::vector<uint32_t>{m[1], m[0]};
         }},
    };
    run_walk_cases(cases, std::size(cases));
}

TEST(SceneChains, children_by_their_pointer_bits_and_lists_to_their_end) {
    // Chains at 0x200, 0x208, 0x210, each one node with its own model.
    auto chains = [](Frame& f) {
        std::vector<uint32_t> m;
        for (uint32_t i = 0; i < 3; ++i) {
            m.push_back(f.model());
            f.list.node(0x200 + 8 * i, Node{.child = model_pointer(m.back())});
        }
        return m;
    };
    const WalkCase cases[] = {
        {"a chain child",
         [&](Frame& f) {
             auto m = chains(f);
             f.list.node(0x100, Node{.child = chain_pointer(0x208)});
             return std::vector<uint32_t>{m[1]};
         }},
        {"model and list bits together: nothing",
         [&](Frame& f) {
             chains(f);
             f.list.node(0x100, Node{.child = 0x208 | 5u << 24});
             return std::vector<uint32_t>{};
         }},
        {"address 0: nothing",
         [&](Frame& f) {
             chains(f);
             f.list.node(0x100, Node{.child = model_pointer(0)});
             return std::vector<uint32_t>{};
         }},
        {"a list in order, its last entry included",
         [&](Frame& f) {
             auto m = chains(f);
             f.list.node(0x100, Node{.child = list_pointer(0x300)});
             f.list.words(0x300, {0x210, 0x200 | list_last, 0x208});
             return std::vector<uint32_t>{m[2], m[0]};
         }},
        {"a list entry with bit 24 ends it before itself",
         [&](Frame& f) {
             auto m = chains(f);
             f.list.node(0x100, Node{.child = list_pointer(0x300)});
             f.list.words(0x300, {0x208, 0x200 | list_end, 0x210});
             return std::vector<uint32_t>{m[1]};
         }},
        {"the high bits of the child word are the colour base's",
         [&](Frame& f) {
             auto m = chains(f);
             f.list.node(0x100, Node{.child = model_pointer(m[2]) | 0xF8000000});
             return std::vector<uint32_t>{m[2]};
         }},
    };
    run_walk_cases(cases, std::size(cases));
}

TEST(SceneLimits, siblings_list_entries_and_depth) {
    struct Case {
        const char* name;
        int length;  // siblings in the chain, list entries, or nesting levels
        int kind;    // 0 siblings, 1 list entries, 2 nesting
        size_t instances;
    };
    const Case cases[] = {
        {"4,096 siblings", 4096, 0, 4096},
        {"the 4,097th sibling is not walked", 4097, 0, 4096},
        {"65,536 list entries", 65536, 1, 65536},
        {"the 65,537th list entry is not read", 65537, 1, 65536},
        {"a model under 1,024 nested nodes", 1024, 2, 1},
        {"a model under 1,025 nested nodes", 1025, 2, 0},
    };
    for (const Case& c : cases) {
        Frame f;
        const uint32_t model = f.model();
        const uint32_t nodes = 0x10000;
        f.list.standard(c.kind == 1 ? 0x100 : nodes);
        for (int i = 0; c.kind != 1 && i < c.length; ++i) {
            const uint32_t at = nodes + 8 * uint32_t(i);
            Node n{.child = model_pointer(model)};
            if (c.kind == 0 && i + 1 < c.length) n.sibling = at + 8;
            if (c.kind == 2 && i + 1 < c.length) n.child = chain_pointer(at + 8);
            f.list.node(at, n);
        }
        if (c.kind == 1) {
            f.list.node(0x100, Node{.child = list_pointer(0x80000)});
            for (int i = 0; i < c.length; ++i) f.list.at(0x80000 + uint32_t(i)) = nodes;
            f.list.node(nodes, Node{.child = model_pointer(model)});
        }
        f.build();
        const auto& instances = f.scene.viewports.at(0).instances;
        EXPECT_EQ(instances.size(), c.instances) << c.name;
        if (c.kind == 0 && !instances.empty()) {
            EXPECT_EQ(instances.front().path, nodes + 8 * uint32_t(std::min(c.length, 4096) - 1))
                << c.name << ": the last sibling pushed is walked first";
        }
    }
}

TEST(SceneLimits, the_node_budget_counts_skipped_nodes_and_is_spent_for_the_frame) {
    // Viewports 1 to 3: a node whose list has 65,536 entries, each a chain of one node S;
    // viewport 4: a node whose list has `entries` of them; viewport 5: a node with a model.
    // Each S is a node visit; 3 x 65,537 + 1 + entries visits come before the model's node.
    struct Case {
        const char* name;
        uint32_t s_flags;
        bool s_invalid;
        uint32_t entries;
        bool model_seen;
    };
    const Case cases[] = {
        {"the 200,000th node is walked", 0x301, false, 3387, true},
        {"the 200,001st node is not (flag bits 8-9 count)", 0x301, false, 3388, false},
        {"flag bits 0-1 clear count too", 0x300, false, 3388, false},
        {"an ordinary node counts", 0x001, false, 3388, false},
        {"entries at invalid addresses are no nodes", 0x301, true, 3388, true},
    };
    for (const Case& c : cases) {
        Frame f;
        const uint32_t model = f.model();
        const uint32_t s = c.s_invalid ? invalid_address : 0x400;
        f.list.node(0x400, Node{.flags = c.s_flags, .child = model_pointer(model)});
        for (uint32_t i = 0; i < 65536; ++i) f.list.at(0x10000 + i) = s;
        for (uint32_t i = 0; i < c.entries; ++i) f.list.at(0x30000 + i) = s | (i + 1 == c.entries ? list_last : 0);
        f.list.node(0x100, Node{.child = list_pointer(0x10000)});
        f.list.node(0x108, Node{.child = list_pointer(0x30000)});
        f.list.node(0x110, Node{.child = model_pointer(model)});
        for (uint32_t v = 0; v < 5; ++v) {
            ViewportWords words;
            words.first_node(v < 3 ? 0x100 : v == 3 ? 0x108 : 0x110);
            if (v < 4) words.next(first_viewport + 64 * (v + 1));
            f.list.viewport(first_viewport + 64 * v, words);
        }
        f.list.matrix(matrix_table, 0, {0, 0, 0});
        f.list.lod_row(lod_table, 0, {0, 1e30f, 0, 1e30f, 0, 1e30f, 0, 1e30f});
        for (int frame = 0; frame < 2; ++frame) {
            f.build();
            ASSERT_EQ(f.scene.viewports.size(), 5u);
            const bool ordinary = c.s_flags == 0x001 && !c.s_invalid;
            EXPECT_EQ(f.scene.viewports[0].instances.size(), ordinary ? 65536u : 0u) << c.name;
            EXPECT_EQ(f.models(4).size(), c.model_seen ? 1u : 0u) << c.name << ", frame " << frame;
        }
    }
}

TEST(SceneTransforms, matrices_translation_camera_and_path) {
    Frame f;
    f.list.standard(0x100);
    const uint32_t model = f.model();
    // Matrix 0 of the viewport moves everything by chipset x 10; matrix 1 by y 1, matrix 2 by z 2.
    f.list.matrix(matrix_table, 0, {10, 0, 0});
    f.list.matrix(matrix_table, 1, {0, 1, 0});
    f.list.matrix(matrix_table, 2, {0, 0, 2}, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}});
    // 0x100 (matrix 1) -> child 0x108 (matrix 2) -> model; its sibling 0x110 (matrix 2 and a
    // translation: the translation alone) -> model.
    f.list.node(0x100, Node{.matrix = 1, .child = chain_pointer(0x108)});
    f.list.node(0x108, Node{.matrix = 2, .child = model_pointer(model), .sibling = 0x110});
    Node translated = node_at(1, 2, 3);
    translated.matrix = 2;
    translated.child = model_pointer(model);
    f.list.node(0x110, translated);
    f.build();

    const video::Viewport& v = f.scene.viewports.at(0);
    ASSERT_EQ(v.instances.size(), 2u);
    // Walked first: 0x110, under 0x100. Chipset (x, y, z) is view (y, -z, -x) after the base.
    const video::Mat4& moved = v.instances[0].matrix;
    EXPECT_EQ(moved.m[3][0], 1 + 1);
    EXPECT_EQ(moved.m[3][1], 2);
    EXPECT_EQ(moved.m[3][2], 3 - 10);
    EXPECT_EQ(moved.m[0][2], -1) << "no rotation from matrix 2";
    // Then 0x108: matrix 2 turns the chipset's x into its y.
    const video::Mat4& turned = v.instances[1].matrix;
    EXPECT_EQ(turned.m[3][0], 1);
    EXPECT_EQ(turned.m[3][1], -2);
    EXPECT_EQ(turned.m[3][2], -10);
    EXPECT_EQ(turned.m[0][0], 1) << "the model's x axis is the chipset's y, view x";
    EXPECT_EQ(turned.m[0][2], 0);

    // The camera is the matrix right after the first numbered matrix: 0x100's.
    EXPECT_EQ(v.camera_matrix, 1);
    EXPECT_EQ(v.camera.m[3][0], 1);
    EXPECT_EQ(v.camera.m[3][2], -10);
    // Paths: node address + 31 x the parent's path.
    EXPECT_EQ(v.instances[0].path, 0x110u + 31 * 0x100u);
    EXPECT_EQ(v.instances[1].path, 0x108u + 31 * 0x100u);
    EXPECT_EQ(v.instances[0].fade, 1);
    EXPECT_EQ(v.instances[0].scale, 1);
    EXPECT_EQ(v.instances[0].bank_flip, 0u);
}

TEST(SceneTransforms, face_the_viewer_keeps_position_and_scale) {
    Frame f;
    f.list.standard(0x100);
    // Matrix 1: turned a quarter about the chipset's z, scaled by 2, moved.
    f.list.matrix(matrix_table, 1, {4, 5, 6}, {{{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}}});
    f.list.node(0x100, Node{.flags = 0x81, .matrix = 1, .child = model_pointer(f.model())});
    f.build();
    const video::Mat4& m = f.scene.viewports.at(0).instances.at(0).matrix;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.m[i][k], i == k ? 2 : 0, 1e-6) << i << ", " << k;
    }
    EXPECT_EQ(m.m[3][0], 5);
    EXPECT_EQ(m.m[3][1], -6);
    EXPECT_EQ(m.m[3][2], -4);
}

TEST(SceneCulling, each_plane_culls_beyond_the_radius_unless_wide) {
    struct Case {
        const char* name;
        std::array<float, 8> planes;
        float x, y, z;
        bool wide;
        bool kept;
    };
    const Case cases[] = {
        {"inside every plane", {1, 1, 1, 1, 1, -1, 1, -1}, 0, 0, -5, false, true},
        {"left of plane 0-1", {0, 1, 0, 0, 0, 0, 0, 0}, -1.5f, 0, -5, false, false},
        {"within the radius of plane 0-1", {0, 1, 0, 0, 0, 0, 0, 0}, -0.75f, 0, -5, false, true},
        {"above plane 2-3", {0, 0, 0, 1, 0, 0, 0, 0}, 0, 1.5f, -5, false, false},
        {"right of plane 4-5", {0, 0, 0, 0, 0, -1, 0, 0}, 1.5f, 0, -5, false, false},
        {"below plane 6-7", {0, 0, 0, 0, 0, 0, 0, -1}, 0, -1.5f, -5, false, false},
        {"behind by a z term", {1, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 1.5f, false, false},
        {"far outside, wide", {0, 1, 0, 1, 0, -1, 0, -1}, -100, 100, 50, true, true},
    };
    for (const Case& c : cases) {
        Frame f;
        f.list.standard(0x100);
        f.list.viewport(first_viewport, ViewportWords().first_node(0x100).planes(c.planes));
        Node n = node_at(c.x, c.y, c.z);
        n.child = model_pointer(f.model());
        f.list.node(0x100, n);
        f.builder.wide = c.wide;
        f.build();
        EXPECT_EQ(f.models().size(), c.kept ? 1u : 0u) << c.name;
    }
}

TEST(SceneCulling, widening_loosens_the_side_planes_of_full_screen_viewports) {
    struct Case {
        const char* name;
        bool full_screen;
        float widening;
        float x;
        bool kept;
    };
    // Planes 0-1 and 4-5 with x terms 2: a node at |x| = 0.75 is culled (1.5 > radius 1)
    // unless the x terms are halved.
    const Case cases[] = {
        {"full screen, no widening, left", true, 1, -0.75f, false},
        {"full screen, widening 2, left", true, 2, -0.75f, true},
        {"full screen, widening 2, right", true, 2, 0.75f, true},
        {"full screen, widening below 1 does nothing", true, 0.5f, -0.75f, false},
        {"a smaller viewport is not widened", false, 2, 0.75f, false},
    };
    for (const Case& c : cases) {
        Frame f;
        f.list.standard(0x100);
        ViewportWords v = ViewportWords().first_node(0x100).planes({0, 2, 0, 0, 0, -2, 0, 0});
        if (!c.full_screen) v.rectangle(0, 0, 400 * 4, 384 * 4);
        f.list.viewport(first_viewport, v);
        Node n = node_at(c.x, 0, -5);
        n.child = model_pointer(f.model());
        f.list.node(0x100, n);
        f.builder.widening = c.widening;
        f.build();
        EXPECT_EQ(f.models().size(), c.kept ? 1u : 0u) << c.name;
    }
}

// A node at distance 1 with size `size`: its distance measure d is the size.
struct FadeCase {
    const char* name;
    std::array<float, 8> row;  // (threshold, slope) of the entries 0 to 3
    float size;
    bool wide;
    std::vector<float> fades;  // of the instances met; empty: culled
};

TEST(SceneLevelOfDetail, threshold_3_culls_and_the_blend_fades) {
    const FadeCase cases[] = {
        {"far enough: fade from threshold 3's slope", {0, 0, 0, 0, 0, 0, 2, 0.25f}, 4, false, {0.5f}},
        {"nearer than threshold 3: culled", {0, 0, 0, 0, 0, 0, 8, 1}, 4, false, {}},
        {"culled also when wide", {0, 0, 0, 0, 0, 0, 8, 1}, 4, true, {}},
        {"the blend is clamped to 1", {0, 0, 0, 0, 0, 0, 0, 1}, 4, false, {1}},
    };
    for (const FadeCase& c : cases) {
        Frame f;
        f.list.standard(0x100);
        f.list.lod_row(lod_table, 3, c.row);
        Node n = node_at(0, 0, -1);
        n.lod_row = 3;
        n.size = c.size;
        n.child = model_pointer(f.model());
        f.list.node(0x100, n);
        f.builder.wide = c.wide;
        f.build();
        std::vector<float> fades;
        for (const auto& i : f.scene.viewports.at(0).instances) fades.push_back(i.fade);
        EXPECT_EQ(fades, c.fades) << c.name;
    }
}

TEST(SceneLevelOfDetail, fades_multiply_down_the_tree_and_are_0_without_a_table) {
    for (bool table : {true, false}) {
        Frame f;
        f.list.standard(0x100);
        if (!table)
            f.list.viewport(first_viewport, [] {
                ViewportWords v = ViewportWords().first_node(0x100);
                v.w[23] = invalid_address;
                return v;
            }());
        f.list.lod_row(lod_table, 1, {0, 0, 0, 0, 0, 0, 2, 0.25f});  // d = 4: blend 0.5
        Node outer = node_at(0, 0, -1);
        outer.lod_row = 1;
        outer.size = 4;
        outer.child = chain_pointer(0x108);
        Node inner{.lod_row = 1, .child = model_pointer(f.model()), .size = 4};
        f.list.node(0x100, outer);
        f.list.node(0x108, inner);
        f.build();
        EXPECT_EQ(f.scene.viewports.at(0).instances.at(0).fade, table ? 0.25f : 0.0f) << table;
    }
}

TEST(SceneLevelOfDetail, selection_picks_and_blends_two_entries) {
    // The selection node at distance 1 with size 4 (d = 4); its list holds four models, each
    // marked unless a row says otherwise.
    struct Case {
        const char* name;
        std::array<float, 8> row;
        uint32_t marks;  // bit j: entry j has bit 24
        bool table;
        std::vector<std::pair<int, float>> expected;  // (entry, fade)
    };
    constexpr float at_upper = 0.96875f / 4, above_upper = (0.96875f + 1.0f / 1024) / 4;
    constexpr float at_lower = 0.03125f / 4, below_lower = 0.015625f / 4;
    const Case cases[] = {
        {"a full blend walks entry 0 alone", {0, 1, 0, 1, 0, 1, 0, 1}, 0xF, true, {{0, 1}}},
        {"just above 0.96875: alone", {0, above_upper, 0, 1, 0, 1, 0, 1}, 0xF, true, {{0, 1}}},
        {"0.96875 blends with the next", {0, at_upper, 0, 1, 0, 1, 0, 1}, 0xF, true, {{0, 0.96875f}, {1, 0.03125f}}},
        {"half and half", {0, 0.125f, 0, 1, 0, 1, 0, 1}, 0xF, true, {{0, 0.5f}, {1, 0.5f}}},
        {"0.03125 still blends", {0, at_lower, 0, 1, 0, 1, 0, 1}, 0xF, true, {{0, 0.03125f}, {1, 0.96875f}}},
        {"below 0.03125 counts as 0", {0, below_lower, 0, 1, 0, 1, 0, 1}, 0xF, true, {{0, 0}, {1, 1}}},
        {"a threshold above d skips its entry", {8, 1, 0, 1, 0, 1, 0, 1}, 0xF, true, {{1, 1}}},
        {"an unmarked entry is skipped", {0, 1, 0, 1, 0, 1, 0, 1}, 0xE, true, {{1, 1}}},
        {"entry 3 whatever its bits", {8, 1, 8, 1, 8, 1, 0, 0.125f}, 0x0, true, {{3, 0.5f}}},
        {"threshold 3 culls the selection", {0, 1, 0, 1, 0, 1, 8, 1}, 0xF, true, {}},
        {"no table: the first marked, blend 0", {}, 0xC, false, {{2, 0}, {3, 1}}},
        {"no table, none marked: entry 3", {}, 0x0, false, {{3, 0}}},
    };
    for (const Case& c : cases) {
        Frame f;
        f.list.standard(0x100);
        ViewportWords v = ViewportWords().first_node(0x100);
        if (!c.table) v.w[23] = invalid_address;
        f.list.viewport(first_viewport, v);
        f.list.lod_row(lod_table, 5, c.row);
        uint32_t models[4];
        for (uint32_t j = 0; j < 4; ++j) {
            models[j] = f.model();
            f.list.at(0x300 + j) = models[j] | ((c.marks >> j) & 1 ? selected : 0);
        }
        Node n = node_at(0, 0, -1);
        n.flags |= 0x08;
        n.lod_row = 5;
        n.size = 4;
        n.child = 0x300;
        f.list.node(0x100, n);
        f.build();
        std::vector<std::pair<int, float>> met;
        for (const auto& i : f.scene.viewports.at(0).instances) {
            met.emplace_back(int(std::find(models, models + 4, i.model) - models), i.fade);
        }
        EXPECT_EQ(met, c.expected) << c.name;
    }
}

TEST(SceneLevelOfDetail, selection_entries_can_be_chains) {
    Frame f;
    f.list.standard(0x100);
    f.list.lod_row(lod_table, 0, {0, 1, 0, 1, 0, 1, 0, 1});
    const uint32_t model = f.model();
    f.list.node(0x200, Node{.child = model_pointer(model)});
    f.list.words(0x300, {0x200 | selected, 0, 0, 0});
    Node n = node_at(0, 0, -1);
    n.flags |= 0x08;
    n.chain_entries = true;
    n.child = 0x300;
    f.list.node(0x100, n);
    f.build();
    EXPECT_EQ(f.models(), std::vector<uint32_t>{model});
    EXPECT_EQ(f.scene.viewports[0].instances[0].path, 0x200u + 31 * 0x100u);
}

TEST(SceneColourBase, set_by_a_node_and_kept_across_viewports_and_frames) {
    Frame f;
    constexpr uint32_t base = 0xABCDE;  // all three of its parts in use
    f.board->polygon_ram[(base + 5) & 0xFFFFF] = 0x00123456;
    const uint32_t model = 0x1000;
    place(f.board->polygon_ram, model,
          model_words({Polygon().table_colour(5).corner(0, 0, 0).corner(1, 0, 0).corner(0, 1, 0)}));
    // Viewport 1: a node that sets the base, with the model; viewport 2: the model alone.
    f.list.viewport(first_viewport, ViewportWords().first_node(0x100).next(first_viewport + 64));
    f.list.viewport(first_viewport + 64, ViewportWords().first_node(0x108));
    f.list.matrix(matrix_table, 0, {0, 0, 0});
    f.list.lod_row(lod_table, 0, {0, 1e30f, 0, 1e30f, 0, 1e30f, 0, 1e30f});
    f.list.node(0x100, Node{.flags = 0x05, .colour_base = base, .child = model_pointer(model)});
    f.list.node(0x108, Node{.child = model_pointer(model)});
    auto colour = [&](size_t viewport) {
        return video::colour_bits(f.scene.viewports.at(viewport).instances.at(0).meshes->at(0).vertices[0]);
    };
    f.build();
    EXPECT_EQ(colour(0), 0xFF563412u);
    EXPECT_EQ(colour(1), 0xFF563412u) << "kept into the next viewport";
    EXPECT_EQ(f.builder.colour_base, base);

    f.list.node(0x100, Node{.child = model_pointer(model)});  // no longer sets it
    f.build();
    EXPECT_EQ(colour(0), 0xFF563412u) << "kept into the next frame";
}

TEST(SceneHiddenModels, one_triangle_stand_ins_go_while_the_free_play_patch_is_in) {
    constexpr uint32_t call_at = 0x4E9C0, hidden_1 = 0x3000, hidden_2 = 0x3100;
    const auto triangle = [] { return Polygon().corner(0, 0, 0).corner(1, 0, 0).corner(0, 1, 0); };
    struct Case {
        const char* name;
        uint32_t call_word;
        uint32_t desc_call_at, value_1, value_2;
        uint32_t model;
        std::vector<Polygon> polygons;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"hidden model 1", 0x60000000, call_at, hidden_1, hidden_2, hidden_1, {triangle()}, false},
        {"hidden model 2", 0x60000000, call_at, hidden_1, hidden_2, hidden_2, {triangle()}, false},
        {"textured stays",
         0x60000000,
         call_at,
         hidden_1,
         hidden_2,
         hidden_1,
         {triangle().textured(0, 0, 0, 0, 0)},
         true},
        {"a quad stays", 0x60000000, call_at, hidden_1, hidden_2, hidden_1, {triangle().quad().corner(1, 1, 0)}, true},
        {"two triangles stay", 0x60000000, call_at, hidden_1, hidden_2, hidden_1, {triangle(), triangle()}, true},
        {"another model stays", 0x60000000, call_at, hidden_1, hidden_2, 0x3200, {triangle()}, true},
        {"the call still in place", 0x48000001, call_at, hidden_1, hidden_2, hidden_1, {triangle()}, true},
        {"no call address", 0x60000000, 0, hidden_1, hidden_2, hidden_1, {triangle()}, true},
        {"no first hidden model", 0x60000000, call_at, 0, hidden_1, hidden_1, {triangle()}, true},
    };
    for (const Case& c : cases) {
        Frame f;
        tk::GameDesc desc{};
        desc.free_play_call_at = c.desc_call_at;
        desc.scene_value_1 = c.value_1;
        desc.scene_value_2 = c.value_2;
        f.board->desc = &desc;
        f.ram_word(call_at, c.call_word);
        place(f.board->polygon_ram, c.model, model_words(c.polygons));
        f.list.standard(0x100);
        f.list.node(0x100, Node{.child = model_pointer(c.model)});
        f.build();
        EXPECT_EQ(f.models().size(), c.kept ? 1u : 0u) << c.name;
    }
}

TEST(SceneBounds, reads_past_the_end_of_culling_memory_give_a_smaller_scene) {
    // Low culling memory cut to 0x1000 words; everything below sits near its end.
    constexpr uint32_t end = 0x1000;
    struct Case {
        const char* name;
        FrameSetup setup;
        size_t instances;
    };
    const Case cases[] = {
        {"a node across the end is not walked",
         [](Frame& f) { f.list.node(0x100, Node{.child = chain_pointer(end - 7)}); }, 0},
        {"a matrix across the end does not place its node",
         [](Frame& f) {
             f.list.viewport(first_viewport, [] {
                 ViewportWords v = ViewportWords().first_node(0x100);
                 v.w[22] = end - 30;  // matrix 1 fits, matrix 2 does not
                 return v;
             }());
             f.list.node(0x100, Node{.matrix = 2, .child = model_pointer(0x1000), .sibling = 0x108});
             f.list.node(0x108, Node{.matrix = 1, .child = model_pointer(0x1000)});
         },
         1},
        {"a level-of-detail row across the end culls its node",
         [](Frame& f) {
             f.list.viewport(first_viewport, [] {
                 ViewportWords v = ViewportWords().first_node(0x100);
                 v.w[23] = end - 12;  // row 0 fits, row 1 does not
                 return v;
             }());
             f.list.lod_row(end - 12, 0, {0, 1, 0, 1, 0, 1, 0, 1});
             f.list.node(0x100, Node{.lod_row = 1, .child = model_pointer(0x1000), .sibling = 0x108});
             f.list.node(0x108, Node{.lod_row = 0, .child = model_pointer(0x1000)});
         },
         1},
        {"a selection list across the end selects nothing",
         [](Frame& f) { f.list.node(0x100, Node{.flags = 0x09, .child = end - 3}); }, 0},
        {"a pointer list stops at the end",
         [](Frame& f) {
             f.list.node(0x200, Node{.child = model_pointer(0x1000)});
             for (uint32_t i = end - 3; i < end; ++i) f.list.at(i) = 0x200;
             f.list.node(0x100, Node{.child = list_pointer(end - 3)});
         },
         3},
    };
    for (const Case& c : cases) {
        Frame f;
        f.model();
        f.list.standard(0x100);
        c.setup(f);
        f.board->culling_ram.resize(end);
        f.build();
        EXPECT_EQ(f.scene.viewports.at(0).instances.size(), c.instances) << c.name;
    }
}

}  // namespace
}  // namespace videotest
