#include "app/loop/pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/run/loop_state.h"

namespace {

constexpr uint64_t second_ns = 1'000'000'000ull;
constexpr int32_t stall_frames = 9;
constexpr int32_t fast_forward_frames = 8;

double seconds_between(uint64_t from, uint64_t to) { return to > from ? double(to - from) / 1e9 : 0.0; }

void clear_even_pacing(MainLoop& loop) {
    loop.even_raw = 0;
    loop.even_paced = 0;
}

// Slow pictures, and long passes whatever makes them long (a present that waits for a 30 Hz
// screen, a remote desktop, a compositor under load), let more frames run per pass: the board
// keeps its rate at any pass rate the machine can afford.
int32_t frame_cap_for(double picture_ms_avg, double pass_time_avg) {
    const double ms = std::max(picture_ms_avg, pass_time_avg * 1000);
    if (ms > 2 * board_frame_ms) return 6;
    if (ms > board_frame_ms) return 4;
    return 2;
}

// The snapping ends while the board plays on: the real time it had not yet granted (or had
// granted ahead) goes into this pass's time, so that no time is lost with the sums.
double end_even_pacing(MainLoop& loop, double dt) {
    const double owed = loop.even_raw - loop.even_paced;
    clear_even_pacing(loop);
    return std::max(dt + owed, 0.0);
}

// Snaps the measured pass time to whole refreshes of the screen, carrying what was snapped away
// in the two sums so that the board keeps the real clock over many passes. Returns the pass time
// to pace with; ends the snapping when the passes do not keep to whole refreshes.
double even_pass_time(MainLoop& loop, double dt) {
    const double hz = loop.screen_hz;
    const double refreshes = loop.pass_time_avg * hz;
    const double n = std::round(refreshes);
    if (n < 1 || std::fabs(refreshes - n) >= 0.12) return end_even_pacing(loop, dt);
    const double p = 1 / hz;
    const double m = std::max(std::round(hz * dt), 1.0) * p;
    loop.even_raw += dt;
    double d = loop.even_raw - loop.even_paced;
    if (std::fabs(d - m) <= 2 * p) d = m + 0.1 * (d - m);
    dt = std::max(d, 0.0);
    loop.even_paced += dt;
    if (loop.even_paced > 1'000'000) {
        loop.even_raw -= loop.even_paced;
        loop.even_paced = 0;
    }
    return dt;
}

}  // namespace

double target_picture_rate(int frame_limit, double screen_hz, bool smooth_held) {
    double rate = frame_limit > 0 ? double(frame_limit) : frame_limit == 0 ? 1e9 : screen_hz;
    return smooth_held ? std::min(rate, 60.0) : rate;
}

