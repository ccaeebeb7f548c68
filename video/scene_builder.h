// The display-list walk and the model caches: SceneBuilder reads the board's culling memory
// (viewports, nodes, matrix and level-of-detail tables), polygon memory and the video ROM, and
// fills one Scene per frame. It never writes board memory.
//
// Every read is checked against the end of the memory it comes from: a display list that points
// past the end gives a smaller scene, never a read outside the board's vectors.
//
// Implemented in:
//   scene_builder.cpp   build, the viewport list, nodes, chains, lists, matrices and culling
//   model_decoder.cpp   the model lookup with its two caches, and the polygon decoder
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "video/scene.h"

namespace tk {
class Tarsus;
}

namespace video {

// One board memory as the display lists address it: 32-bit words in host order.
struct WordMemory {
    const uint32_t* words = nullptr;
    size_t size = 0;  // words

    bool fits(uint64_t index, uint64_t count) const { return index <= size && count <= size - index; }
    uint32_t operator[](size_t index) const { return words[index]; }
};

// A colour-table word that a decode read, with the value it had.
struct WatchedWord {
    uint32_t index;  // word of polygon memory
    uint32_t value;
};

// The decoder's vertices carried from one polygon to the next, across models and frames: the
// last polygon's four vertices (the fourth zero after a triangle) with their raw
// texture-coordinate words, which a later polygon may reuse.
struct CarriedVertices {
    Vertex vertices[4];
    uint32_t texcoords[4] = {};
};

// A cached model of polygon memory, or of the video ROM when it reads the colour table.
struct ModelEntry {
    std::shared_ptr<const MeshList> meshes;  // null until decoded
    uint64_t hash = 0;                       // content hash; the FNV-1a basis for a video-ROM model
    uint32_t colour_base = 0;                // in force at the decode
    std::vector<WatchedWord> watched;        // every colour-table word the decode read
    CarriedVertices carried;                 // as the decode left them
    uint64_t valid_in_build = 0;             // the build that last found the entry valid
};

class SceneBuilder {
public:
    // Set by the host. `wide` (the widescreen picture, or the free camera) turns frustum culling
    // off; `widening` (at least 1) divides the x terms of the side planes of full-screen viewports.
    bool wide = false;
    float widening = 1;

    // The caches. The host may empty them at any time between builds; scenes keep their meshes.
    std::unordered_map<uint32_t, std::shared_ptr<const MeshList>> fixed_models;  // video-ROM, own colours
    std::unordered_map<uint32_t, ModelEntry> watched_models;
    static constexpr size_t cache_limit = 20000;  // entries; a cache above it is emptied at the next build

    // The decoder's state: the colour base (a 20-bit word index into polygon memory, kept across
    // viewports and frames) and the carried vertices.
    uint32_t colour_base = 0;
    CarriedVertices carried;

    // The memories of the build in progress.
    WordMemory culling_low, culling_high, polygons, video_rom;

    SceneBuilder() = default;
    ~SceneBuilder();
    SceneBuilder(const SceneBuilder&) = delete;
    SceneBuilder& operator=(const SceneBuilder&) = delete;

    // Empties `scene` and builds it from the board's memories, with a new serial.
    void build(const tk::Tarsus& board, Scene& scene);
    // The first step of a build: the four memories' words, as the board holds them now.
    void take_memories(const tk::Tarsus& board);

    // Limits of one frame's walk; what lies beyond them is silently left out.
    static constexpr int max_viewports = 64;
    static constexpr int max_depth = 1024;
    static constexpr uint32_t max_nodes = 200000;
    static constexpr int max_siblings = 4096;
    static constexpr int max_list_entries = 65536;

private:
    // --- scene_builder.cpp -------------------------------------------------------------------
    void walk_viewports(uint32_t address, Scene& scene, int count);
    void walk_node(uint32_t address);
    void walk_chain(uint32_t address);
    void walk_list(uint32_t address);
    void walk_child(uint32_t pointer);
    // Puts matrix `number` of the viewport's table in front of the current matrix; false (and
    // nothing changed) when the viewport has no table or the matrix lies past the memory's end.
    bool load_matrix(uint32_t number);
    // The selection of a level-of-detail node; `row` is its table row, or null without a table.
    void walk_selection(const uint32_t* node, float distance, const float* row);
    void walk_entry(uint32_t entry, bool chains);
    // The words from a culling address (its low 24 bits) to the end of its memory; empty when
    // the address is invalid.
    WordMemory culling_at(uint32_t address) const;
    // The node, viewport or list at a culling address when `count` words of it fit; else null.
    const uint32_t* culling(uint32_t address, uint32_t count) const;
    // Every further node would return at once: the depth or the node budget is spent.
    bool walk_over() const { return depth >= max_depth || nodes >= max_nodes; }

    // --- model_decoder.cpp -------------------------------------------------------------------
    // Finds or decodes the model and appends an instance of it to the current viewport.
    void model(uint32_t address);
    void trim_caches();
    bool entry_valid(const ModelEntry& entry, uint64_t hash) const;
    std::shared_ptr<const MeshList> watched_model(uint32_t address, uint64_t hash);

    // Per build.
    uint32_t hidden[2] = {};  // model addresses whose one-triangle stand-ins are dropped
    uint64_t build_number = 0;
    uint32_t nodes = 0;  // the node budget spent

    // Per viewport.
    Viewport* viewport = nullptr;
    WordMemory matrix_table;  // to the end of its memory; empty when the pointer is invalid
    WordMemory lod_table;
    float planes[8] = {};

    // Per node, saved and restored around each.
    Mat4 current;
    float fade = 1;
    uint32_t path = 0;
    int depth = 0;

    std::vector<uint32_t> chain_stack;  // node addresses of the chains being walked
};

// Decodes the model whose first polygon is at `address` (24-bit) into a new mesh list, with the
// walker's colour base and carried vertices; the carried vertices are updated. With `record`,
// every colour-table word read is appended to it.
std::shared_ptr<const MeshList> decode_model(SceneBuilder& walker, uint32_t address,
                                             std::vector<WatchedWord>* record = nullptr);

}  // namespace video
