#include "tests/video/synthetic_frames.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/video/display_list_writer.h"

namespace videotest {
namespace {

constexpr uint32_t lists = 0x40000;  // one pointer list per viewport, 0x4000 words apart
constexpr uint32_t nodes = 0x60000;  // the objects' nodes
constexpr uint32_t selections = 0x20000;
constexpr uint32_t colour_base = 0x80000;  // the colour table, in polygon memory

// A model of quads in strips: every quad after the first reuses two corners of the one before.
std::vector<uint32_t> strip_model(int polygons, uint32_t seed, bool table_colours) {
    std::vector<Polygon> strip;
    for (int i = 0; i < polygons; ++i) {
        Polygon p;
        const uint32_t state = (seed + uint32_t(i) / 8) % 4;  // a few render states a model
        if (state != 0) p.textured(state, 2, 2, (seed * 3 + state) & 63, state);
        if (table_colours) {
            p.table_colour(seed % 64);
        } else {
            p.colour(0x204060u * (seed % 5 + 1));
        }
        // Strips of 16 quads. Each quad after a strip's first takes the last one's corners 2 and
        // 3 (its right edge) as its 0 and 1, and adds the two to their right, in the order that
        // keeps the corners going round.
        const int k = i % 16;
        const float x = float(k), y = float(i / 16);
        if (k == 0) {
            p.quad()
                .corner(x, y, 0, 0, 0)
                .corner(x, y + 1, 0, 0, 256)
                .corner(x + 1, y + 1, 0, 256, 256)
                .corner(x + 1, y, 0, 256, 0);
        } else {
            const float first = (k & 1) ? y : y + 1, second = (k & 1) ? y + 1 : y;
            p.quad().reuse(0xC).corner(x + 1, first, 0.25f, 256, 0).corner(x + 1, second, 0.25f, 256, 256);
        }
        strip.push_back(p);
    }
    return model_words(strip);
}

}  // namespace

bool frame_fits(const FrameShape& shape) {
    const int64_t per_viewport = (int64_t(shape.objects) + shape.viewports - 1) / std::max(shape.viewports, 1);
    const int64_t polygon_words = int64_t(shape.models / 2) * (int64_t(shape.polygons_per_model) * 16 + 16);
    const int64_t rom_words = int64_t(shape.models - shape.models / 2) * (int64_t(shape.polygons_per_model) * 16 + 16);
    return shape.viewports >= 1 && shape.viewports <= 64 && shape.objects >= 1 && shape.depth >= 1 &&
           shape.models >= 1 && shape.polygons_per_model >= 1 && per_viewport <= 0x4000 &&
           int64_t(shape.objects) * 4 <= lists - selections &&
           (int64_t(shape.objects) * shape.depth + shape.viewports) * 8 <= 0x100000 - nodes &&
           polygon_words <= colour_base - 0x1000 && rom_words <= 0x1000000 - 0x200000;
}

int write_synthetic_frame(tk::Tarsus& board, const FrameShape& shape) {
    DisplayList list(board);
    for (uint32_t i = 0; i < 64; ++i) board.polygon_ram[colour_base + i] = 0x00406080u + i * 0x010203u;

    // Models: the first half in polygon memory, the rest in the video ROM.
    std::vector<uint32_t> models;
    uint32_t polygon_at = 0x1000, rom_at = 0x200000;
    for (int m = 0; m < shape.models; ++m) {
        const bool in_polygon_memory = m < shape.models / 2;
        const std::vector<uint32_t> words = strip_model(shape.polygons_per_model, uint32_t(m), in_polygon_memory);
        uint32_t& at = in_polygon_memory ? polygon_at : rom_at;
        if (in_polygon_memory)
            place(board.polygon_ram, at, words);
        else
            place(board.vrom, at, words);
        models.push_back(at);
        at += uint32_t(words.size());
    }

    // Matrix 0 moves everything in front of the viewer; 1 to 255 turn a little and move.
    list.matrix(matrix_table, 0, {30, 0, 0});
    for (uint32_t n = 1; n < 256; ++n) {
        const float a = float(n) * 0.1f, c = std::cos(a), s = std::sin(a);
        list.matrix(matrix_table, n, {0.5f, float(n % 7) - 3, float(n % 5) - 2}, {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}});
    }
    list.lod_row(lod_table, 0, {0, 1e30f, 0, 1e30f, 0, 1e30f, 0, 1e30f});
    list.lod_row(lod_table, 1, {0, 1e30f, 0, 0.5f, 0, 1e30f, 0, 1e30f});

    int written = 0;
    uint32_t node = nodes;
    const int per_viewport = (shape.objects + shape.viewports - 1) / shape.viewports;
    for (int v = 0; v < shape.viewports; ++v) {
        const uint32_t viewport = first_viewport + 64 * uint32_t(v);
        const uint32_t list_at = lists + 0x4000 * uint32_t(v);
        const uint32_t root = node;
        ViewportWords words = ViewportWords().first_node(root);
        words.w[0] = uint32_t(v & 3) << 3;
        if (v + 1 < shape.viewports) words.next(viewport + 64);
        list.viewport(viewport, words);
        list.node(root, Node{.flags = 0x05, .matrix = 1, .colour_base = colour_base, .child = list_pointer(list_at)});
        node += 8;
        ++written;

        const int first = v * per_viewport, last = std::min(shape.objects, first + per_viewport);
        for (int o = first; o < last; ++o) {
            list.at(list_at + uint32_t(o - first)) = node | (o + 1 == last ? list_last : 0);
            for (int d = 0; d < shape.depth; ++d, node += 8, ++written) {
                Node n;
                const bool leaf = d + 1 == shape.depth;
                if (leaf) {
                    // A selection between two models.
                    const uint32_t table = selections + 4 * uint32_t(o);
                    const uint32_t model = models[size_t(o) % models.size()];
                    list.words(table,
                               {model | selected, models[size_t(o + 1) % models.size()] | selected, model, model});
                    n.flags = 0x09;
                    n.lod_row = 1;
                    n.child = table;
                } else if (d % 3 == 1) {
                    n.flags = 0x11;
                    n.translation[0] = 0.25f, n.translation[1] = float(o % 9) - 4, n.translation[2] = float(o % 4) - 2;
                    n.child = chain_pointer(node + 8);
                } else {
                    n.matrix = 1 + uint32_t(o * 7 + d) % 255;
                    n.child = chain_pointer(node + 8);
                }
                n.size = 4;
                list.node(node, n);
            }
        }
    }
    return written;
}

void write_large_model_frame(tk::Tarsus& board, int polygons) {
    DisplayList list(board);
    list.standard(0x100);
    list.node(0x100, Node{.child = model_pointer(0x1000)});
    place(board.polygon_ram, 0x1000, strip_model(polygons, 1, false));
}

}  // namespace videotest
