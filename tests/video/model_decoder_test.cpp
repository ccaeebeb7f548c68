// Model decoding over polygon streams written by the tests: meshes by render state and colour,
// header bits to mesh fields, vertices, reused corners, the first polygon's texture page, the
// end of memory; and the caches: content hash, watched colour-table words, carried vertices,
// the video ROM's models and the trim.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/video/scene_fixture.h"

namespace videotest {
namespace {

constexpr uint32_t at = 0x1000;

Polygon triangle() { return Polygon().corner(0, 0, 0).corner(1, 0, 0).corner(0, 1, 0); }

struct Decoder {
    BoardPtr board = make_board();
    video::SceneBuilder builder;

    std::shared_ptr<const video::MeshList> decode(const std::vector<Polygon>& polygons, uint32_t address = at) {
        const std::vector<uint32_t> words = model_words(polygons);
        place(address & 0xF00000 ? std::span<uint32_t>(board->vrom) : std::span<uint32_t>(board->polygon_ram), address,
              words);
        builder.take_memories(*board);
        return video::decode_model(builder, address);
    }
};

std::vector<float> positions(const video::Mesh& mesh) {
    std::vector<float> out;
    for (const video::Vertex& v : mesh.vertices) out.insert(out.end(), {v.x, v.y, v.z});
    return out;
}

TEST(ModelDecode, meshes_by_render_state_and_colour_in_first_met_order) {
    Decoder d;
    Polygon far_copy = triangle().colour(0xFF0000);
    far_copy.w[6] |= 2u << 24;  // invert: not part of the key, so the mesh keeps its first value
    const auto meshes = d.decode({
        triangle().colour(0xFF0000),
        triangle().colour(0x0000FF),
        triangle().colour(0xFF0000).quad().corner(1, 1, 0),
        triangle().colour(0xFF0000).textured(0, 1, 1, 0, 0),
        far_copy,
    });
    ASSERT_EQ(meshes->size(), 3u);
    EXPECT_EQ(video::colour_bits((*meshes)[0].vertices[0]), 0xFF0000FFu) << "red, 0xAABBGGRR";
    EXPECT_EQ((*meshes)[0].vertices.size(), 3u * 4) << "two triangles, a quad";
    EXPECT_EQ((*meshes)[0].quad_marks, (std::vector<uint8_t>{0, 1, 0, 0}));
    EXPECT_FALSE((*meshes)[0].invert);
    EXPECT_EQ(video::colour_bits((*meshes)[1].vertices[0]), 0xFFFF0000u);
    EXPECT_TRUE((*meshes)[2].textured);
    EXPECT_NE((*meshes)[2].key, (*meshes)[0].key);
}

TEST(ModelDecode, quads_split_at_corner_0_and_double_sided_copies_come_first) {
    Decoder d;
    const auto quad = d.decode({triangle().quad().corner(1, 1, 0)});
    ASSERT_EQ(quad->size(), 1u);
    EXPECT_EQ(positions(quad->front()), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0}));
    EXPECT_EQ(quad->front().quad_marks, (std::vector<uint8_t>{1, 0}));

    const auto both = d.decode({triangle().double_sided()});
    const video::Mesh& mesh = both->front();
    ASSERT_EQ(mesh.vertices.size(), 6u);
    EXPECT_EQ(positions(mesh), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}))
        << "same corner order";
    EXPECT_EQ(mesh.vertices[0].nz, -1) << "the flipped copy first";
    EXPECT_EQ(mesh.vertices[0].pnz, -1);
    EXPECT_EQ(mesh.vertices[3].nz, 1);
    EXPECT_EQ(mesh.vertices[3].pnz, 1);
    EXPECT_EQ(mesh.quad_marks, (std::vector<uint8_t>{0, 0}));
}

