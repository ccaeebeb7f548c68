// The connection display's record: the opponent, the ping, the delay, the rollback, the path,
// and the quality dot judged from them and from how often this side stalls for the other.
#include <algorithm>
#include <chrono>

#include "localisation/lookup.h"
#include "localisation/tr.h"
#include "online/online.h"

namespace {

double steady_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One frame at 57.5 Hz.
constexpr double stall_frame_ms = 17.391304347826086;

}  // namespace

int32_t link_quality(int32_t delay, int32_t rollback, bool interrupted, double stalls_per_s) {
    const int32_t most = std::max(delay, rollback);
    if (interrupted || most > 10 || stalls_per_s > 10.0) return 2;
    if (most > 7 || stalls_per_s > 3.0) return 1;
    return 0;
}

void Online::sample_stalls(double now, double stalled) {
    double& t = quality_sampled_ms;
    double& h = quality_stall_ms;
    double& r = quality_stalls_per_s;
    if (t < 0 || stalled < h || now - t > 3000.0) {
        r = 0;
        h = stalled;
        t = now;
    } else if (now - t >= 1000.0) {
        r = (stalled - h) / (now - t) * 1000.0 / stall_frame_ms;
        h = stalled;
        t = now;
    }
}

bool Online::link_stats(LinkStats& out, bool detailed) {
    connection_shown_ms = now_ms;
    if (mode == 4) {
        if (!viewer || !watch_caught_up) return false;
        out = LinkStats{};
        out.watching = true;
        out.name = tr::str(tr::WATCHING);
        // In a Zavid 2 room a pair that has won nothing yet shows no score.
        if (!room2 || viewer->scores[0] != 0 || viewer->scores[1] != 0)
            out.score = side_name(0) + "  " + std::to_string(viewer->scores[0]) + "\u2013" +
                        std::to_string(viewer->scores[1]) + "  " + side_name(1);
        room2_next_up(out);
        out.watchers = watch_watchers;
        out.quality = viewer->state == 4 ? 1 : 0;
        return true;
    }
    if (mode != 3 || !session) return false;

    out = LinkStats{};
    const qznet::Session& s = *session;
    // The host's count comes with its feed to watchers; the guest's is the lobby's last word.
    out.watchers = watchers();
    out.name = peer_name();
    room2_next_up(out);
    out.relay = room_link && room_link->settled_on_relay();
    out.interrupted = s.interrupted;
    out.ping_ms = int32_t(s.rtt + 0.5);
    out.delay = s.options.input_delay;
    out.rollback = s.max_depth;

    double stalled = s.held_ms;
    if (s.hold_frame >= 0) {
        const int64_t now_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        stalled += double(now_ns - s.hold_since) / 1e6;
    }
    sample_stalls(steady_ms(), stalled);
    out.quality = link_quality(out.delay, out.rollback, out.interrupted, quality_stalls_per_s);

    out.detailed = detailed;
    if (detailed) {
        out.jitter_ms = s.jitter;
        out.rollback_avg = s.rollbacks ? double(s.rerun_frames) / double(s.rollbacks) : 0;
        out.ahead = s.skew;
        out.frame_cost_ms = s.frames ? (s.save_ms + s.run_ms + s.rerun_ms + s.hash_ms) / double(s.frames) : 0;
    }
    return true;
}

void Online::room2_next_up(LinkStats& out) const {
    if (!room2 || !room2->has_state) return;
    const Room2& r = *room2;
    out.next_up = room2_next_name(r);
    out.next_up_is_me = false;
    if (out.next_up.empty() || r.pos <= 0) return;
    if (r.ready_check && r.ready_check_you) {
        out.next_up_is_me = true;
        return;
    }
    // Nobody READY stands before this player.
    out.next_up_is_me = room2_line_count(r) == 1;
}
