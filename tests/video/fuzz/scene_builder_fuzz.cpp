// libFuzzer target: the scene build over culling, polygon and video-ROM memory written by the
// input, in memories sized as the board's. A scene must come out whole (every instance with a
// non-empty mesh list, every mesh of whole triangles) and, under the sanitizers, without a read
// outside the memories.
//
// Input: one byte of switches (bit 0 `wide`, bit 1 a widening of 2, bit 2 the FREE PLAY patch in
// place with two hidden models), then blocks: a little-endian word whose bits 30-31 choose the
// memory (low culling, high culling, polygon, video ROM), bit 29 counts the position back from
// the memory's end and bits 0-23 give the position; a little-endian 16-bit count; that many
// little-endian words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "tests/video/display_list_writer.h"
#include "video/scene_builder.h"

namespace {

videotest::BoardPtr board;
tk::GameDesc game{};
constexpr uint32_t call_at = 0x1000;

struct Written {
    std::span<uint32_t> memory;
    size_t begin, end;
};

std::span<uint32_t> memory_of(uint32_t which) {
    switch (which) {
    case 0: return board->culling_ram;
    case 1: return board->culling_ram_high;
    case 2: return board->polygon_ram;
    default: return board->vrom;
    }
}

uint32_t read_le(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint32_t(p[i]) << (8 * i);
    return value;
}

void check(bool ok) {
    if (!ok) std::abort();
}

// The standard test frame as blocks: every non-zero run of the four memories.
std::vector<uint8_t> blocks_of(const tk::Tarsus& frame, uint8_t switches, bool from_end) {
    std::vector<uint8_t> out = {switches};
    const std::span<const uint32_t> memories[4] = {frame.culling_ram, frame.culling_ram_high, frame.polygon_ram,
                                                   frame.vrom};
    for (uint32_t which = 0; which < 4; ++which) {
        const std::span<const uint32_t> m = memories[which];
        for (size_t i = 0; i < m.size();) {
            if (m[i] == 0) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < m.size() && end - i < 0xFFFF && (m[end] != 0 || (end + 1 < m.size() && m[end + 1] != 0)))
                ++end;
            const bool back = from_end && which >= 2;
            const uint32_t position = back ? uint32_t(m.size() - i) : uint32_t(i);
            const uint32_t header = which << 30 | (back ? 1u << 29 : 0) | (position & 0xFFFFFF);
            for (int b = 0; b < 4; ++b) out.push_back(uint8_t(header >> (8 * b)));
            out.push_back(uint8_t(end - i));
            out.push_back(uint8_t((end - i) >> 8));
            for (size_t k = i; k < end; ++k) {
                for (int b = 0; b < 4; ++b) out.push_back(uint8_t(m[k] >> (8 * b)));
            }
            i = end;
        }
    }
    return out;
}

