// Advice on the input delay while the player leaves it to the system: the lobby client asks once
// per pass whether the session's delay should change. The advice follows the measured ping and
// jitter, rises after a need has lasted 2 s, tries one frame more when frames keep being held
// back, and falls slowly during play or straight to the need between rounds. Beside it, the
// rollback allowance: how many frames this machine can run again within one frame, which the
// session sends to the peer.
#pragma once

#include <cstdint>
#include <string>

#include "net/session.h"

namespace qznet {

struct DelayAdvisor {
    bool slow = false;  // saving and running a frame takes over 7 ms here (the lobby client sets it)
    double frame_ms = 1000.0 / 57.52416;
    std::string text;  // the words of the latest advice, for the log line
    bool primed = false;
    double window_at = 0;     // start of the current three-second window
    double lower_since = -1;  // since when a lower delay would do; -1 not
    double higher_since = -1;
    double floor_until = 0;  // until when `floor` is the least advice
    double began_at = 0;
    double lower_logged_at = -1e18;
    int32_t higher_min = 0;  // the least needed delay seen while a higher one was needed
    bool was_busy = false;   // the previous window held more than 9 frames back
    bool trial = false;      // a raised delay is on trial
    int32_t trial_windows = 0;
    int32_t trial_failures = 0;
    uint64_t trial_base_holds = 0;
    uint64_t trial_holds = 0;
    double next_trial_at = 0;
    uint64_t holds_seen = 0;  // the session's holds_ahead at the window's start
    int32_t floor = 0;
    int32_t trial_need = 0;
    int32_t raised_to = -1;  // the delay being stepped up to; -1 none
    uint32_t raised_at_frame = 0;

    // -1: no new advice; otherwise the input delay to use.
    int32_t advise(const Session& session, double now, bool between_rounds);
    // 0 to 3.
    int32_t rollback_allowance(const Session& session) const;
    // The delay that a round trip of `rtt` ms needs, given the session's jitter and the peer's
    // allowance.
    int32_t need(const Session& session, double rtt) const;
};

}  // namespace qznet
