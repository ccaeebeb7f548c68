// The game as the rollback session and the spectating code see it: twelve overridable
// operations that start, save, load, step and identify it. qz3net::Adapter implements them over
// the board; tests implement them over small fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qznet {

struct StateBounds {
    uint64_t min = 0;
    uint64_t max = ~uint64_t(0);
};

class Game {
public:
    // Sets the game up from the host-settings blob; false when the blob is not acceptable. Called
    // once per match and may take long (the board boots).
    virtual bool start(const std::vector<uint8_t>& settings) = 0;
    // Replaces `out` with the complete current state.
    virtual void save(std::vector<uint8_t>& out) = 0;
    // Restores a state written by save; false when it cannot.
    virtual bool load(const std::vector<uint8_t>& state) = 0;
    // Runs exactly one frame with player 1's and player 2's inputs; `replaying` while the
    // session runs frames again after a rollback.
    virtual void step(const uint16_t inputs[2], bool replaying) = 0;
    // Leading bytes of a saved state that the state hash leaves out.
    virtual size_t hash_offset() { return 0; }
    // The peer's player tag, given just before start.
    virtual void peer_text(const std::string&) {}
    // Identity of the state format, which both peers must share.
    virtual uint32_t format_id() { return 0; }
    // Game data sent with a spectating snapshot taken at `frame`.
    virtual void snapshot_extra(uint32_t frame, std::vector<uint8_t>& out) {
        (void)frame;
        out.clear();
    }
    // A received state with the data snapshot_extra gave on the other side, as the state of
    // `frame`.
    virtual bool load_at(const std::vector<uint8_t>& state, const std::vector<uint8_t>& extra, uint32_t frame) {
        (void)extra;
        (void)frame;
        return load(state);
    }
    // The acceptable length of a received state.
    virtual StateBounds state_bounds() { return {}; }
    virtual ~Game() = default;
};

}  // namespace qznet
