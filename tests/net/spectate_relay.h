// A stand-in for the lobby's part in watching, in process: it keeps what the host pushes (the
// start, the confirmed inputs, the hash marks, the score bytes), joins the pieces of a snapshot,
// and serves watchers the start, frames messages (type 4) and the snapshot, the way the lobby
// relays them. It also holds the lobby's side of the message codecs: the frames message it
// writes for watchers and the push it reads from the host.
//
// The network around it (delays, lost answers) is the simulation's (spectate_sim.h); a test
// fault flips one input word in what it serves, so that a watcher goes out of step.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/spectate_messages.h"
#include "net/spectate_snapper.h"

namespace qz3test {

// Type 4: the head, match state, lobby frames, watchers, scores, FF FF FF FF, then the body.
std::vector<uint8_t> watch_frames_message(const qznet::watch::WatchFrames& message);
// Type 2, as the lobby reads a push; false for anything malformed or over 4096 frames.
bool read_push(const uint8_t* data, const uint8_t* end, qznet::watch::Frames& out);

class Relay {
public:
    // The lobby's answer to a push, as the host side reads it.
    struct PushAnswer {
        bool ok = false;  // start: "ok" true; frames: "has" is a number
        int64_t has = 0;  // frames held; -1 when the match is unknown
        int32_t watchers = 0;
        bool snap = false;  // a watcher wants a snapshot
        double every = 200;
    };
    struct SnapInfo {
        int64_t frame = -1;  // the snapshot held, -1 none
        bool pending = false;
    };

    PushAnswer take_push(const std::vector<uint8_t>& message, double now);
    // The HTTP status of a piece upload: 200 taken, 400 refused.
    int take_piece(uint64_t match_id, uint32_t frame, uint32_t index, uint32_t count, const std::vector<uint8_t>& bytes,
                   double now);

    bool start_for(uint64_t match, std::vector<uint8_t>& out) const;
    // Up to 2048 frames from `from`, with the marks from 2048 frames below it up to its end, so
    // that a mark the host took after its frames went out still reaches a watcher behind them.
    bool frames_for(uint64_t match, uint32_t from, std::vector<uint8_t>& out) const;
    SnapInfo snap_query(uint64_t match, double now);
    bool snapshot_for(uint64_t match, uint32_t frame, std::vector<uint8_t>& out) const;

    uint64_t match_id = 0;
    std::vector<uint8_t> start_message;
    std::vector<uint16_t> inputs;
    std::map<uint32_t, uint64_t> marks;
    std::array<uint8_t, 5> scores{};
    bool ended = false;  // the final push came with every frame
    uint32_t watchers = 0;
    double every = 200;
    bool snap_wanted = false;
    double last_piece_at = -1e18;
    uint32_t pieces_frame = 0;
    std::map<uint32_t, std::vector<uint8_t>> pieces;
    std::vector<uint8_t> snapshot;  // joined, type 5
    uint32_t snapshot_frame = 0;
    // The one it replaced: a lobby serves a snapshot it announced while a watcher downloads it,
    // even when the host's next one has come meanwhile.
    std::vector<uint8_t> previous_snapshot;
    uint32_t previous_snapshot_frame = 0;
    int64_t flip_frame = -1;  // test fault: this frame's side-1 word goes out with bit 0 flipped
    uint64_t pushes = 0, pieces_taken = 0, snapshots_joined = 0;
};

}  // namespace qz3test