void grant_frames(MainLoop& loop, const GrantFacts& facts) {
    const uint64_t now = facts.now;
    if (loop.pace_clock == 0) loop.pace_clock = now;

    if (facts.online_play) {
        loop.fast_forward = false;
    } else if (facts.hold) {
        loop.paused_s += seconds_between(loop.pace_clock, now);
        loop.due_frames = double(loop.frames_started);
        loop.pace_clock = now;
        loop.fast_forward = false;
        loop.no_frames = true;
        clear_even_pacing(loop);
        loop.frames_this_pass = 0;
        loop.frame_cap = 2;
        return;
    } else {
        loop.fast_forward = facts.tab_held;
    }

    if (facts.recording) {
        // The recording spreads the frames over its own pictures; the pacing only keeps level
        // with what it ran, so that nothing is owed when it ends.
        loop.frames_this_pass = std::max(facts.recording_frames, 0);
        loop.frames_started += uint64_t(loop.frames_this_pass);
        loop.due_frames = double(loop.frames_started);
        loop.pace_clock = now;
        loop.no_frames = false;
        return;
    }

    double dt = seconds_between(loop.pace_clock, now);
    loop.pass_time_avg += 0.05 * (dt - loop.pass_time_avg);

    const double measured = dt;
    if (facts.even_pace_switch && facts.smooth_motion && facts.window_visible &&
        loop.screen_hz <= 1.05 * facts.target_rate) {
        dt = even_pass_time(loop, dt);
    } else {
        dt = end_even_pacing(loop, dt);
    }
    // The time the snapping to whole refreshes granted ahead of the pass's own: frames of it
    // that the stall or the cap rule then drops stay owed to the snapping, which grants them
    // again, so that snapping never costs the board time.
    double lent = loop.even_raw > 0 ? std::max(dt - measured, 0.0) : 0.0;

    // The audio queue steers the rate towards three frames of sound queued, forces frames when
    // it runs nearly dry and stops them while it overflows.
    double rate = board_rate;
    int64_t minimum = 0;
    bool overflow = false;
    if (!facts.online_play && facts.queued >= 0) {
        const double q = double(facts.queued);
        loop.queued_avg += std::min(2 * dt, 1.0) * (q - loop.queued_avg);
        const double c = std::clamp((loop.queued_avg / double(frame_sound_bytes) - 3) * 0.005, -0.01, 0.01);
        rate = board_rate * (1 - c);
        if (facts.queued < frame_sound_bytes) minimum = int64_t(std::ceil(3 - q / double(frame_sound_bytes)));
        overflow = facts.queued > sound_overflow_bytes;
    }

    // The side that runs ahead of its peer slows down, by 6 % at most.
    const double slow = facts.online_play ? std::min(0.06, std::max(0.0, 0.02 * facts.online_lead)) : 0.0;

    const double frames_a_second = (1 - slow) * rate;
    const auto give_back = [&](double dropped_frames) {
        const double back = std::min(lent, std::max(dropped_frames, 0.0) / frames_a_second);
        loop.even_paced -= back;
        lent -= back;
    };

    loop.due_frames += frames_a_second * dt;
    const double started = double(loop.frames_started);
    const int64_t due = int64_t(std::floor(loop.due_frames) - started);

    int64_t frames = 0;
    if (due >= stall_frames) {
        // A stall is dropped, not caught up.
        give_back(loop.due_frames - (started + 1));
        loop.due_frames = started + 1;
        frames = std::max<int64_t>(minimum, 1);
    } else {
        frames = std::max(due, minimum);
    }

    if (frames > 0) loop.due_frames = std::max(started + double(frames), loop.due_frames);
    loop.frame_cap = frame_cap_for(loop.picture_ms_avg, loop.pass_time_avg);

    if (loop.fast_forward) {
        frames = fast_forward_frames;
        loop.due_frames = started + fast_forward_frames;
    } else {
        const int64_t limit = std::max<int64_t>(loop.frame_cap, minimum);
        if (frames > limit) {
            give_back(double(frames - limit));
            loop.due_frames -= double(frames - limit);
            frames = limit;
        }
        if (overflow) {
            frames = 0;
            loop.due_frames = std::min(started + 1, loop.due_frames);
        }
    }

    loop.frames_this_pass = int32_t(frames);
    loop.frames_started += uint64_t(frames);
    loop.pace_clock = now;
    loop.no_frames = false;
}

void take_frames_back(MainLoop& loop, int32_t frames) {
    if (frames <= 0) return;
    loop.frames_started -= std::min<uint64_t>(uint64_t(frames), loop.frames_started);
    loop.due_frames = std::min(loop.due_frames, double(loop.frames_started) + 1);
}

bool posts_frame(const MainLoop& loop, int32_t k, const PostFacts& facts) {
    if (k < 1 || !facts.game_thread || loop.frame_posted || loop.pause_after_frame || facts.tab_held ||
        facts.recording || !facts.smooth_motion)
        return false;
    return loop.frame_cap == 2 || k == loop.frames_this_pass - 1;
}

void frame_posted_back(MainLoop& loop, int32_t k) {
    // The frames not run leave frames_started but stay owed: the next pass finishes the posted
    // one first and runs the rest of this grant with its own (the cap still bounds a pass).
    const int32_t frames = loop.frames_this_pass - k;
    if (frames > 0) loop.frames_started -= std::min<uint64_t>(uint64_t(frames), loop.frames_started);
}

void restart_pacing(MainLoop& loop, uint64_t now) {
    loop.due_frames = 0;
    loop.frames_started = 0;
    loop.pace_clock = now;
    clear_even_pacing(loop);
}

void level_pacing(MainLoop& loop, uint64_t now) {
    loop.due_frames = double(loop.frames_started);
    loop.pace_clock = now;
    clear_even_pacing(loop);
}

void note_board_frame(MainLoop& loop, double ms) {
    // One long frame (a page fault, a compile) moves the average only a little.
    const double sample = std::min(ms, 4 * loop.board_ms_avg + 1);
    loop.board_ms_avg += 0.02 * (sample - loop.board_ms_avg);
}

void note_picture(MainLoop& loop, double ms) {
    if (loop.no_frames) return;
    loop.picture_ms_avg += 0.1 * (std::min(ms, 200.0) - loop.picture_ms_avg);
}

bool half_frame_due(const MainLoop& loop, const HalfFrameFacts& facts) {
    if (loop.frame_posted || loop.pause_after_frame) return false;
    if (!facts.halves_switch || facts.recording || !loop.running || loop.fast_forward || loop.no_frames) return false;
    if (!facts.smooth_motion || facts.ran_without_thread || facts.menu_open || !loop.first_pass_done) return false;
    if (!facts.online_idle || loop.online_match_begun || loop.online_board) return false;
    return loop.due_frames - double(loop.frames_started) >= 0.5;
}

