// A board with a display list being written, its builder and the scene it builds, for the walk
// and decoder tests.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "tests/video/display_list_writer.h"
#include "video/scene_builder.h"

namespace videotest {

struct Frame {
    BoardPtr board = make_board();
    DisplayList list{*board};
    video::SceneBuilder builder;
    video::Scene scene;
    uint32_t next_model = 0x1000;

    // A new one-triangle model in polygon memory, of its own colour; its address.
    uint32_t model(uint32_t rgb = 0xFFFFFF) {
        const uint32_t at = next_model;
        const std::vector<uint32_t> words =
            model_words({Polygon().colour(rgb).corner(0, 0, 0).corner(1, 0, 0).corner(0, 1, 0)});
        place(board->polygon_ram, at, words);
        next_model += uint32_t(words.size());
        return at;
    }
    const video::Scene& build() {
        builder.build(*board, scene);
        return scene;
    }
    // The model addresses of a viewport's instances, in scene order.
    std::vector<uint32_t> models(size_t viewport = 0) const {
        std::vector<uint32_t> out;
        if (viewport < scene.viewports.size()) {
            for (const video::Instance& i : scene.viewports[viewport].instances) out.push_back(i.model);
        }
        return out;
    }
    // A guest word in main RAM, where the FREE PLAY patch leaves its no-op.
    void ram_word(uint32_t address, uint32_t value) { std::memcpy(&board->ram[address], &value, 4); }
};

// A node placed at a view-space position (x, y, z) by its translation: the walk starts from a
// matrix that takes the chipset's (x, y, z) to view (y, -z, -x).
inline Node node_at(float x, float y, float z) {
    Node node;
    node.flags = 0x11;
    node.translation[0] = -z;
    node.translation[1] = x;
    node.translation[2] = -y;
    return node;
}

}  // namespace videotest