// A frame of every kind of node: a chain with a colour base, a pointer list, a selection, a
// translated node facing the viewer; models in polygon memory (one reading the colour table,
// one reusing corners) and in the video ROM. With `near_end`, the models lie at the ends of
// their memories.
std::vector<uint8_t> seed(uint8_t switches, bool near_end) {
    videotest::BoardPtr frame = videotest::make_board();
    videotest::DisplayList list(*frame);
    using videotest::Node;
    using videotest::Polygon;
    const uint32_t polygon_at = near_end ? 0xFFF00 : 0x1000, rom_at = near_end ? 0xFFFF00 : 0x200000;
    list.standard(0x100);
    list.viewport(videotest::first_viewport, videotest::ViewportWords().first_node(0x100).next(0x800040));
    list.viewport(0x800040, videotest::ViewportWords().first_node(0x140));
    list.lod_row(videotest::lod_table, 1, {0, 1, 0, 0.125f, 0, 1, 0, 1});
    list.matrix(videotest::matrix_table, 1, {1, 2, 3}, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}});
    list.node(0x100, Node{.flags = 0x05,
                          .matrix = 1,
                          .colour_base = 0x40,
                          .child = videotest::list_pointer(0x400),
                          .sibling = 0x108});
    list.node(0x108, Node{.flags = 0x09, .lod_row = 1, .child = 0x300, .sibling = 0x110});
    Node facing = {.flags = 0x91, .child = videotest::model_pointer(rom_at)};
    facing.translation[0] = 5;
    list.node(0x110, facing);
    list.node(0x118, Node{.child = videotest::model_pointer(polygon_at)});
    list.node(0x140, Node{.child = videotest::chain_pointer(0x118)});
    list.words(0x300, {polygon_at | videotest::selected, rom_at, polygon_at + 0x40, rom_at});
    list.words(0x400, {0x118, 0x110 | videotest::list_last});
    const std::vector<uint32_t> model =
        videotest::model_words({Polygon()
                                    .textured(1, 1, 1, 3, 4)
                                    .quad()
                                    .corner(0, 0, 0, 8, 8)
                                    .corner(1, 0, 0, 16, 8)
                                    .corner(1, 1, 0)
                                    .corner(0, 1, 0),
                                Polygon().table_colour(2).reuse(0x5).corner(2, 2, 2),
                                Polygon().double_sided().corner(1, 2, 3).corner(3, 2, 1).corner(0, 0, 1)});
    videotest::place(frame->polygon_ram, polygon_at, model);
    videotest::place(frame->polygon_ram, polygon_at + 0x40,
                     videotest::model_words({Polygon().reuse(0x3).corner(4, 4, 4)}));
    videotest::place(frame->vrom, rom_at, model);
    frame->polygon_ram[0x42] = 0x00FF8040;
    return blocks_of(*frame, switches, near_end);
}

void write_seed(const char* folder, const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    board = videotest::make_board();
    game.free_play_call_at = call_at;
    game.scene_value_1 = 0x1000;
    game.scene_value_2 = 0x200000;
    if (const char* seeds = std::getenv("QZ3_FUZZ_SEEDS")) {
        write_seed(seeds, "frame", seed(0, false));
        write_seed(seeds, "frame-wide-patched", seed(7, false));
        write_seed(seeds, "frame-at-the-ends", seed(0, true));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t switches = data[0];
    ++data, --size;
    std::vector<Written> written;
    while (size >= 6) {
        const uint32_t header = read_le(data, 4);
        size_t count = read_le(data + 4, 2);
        data += 6, size -= 6;
        count = std::min(count, size / 4);
        const std::span<uint32_t> memory = memory_of(header >> 30);
        const size_t position = (header & 0xFFFFFF) % memory.size();
        const size_t begin = (header & (1u << 29)) ? memory.size() - 1 - position : position;
        const size_t end = std::min(memory.size(), begin + count);
        for (size_t i = begin; i < end; ++i) memory[i] = read_le(data + 4 * (i - begin), 4);
        written.push_back({memory, begin, end});
        data += 4 * count, size -= 4 * count;
    }

    board->desc = (switches & 4) ? &game : nullptr;
    const uint32_t no_op = 0x60000000;
    std::memcpy(&board->ram[call_at], &no_op, 4);

    video::SceneBuilder builder;
    builder.wide = switches & 1;
    builder.widening = (switches & 2) ? 2.0f : 1.0f;
    video::Scene scene;
    for (int build = 0; build < 2; ++build) {  // the second one from the caches
        builder.build(*board, scene);
        check(scene.viewports.size() <= 64);
        for (const video::Viewport& viewport : scene.viewports) {
            for (const video::Instance& instance : viewport.instances) {
                check(instance.meshes != nullptr && !instance.meshes->empty());
                for (const video::Mesh& mesh : *instance.meshes) {
                    check(!mesh.vertices.empty() && mesh.vertices.size() % 3 == 0);
                    check(mesh.quad_marks.size() == mesh.vertices.size() / 3);
                }
            }
        }
    }

    for (const Written& w : written) std::fill(w.memory.begin() + w.begin, w.memory.begin() + w.end, 0);
    return 0;
}