bool screen_check(MainLoop& loop, ScreenPacer& pacer, const ScreenFacts& facts) {
    const bool occluded = !facts.hidden && facts.occluded;
    const bool first = loop.mode_hz == 0;
    if (first || facts.now - loop.screen_checked_at > second_ns) {
        loop.screen_checked_at = facts.now;
        double hz = facts.mode_refresh ? facts.mode_refresh() : 0;
        if (!(hz > 0)) hz = 60;
        if (hz == loop.mode_hz && !first) {
            loop.screen_hz = pacer.pictures_per_second > 0 ? pacer.pictures_per_second : hz;
        } else {
            std::fprintf(stderr, "screen: %.2f Hz%s\n", hz,
                         !facts.hidden && hz <= 126 ? " (a picture each refresh)" : "");
            if (hz != loop.mode_hz) {
                pacer.pictures_per_second = 0;
                pacer.strikes = 0;
            }
            loop.mode_hz = hz;
            loop.screen_hz = hz;
        }
        int interval = 0;
        const bool vsync = facts.vsync_interval && facts.vsync_interval(interval) && interval != 0;
        if (first || vsync != loop.vsync_on) {
            std::fprintf(stderr, "vsync: %s\n",
                         vsync ? "on" : "off (pictures by the budget, not a picture each refresh)");
        }
        loop.vsync_on = vsync;
    }
    loop.present_each_refresh = loop.vsync_on && !facts.hidden && 1.05 * facts.target_rate >= loop.screen_hz;
    return occluded;
}

void ScreenPacer::update(uint64_t before_present_ns, double refresh_hz, bool vsync_paced, uint64_t now_ns) {
    const uint64_t now = now_ns;
    const uint64_t previous = last_call;
    last_call = now;

    if (vsync_paced) {
        const double d = seconds_between(previous, now);
        if (d < 0.25) {
            interval_avg += 0.05 * (d - interval_avg);
            block_avg += 0.05 * (seconds_between(before_present_ns, now) - block_avg);
        }
    }

    if (disabled || now - last_check < second_ns) return;
    last_check = now;

    if (!vsync_paced || interval_avg <= 0 || refresh_hz <= 0) {
        if (pictures_per_second > 0) {
            std::fprintf(stderr, "screen: no vsync pacing, its own rate (%.0f Hz) again\n", refresh_hz);
        }
        pictures_per_second = 0;
        return;
    }

    // A present that blocks for most of its interval waits for the display: the display takes
    // a picture only every k-th refresh.
    const double k = std::max(std::round(interval_avg * refresh_hz), 1.0);
    const double rate = refresh_hz / k;
    const bool blocks = block_avg > 0.4 * interval_avg;

    if (pictures_per_second != 0) {
        if (interval_avg * refresh_hz < 1.3) {
            pictures_per_second = 0;
            trusted_until = now + 30 * second_ns;
            std::fprintf(stderr, "screen: takes a picture each refresh again (%.0f Hz): its rate trusted 30 s\n",
                         refresh_hz);
            return;
        }
        if (rate == pictures_per_second) return;
        if (blocks) {
            pictures_per_second = rate;
            std::fprintf(stderr, "screen: takes %.0f pictures a second\n", rate);
        }
        return;
    }

    if (k >= 2 && blocks && now >= trusted_until) {
        strikes += 1;
        if (strikes >= 2) {
            strikes = 0;
            pictures_per_second = rate;
            std::fprintf(stderr,
                         "screen: takes %.0f pictures a second, not %.0f (presents %.1f ms apart): a picture a frame\n",
                         rate, refresh_hz, interval_avg * 1000);
        }
    } else {
        strikes = 0;
    }
}

void note_present(MainLoop& loop, ScreenPacer& pacer, uint64_t before_present_ns, bool hidden, uint64_t now_ns) {
    pacer.update(before_present_ns, loop.mode_hz, loop.vsync_on && !hidden, now_ns);
    if (pacer.pictures_per_second > 0) {
        loop.screen_hz = pacer.pictures_per_second;
    } else if (loop.mode_hz > 0) {
        loop.screen_hz = loop.mode_hz;
    }
}

void pass_end_sleep(MainLoop& loop, bool hidden, bool occluded, const std::function<uint64_t()>& now_ns,
                    const std::function<void(uint64_t)>& sleep_ns) {
    constexpr uint64_t ms = 1'000'000;
    if (hidden) {
        sleep_ns(ms);
    } else if (occluded) {
        sleep_ns(2 * ms);
    }
    uint64_t now = now_ns();
    if (!hidden && loop.pass_end_at != 0 && now >= loop.pass_end_at && now - loop.pass_end_at < 2 * ms) {
        sleep_ns(2 * ms - (now - loop.pass_end_at));
        now = now_ns();
    }
    loop.pass_end_at = now;
}
