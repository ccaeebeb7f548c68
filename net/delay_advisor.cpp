#include "net/delay_advisor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qznet {
namespace {

constexpr double rise_after_ms = 2000;
constexpr double window_ms = 3000;
constexpr double lower_after_ms = 3000;
constexpr double lower_gap_ms = 1000;
constexpr double trials_from_ms = 15000;
constexpr double trial_floor_ms = 15000;
constexpr double retry_after_ms = 120000;
constexpr uint64_t busy_holds = 9;

// The advice texts go into a 160-byte buffer; longer results are cut.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

}  // namespace

int32_t DelayAdvisor::need(const Session& session, double r) const {
    const double allowance = session.peer_allowance < 0 ? 2 : std::min(session.peer_allowance, 3);
    const double frames = std::ceil((0.5 * r + session.jitter) / frame_ms) - allowance;
    return int32_t(std::min(15.0, std::max(frames, r >= frame_ms ? 1.0 : 0.0)));
}

int32_t DelayAdvisor::advise(const Session& session, double now, bool between_rounds) {
    const int32_t current = session.options.input_delay;
    if (session.frames <= 120 || session.rtt <= 0) return -1;

    const int32_t g = need(session, session.rtt);
    if (g < trial_need - 1) floor_until = 0;
    const int32_t h = now < floor_until ? floor : 0;
    const int32_t a = std::max(g, h);

    if (!primed) {
        primed = true;
        window_at = began_at = now;
        holds_seen = session.holds_ahead;
        text = format("ping %.0f ms, jitter %.0f ms%s", session.rtt, session.jitter, slow ? ", a slow frame here" : "");
        return a;
    }

    if (current < a) {
        if (higher_since < 0) {
            higher_since = now;
            higher_min = a;
        } else {
            higher_min = std::min(higher_min, a);
        }
        if (now - higher_since >= rise_after_ms && std::max(raised_to, current) < higher_min) {
            raised_to = higher_min;
            text = format("ping %.0f ms, jitter %.0f ms, for 2 s", session.rtt, session.jitter);
            higher_min = a;
            higher_since = now;
        }
    } else {
        higher_since = -1;
    }

    bool skip_to_step_up = false;
    if (now - window_at >= window_ms) {
        window_at = now;
        const uint64_t n = session.holds_ahead - holds_seen;
        holds_seen = session.holds_ahead;
        const bool busy = n > busy_holds;
        if (trial) {
            trial_holds += n;
            ++trial_windows;
            if (trial_windows >= 2) {
                trial = false;
                // The raise failed when it did not cut the holds below 1.4 times those of the
                // window that started it.
                if (trial_holds * 10 >= trial_base_holds * 14) {
                    floor_until = 0;
                    ++trial_failures;
                    next_trial_at = trial_failures == 1 ? now + retry_after_ms : 1e300;
                }
            }
        }
        if (now - began_at >= trials_from_ms && now >= next_trial_at && !trial && busy && was_busy &&
            current < std::min(g + 2, 15)) {
            if (current < raised_to) {
                // Already stepping up: straight on to the next step.
                was_busy = true;
                skip_to_step_up = true;
            } else {
                trial_base_holds = n;
                trial = true;
                trial_need = g;
                raised_to = floor = current + 1;
                trial_windows = 0;
                trial_holds = 0;
                floor_until = now + trial_floor_ms;
                text = format("%llu frames held back in 3 s", static_cast<unsigned long long>(n));
            }
        }
        if (!skip_to_step_up) was_busy = busy;
    }

    if (raised_to > current) {
        lower_since = -1;
        if (session.frames - raised_at_frame <= 5) return -1;
        raised_at_frame = session.frames;
        return current + 1;
    }

    raised_to = -1;
    const int32_t b = std::max(need(session, 1.1 * session.rtt), h);
    if (current <= b) {
        lower_since = -1;
        return -1;
    }
    if (lower_since < 0) lower_since = now;
    if (now - lower_since < lower_after_ms) return -1;
    const char* suffix = "";
    if (between_rounds) {
        suffix = ", between rounds";
    } else if (now - lower_logged_at < lower_gap_ms) {
        return -1;
    }
    lower_logged_at = now;
    text = format("ping %.0f ms, jitter %.0f ms%s", session.rtt, session.jitter, suffix);
    return between_rounds ? b : current - 1;
}

int32_t DelayAdvisor::rollback_allowance(const Session& session) const {
    if (session.advanced < 120 || session.frame_cost <= 0) return 3 - (slow ? 1 : 0);
    const double c = session.rerun_cost > 0 ? session.rerun_cost : 0.8 * session.frame_cost;
    if (c <= 0.05) return 3;
    return int32_t(std::clamp(std::floor((frame_ms - 1.5 - session.frame_cost) / c), 0.0, 3.0));
}

}  // namespace qznet