TEST(ModelDecode, undrawn_polygons_add_no_triangle_but_lend_their_corners) {
    struct Case {
        const char* name;
        std::function<void(Polygon&)> change;
        size_t meshes;
        uint32_t first_alpha;  // of the first mesh's colour
    };
    const Case cases[] = {
        {"word 0 bits 8-9 both set", [](Polygon& p) { p.w[0] |= 0x300; }, 1, 0},
        {"alpha 0", [](Polygon& p) { p.alpha(0).w[6] |= 1u << 4; }, 1, 0},
        {"word 6 of 0 ends the model before the polygon", [](Polygon& p) { p.w[6] = 0; }, 0, 0},
        {"word 0 bits 8-9 = 2 halve the alpha", [](Polygon& p) { p.w[0] |= 0x200; }, 2, 127},
        {"alpha 16 of 32, halved", [](Polygon& p) { p.alpha(16).w[0] |= 0x200; }, 2, 63},
        {"alpha 1 of 32", [](Polygon& p) { p.alpha(1); }, 2, 7},
    };
    for (const Case& c : cases) {
        Decoder d;
        Polygon first = Polygon().colour(0x00FF00).corner(5, 0, 0).corner(6, 0, 0).corner(5, 1, 0);
        c.change(first);
        const auto meshes = d.decode({first, Polygon().reuse(0x7)});
        ASSERT_EQ(meshes->size(), c.meshes) << c.name;
        if (c.meshes == 0) continue;
        const video::Mesh& reused = meshes->back();
        EXPECT_EQ(positions(reused), (std::vector<float>{5, 0, 0, 6, 0, 0, 5, 1, 0})) << c.name;
        if (c.meshes == 2) {
            EXPECT_EQ(video::colour_bits(meshes->front().vertices[0]) >> 24, c.first_alpha) << c.name;
        }
    }
}

