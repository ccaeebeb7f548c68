// The host's feed of a watched match: what the lobby must receive so that watchers can replay
// the match, and how far the lobby has got. It holds the match's start, records every frame
// whose two inputs the session has confirmed, keeps the session's hash marks until the lobby has
// them, and builds the next push when one is due: the start message first, then frames messages
// from the lobby's last reported frame on, so a lost push costs only its bandwidth. It does no
// networking: the caller sends each push and books the lobby's answer with `pushed`.
//
// `take_inputs` runs inside the match step, the rest on the main thread; the host never runs the
// two at once, so there is no lock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "net/session.h"
#include "net/spectate_messages.h"

namespace qznet::watch {

struct Push {
    bool is_start = false;
    std::vector<uint8_t> message;
    uint32_t end = 0;        // a frames push: the frame after its last; 0 for the start
    int64_t last_mark = -1;  // frame of the push's last hash mark; -1 when it carries none
};

class Feed {
public:
    double period = 200.0;     // ms between two pushes at least; 0: due at once
    double give_up = 60000.0;  // ms without a success after which a failed push ends the feed
    uint64_t bytes_pushed = 0;
    uint64_t pushes = 0;
    Start start;
    bool on = false;
    bool start_acked = false;
    bool gave_up = false;
    bool last_failed = false;
    int32_t in_flight = 0;
    std::vector<uint16_t> inputs;        // recorded frames from frame 0: side 1, side 2
    std::map<uint32_t, uint64_t> marks;  // not yet known to be at the lobby
    std::array<uint8_t, 5> scores{};     // of the next frames push; the match step writes them
    uint32_t acked = 0;                  // frames the lobby holds
    double last_push = -1e18;
    double last_ok = 0;
    int32_t watchers = 0;
    int64_t last_mark = -1;  // newest mark taken from the session

    void restart(const Start& match_start, double now);
    void take_inputs(const Session& session);
    bool next_push(double now, Push& out);
    // `has` is the frame count the lobby reported, 0xFFFFFFFF when it does not know the match.
    void pushed(const Push& push, bool ok, uint32_t has, int32_t watchers_now, double now);

    uint32_t recorded() const { return uint32_t(inputs.size() / 2); }
};

}  // namespace qznet::watch
