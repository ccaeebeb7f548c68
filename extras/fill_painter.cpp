// When a select screen gets its fill made, which fill it shows, and the painting of that fill:
// following the picture's brightness, fading in, and continuing the edge's darkening outward.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "extras/fill_solver.h"
#include "extras/pixels.h"
#include "extras/select_fill.h"

namespace wide_select {

namespace {

constexpr int H = picture_height;
constexpr int64_t second_ns = 1000000000;

int edge_picture_column(int side, int c) { return side == 0 ? c : strip_width - 1 - c; }

// The mean colour (integer division) of the drawn pixels among a row's first w edge pixels.
bool edge_mean(const Picture& select, int side, int row, int w, int out[3]) {
    int sum[3] = {}, n = 0;
    for (int c = 0; c < w; ++c) {
        const uint32_t p = select[size_t(row) * picture_width + edge_picture_column(side, c)];
        if (!drawn(p)) continue;
        for (int ch = 0; ch < 3; ++ch) sum[ch] += channel(p, ch);
        n += 1;
    }
    if (n == 0) return false;
    for (int ch = 0; ch < 3; ++ch) out[ch] = sum[ch] / n;
    return true;
}

bool side_usable(const FillResult& r, int s) {
    const FillSide& side = r.side[s];
    return side.edge_width.size() == size_t(H) && side.edge_colour.size() == size_t(H) * 3 &&
           r.masked_rows.size() == size_t(H);
}

void reset(FillState& s, int screen) {
    s.screen = screen;
    s.bright_frames = 0;
    s.steady_frames = 0;
    s.last_mean = -1.0;
    s.uneven_frames = 0;
    s.remade_at = 0;
    s.faded_in = false;
    s.last_frame = ~uint64_t(0);
    s.fade_frame = 0;
    s.fade_time = 0;
    s.job.reset();
    s.result.reset();
    for (int side = 0; side < 2; ++side) {
        s.gain[side].clear();
        s.lift[side].clear();
    }
    s.vignette_for.reset();
    s.vignette_width = 0;
    s.vignette_age = 0;
    for (PaintedRows& rows : s.painted) rows = PaintedRows();
}

void show_at_once(FillState& s, uint64_t frame) {
    s.fade_frame = frame - std::min<uint64_t>(frame, 8);
    s.fade_time = now_ns() - second_ns;
}

void plate_log(const Picture& select, int screen, uint64_t frame) {
    double sum[3] = {};
    long n = 0;
    for (size_t i = 0; i < select.size(); i += 13) {
        if (!drawn(select[i])) continue;
        for (int c = 0; c < 3; ++c) sum[c] += channel(select[i], c);
        n += 1;
    }
    const double d = n > 0 ? double(n) : 1.0;
    std::fprintf(stderr, "(plate) screen %d frame %llu mean %.0f %.0f %.0f n %ld\n", screen,
                 static_cast<unsigned long long>(frame), sum[0] / d, sum[1] / d, sum[2] / d, n);
}

// Per-row gain and lift of the game picture's own edge darkening against the fill's base.
void measure_vignette(const Picture& select, const FillResult& r, int s, std::vector<float>& gain,
                      std::vector<float>& lift) {
    const std::vector<uint8_t>& masked = r.masked_rows;
    const std::vector<float>& base = r.side[s].edge_base;
    double a[H], b[H];
    for (int row = 0; row < H; ++row) {
        a[row] = b[row] = -1;
        if (masked[row]) continue;
        auto light = [&](int from, int to) {
            int64_t sum = 0, n = 0;
            for (int c = from; c <= to; ++c) {
                const uint32_t p = select[size_t(row) * picture_width + edge_picture_column(s, c)];
                if (!drawn(p)) continue;
                sum += light_of(p);
                n += 1;
            }
            return n > 0 ? double(sum) / double(n) : -1.0;
        };
        a[row] = light(0, 2);
        b[row] = light(3, 11);
    }
    gain.assign(H, 1.0f);
    lift.assign(H, 0.0f);
    bool has[H] = {};
    for (int row = 0; row < H; ++row) {
        if (masked[row]) continue;
        double sa = 0, sb = 0, sl = 0;
        int n = 0;
        for (int q = std::max(0, row - 4); q <= std::min(H - 1, row + 4); ++q) {
            if (masked[q] || a[q] < 0 || b[q] < 0) continue;
            sa += a[q];
            sb += b[q];
            sl += base[size_t(q) * 3] + base[size_t(q) * 3 + 1] + base[size_t(q) * 3 + 2];
            n += 1;
        }
        if (n == 0 || sl <= 0) continue;
        gain[row] = float(std::clamp(sa / sl, 0.5, 1.2));
        lift[row] = float(((sa - sb) / 7.5) / sl);
        has[row] = true;
    }
    int previous = -1;
    for (int row = 0; row < H; ++row) {
        if (has[row]) {
            previous = row;
            continue;
        }
        int next = row + 1;
        while (next < H && !has[next]) ++next;
        if (previous < 0 && next >= H) return;  // none at all: 1.0 and 0
        if (previous < 0) {
            gain[row] = gain[next], lift[row] = lift[next];
        } else if (next >= H) {
            gain[row] = gain[previous], lift[row] = lift[previous];
        } else {
            const float t = float(row - previous) / float(next - previous);
            gain[row] = gain[previous] + (gain[next] - gain[previous]) * t;
            lift[row] = lift[previous] + (lift[next] - lift[previous]) * t;
        }
    }
}

void paint(const Picture& select, const Picture& front, const Picture& back, Picture& side, FillState& state, int count,
           bool keep_masked, uint64_t frame) {
    const FillResult& r = *state.result;
    const double since = double(now_ns() - state.fade_time) / double(second_ns);
    const double f =
        std::min(1.0, std::max(since * 57.52 * 0.125, double(frame + 1 - std::min(frame, state.fade_frame)) * 0.125));
    const Picture comp = f < 1 ? composite(front, back) : Picture();
    const std::vector<uint8_t>& masked = r.masked_rows;
    const int stride = int(r.columns) + overlap;
    const double V = settings().vignette / 100.0;
    for (int s = 0; s < 2; ++s) {
        const FillSide& fs = r.side[s];
        if (!side_usable(r, s) || fs.pixels.size() != size_t(stride) * H * 3 || fs.mask.size() != size_t(stride) * H)
            continue;
        const int u = std::min(int(r.columns), count + 2 * s);

        // How far the picture's edge colour moved since the fill was made, per row.
        std::vector<std::array<double, 3>> shift(H, {0, 0, 0});
        std::array<double, 3> mean_shift{};
        int measured = 0;
        for (int row = 0; row < H; ++row) {
            int now[3];
            if (masked[row] || fs.edge_width[row] == 0 || !edge_mean(select, s, row, fs.edge_width[row], now)) continue;
            for (int ch = 0; ch < 3; ++ch) {
                shift[row][ch] = now[ch] - fs.edge_colour[size_t(row) * 3 + ch];
                mean_shift[ch] += shift[row][ch];
            }
            measured += 1;
        }
        if (measured > 0)
            for (int row = 0; row < H; ++row)
                if (masked[row])
                    for (int ch = 0; ch < 3; ++ch) shift[row][ch] = mean_shift[ch] / measured;

        const bool curve = settings().vignette > 0 && r.vignette && fs.edge_base.size() == size_t(H) * 3 &&
                           fs.edge_slope.size() == size_t(H) * 3 && u > 0;
        if (curve) {
            if (state.vignette_for != state.result || u != state.vignette_width || state.vignette_age > 29 ||
                state.gain[s].empty())
                measure_vignette(select, r, s, state.gain[s], state.lift[s]);
            state.vignette_width = u;
        }
        std::vector<double> h00(u + 1), h10(u + 1), h01(u + 1), reach(u + 1);
        for (int k = 0; k <= u && u > 0; ++k) {
            const double t = double(k) / u;
            h00[k] = 2 * t * t * t - 3 * t * t + 1;
            h10[k] = (t * t * t - 2 * t * t + t) * u;
            h01[k] = 3 * t * t - 2 * t * t * t;
            reach[k] = r.ramp * (1 - std::exp(-k / double(r.ramp)));
        }
        // At full strength a row depends on nothing but these and its own shift, gain and lift.
        PaintedRows& painted = state.painted[s];
        const bool keep_rows = f >= 1;
        const int kept_width = u + overlap;
        if (keep_rows &&
            (painted.result != state.result || painted.width != u || painted.level != V || painted.curve != curve)) {
            painted.result = state.result;
            painted.width = u;
            painted.level = V;
            painted.curve = curve;
            painted.keys.assign(H, {});
            painted.valid.assign(H, 0);
            painted.pixels.assign(size_t(H) * size_t(kept_width), 0);
        }
        for (int row = 0; row < H; ++row) {
            if (keep_masked && masked[row]) continue;
            uint32_t* out = side.data() + size_t(row) * side_width;
            const std::array<double, 5> key = {shift[row][0], shift[row][1], shift[row][2],
                                               curve ? double(state.gain[s][row]) : 0.0,
                                               curve ? double(state.lift[s][row]) : 0.0};
            uint32_t* kept = keep_rows ? painted.pixels.data() + size_t(row) * size_t(kept_width) : nullptr;
            if (kept && painted.valid[row] && painted.keys[row] == key) {
                for (int x = -overlap; x < u; ++x)
                    if (const uint32_t p = kept[x + overlap]) out[s == 0 ? 255 - x : 750 + x] = p;
                continue;
            }
            for (int x = -overlap; x < u; ++x) {
                const size_t i = size_t(row) * stride + size_t(x + overlap);
                if (!fs.mask[i]) continue;
                double v[3];
                for (int ch = 0; ch < 3; ++ch) v[ch] = fs.pixels[i * 3 + ch] + shift[row][ch];
                if (x >= 1 && curve) {
                    const int k = std::min(x, u);
                    const double gain = state.gain[s][row];
                    const double slope =
                        std::min(0.0, std::max(-3 * std::max(0.0, gain - V) / u, double(state.lift[s][row])));
                    const double m = h00[k] * gain + h10[k] * slope + h01[k] * V;
                    for (int ch = 0; ch < 3; ++ch) v[ch] = (v[ch] - fs.edge_slope[size_t(row) * 3 + ch] * reach[k]) * m;
                }
                const int column = s == 0 ? 255 - x : 750 + x;
                if (f < 1) {
                    const uint32_t base =
                        x >= 0 ? out[column] : comp[size_t(row) * picture_width + (s == 0 ? -x - 1 : strip_width + x)];
                    for (int ch = 0; ch < 3; ++ch) v[ch] = channel(base, ch) + (v[ch] - channel(base, ch)) * f;
                }
                out[column] = opaque(int(v[0] + 0.5), int(v[1] + 0.5), int(v[2] + 0.5));
                if (kept) kept[x + overlap] = out[column];
            }
            if (kept) {
                painted.keys[row] = key;
                painted.valid[row] = 1;
            }
        }
    }
    state.faded_in = f >= 1;
    if (state.vignette_for == state.result) {
        state.vignette_age = state.vignette_age >= 30 ? 0 : state.vignette_age + 1;
    } else {
        state.vignette_for = state.result;
        state.vignette_age = 0;
    }
}

}  // namespace

double unevenness(const Picture& select, const FillResult& r) {
    if (select.size() != size_t(picture_width) * H) return 0;
    double worst = 0;
    for (int s = 0; s < 2; ++s) {
        if (!side_usable(r, s)) continue;
        const FillSide& fs = r.side[s];
        std::vector<std::array<int, 6>> rows;  // current and stored colour
        std::vector<int> lists[3];
        for (int row = 0; row < H; ++row) {
            int now[3];
            if (r.masked_rows[row] || fs.edge_width[row] == 0 || !edge_mean(select, s, row, fs.edge_width[row], now))
                continue;
            std::array<int, 6> entry;
            for (int ch = 0; ch < 3; ++ch) {
                const int stored = fs.edge_colour[size_t(row) * 3 + ch];
                entry[ch] = now[ch];
                entry[3 + ch] = stored;
                if (now[ch] >= 5 && now[ch] <= 250 && stored >= 5 && stored <= 250)
                    lists[ch].push_back(now[ch] - stored);
            }
            rows.push_back(entry);
        }
        if (rows.size() < 96) continue;
        int shift[3] = {};
        bool used[3] = {};
        int left_out = 0;
        for (int ch = 0; ch < 3; ++ch) {
            std::vector<int>& l = lists[ch];
            if (l.size() * 4 < rows.size()) {
                left_out += 1;
                continue;
            }
            std::nth_element(l.begin(), l.begin() + l.size() / 2, l.end());
            shift[ch] = l[l.size() / 2];
            used[ch] = true;
        }
        if (left_out >= 2) return 1e9;
        double sum = 0;
        for (const auto& e : rows)
            for (int ch = 0; ch < 3; ++ch)
                if (used[ch]) sum += std::abs(e[ch] - std::clamp(e[3 + ch] + shift[ch], 0, 255));
        worst = std::max(worst, sum / double(rows.size()));
    }
    return worst;
}

void fill(int screen, const Picture& select, const Picture& front, const Picture& back, Picture& side, FillState& state,
          int count, bool keep_masked, uint64_t frame) {
    if (state.screen != screen) reset(state, screen);
    const bool log = logging();
    const double mean = mean_light(select);
    const bool new_frame = frame != state.last_frame;
    if (settings().plate_log && new_frame) plate_log(select, screen, frame);
    if (new_frame) {
        state.last_frame = frame;
        if (mean > 30) state.bright_frames += 1;
        if (std::abs(mean - state.last_mean) < std::max(1.0, mean * 0.01))
            state.steady_frames += 1;
        else
            state.steady_frames = 0;
        state.last_mean = mean;
    }

    if (state.job && state.job->done.load(std::memory_order_acquire)) {
        // The result lives inside the job; the pointer keeps the job alive for it.
        std::shared_ptr<const FillResult> taken(state.job, &state.job->result);
        state.job.reset();
        if (state.result) {
            show_at_once(state, frame);
        } else {
            state.fade_frame = frame;
            state.fade_time = now_ns();
        }
        state.result = taken;
        if (taken->has_background && !taken->quick) add_kept(uint32_t(screen), taken);
        if (log)
            std::fprintf(stderr, "(wide select) fill for screen %d: %.1f ms, %d candidates, %d patches%s%s\n", screen,
                         taken->ms, taken->candidates, taken->patches, taken->quick ? " (quick)" : "",
                         taken->has_background ? "" : " (no background to take it from)");
    }

    if (!state.job && !state.result && mean > 4) {
        const bool portrait = screen == 19 || screen == 20;
        for (const KeptFill& entry : kept) {
            const bool same_screen = int(entry.key) == screen || (portrait && (entry.key == 19 || entry.key == 20));
            if (!same_screen || !entry.result || !entry.result->has_background ||
                int64_t(entry.result->columns) < count)
                continue;
            const double u = unevenness(select, *entry.result);
            if (u <= 8.0) {
                state.result = entry.result;
                show_at_once(state, frame);
                if (log)
                    std::fprintf(stderr, "(wide select) screen %d frame %llu: a kept fill (uneven %.1f)\n", screen,
                                 static_cast<unsigned long long>(frame), u);
                break;
            }
            if (log && frame % 10 == 0)
                std::fprintf(stderr, "(wide select) screen %d frame %llu: a kept fill doesn't fit (uneven %.1f)\n",
                             screen, static_cast<unsigned long long>(frame), u);
        }
    }

    if (!state.job && state.result && state.result->has_background) {
        const double u = unevenness(select, *state.result);
        if (log && frame % 30 == 0)
            std::fprintf(stderr, "(wide select) screen %d frame %llu edge moved unevenly %.1f\n", screen,
                         static_cast<unsigned long long>(frame), u);
        if (new_frame) state.uneven_frames = u > 20.0 ? state.uneven_frames + 1 : 0;
    } else if (new_frame) {
        state.uneven_frames = 0;
    }
    const bool remake = state.uneven_frames >= 3 && frame - std::min(frame, state.remade_at) >= 60;

    const bool ready = !state.job && mean > 30 && (state.steady_frames >= 3 || state.bright_frames >= 45);
    if (ready) {
        const FillResult* r = state.result.get();
        const bool first = r == nullptr;
        const bool again =
            !first && (r->quick || int64_t(r->columns) < count || r->mean_light * 1.25 + 6 < mean || remake);
        if (first || again) {
            if (remake) {
                state.remade_at = frame;
                if (log)
                    std::fprintf(stderr, "(wide select) screen %d: the edge's picture changed, made again\n", screen);
            }
            const int columns = std::max(count, 96) + 2;
            const Picture comp = composite(front, back);
            if (settings().sync) {
                auto made = std::make_shared<FillResult>(solve(select, comp, screen, columns, false));
                state.result = made;
                state.fade_frame = frame - std::min<uint64_t>(frame, 8);
                if (log)
                    std::fprintf(stderr, "(wide select) fill for screen %d: %.1f ms, %d candidates, %d patches\n",
                                 screen, made->ms, made->candidates, made->patches);
            } else {
                state.job = std::make_shared<FillJob>();
                start_fill_thread(state.job, select, comp, screen, columns, first);
            }
        }
    }

    state.faded_in = false;
    if (!state.result || !state.result->has_background) return;
    if (side.size() != size_t(side_width) * H || select.size() != size_t(picture_width) * H) return;
    paint(select, front, back, side, state, count, keep_masked, frame);
}

}  // namespace wide_select
