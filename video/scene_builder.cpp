// The display-list walk: the viewport list from culling address 0x800000, each viewport's node
// tree (chains of siblings, pointer lists, level-of-detail selections), the matrices, culling
// and the fades handed to the model lookup.
#include <bit>
#include <cmath>

#include "board/tarsus.h"
#include "video/scene_builder.h"

namespace video {
namespace {

constexpr uint32_t viewport_words = 38;
constexpr uint32_t node_words = 8;
constexpr uint32_t matrix_words = 12;
constexpr uint32_t lod_row_words = 8;
constexpr uint32_t selection_words = 4;
constexpr uint32_t end_of_viewports = 0x01000000;
constexpr uint32_t no_op_word = 0x60000000;  // what the FREE PLAY patch leaves at its call

// Every viewport's walk starts from this matrix: the chipset's axes turned into view space.
constexpr Mat4 base_matrix{{{0, 0, -1, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}};

float as_float(uint32_t word) { return std::bit_cast<float>(word); }

float clamp01(float value) {
    if (!(value > 0)) return 0;  // NaN too
    return value < 1 ? value : 1;
}

// A 16-bit size of a node: a 6-bit two's-complement exponent over a 10-bit mantissa with an
// implied leading one; there is no sign and no zero.
float small_float(uint32_t bits) {
    int exponent = int((bits >> 10) & 0x3F);
    if (exponent & 0x20) exponent -= 64;
    return std::ldexp(1.0f + float(bits & 0x3FF) / 1024.0f, exponent);
}

bool skipped(uint32_t flags) { return (flags & 3) == 0 || (flags & 0x300) == 0x300; }

void colour_of_index(float out[3], uint32_t k) {
    out[0] = float((k >> 2) & 1);
    out[1] = float((k >> 1) & 1);
    out[2] = float(k & 1);
}

void fill_viewport(Viewport& v, const uint32_t* w) {
    v.priority = (w[0] >> 3) & 3;
    v.mip_scale = as_float(w[3]);
    v.sun[0] = as_float(w[5]);
    v.sun[1] = -as_float(w[6]);
    v.sun[2] = -as_float(w[4]);
    v.sun_intensity = clamp01(as_float(w[7]));
    const float a = as_float(w[8]), b = as_float(w[9]), c = as_float(w[10]), d = as_float(w[11]);
    v.left = (0 - d) / a;
    v.right = (1 - d) / a;
    v.bottom = -(1 - c) / b;
    v.top = -(0 - c) / b;
    v.width = float(w[20] & 0xFFFF) / 4;
    v.height = float(w[20] >> 16) / 4;
    v.x = float(w[26] & 0xFFFF) / 16;
    v.y = float(w[26] >> 16) / 16;
    v.spot_y = float(int16_t(w[29] & 0xFFFF)) / 8;
    v.spot_h = std::round(2047.0f / float(std::max<uint32_t>(1, w[29] >> 16)));
    v.spot_x = float(int16_t(w[30] & 0xFFFF)) / 8;
    v.spot_w = std::round(2047.0f / float(std::max<uint32_t>(1, w[30] >> 16)));
    v.spot_extent = as_float(w[31]);
    colour_of_index(v.spot_colour, (w[32] >> 11) & 7);
    colour_of_index(v.fog_spot_colour, (w[32] >> 8) & 7);
    v.fog_level = float(w[32] & 0xFF) / 255;
    v.spot_start = 1 / as_float(w[33]);
    v.fog_colour[0] = float((w[34] >> 16) & 0xFF) / 255;
    v.fog_colour[1] = float((w[34] >> 8) & 0xFF) / 255;
    v.fog_colour[2] = float(w[34] & 0xFF) / 255;
    const float density = std::fabs(as_float(w[35]));
    v.fog_density = std::isfinite(density) ? density : 0;
    v.ambient = float((w[36] >> 8) & 0xFF) / 255;
    v.fog_spot = float((w[36] >> 16) & 0xFF) / 255;
    v.word36_level = float(w[36] & 0xFF) / 255;
    v.fog_start = float(int16_t(w[37] & 0xFFFF)) / 255;
    v.fog_ambient = float((w[37] >> 16) & 0xFF) / 255;
    v.full_screen = v.x == 0 && v.y == 0 && v.width >= 495 && v.height >= 383;
}

// Puts the node's axes towards the viewer: the transposed upper 3 x 3 of the current matrix,
// each row made unit length, in front of it; the position stays.
void face_viewer(Mat4& current) {
    Mat4 facing;
    for (int i = 0; i < 3; ++i) {
        float row[3] = {current.m[0][i], current.m[1][i], current.m[2][i]};
        const float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        for (int k = 0; k < 3; ++k) facing.m[i][k] = length > 0 ? row[k] / length : row[k];
        facing.m[i][3] = current.m[i][3];
    }
    Mat4::multiply(current, current, facing);
}

}  // namespace

SceneBuilder::~SceneBuilder() {
    fixed_models.clear();
    watched_models.clear();
}

void SceneBuilder::take_memories(const tk::Tarsus& board) {
    culling_low = {board.culling_ram.data(), board.culling_ram.size()};
    culling_high = {board.culling_ram_high.data(), board.culling_ram_high.size()};
    polygons = {board.polygon_ram.data(), board.polygon_ram.size()};
    video_rom = {board.vrom.data(), board.vrom.size()};
}

void SceneBuilder::build(const tk::Tarsus& board, Scene& scene) {
    take_memories(board);
    scene.viewports.clear();
    scene.blank = false;
    scene.serial = next_scene_serial();
    ++build_number;
    nodes = 0;

    // With the FREE PLAY patch in place the game draws a one-triangle stand-in for two models.
    hidden[0] = hidden[1] = 0;
    const tk::GameDesc* desc = board.desc;
    if (desc != nullptr && desc->free_play_call_at != 0 && desc->scene_value_1 != 0 && board.loaded() &&
        board.peek32(desc->free_play_call_at) == no_op_word) {
        hidden[0] = desc->scene_value_1;
        hidden[1] = desc->scene_value_2;
    }

    trim_caches();
    walk_viewports(0x800000, scene, 0);
    viewport = nullptr;
}

WordMemory SceneBuilder::culling_at(uint32_t address) const {
    address &= 0xFFFFFF;
    const WordMemory* memory;
    uint32_t index;
    if (address >= 0x800000 && address <= 0x83FFFF) {
        memory = &culling_high;
        index = address & 0x3FFFF;
    } else if ((address & 0xF00000) == 0) {
        memory = &culling_low;
        index = address;
    } else {
        return {};
    }
    if (index >= memory->size) return {};
    return {memory->words + index, memory->size - index};
}

const uint32_t* SceneBuilder::culling(uint32_t address, uint32_t count) const {
    const WordMemory words = culling_at(address);
    return words.fits(0, count) ? words.words : nullptr;
}

void SceneBuilder::walk_viewports(uint32_t address, Scene& scene, int count) {
    while (count < max_viewports && (address & 0xFFFFFF) != 0) {
        const uint32_t* w = culling(address, viewport_words);
        if (w == nullptr) return;
        viewport = &scene.viewports.emplace_back();
        ++count;
        fill_viewport(*viewport, w);

        matrix_table = culling_at(w[22]);
        lod_table = culling_at(w[23]);
        for (int i = 0; i < 8; ++i) planes[i] = as_float(w[12 + i]);
        if (viewport->full_screen && widening > 1) {
            planes[1] /= widening;
            planes[5] /= widening;
        }

        fade = 1;
        path = 0;
        depth = 0;
        current = base_matrix;
        load_matrix(0);

        const uint32_t first = w[2];
        if ((w[0] & 0x20) == 0 && (first & 0x05000000) == 0 && (first & 0xFFFFFF) != 0) walk_chain(first);

        if (w[1] == end_of_viewports) return;
        address = w[1];
    }
}

void SceneBuilder::walk_chain(uint32_t address) {
    if (walk_over()) return;
    const size_t base = chain_stack.size();
    address &= 0xFFFFFF;
    for (int pushed = 0; pushed < max_siblings; ++pushed) {
        const uint32_t* node = culling(address, node_words);
        if (node == nullptr) break;
        chain_stack.push_back(address);
        if (skipped(node[0]) || (node[0] & 7) == 6) break;
        const uint32_t sibling = node[6];
        if ((sibling & 0x01000000) != 0 || (sibling & 0xFFFFFF) == 0) break;
        address = sibling & 0xFFFFFF;
    }
    // The last sibling first; the nodes walked push and pop above `base`.
    for (size_t i = chain_stack.size(); i-- > base;) walk_node(chain_stack[i]);
    chain_stack.resize(base);
}

void SceneBuilder::walk_list(uint32_t address) {
    const WordMemory list = culling_at(address);
    for (size_t i = 0; i < size_t(max_list_entries) && i < list.size && !walk_over(); ++i) {
        const uint32_t entry = list[i];
        if (entry & 0x01000000) return;
        walk_chain(entry & 0xFFFFFF);
        if (entry & 0x02000000) return;
    }
}

void SceneBuilder::walk_child(uint32_t pointer) {
    const uint32_t address = pointer & 0xFFFFFF;
    if (address == 0) return;
    switch ((pointer >> 24) & 5) {
    case 0: walk_chain(address); break;
    case 1: model(address); break;
    case 4: walk_list(address); break;
    default: break;  // both kinds at once: nothing
    }
}

bool SceneBuilder::load_matrix(uint32_t number) {
    if (!matrix_table.fits(uint64_t(number) * matrix_words, matrix_words)) return false;
    const uint32_t* w = matrix_table.words + size_t(number) * matrix_words;
    // Translation first, then the 3 x 3 stored column by column.
    Mat4 local;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) local.m[row][column] = as_float(w[3 + row + 3 * column]);
    }
    for (int column = 0; column < 3; ++column) local.m[3][column] = as_float(w[column]);
    Mat4::multiply(current, current, local);
    return true;
}