TEST(ModelDecode, header_bits_give_the_mesh_fields) {
    struct Case {
        const char* name;
        std::function<void(Polygon&)> change;
        std::function<void(const video::Mesh&)> expect;
    };
    const Case cases[] = {
        {"defaults: opaque, lit, untextured", [](Polygon&) {},
         [](const video::Mesh& m) {
             EXPECT_FALSE(m.textured);
             EXPECT_FALSE(m.translucent);
             EXPECT_TRUE(m.lit);
             EXPECT_EQ(m.format, 0);
             EXPECT_EQ(m.tex_w, 0);
             EXPECT_EQ(m.wrap_u, 0);
         }},
        {"word 6 flags",
         [](Polygon& p) { p.w[6] |= 1 | 1u << 3 | 1u << 4 | 3u << 5 | 31u << 11 | 1u << 16 | 1u << 17; },
         [](const video::Mesh& m) {
             EXPECT_TRUE(m.texture_alpha);
             EXPECT_TRUE(m.stencil);
             EXPECT_TRUE(m.second_pass);
             EXPECT_EQ(m.shininess, 3);
             EXPECT_EQ(m.fog_weight, 1.9375f);
             EXPECT_FALSE(m.lit);
             EXPECT_TRUE(m.second_layer);
         }},
        {"translucent", [](Polygon& p) { p.alpha(8); }, [](const video::Mesh& m) { EXPECT_TRUE(m.translucent); }},
        {"invert is exactly 2 in bits 24-30", [](Polygon& p) { p.w[6] |= 2u << 24; },
         [](const video::Mesh& m) { EXPECT_TRUE(m.invert); }},
        {"3 in bits 24-30 is no invert", [](Polygon& p) { p.w[6] |= 3u << 24; },
         [](const video::Mesh& m) { EXPECT_FALSE(m.invert); }},
        {"specular and its level", [](Polygon& p) { p.w[0] |= 0x80 | 63u << 26; },
         [](const video::Mesh& m) {
             EXPECT_TRUE(m.specular);
             EXPECT_EQ(m.specular_level, 1);
         }},
        {"bright", [](Polygon& p) { p.w[4] |= 0x80; }, [](const video::Mesh& m) { EXPECT_TRUE(m.bright); }},
        {"vertex shade without normals", [](Polygon& p) { p.w[1] |= 0x20; },
         [](const video::Mesh& m) {
             EXPECT_TRUE(m.vertex_shade);
             EXPECT_FALSE(m.smooth);
         }},
        {"normals win over shade", [](Polygon& p) { p.w[1] |= 0x28; },
         [](const video::Mesh& m) {
             EXPECT_FALSE(m.vertex_shade);
             EXPECT_TRUE(m.smooth);
         }},
        {"texture place and size", [](Polygon& p) { p.textured(2, 5, 2, 63, 31).w[4] |= 0x40; },
         [](const video::Mesh& m) {
             EXPECT_EQ(m.tex_x, 2016);
             EXPECT_EQ(m.tex_y, 992);
             EXPECT_EQ(m.tex_w, 1024);
             EXPECT_EQ(m.tex_h, 128);
             EXPECT_EQ(m.bank, 1);
             EXPECT_EQ(m.format, 2);
         }},
        {"size codes 6 and 7 are 32", [](Polygon& p) { p.textured(0, 6, 7, 1, 0); },
         [](const video::Mesh& m) {
             EXPECT_EQ(m.tex_w, 32);
             EXPECT_EQ(m.tex_h, 32);
             EXPECT_EQ(m.tex_x, 32) << "x page bit 0 from word 5";
         }},
        {"clamped in u and v", [](Polygon& p) { p.textured(0, 0, 0, 0, 0); },
         [](const video::Mesh& m) {
             EXPECT_EQ(m.wrap_u, 1);
             EXPECT_EQ(m.wrap_v, 1);
         }},
        {"filter wrap bits", [](Polygon& p) { p.textured(0, 0, 0, 0, 0).w[3] |= 0xC0; },
         [](const video::Mesh& m) {
             EXPECT_EQ(m.wrap_u, 0);
             EXPECT_EQ(m.wrap_v, 0);
         }},
        {"mirrors",
         [](Polygon& p) {
             p.textured(0, 0, 0, 0, 0).w[2] |= 3;
             p.w[3] |= 0x80;
         },
         [](const video::Mesh& m) {
             EXPECT_EQ(m.wrap_u, 2);
             EXPECT_EQ(m.wrap_v, 3);
         }},
        {"contour ignores the wrap bits",
         [](Polygon& p) {
             p.textured(1, 0, 0, 0, 0).w[3] |= 0xC0;
             p.w[6] |= 1u << 31;
         },
         [](const video::Mesh& m) {
             EXPECT_EQ(m.wrap_u, 1);
             EXPECT_EQ(m.wrap_v, 1);
         }},
        {"format 3 with contour is 10", [](Polygon& p) { p.textured(3, 0, 0, 0, 0).w[6] |= 1u << 31; },
         [](const video::Mesh& m) {
             EXPECT_EQ(m.format, 10);
             EXPECT_TRUE(m.contour);
         }},
        {"format 4 with contour is 11", [](Polygon& p) { p.textured(4, 0, 0, 0, 0).w[6] |= 1u << 31; },
         [](const video::Mesh& m) { EXPECT_EQ(m.format, 11); }},
        {"format 7 clears contour", [](Polygon& p) { p.textured(7, 0, 0, 0, 0).w[6] |= 1u << 31 | 1u << 3; },
         [](const video::Mesh& m) {
             EXPECT_EQ(m.format, 7);
             EXPECT_FALSE(m.contour);
         }},
        {"format 5 keeps 5 with contour", [](Polygon& p) { p.textured(5, 0, 0, 0, 0).w[6] |= 1u << 31; },
         [](const video::Mesh& m) {
             EXPECT_EQ(m.format, 5);
             EXPECT_TRUE(m.contour);
         }},
        {"untextured keeps format 0", [](Polygon& p) { p.w[6] |= 3u << 7 | 1u << 31; },
         [](const video::Mesh& m) {
             EXPECT_EQ(m.format, 0);
             EXPECT_TRUE(m.contour);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d;
        Polygon p = triangle();
        c.change(p);
        const auto meshes = d.decode({p});
        ASSERT_EQ(meshes->size(), 1u);
        c.expect(meshes->front());
    }
}

TEST(ModelDecode, vertices_from_the_stream) {
    Decoder d;
    Polygon plain = Polygon().corner(1.5f, -2, 1.0f / 128).corner(0, 0, 0).corner(0, 0, 0);
    plain.w[1] = (plain.w[1] & 0xFF) | 0x200000u << 8;            // normal x 0.5
    plain.w[2] = (plain.w[2] & 0xFF) | uint32_t(-0x100000) << 8;  // normal y -0.25
    plain.w[5] = 0x2000u << 8;                                    // mip 2
    Polygon smooth = Polygon().colour(0x112233).corner(0, 0, 0, 0, 0, 127, 0x80, 0).corner(0, 0, 0).corner(0, 0, 0);
    smooth.w[1] |= 0x08;
    Polygon shade = Polygon().colour(0x445566).corner(0, 0, 0, 0, 0, 0xFF).corner(0, 0, 0).corner(0, 0, 0);
    shade.w[1] |= 0x20;
    Polygon unsigned_shade = shade;
    unsigned_shade.colour(0x778899).w[0] |= 0x80;
    Polygon eighths =
        Polygon().colour(0xAA0000).textured(0, 1, 0, 0, 0).corner(0, 0, 0, 256, 16).corner(0, 0, 0).corner(0, 0, 0);
    Polygon whole = eighths;
    whole.colour(0xBB0000).w[1] |= 0x40;
    Polygon untextured = Polygon().colour(0xCC0000).corner(0, 0, 0, 256, 16).corner(0, 0, 0).corner(0, 0, 0);

    const auto meshes = d.decode({plain, smooth, shade, unsigned_shade, eighths, whole, untextured});
    ASSERT_EQ(meshes->size(), 7u);
    const video::Vertex& p = (*meshes)[0].vertices[0];
    EXPECT_EQ((std::vector<float>{p.x, p.y, p.z}), (std::vector<float>{1.5f, -2, 1.0f / 128}));
    EXPECT_EQ((std::vector<float>{p.nx, p.ny, p.nz}), (std::vector<float>{0.5f, -0.25f, 1})) << "the polygon normal";
    EXPECT_EQ((std::vector<float>{p.pnx, p.pny, p.pnz}), (std::vector<float>{0.5f, -0.25f, 1}));
    EXPECT_EQ(p.mip, 2);
    EXPECT_EQ(video::colour_bits(p), 0xFFFFFFFFu);

    const video::Vertex& s = (*meshes)[1].vertices[0];
    EXPECT_EQ((std::vector<float>{s.nx, s.ny, s.nz}), (std::vector<float>{1, -1, 1.0f / 255}))
        << "(2 x byte + 1) / 255";
    EXPECT_EQ(s.pnz, 1);
    EXPECT_EQ((*meshes)[2].vertices[0].shade, -1.0f / 255);
    EXPECT_EQ((*meshes)[3].vertices[0].shade, 1);
    EXPECT_EQ((*meshes)[4].vertices[0].u, 0.5f) << "256 eighths of a texel in 64";
    EXPECT_EQ((*meshes)[4].vertices[0].v, 0.0625f) << "16 eighths in 32";
    EXPECT_EQ((*meshes)[5].vertices[0].u, 4) << "256 whole texels in 64";
    EXPECT_EQ((*meshes)[6].vertices[0].u, 0) << "no texture";
}

TEST(ModelDecode, reused_corners_come_from_the_previous_polygon) {
    // A textured quad with texture words 64, 128, 192, 256 (eighths) at x = 1 to 4, then a
    // triangle reusing corners 1 and 3 with one new one at x = 5.
    struct Case {
        const char* name;
        std::function<void(Polygon&)> change;  // of the triangle
        float u0;                              // of the triangle's first corner
    };
    const Case cases[] = {
        {"the same key keeps u and v", [](Polygon&) {}, 128 * 0.125f / 32},
        {"another key works them out again", [](Polygon& p) { p.textured(0, 1, 0, 0, 0); }, 128 * 0.125f / 64},
        {"and with its own scale", [](Polygon& p) { p.textured(0, 1, 0, 0, 0).w[1] |= 0x40; }, 128.0f / 64},
        {"an untextured mesh keeps them", [](Polygon& p) { p.w[6] &= ~(1u << 10); }, 128 * 0.125f / 32},
    };
    for (const Case& c : cases) {
        Decoder d;
        Polygon quad = Polygon().textured(0, 0, 0, 0, 0).quad();
        for (int i = 1; i <= 4; ++i) quad.corner(float(i), 0, 0, uint16_t(64 * i), 0);
        Polygon next = Polygon().textured(0, 0, 0, 0, 0).reuse(0xA).corner(5, 0, 0, 320, 0);
        c.change(next);
        const auto meshes = d.decode({quad, next});
        const video::Mesh& mesh = meshes->back();
        ASSERT_GE(mesh.vertices.size(), 3u) << c.name;
        const auto& v = mesh.vertices;
        const size_t first = v.size() - 3;
        EXPECT_EQ((std::vector<float>{v[first].x, v[first + 1].x, v[first + 2].x}), (std::vector<float>{2, 4, 5}))
            << c.name;
        EXPECT_EQ(v[first].u, c.u0) << c.name;
    }
}

TEST(ModelDecode, reuse_bits_beyond_the_corners_read_no_vertex) {
    Decoder d;
    // A triangle reusing all four: the first three are taken, no vertex is read, and the next
    // polygon's header follows right after its own.
    const auto meshes = d.decode({Polygon().quad().corner(1, 0, 0).corner(2, 0, 0).corner(3, 0, 0).corner(4, 0, 0),
                                  Polygon().colour(0x00FF00).reuse(0xF),
                                  Polygon().colour(0x0000FF).reuse(0x4).corner(0, 0, 0).corner(0, 0, 0)});
    ASSERT_EQ(meshes->size(), 3u);
    EXPECT_EQ(positions((*meshes)[1]), (std::vector<float>{1, 0, 0, 2, 0, 0, 3, 0, 0}));
    EXPECT_EQ(positions((*meshes)[2]).at(0), 3) << "corner 2 of the triangle";
}

TEST(ModelDecode, the_first_polygon_takes_the_page_its_neighbours_share) {
    // The first polygon F on page (x 2, y 3) with corners A, B, C; later polygons on other pages.
    struct Q {
        uint32_t x_page;
        int shares;  // F's corner it shares (0 A, 1 B, 2 C, -1 none)
        std::function<void(Polygon&)> change = [](Polygon&) {};
    };
    struct Case {
        const char* name;
        std::vector<Q> later;
        int expected_x_page;
    };
    const Case cases[] = {
        {"a shared corner lends its page", {{9, 0}}, 9},
        {"the page shared most wins", {{9, 0}, {11, 1}, {11, 2}}, 11},
        {"a tie goes to the first page counted", {{9, 0}, {11, 1}}, 9},
        {"F's own page further on stops the search", {{2, -1}, {9, 0}}, 2},
        {"no shared corner, no change", {{9, -1}}, 2},
        {"another size is not counted", {{9, 0, [](Polygon& p) { p.w[3] |= 1; }}}, 2},
        {"another format is not counted", {{9, 0, [](Polygon& p) { p.w[6] |= 1u << 8; }}}, 2},
        {"another bank is not looked at", {{2, -1, [](Polygon& p) { p.w[4] |= 0x40; }}, {9, 0}}, 9},
        {"an untextured polygon is not looked at", {{2, -1, [](Polygon& p) { p.w[6] &= ~(1u << 10); }}, {9, 0}}, 9},
        {"corners alike but for their low bytes are shared",
         {{9, -1,
           [](Polygon& p) {
               p.corners[0] = {0x8000 | 0x7F, 0x42, 0x33, 7};
           }}},
         9},
        {"another texture word is another corner",
         {{9, -1,
           [](Polygon& p) {
               p.corners[0] = {0x8000, 0, 0, 8};
           }}},
         2},
    };
    for (const Case& c : cases) {
        Decoder d;
        // A = (256, 0, 0) texture word 7; B and C elsewhere. 0x8000 is 256 x 128 in bits 8-31.
        auto corners = [](Polygon& p, int shared) {
            const std::array<uint32_t, 4> mine[3] = {{0x8000, 0, 0, 7}, {0, 0x8000, 0, 8}, {0, 0, 0x8000, 9}};
            p.corners.push_back(shared >= 0 ? mine[shared] : std::array<uint32_t, 4>{0x100, 0x100, 0x100, 1});
            p.corner(50, 50, 50, 1, 1).corner(60, 60, 60, 2, 2);
        };
        Polygon f = Polygon().textured(1, 0, 0, 2, 3);
        f.corners = {{0x8000, 0, 0, 7}, {0, 0x8000, 0, 8}, {0, 0, 0x8000, 9}};
        std::vector<Polygon> polygons = {f};
        for (const Q& q : c.later) {
            Polygon p = Polygon().textured(1, 0, 0, q.x_page, 3);
            corners(p, q.shares);
            q.change(p);
            polygons.push_back(p);
        }
        const auto meshes = d.decode(polygons);
        ASSERT_FALSE(meshes->empty()) << c.name;
        EXPECT_EQ(meshes->front().tex_x, c.expected_x_page * 32) << c.name;
        EXPECT_EQ(meshes->front().tex_y, 3 * 32) << c.name;

        // In the video ROM the first polygon keeps its page.
        const auto rom = d.decode(polygons, 0x200000);
        EXPECT_EQ(rom->front().tex_x, 2 * 32) << c.name << ", video ROM";
    }
}

TEST(ModelDecode, a_polygon_whose_corners_run_past_the_end_ends_the_model) {
    struct Case {
        const char* name;
        bool video_rom;
    };
    for (const Case& c : {Case{"polygon memory", false}, Case{"video ROM", true}}) {
        Decoder d;
        std::span<uint32_t> memory =
            c.video_rom ? std::span<uint32_t>(d.board->vrom) : std::span<uint32_t>(d.board->polygon_ram);
        std::vector<uint32_t> words =
            model_words({triangle().colour(0xFF0000), Polygon().colour(0x00FF00).corner(7, 7, 7).corner(8, 8, 8)});
        // The second polygon's third corner is missing: its header and two corners end the memory.
        const uint32_t address = uint32_t(memory.size() - words.size());
        place(memory, address, words);
        d.builder.take_memories(*d.board);
        const auto meshes = video::decode_model(d.builder, address);
        ASSERT_EQ(meshes->size(), 1u) << c.name;
        EXPECT_EQ(video::colour_bits(meshes->front().vertices[0]), 0xFF0000FFu) << c.name;
        EXPECT_EQ(d.builder.carried.vertices[1].x, 1) << c.name << ": the carried corners are the first polygon's";
    }
}

// The caches, through whole builds: one viewport whose node shows the model at 0x1000 (or
// elsewhere), built twice; `between` changes memory between the builds.
struct CacheCase {
    const char* name;
    std::function<void(Frame&)> between;
    bool decoded_again;
};

void run_cache_cases(const std::vector<Polygon>& model, uint32_t address, const std::vector<CacheCase>& cases) {
    for (const CacheCase& c : cases) {
        Frame f;
        place(address & 0xF00000 ? std::span<uint32_t>(f.board->vrom) : std::span<uint32_t>(f.board->polygon_ram),
              address, model_words(model));
        f.board->polygon_ram[0x50000 + 4] = 0x00102030;  // the colour table, at base 0x50000
        f.list.standard(0x100);
        f.list.node(0x100, Node{.flags = 0x05, .colour_base = 0x50000, .child = model_pointer(address)});
        f.build();
        ASSERT_EQ(f.models().size(), 1u) << c.name;
        const auto first = f.scene.viewports[0].instances[0].meshes;
        c.between(f);
        f.build();
        ASSERT_EQ(f.models().size(), 1u) << c.name;
        EXPECT_EQ(f.scene.viewports[0].instances[0].meshes != first, c.decoded_again) << c.name;
    }
}

TEST(ModelCaches, polygon_memory_models_are_checked_by_content_and_colour_table) {
    const std::vector<Polygon> model = {triangle(), triangle().table_colour(4)};
    const uint32_t end = at + uint32_t(model_words(model).size());
    run_cache_cases(
        model, at,
        {
            {"nothing changed", [](Frame&) {}, false},
            {"a vertex word changed", [](Frame& f) { f.board->polygon_ram[at + 8] ^= 0x100; }, true},
            {"a word past the last polygon changed", [=](Frame& f) { f.board->polygon_ram[end] = 1; }, false},
            {"the colour-table word read changed", [](Frame& f) { f.board->polygon_ram[0x50004] = 1; }, true},
            {"another colour-table word changed", [](Frame& f) { f.board->polygon_ram[0x50005] = 1; }, false},
            {"the colour base changed",
             [](Frame& f) {
                 f.list.node(0x100, Node{.flags = 0x05, .colour_base = 0x50001, .child = model_pointer(at)});
             },
             true},
            {"the cache was emptied", [](Frame& f) { f.builder.watched_models.clear(); }, true},
        });
}

TEST(ModelCaches, video_rom_models_by_address_or_by_their_colour_table_words) {
    constexpr uint32_t rom = 0x400000;
    run_cache_cases(
        {triangle(), triangle().colour(0x00FF00)}, rom,
        {
            {"own colours: found by address", [](Frame&) {}, false},
            {"own colours: a changed word is not looked at", [](Frame& f) { f.board->vrom[rom + 7] ^= 0x100; }, false},
        });
    run_cache_cases(
        {triangle(), triangle().table_colour(4)}, rom,
        {
            {"table colours: nothing changed", [](Frame&) {}, false},
            {"table colours: the word read changed", [](Frame& f) { f.board->polygon_ram[0x50004] = 1; }, true},
        });
    Frame f;
    place(f.board->vrom, rom, model_words({triangle()}));
    place(f.board->vrom, rom + 0x100, model_words({triangle(), triangle().table_colour(0)}));
    f.list.standard(0x100);
    f.list.node(0x100, Node{.child = model_pointer(rom), .sibling = 0x108});
    f.list.node(0x108, Node{.child = model_pointer(rom + 0x100)});
    f.build();
    EXPECT_EQ(f.builder.fixed_models.count(rom), 1u);
    ASSERT_EQ(f.builder.watched_models.count(rom + 0x100), 1u);
    EXPECT_EQ(f.builder.watched_models[rom + 0x100].hash, 14695981039346656037ull) << "the hash's starting value";
}

TEST(ModelCaches, a_model_whose_first_polygon_reuses_is_never_cached) {
    Frame f;
    place(f.board->polygon_ram, at, model_words({Polygon().reuse(0x1).corner(1, 0, 0).corner(0, 1, 0)}));
    f.list.standard(0x100);
    f.list.node(0x100, Node{.child = model_pointer(at)});
    f.build();
    const auto first = f.scene.viewports.at(0).instances.at(0).meshes;
    f.build();
    EXPECT_NE(f.scene.viewports.at(0).instances.at(0).meshes, first);
    EXPECT_TRUE(f.builder.watched_models.empty());
}

TEST(ModelCaches, a_cache_hit_restores_the_corners_its_decode_left) {
    // Model A's corner 1 is at x = 9; model B's first polygon reuses corner 1 and leaves its own
    // (x = 1) there. B follows A in the walk: a hit on A must bring back A's corners.
    Frame f;
    constexpr uint32_t a = 0x1000, b = 0x2000;
    place(f.board->polygon_ram, a, model_words({Polygon().corner(1, 0, 0).corner(9, 0, 0).corner(0, 1, 0)}));
    place(f.board->polygon_ram, b, model_words({Polygon().reuse(0x2).corner(1, 1, 0).corner(0, 1, 1)}));
    f.list.standard(0x100);
    f.list.node(0x100, Node{.child = model_pointer(b), .sibling = 0x108});  // walked second
    f.list.node(0x108, Node{.child = model_pointer(a)});
    for (int frame = 0; frame < 2; ++frame) {
        f.build();
        ASSERT_EQ(f.models(), (std::vector<uint32_t>{a, b}));
        EXPECT_EQ(f.scene.viewports[0].instances[1].meshes->front().vertices[0].x, 9) << "frame " << frame;
    }
}

TEST(ModelCaches, a_cache_of_more_than_20000_models_is_emptied_at_the_next_build) {
    for (uint32_t models : {20000u, 20001u}) {
        Frame f;
        f.list.standard(0x100);
        f.list.node(0x100, Node{.child = list_pointer(0x80000)});
        const std::vector<uint32_t> words = model_words({triangle()});
        for (uint32_t i = 0; i < models; ++i) {
            place(f.board->polygon_ram, 0x1000 + 32 * i, words);
            f.list.node(0x10000 + 8 * i, Node{.child = model_pointer(0x1000 + 32 * i)});
            f.list.at(0x80000 + i) = 0x10000 + 8 * i;
        }
        f.build();
        EXPECT_EQ(f.builder.watched_models.size(), models);
        const auto kept = f.scene.viewports[0].instances.back().meshes;
        f.build();
        EXPECT_EQ(f.scene.viewports[0].instances.back().meshes != kept, models > 20000) << models;
    }
}

}  // namespace
}  // namespace videotest
