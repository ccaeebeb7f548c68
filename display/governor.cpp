// The governor's sampling, its decisions and the counting of missed refreshes.
#include "display/governor.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double picture_smoothing = 0.05;
constexpr double frame_smoothing = 0.02;
constexpr int samples_before_deciding = 30;
constexpr double over_budget = 0.9;
constexpr double calm_share = 0.6;
constexpr double cpu_share = 0.35;
constexpr double board_rate = 57.52416;  // the board's frames a second
constexpr uint64_t second_ns = 1000000000ull;

// Process-wide: the previous present, and whether the "kept" line was logged.
uint64_t previous_present = 0;
bool kept_logged = false;

}  // namespace

bool Governor::governor_switch() {
    static const bool on = std::getenv("QZ3_GOVERN") != nullptr;
    return on;
}

uint64_t Governor::clock() const { return now ? now() : SDL_GetTicksNS(); }

int Governor::antialiasing_in_force() const {
    return effective_antialiasing(settings, *render_scale, aspect ? aspect() : 4.0f / 3.0f);
}

void Governor::hold(double seconds) {
    uint64_t t = clock();
    hold_until = t + uint64_t(seconds * 1e9);
    calm_since = 0;
    samples = 0;
    picture_ms = 0;
    cpu_ms = 0;
    refreshes = 0;
    missed = 0;
    missing = 0;
    window_start = t;
}

void Governor::lift_cuts() {
    if (smooth_held || scale_cut || render_scale->antialias_cut)
        std::fprintf(stderr, "governor: a setting changed: its cuts lifted\n");
    smooth_held = 0;
    scale_cut = 0;
    render_scale->in_force = render_scale->chosen(*settings.scale);
    render_scale->antialias_cut = 0;
    hold(3.0);
}

void Governor::note_frame(double ms) {
    double sample = std::min(ms, 1 + 4 * frame_ms);
    frame_ms += (sample - frame_ms) * frame_smoothing;
}

void Governor::after_present(uint64_t now_ns, uint64_t pass_ns, double refresh_hz, bool counting) {
    if (refresh_hz > 0 && counting && previous_present != 0) {
        double interval = 1e9 / refresh_hz;
        if (double(pass_ns) < interval) {
            ++refreshes;
            if (double(now_ns - previous_present) > 1.5 * interval) ++missed;
        }
    }
    previous_present = now_ns;
    if (now_ns - window_start > 3 * second_ns) {
        missing = refreshes > 100 && refreshes < 10 * missed;
        last_refreshes = refreshes;
        last_missed = missed;
        refreshes = 0;
        missed = 0;
        window_start = now_ns;
    }
}

// Milliseconds a picture may take: with smooth motion the time of a picture less the game frames
// it carries, else a board frame's time less a game frame.
double Governor::budget(bool smooth, double rate) const {
    if (smooth) return 1000.0 / rate - std::min(board_rate / rate, 1.0) * frame_ms;
    return 1000.0 / board_rate - frame_ms;
}

void Governor::hold_smooth(double picture, double rate) {
    smooth_held = 1;
    std::fprintf(stderr,
                 "governor: pictures take %.1f ms, over %.0f a second's time: smooth motion held to 60 pictures a "
                 "second for now\n",
                 picture, rate);
}

void Governor::lower(double picture) {
    int a = antialiasing_in_force();
    if (a > 1) {
        render_scale->antialias_cut = *settings.antialiasing - a + 1;
        int now_a = antialiasing_in_force();
        char factor[16] = "off";
        if (now_a > 1) std::snprintf(factor, sizeof factor, "%dx", now_a);
        std::fprintf(stderr,
                     "governor: pictures take %.1f ms, over a frame's time: antialiasing lowered to %s for now\n",
                     picture, factor);
    } else if (render_scale->in_force > 1) {
        render_scale->in_force -= 1;
        scale_cut += 1;
        std::fprintf(stderr,
                     "governor: pictures take %.1f ms, over a frame's time: the render scale lowered to %dx for now\n",
                     picture, render_scale->in_force);
    }
}

void Governor::calm(double picture, double budget_ms, double refresh) {
    double predicted = picture, bar = budget_ms;
    if (scale_cut > 0) {
        double s = render_scale->in_force;
        predicted = picture * (s + 1) * (s + 1) / (s * s);
    } else if (render_scale->antialias_cut > 0) {
        double a = antialiasing_in_force();
        predicted = picture * (a + 1) * (a + 1) / (a * a);
    } else {
        bar = budget(true, std::min(120.0, refresh));
    }
    if (predicted >= calm_share * bar) {
        calm_since = 0;
        return;
    }
    uint64_t t = clock();
    if (calm_since == 0) {
        calm_since = t;
        return;
    }
    // Each missed episode of the run makes the way back slower.
    int n = missed_episodes;
    uint64_t wait = n >= 4 ? 60 * second_ns : (10 * second_ns) << std::max(n - 1, 0);
    if (t - calm_since <= wait) return;
    if (scale_cut > 0) {
        render_scale->in_force += 1;
        scale_cut -= 1;
        std::fprintf(stderr, "governor: calm again: the render scale back up to %dx\n", render_scale->in_force);
    } else if (render_scale->antialias_cut > 0) {
        render_scale->antialias_cut -= 1;
        std::fprintf(stderr, "governor: calm again: antialiasing back up to %dx\n", antialiasing_in_force());
    } else if (*settings.smooth_motion) {
        smooth_held = 0;
        std::fprintf(stderr, "governor: calm again: smooth motion back to 120 pictures a second\n");
    }
    hold(2.0);
}

void Governor::sample(double picture, double cpu, bool smooth) {
    if (!governing) return;
    if (samples == 0) {
        picture_ms = picture;
        cpu_ms = std::min(picture, cpu);
        samples = 1;
    } else {
        picture_ms += (picture - picture_ms) * picture_smoothing;
        cpu_ms += (std::min(picture, cpu) - cpu_ms) * picture_smoothing;
        ++samples;
    }
    double refresh = refresh_rate ? refresh_rate() : 0;
    refresh = refresh > 0 ? std::min(refresh, 240.0) : 60.0;
    double rate = std::min(smooth_held ? 60.0 : 120.0, refresh);
    double b = budget(smooth, rate);
    if (samples <= samples_before_deciding) return;
    double t = picture_ms, u = cpu_ms;
    bool can_hold_smooth = smooth && !smooth_held && rate > 65;
    if (missing) {
        ++missed_episodes;
        std::fprintf(stderr,
                     "governor: %d of %d refreshes missed (the GPU or the present, not the pictures' %.1f ms)\n",
                     last_missed, last_refreshes, t);
        if (can_hold_smooth)
            hold_smooth(t, rate);
        else
            lower(t);
    } else if (t > over_budget * b) {
        if (can_hold_smooth) {
            hold_smooth(t, rate);
        } else if (t - u < cpu_share * b) {
            // A lower scale would not help pictures whose time is spent on the CPU.
            if (!kept_logged)
                std::fprintf(stderr,
                             "governor: pictures take %.1f ms, %.1f of it on the CPU at any scale: the scale and "
                             "antialiasing kept\n",
                             t, u);
            kept_logged = true;
        } else {
            lower(t);
        }
    } else {
        if (smooth_held || scale_cut || render_scale->antialias_cut) calm(t, b, refresh);
        return;
    }
    hold(2.0);
}