void SceneBuilder::walk_node(uint32_t address) {
    if (walk_over()) return;
    ++nodes;  // counted whatever becomes of the node, and never given back this frame
    const uint32_t* node = culling(address, node_words);
    if (node == nullptr || skipped(node[0])) return;
    const uint32_t flags = node[0];

    // The colour base stays when the node is left.
    if (flags & 0x04) colour_base = (node[1] >> 19) | (node[5] >> 28) << 13 | ((node[6] >> 25) & 7) << 17;

    const Mat4 saved_matrix = current;
    const float saved_fade = fade;
    const uint32_t saved_path = path;
    ++depth;
    path = (address & 0xFFFFFF) + 31 * path;

    [&] {
        if (flags & 0x10) {
            Mat4 translation;
            translation.m[3][0] = as_float(node[2]);
            translation.m[3][1] = as_float(node[3]);
            translation.m[3][2] = as_float(node[4]);
            Mat4::multiply(current, current, translation);
        } else if (const uint32_t number = node[1] & 0xFFF) {
            // A matrix past the memory's end cannot place the node: it is walked no further.
            if (!load_matrix(number)) return;
            if (viewport->camera_matrix == -1) {
                viewport->camera = current;
                viewport->camera_matrix = int32_t(number);
            }
        }
        if (flags & 0x80) face_viewer(current);

        const float x = current.m[3][0], y = current.m[3][1], z = current.m[3][2];
        const float radius = small_float(node[7] & 0xFFFF);
        if (!wide && (planes[0] * z - planes[1] * x > radius || planes[2] * z + planes[3] * y > radius ||
                      planes[4] * z - planes[5] * x > radius || planes[6] * z + planes[7] * y > radius))
            return;

        float distance = small_float(node[7] >> 16) / std::sqrt(x * x + y * y + z * z);
        if (!(distance > 0)) distance = 0;  // NaN too

        if (lod_table.words == nullptr) {
            if (flags & 0x08) {
                walk_selection(node, distance, nullptr);
            } else {
                fade = 0;
                walk_child(node[5] & 0x07FFFFFF);
            }
            return;
        }
        const uint32_t row_number = (node[1] >> 12) & 0x7F;
        if (!lod_table.fits(uint64_t(row_number) * lod_row_words, lod_row_words)) return;
        float row[lod_row_words];
        for (uint32_t i = 0; i < lod_row_words; ++i) row[i] = as_float(lod_table[row_number * lod_row_words + i]);
        if (distance < row[6]) return;
        if (flags & 0x08) {
            walk_selection(node, distance, row);
        } else {
            fade *= clamp01((distance - row[6]) * row[7]);
            walk_child(node[5] & 0x07FFFFFF);
        }
    }();

    current = saved_matrix;
    fade = saved_fade;
    path = saved_path;
    --depth;
}

void SceneBuilder::walk_selection(const uint32_t* node, float distance, const float* row) {
    const uint32_t* entries = culling(node[5], selection_words);
    if (entries == nullptr) return;
    const bool chains = node[1] & (1u << 29);

    // The nearest entry that is in range and marked; entry 3 when none is.
    int j = 0;
    while (j < 3 && ((row != nullptr && distance < row[2 * j]) || (entries[j] & 0x01000000) == 0)) ++j;

    float blend = row != nullptr ? clamp01((distance - row[2 * j]) * row[2 * j + 1]) : 0;
    if (blend > 0.96875f) {
        walk_entry(entries[j], chains);
        return;
    }
    if (blend < 0.03125f) blend = 0;
    const float outer = fade;
    fade = outer * blend;
    walk_entry(entries[j], chains);
    if (j < 3) {
        fade = outer * (1 - blend);
        walk_entry(entries[j + 1], chains);
    }
    fade = outer;
}

void SceneBuilder::walk_entry(uint32_t entry, bool chains) {
    if (chains) {
        walk_chain(entry & 0xFFFFFF);
    } else {
        model(entry & 0xFFFFFF);
    }
}

}  // namespace video
