#include "net/scene_watch.h"

namespace qz3net {
namespace {

constexpr uint32_t latch_after = 30;  // further equal frames after a change

}  // namespace

bool read_scene(const tk::Tarsus& board, uint8_t out[3]) {
    const tk::GameDesc* desc = board.desc;
    if (desc == nullptr) return false;
    for (int i = 0; i < 3; ++i) {
        const uint32_t address = desc->scene_bytes_at[i];
        if (address == 0 || (address ^ 3) >= board.ram.size()) return false;
        out[i] = board.ram[address ^ 3];
    }
    out[2] &= 3;
    return true;
}

void SceneWatch::update(const tk::Tarsus& board) {
    uint8_t values[3];
    if (read_scene(board, values)) feed(values);
}

void SceneWatch::feed(const uint8_t values[3]) {
    if (values[0] != pending[0] || values[1] != pending[1] || values[2] != pending[2]) {
        pending[0] = values[0];
        pending[1] = values[1];
        pending[2] = values[2];
        stable = 0;
        return;
    }
    if (++stable != latch_after) return;

    fight_state = values[2];
    for (int p = 0; p < 2; ++p) {
        if (values[p] != last[p] + 1) continue;  // no round won
        ++round_count;
        if (last[0] + last[1] == 0) counting = values[2] == 3;
        if (values[2] != 3)
            counting = false;
        else if (counting)
            ++rounds[p];
    }
    if (values[0] == 0 && values[1] == 0 && (last[0] != 0 || last[1] != 0)) {
        // A fight ended.
        if (last[0] != last[1] && counting) ++wins[last[0] > last[1] ? 0 : 1];
        counting = false;
    }
    last[0] = values[0];
    last[1] = values[1];
}

}  // namespace qz3net
