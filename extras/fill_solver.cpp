// The quilted fill: edge analysis, background blocks, candidate windows, patch synthesis with
// minimum-error cuts, then the base and detail, the streak pass and the output masks.
#include "extras/fill_solver.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "extras/pixels.h"
#include "extras/select_fill.h"

namespace wide_select {

namespace {

constexpr int W = picture_width, H = picture_height, SW = strip_width;

struct Tuning {
    bool portrait;
    int blur;
    float slope_limit;
    float block_distance;
    float spread_floor;
    int step_x, step_y;  // of the second patch size's grid
    float vertical_weight;
    float ramp;
};

Tuning tuning(int screen) {
    if (screen == 19 || screen == 20) return {true, 24, 1.0f, 40, 90, 1, 1, 4.0f, 200};
    return {false, 48, 0.4f, 70, 150, 3, 2, 0.6f, 96};
}

// A picture as floats per channel, 494 x 384.
struct Plane {
    std::vector<std::array<float, 3>> px;
    const std::array<float, 3>& at(int x, int y) const {
        return px[size_t(std::clamp(y, 0, H - 1)) * SW + std::clamp(x, 0, SW - 1)];
    }
};

// The three planes of a solve, kept between solves: faulting in fresh pages for them costs more
// than filling them. Each plane is written whole before it is read, so nothing carries over.
struct Planes {
    Plane strip, rows, columns;
};

std::mutex& planes_mutex() {
    // Never destroyed: detached fill threads may still run at exit.
    static std::mutex* m = new std::mutex;
    return *m;
}
std::vector<std::unique_ptr<Planes>>& spare_planes() {
    static auto* spare = new std::vector<std::unique_ptr<Planes>>;
    return *spare;
}
constexpr size_t most_spare_planes = 2;

std::unique_ptr<Planes> take_planes() {
    std::lock_guard<std::mutex> lock(planes_mutex());
    std::vector<std::unique_ptr<Planes>>& spare = spare_planes();
    if (spare.empty()) return std::make_unique<Planes>();
    std::unique_ptr<Planes> planes = std::move(spare.back());
    spare.pop_back();
    return planes;
}

void give_back(std::unique_ptr<Planes> planes) {
    std::lock_guard<std::mutex> lock(planes_mutex());
    if (spare_planes().size() < most_spare_planes) spare_planes().push_back(std::move(planes));
}

void to_plane(const SideStrip& strip, Plane& p) {
    p.px.resize(size_t(SW) * H);
    for (size_t i = 0; i < p.px.size(); ++i)
        for (int c = 0; c < 3; ++c) p.px[i][c] = float(channel(strip.pixels[i], c));
}

// Box blurs with clamped edges, as running sums: the radius never changes the cost.
void blur_rows(const Plane& in, int radius, Plane& out) {
    out.px.resize(in.px.size());
    const float scale = 1.0f / float(2 * radius + 1);
    for (int y = 0; y < H; ++y) {
        std::array<double, 3> sum{};
        for (int k = -radius; k <= radius; ++k)
            for (int c = 0; c < 3; ++c) sum[c] += in.at(k, y)[c];
        for (int x = 0; x < SW; ++x) {
            for (int c = 0; c < 3; ++c) out.px[size_t(y) * SW + x][c] = float(sum[c]) * scale;
            for (int c = 0; c < 3; ++c) sum[c] += in.at(x + radius + 1, y)[c] - in.at(x - radius, y)[c];
        }
    }
}

void blur_columns(const Plane& in, Plane& out) {
    out.px.resize(in.px.size());
    for (int x = 0; x < SW; ++x) {
        std::array<double, 3> sum{};
        for (int k = -8; k <= 8; ++k)
            for (int c = 0; c < 3; ++c) sum[c] += in.at(x, k)[c];
        for (int y = 0; y < H; ++y) {
            for (int c = 0; c < 3; ++c) out.px[size_t(y) * SW + x][c] = float(sum[c] / 17.0);
            for (int c = 0; c < 3; ++c) sum[c] += in.at(x, y + 9)[c] - in.at(x, y - 8)[c];
        }
    }
}

int picture_column(int side, int c) { return side == 0 ? c : SW - 1 - c; }

struct EdgeSide {
    std::array<std::array<float, 3>, H> colour{};  // the edge colour, then masked rows blended
    std::array<std::array<float, 3>, H> slope{};
};

// Per-row edge width, colour and smoothed slope of one side.
EdgeSide analyse_edge(const Picture& select, const SideStrip& strip, int side, const Tuning& t,
                      const std::vector<uint8_t>& masked, FillSide& out) {
    const std::array<int32_t, bands> runs = edge_runs(strip, select, side);
    EdgeSide e;
    out.edge_width.assign(H, 1);
    out.edge_colour.assign(size_t(H) * 3, 0);
    std::array<std::array<float, 3>, H> raw{};
    std::array<bool, H> has{};
    for (int r = 0; r < H; ++r) {
        const int run = runs[r / 8];
        const int w = std::clamp(run, 1, 16);
        out.edge_width[r] = uint8_t(w);
        int sum[3] = {}, n = 0;
        for (int c = 0; c < w; ++c) {
            const uint32_t p = select[size_t(r) * W + picture_column(side, c)];
            if (!drawn(p)) continue;
            for (int ch = 0; ch < 3; ++ch) sum[ch] += channel(p, ch);
            n += 1;
        }
        for (int ch = 0; ch < 3; ++ch) {
            const int v = n > 0 ? sum[ch] / n : channel(strip.at(r, 0), ch);
            out.edge_colour[size_t(r) * 3 + ch] = int16_t(v);
            e.colour[r][ch] = float(v);
        }
        if (masked[r] || run <= 7) continue;
        const int h = std::min(run, 48) / 2;
        for (int ch = 0; ch < 3; ++ch) {
            int near = 0, far = 0;
            for (int c = 0; c < h; ++c) near += channel(strip.at(r, c), ch);
            for (int c = h; c < 2 * h; ++c) far += channel(strip.at(r, c), ch);
            raw[r][ch] = float(near - far) / float(h * h);
        }
        has[r] = true;
    }
    for (int r = 0; r < H; ++r) {
        if (masked[r]) continue;
        std::array<float, 3> sum{};
        int n = 0;
        for (int q = std::max(0, r - 12); q <= std::min(H - 1, r + 12); ++q) {
            if (!has[q]) continue;
            for (int ch = 0; ch < 3; ++ch) sum[ch] += raw[q][ch];
            n += 1;
        }
        for (int ch = 0; ch < 3; ++ch)
            e.slope[r][ch] = n == 0 ? 0.0f : std::clamp(sum[ch] / float(n), -t.slope_limit, t.slope_limit);
    }
    // Masked runs: straight blends between the means of the rows just above and just below.
    for (int start = 0; start < H;) {
        if (!masked[start]) {
            ++start;
            continue;
        }
        int end = start;
        while (end < H && masked[end]) ++end;
        auto mean_of = [&](int from, int to, std::array<float, 3>& colour, std::array<float, 3>& slope) {
            from = std::max(from, 0);
            to = std::min(to, H - 1);
            colour = {};
            slope = {};
            int n = 0;
            for (int q = from; q <= to; ++q) {
                if (masked[q]) continue;
                for (int ch = 0; ch < 3; ++ch) {
                    colour[ch] += e.colour[q][ch];
                    slope[ch] += e.slope[q][ch];
                }
                n += 1;
            }
            if (n == 0) return false;
            for (int ch = 0; ch < 3; ++ch) {
                colour[ch] /= float(n);
                slope[ch] /= float(n);
            }
            return true;
        };
        std::array<float, 3> c0, s0, c1, s1;
        const bool above = start - 9 >= 0 && mean_of(start - 24, start - 9, c0, s0);
        const bool below = end + 8 < H && mean_of(end + 8, end + 23, c1, s1);
        if (!above && below) c0 = c1, s0 = s1;
        if (above && !below) c1 = c0, s1 = s0;
        if (above || below)
            for (int r = start; r < end; ++r) {
                const float t = float(r - start + 1) / float(end - start + 1);
                for (int ch = 0; ch < 3; ++ch) {
                    e.colour[r][ch] = c0[ch] + (c1[ch] - c0[ch]) * t;
                    e.slope[r][ch] = s0[ch] + (s1[ch] - s0[ch]) * t;
                }
            }
        start = end;
    }
    return e;
}

// The background pixels (1) of 8 x 8 blocks that look like the screen's backdrop.
std::vector<uint8_t> background_pixels(const Picture& select, const Plane& S, const std::vector<uint8_t>& masked,
                                       const EdgeSide edges[2], const Tuning& t) {
    constexpr int BX = W / 8, BY = H / 8;
    std::vector<uint8_t> is_bg(BX * BY, 0);
    std::vector<float> energy(BX * BY, 0);
    for (int by = 0; by < BY; ++by)
        for (int bx = 0; bx < BX; ++bx) {
            const int x0 = bx * 8, y0 = by * 8;
            bool ok = true;
            for (int y = y0; y < y0 + 8 && ok; ++y) {
                if (masked[y]) ok = false;
                for (int x = x0; x < x0 + 8 && ok; ++x) ok = drawn(select[size_t(y) * W + x]);
            }
            if (!ok) continue;
            std::array<float, 3> mean{};
            int lights[64];
            float horizontal = 0;
            float column_sums[8] = {};
            for (int y = y0; y < y0 + 8; ++y)
                for (int x = x0; x < x0 + 8; ++x) {
                    const uint32_t p = select[size_t(y) * W + x];
                    for (int c = 0; c < 3; ++c) mean[c] += float(channel(p, c));
                    lights[(y - y0) * 8 + x - x0] = light_of(p);
                    for (int c = 0; c < 3; ++c) {
                        horizontal += std::abs(S.at(x + 1, y)[c] - S.at(x, y)[c]);
                        column_sums[x - x0] += std::abs(S.at(x, y)[c] - S.at(x - 1, y)[c]);
                    }
                }
            for (float& v : mean) v /= 64.0f;
            bool near_edge = false;
            for (int s = 0; s < 2 && !near_edge; ++s) {
                std::array<float, 3> edge{};
                for (int y = y0; y < y0 + 8; ++y)
                    for (int c = 0; c < 3; ++c) edge[c] += edges[s].colour[y][c] / 8.0f;
                near_edge = std::abs(mean[0] - edge[0]) + std::abs(mean[1] - edge[1]) + std::abs(mean[2] - edge[2]) <=
                            t.block_distance;
            }
            if (!near_edge) continue;
            const float mean_difference = horizontal / 192.0f;
            if (mean_difference > 40) continue;
            int sorted[64];
            std::copy(lights, lights + 64, sorted);
            std::nth_element(sorted, sorted + 32, sorted + 64);
            const int median = sorted[32];
            float deviation = 0;
            for (int v : lights) deviation += float(std::abs(v - median));
            deviation /= 64.0f;
            const float bound = std::max(6 * deviation, t.spread_floor);
            if (std::any_of(lights, lights + 64, [&](int v) { return float(v - median) > bound; })) continue;
            std::sort(column_sums, column_sums + 8);
            if (column_sums[7] > 3 * column_sums[3] + 48) continue;
            is_bg[by * BX + bx] = 1;
            energy[by * BX + bx] = mean_difference;
        }
    // Busy blocks well above the edge's own texture are no backdrop.
    std::vector<float> edge_energies;
    for (int by = 0; by < BY; ++by)
        for (int bx : {0, 1, 2, BX - 3, BX - 2, BX - 1})
            if (is_bg[by * BX + bx]) edge_energies.push_back(energy[by * BX + bx]);
    if (edge_energies.size() > 3) {
        std::nth_element(edge_energies.begin(), edge_energies.begin() + edge_energies.size() / 2, edge_energies.end());
        const float limit = 1.8f * edge_energies[edge_energies.size() / 2] + 4;
        for (int i = 0; i < BX * BY; ++i)
            if (is_bg[i] && energy[i] > limit) is_bg[i] = 0;
    }
    std::vector<uint8_t> pixels(size_t(W) * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) pixels[size_t(y) * W + x] = is_bg[(y / 8) * BX + x / 8];
    return pixels;
}

std::vector<Window> windows_of(const std::vector<int>& sums, int w, int h, int step_x, int step_y) {
    auto count = [&](int x, int y) { return sums[size_t(y) * (W + 1) + x]; };
    std::vector<Window> list;
    for (int y = 0; y + h <= H; y += step_y)
        for (int x = 0; x + w <= SW; x += step_x)
            if (count(x + w, y + h) - count(x, y + h) - count(x + w, y) + count(x, y) == w * h) list.push_back({x, y});
    return list;
}

// The mean of |S(x + 1) - S| + |S(y + 1) - S| over the window's every second row and column.
float window_score(const Plane& S, const Window& wnd, int w, int h) {
    float sum = 0;
    int n = 0;
    for (int y = wnd.y; y < wnd.y + h; y += 2)
        for (int x = wnd.x; x < wnd.x + w; x += 2) {
            const auto& p = S.at(x, y);
            for (int c = 0; c < 3; ++c) sum += std::abs(S.at(x + 1, y)[c] - p[c]) + std::abs(S.at(x, y + 1)[c] - p[c]);
            n += 1;
        }
    return sum / float(n);
}

struct Cell {
    std::array<float, 3> colour{};
    int16_t sx = 0, sy = 0;  // source position in S
    bool filled = false, known = false, same = false;
};

struct Canvas {
    int left = -16;
    int width = 0;
    std::vector<Cell> cells;
    Cell& at(int x, int y) { return cells[size_t(y) * width + (x - left)]; }
    const Cell& at(int x, int y) const { return cells[size_t(y) * width + (x - left)]; }
};

// Per-thread scratch of the cut tables: the cost and the chosen step per cell.
thread_local std::array<float, 48 * 48> cut_cost;

// A minimum-error path through a table of `length` rows of `across` cells each, neighbouring
// rows differing by at most one; lo[i] is row i's lowest allowed cell. Ties take the lower cell.
void min_cut(int length, int across, const int* lo, int* out) {
    float* cost = cut_cost.data();
    std::vector<float> total(size_t(length) * across);
    std::vector<int> from(size_t(length) * across, 0);
    const float none = 1e30f;
    for (int i = 0; i < length; ++i)
        for (int k = 0; k < across; ++k) {
            float best = 0;
            int arg = k;
            if (i > 0) {
                best = none;
                for (int d = -1; d <= 1; ++d) {
                    const int j = k + d;
                    if (j < 0 || j >= across) continue;
                    const float v = total[size_t(i - 1) * across + j];
                    if (v < best) best = v, arg = j;
                }
            }
            const float own = k < lo[i] ? none : cost[i * across + k];
            total[size_t(i) * across + k] = std::min(none, best + own);
            from[size_t(i) * across + k] = arg;
        }
    int k = 0;
    for (int j = 1; j < across; ++j)
        if (total[size_t(length - 1) * across + j] < total[size_t(length - 1) * across + k]) k = j;
    for (int i = length - 1; i >= 0; --i) {
        out[i] = k;
        k = from[size_t(i) * across + k];
    }
}

struct Candidate {
    Window wnd;
    float score;
    std::vector<float> profile;  // portrait screens: per window row, mean R + G + B minus the window's mean
};

struct Solver {
    const Picture& select;
    const Picture& comp;
    const Tuning& t;
    const std::vector<uint8_t>& masked;
    const Plane& S;
    const Plane& Hb;
    const Plane& Lb;
    const std::vector<Candidate>& cands;
    int pw, ph, col_ov, row_ov;
    int n;
    uint32_t random = 0x9E3779B9u;
    std::vector<float> usage{};  // 125 x 97 cells of 4 x 4 pixels
    std::vector<std::array<float, 3>> samples{};
    int patches = 0;
    float usek = float(settings().usek);
    Canvas canvas{};
    // Per candidate, its mean usage as last worked out; stale once a patch lands on its cells.
    std::vector<float> usage_mean = std::vector<float>(cands.size(), 0.0f);
    std::vector<uint8_t> usage_stale = std::vector<uint8_t>(cands.size(), 1);
    // Per patch: the overlap set's offsets in S from a window's corner, its canvas colours less
    // their mean, and one candidate's source pixels there.
    std::vector<int> set_offsets{};
    std::vector<std::array<float, 3>> set_deviations{};
    // Per candidate, the mean of its source pixels over the overlap set `mean_offsets`; a patch
    // with the same set as the last one finds them known.
    std::vector<int> mean_offsets{};
    std::vector<std::array<float, 3>> source_means = std::vector<std::array<float, 3>>(cands.size());
    std::vector<uint8_t> mean_known = std::vector<uint8_t>(cands.size(), 0);
    bool listed_by_row = std::is_sorted(cands.begin(), cands.end(),
                                        [](const Candidate& a, const Candidate& b) { return a.wnd.y < b.wnd.y; });

    std::array<float, 3> source(const Window& w, int side, int dx, int dy) const {
        return S.at(w.x + (side == 0 ? pw - 1 - dx : dx), w.y + dy);
    }

    void side_fill(int side, const EdgeSide& edge, FillSide& out) {
        Canvas& cv = canvas;  // both sides in the same cells
        cv.width = n + pw + 16;
        cv.cells.assign(size_t(cv.width) * H, Cell{});
        for (int r = 0; r < H; ++r) {
            if (masked[r]) continue;
            for (int x = -16; x <= -1; ++x) {
                const size_t i = size_t(r) * W + picture_column(side, -x - 1);
                if (!drawn(comp[i])) continue;
                Cell& c = cv.at(x, r);
                for (int ch = 0; ch < 3; ++ch) c.colour[ch] = float(channel(comp[i], ch));
                c.filled = c.known = true;
                c.same = x >= -8 && drawn(select[i]) && ((select[i] ^ comp[i]) & 0xFFFFFF) == 0;
            }
        }
        for (int px = -10; px < n; px += pw - col_ov) {
            int band = 0;
            for (int top0 = 0; top0 < H; top0 += ph - row_ov, ++band) {
                const int top = std::min(top0, H - ph);
                place_patch(cv, side, edge, px, top, band > 0);
                if (top0 + ph >= H) break;
            }
        }
        base_and_detail(cv, side, edge);
        output(cv, edge, out);
    }

    void place_patch(Canvas& cv, int side, const EdgeSide& edge, int px, int top, bool with_row_cut) {
        const int mid = top + ph / 2;
        const bool band_masked = masked[mid] != 0;
        // The texture's own energy at the picture's edge in these rows.
        float g = -1;
        if (!band_masked) {
            float sum = 0;
            int n_cells = 0;
            for (int r = top; r < top + ph && r + 1 < H; r += 2)
                for (int x = -16; x <= -2; ++x) {
                    const Cell& c = cv.at(x, r);
                    if (!(c.same || (c.known && x <= -9))) continue;
                    const Cell& right = cv.at(x + 1, r);
                    const Cell& below = cv.at(x, r + 1);
                    if (!right.filled || !below.filled) continue;
                    for (int ch = 0; ch < 3; ++ch)
                        sum += std::abs(right.colour[ch] - c.colour[ch]) + std::abs(below.colour[ch] - c.colour[ch]);
                    n_cells += 1;
                }
            if (n_cells >= 17) g = sum / float(n_cells);
        }
        // The overlap set on a staggered 3 x 3 grid.
        std::vector<std::pair<int, int>> set;  // dx, dy
        std::array<float, 3> canvas_mean{};
        for (int dy = 0, k = 0; dy < ph; dy += 3, ++k)
            for (int dx = (k & 1); dx < pw; dx += 3) {
                const Cell& c = cv.at(px + dx, top + dy);
                if (!c.filled) continue;
                set.push_back({dx, dy});
                for (int ch = 0; ch < 3; ++ch) canvas_mean[ch] += c.colour[ch];
            }
        if (!set.empty())
            for (float& v : canvas_mean) v /= float(set.size());
        set_offsets.clear();
        set_deviations.clear();
        for (auto [dx, dy] : set) {
            // Windows lie wholly inside S, so these never need the clamped look-up.
            set_offsets.push_back(dy * SW + (side == 0 ? pw - 1 - dx : dx));
            const Cell& c = cv.at(px + dx, top + dy);
            set_deviations.push_back(
                {c.colour[0] - canvas_mean[0], c.colour[1] - canvas_mean[1], c.colour[2] - canvas_mean[2]});
        }
        if (set_offsets != mean_offsets) {
            mean_offsets = set_offsets;
            std::fill(mean_known.begin(), mean_known.end(), 0);
        }
        std::vector<float> band_profile;
        const bool use_profile = t.portrait && !band_masked;
        if (use_profile) {
            band_profile.resize(ph);
            float mean = 0;
            for (int dy = 0; dy < ph; ++dy) {
                const auto& c = edge.colour[top + dy];
                band_profile[dy] = c[0] + c[1] + c[2];
                mean += band_profile[dy];
            }
            for (float& v : band_profile) v -= mean / float(ph);
        }

        const Candidate* best = nullptr;
        float best_score = 0;
        static constexpr int limits[3][2] = {{0, 48}, {49, 128}, {129, H}};
        auto consider = [&](const Candidate& cand) {
            const int d = std::abs(cand.wnd.y - top);
            random = random * 1664525u + 1013904223u;
            float score = float(random >> 28);
            if (!band_masked) score += float(d) * float(d) * t.vertical_weight;
            if (use_profile) {
                float sq = 0;
                for (int dy = 0; dy < ph; ++dy) {
                    const float v = cand.profile[dy] - band_profile[dy];
                    sq += v * v;
                }
                score += 2 * sq / float(ph);
            }
            if (t.portrait) score += usek * candidate_usage(cand);
            if (best && score >= best_score) return;
            float total = score;
            if (!set.empty()) {
                const std::array<float, 3>* corner = &S.px[size_t(cand.wnd.y) * SW + size_t(cand.wnd.x)];
                const std::array<float, 3>& source_mean = candidate_source_mean(cand, corner);
                float factor = 1;
                if (g >= 0) {
                    const float q = (cand.score - g) / std::max(g, 4.0f);
                    factor = 1 + 12 * q * q;
                }
                const float scale = 16.0f * factor / float(set.size());
                float sum = 0;
                for (size_t k = 0; k < set.size(); ++k) {
                    const std::array<float, 3>& dev = set_deviations[k];
                    const std::array<float, 3>& s = corner[set_offsets[k]];
                    for (int ch = 0; ch < 3; ++ch) {
                        const float v = dev[ch] - (s[ch] - source_mean[ch]);
                        sum += v * v;
                    }
                    if (best && score + sum * scale >= best_score) return;
                }
                total = score + sum * scale;
            }
            if (!best || total < best_score) {
                best = &cand;
                best_score = total;
            }
        };
        // The candidates are listed by row, so a tier's are the runs of rows top - hi .. top - lo
        // and top + lo .. top + hi, in list order.
        for (int tier = 0; tier < (band_masked ? 1 : 3) && !best; ++tier) {
            const int lo = limits[tier][0], hi = limits[tier][1];
            if (band_masked) {
                for (const Candidate& cand : cands) consider(cand);
            } else if (!listed_by_row) {
                for (const Candidate& cand : cands) {
                    const int d = std::abs(cand.wnd.y - top);
                    if (d >= lo && d <= hi) consider(cand);
                }
            } else if (lo == 0) {
                for (auto c = first_at(top - hi), end = first_at(top + hi + 1); c != end; ++c) consider(*c);
            } else {
                for (auto c = first_at(top - hi), end = first_at(top - lo + 1); c != end; ++c) consider(*c);
                for (auto c = first_at(top + lo), end = first_at(top + hi + 1); c != end; ++c) consider(*c);
            }
        }
        if (!best) best = &cands.front();
        // The source mean of the chosen window, for the cut costs.
        std::array<float, 3> source_mean{};
        for (auto [dx, dy] : set) {
            const auto s = source(best->wnd, side, dx, dy);
            for (int ch = 0; ch < 3; ++ch) source_mean[ch] += s[ch];
        }
        if (!set.empty())
            for (float& v : source_mean) v /= float(set.size());
        auto cost_at = [&](int dx, int dy) {
            const Cell& c = cv.at(px + dx, top + dy);
            if (!c.filled) return 0.0f;
            const auto s = source(best->wnd, side, dx, dy);
            float sum = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const float v = (c.colour[ch] - canvas_mean[ch]) - (s[ch] - source_mean[ch]);
                sum += v * v;
            }
            return std::min(sum, 1e10f);
        };
        // Vertical cut: per patch row, the first column taken from the source.
        int vcut[48], lo[48];
        for (int dy = 0; dy < ph; ++dy) {
            lo[dy] = 0;
            for (int dx = 0; dx < col_ov; ++dx) {
                cut_cost[dy * col_ov + dx] = cost_at(dx, dy);
                const Cell& c = cv.at(px + dx, top + dy);
                if (c.known && !c.same) lo[dy] = std::min(dx + 1, col_ov - 1);
            }
        }
        min_cut(ph, col_ov, lo, vcut);
        int hcut[48];
        if (with_row_cut) {
            int zero[48] = {};
            for (int dx = 0; dx < pw; ++dx)
                for (int dy = 0; dy < row_ov; ++dy) cut_cost[dx * row_ov + dy] = cost_at(dx, dy);
            min_cut(pw, row_ov, zero, hcut);
        }
        for (int dy = 0; dy < ph; ++dy)
            for (int dx = 0; dx < pw; ++dx) {
                Cell& c = cv.at(px + dx, top + dy);
                const bool keep_side = dx < vcut[dy] || (with_row_cut && dy < hcut[dx]);
                if (c.filled && keep_side) continue;
                if (c.known && !c.same) continue;
                const int sx = best->wnd.x + (side == 0 ? pw - 1 - dx : dx);
                c.colour = S.at(sx, best->wnd.y + dy);
                c.sx = int16_t(sx);
                c.sy = int16_t(best->wnd.y + dy);
                c.filled = true;
                c.known = false;
            }
        patches += 1;
        if (t.portrait) {
            const int x0 = best->wnd.x / 4, x1 = (best->wnd.x + pw - 1) / 4;
            const int y0 = best->wnd.y / 4, y1 = (best->wnd.y + ph - 1) / 4;
            for (int cy = y0; cy <= y1; ++cy)
                for (int cx = x0; cx <= x1; ++cx) usage[cy * 125 + cx] += 1;
            // Only windows from row 4 y0 - ph + 1 to row 4 y1 + 3 can share a cell with it.
            size_t first = 0, end = cands.size();
            if (listed_by_row) {
                first = size_t(first_at(4 * y0 - ph + 1) - cands.begin());
                end = size_t(first_at(4 * y1 + 4) - cands.begin());
            }
            for (size_t i = first; i < end; ++i) {
                const Window& w = cands[i].wnd;
                if (w.x / 4 <= x1 && x0 <= (w.x + pw - 1) / 4 && w.y / 4 <= y1 && y0 <= (w.y + ph - 1) / 4)
                    usage_stale[i] = 1;
            }
        }
    }

    // The first candidate at row y or below; the list must be listed by row.
    std::vector<Candidate>::const_iterator first_at(int y) const {
        return std::lower_bound(cands.begin(), cands.end(), y,
                                [](const Candidate& c, int row) { return c.wnd.y < row; });
    }

    const std::array<float, 3>& candidate_source_mean(const Candidate& cand, const std::array<float, 3>* corner) {
        const size_t i = size_t(&cand - cands.data());
        if (!mean_known[i]) {
            std::array<float, 3> mean{};
            for (const int offset : mean_offsets)
                for (int ch = 0; ch < 3; ++ch) mean[ch] += corner[offset][ch];
            for (float& v : mean) v /= float(mean_offsets.size());
            source_means[i] = mean;
            mean_known[i] = 1;
        }
        return source_means[i];
    }

    float candidate_usage(const Candidate& cand) {
        const size_t i = size_t(&cand - cands.data());
        if (usage_stale[i]) {
            usage_mean[i] = mean_usage(cand.wnd);
            usage_stale[i] = 0;
        }
        return usage_mean[i];
    }

    float mean_usage(const Window& w) const {
        float sum = 0;
        int n_cells = 0;
        for (int cy = w.y / 4; cy <= (w.y + ph - 1) / 4; ++cy)
            for (int cx = w.x / 4; cx <= (w.x + pw - 1) / 4; ++cx) {
                sum += usage[cy * 125 + cx];
                n_cells += 1;
            }
        return sum / float(n_cells);
    }

    float reach(int x) const { return x <= 0 ? float(x) : 96.0f * (1.0f - std::exp(-float(x) / 96.0f)); }

    void base_and_detail(Canvas& cv, int side, const EdgeSide& edge) {
        std::vector<float> reaches(size_t(cv.width));
        for (int x = cv.left; x < cv.left + cv.width; ++x) reaches[size_t(x - cv.left)] = reach(x);
        for (int r = 0; r < H; ++r) {
            const Plane& blurred = masked[r] ? Lb : Hb;
            for (int x = cv.left; x < cv.left + cv.width; ++x) {
                Cell& c = cv.at(x, r);
                if (!c.filled || c.known) continue;
                const auto& b = blurred.at(c.sx, c.sy);
                const float reach_x = reaches[size_t(x - cv.left)];
                for (int ch = 0; ch < 3; ++ch) c.colour[ch] += edge.colour[r][ch] - b[ch] + edge.slope[r][ch] * reach_x;
            }
        }
        if (!t.portrait || settings().streak <= 0) return;
        // The streak pass: horizontal smoothing outward, with texture put back from the samples.
        const int reach_cols = settings().streak;
        const bool own = settings().noise_own != 0 || samples.empty();
        const float strength = float(settings().noise);
        // Each row reads only its own cells as they were before the pass.
        std::vector<Cell> row_before(size_t(cv.width));
        for (int r = 0; r < H; ++r) {
            std::copy_n(&cv.at(cv.left, r), cv.width, row_before.begin());
            auto before = [&](int q) -> const Cell& { return row_before[size_t(q - cv.left)]; };
            for (int x = 0; x < cv.left + cv.width; ++x) {
                Cell& c = cv.at(x, r);
                if (!c.filled || c.known) continue;
                const Cell& was = before(x);
                std::array<float, 3> h{};
                int n_cells = 0;
                for (int q = x - reach_cols; q <= x + reach_cols; ++q) {
                    if (q == x || q < cv.left || q >= cv.left + cv.width) continue;
                    const Cell& o = before(q);
                    if (!o.filled) continue;
                    for (int ch = 0; ch < 3; ++ch) h[ch] += o.colour[ch];
                    n_cells += 1;
                }
                if (n_cells == 0)
                    h = was.colour;
                else
                    for (float& v : h) v /= float(n_cells);
                std::array<float, 3> noise{};
                if (!own) {
                    uint32_t a = uint32_t(x) * 0x9E3779B1u + 0x779B1000u;
                    a ^= uint32_t(side) * 0xC2B2AE3Du;
                    a ^= uint32_t(r) * 0x85EBCA77u;
                    a = (a ^ (a >> 15)) * 0x2C1B3C6Du;
                    const auto& sample = samples[(a ^ (a >> 12)) % samples.size()];
                    for (int ch = 0; ch < 3; ++ch) noise[ch] = sample[ch] * strength;
                } else {
                    std::array<float, 3> mean{};
                    int k = 0;
                    for (int q = x - 1; q <= x + 1; ++q) {
                        if (q >= cv.left + cv.width) continue;
                        const Cell& o = before(q);
                        if (!o.filled) continue;
                        for (int ch = 0; ch < 3; ++ch) mean[ch] += o.colour[ch];
                        k += 1;
                    }
                    for (int ch = 0; ch < 3; ++ch) noise[ch] = was.colour[ch] - mean[ch] / float(k);
                }
                const float tt = std::min(float(x) / 16.0f, 1.0f);
                for (int ch = 0; ch < 3; ++ch)
                    c.colour[ch] = was.colour[ch] + (h[ch] + noise[ch] - was.colour[ch]) * tt;
            }
        }
    }

    void output(const Canvas& cv, const EdgeSide& edge, FillSide& out) const {
        const int stride = n + overlap;
        out.pixels.assign(size_t(stride) * H * 3, 0);
        out.mask.assign(size_t(stride) * H, 0);
        for (int r = 0; r < H; ++r)
            for (int x = -overlap; x < n; ++x) {
                const Cell& c = cv.at(x, r);
                if (!c.filled || c.known || !(x >= 0 || c.same)) continue;
                const size_t i = size_t(r) * stride + size_t(x + overlap);
                out.mask[i] = 1;
                for (int ch = 0; ch < 3; ++ch)
                    out.pixels[i * 3 + ch] = int16_t(std::clamp(std::floor(c.colour[ch] + 0.5f), 0.0f, 255.0f));
            }
        out.edge_base.resize(size_t(H) * 3);
        out.edge_slope.resize(size_t(H) * 3);
        for (int r = 0; r < H; ++r)
            for (int ch = 0; ch < 3; ++ch) {
                out.edge_base[size_t(r) * 3 + ch] = edge.colour[r][ch];
                out.edge_slope[size_t(r) * 3 + ch] = edge.slope[r][ch];
            }
    }
};

}  // namespace

Windows candidate_windows(const std::vector<uint8_t>& background, bool portrait) {
    std::vector<int> sums(size_t(W + 1) * (H + 1), 0);
    if (background.size() == size_t(W) * H)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                sums[size_t(y + 1) * (W + 1) + x + 1] =
                    background[size_t(y) * W + x] + sums[size_t(y) * (W + 1) + x + 1] +
                    sums[size_t(y + 1) * (W + 1) + x] - sums[size_t(y) * (W + 1) + x];
    Windows out;
    out.list = windows_of(sums, 40, 24, 3, 2);
    if (out.list.size() <= 999) {
        out.width = 20;
        out.height = 12;
        out.list = portrait ? windows_of(sums, 20, 12, 1, 1) : windows_of(sums, 20, 12, 3, 2);
    }
    return out;
}

void thin_candidates(std::vector<Window>& list, bool quick) {
    if (!quick || list.size() <= 1200) return;
    const size_t k = list.size() / 1200 + 1;
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); i += k) list[kept++] = list[i];
    list.resize(kept);
}

FillResult solve(const Picture& select_in, const Picture& comp_in, int screen, int columns, bool quick) {
    const auto start = std::chrono::steady_clock::now();
    const size_t pixels = size_t(W) * H;
    Picture blank;
    if (select_in.size() != pixels || comp_in.size() != pixels) blank.assign(pixels, 0);
    const Picture& select = select_in.size() == pixels ? select_in : blank;
    const Picture& comp = comp_in.size() == pixels ? comp_in : blank;
    const Tuning t = tuning(screen);
    FillResult result;
    result.columns = uint32_t(std::max(columns, 0));
    result.ramp = 96.0f;
    result.mean_light = mean_light(select);
    result.masked_rows.assign(H, 0);
    if (t.portrait) std::fill(result.masked_rows.begin() + 68, result.masked_rows.begin() + 262, 1);
    result.quick = quick;
    // Called only to return: the result moves out.
    auto finish = [&] {
        result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return std::move(result);
    };
    const std::vector<uint8_t>& masked = result.masked_rows;

    EdgeSide edges[2];
    const SideStrip left = side_strip(select, 0);
    edges[0] = analyse_edge(select, left, 0, t, masked, result.side[0]);
    edges[1] = analyse_edge(select, side_strip(select, 1), 1, t, masked, result.side[1]);
    std::unique_ptr<Planes> planes = take_planes();
    struct GiveBack {
        std::unique_ptr<Planes>& planes;
        ~GiveBack() { give_back(std::move(planes)); }
    } give_back_at_return{planes};
    to_plane(left, planes->strip);
    const Plane& S = planes->strip;
    const std::vector<uint8_t> background = background_pixels(select, S, masked, edges, t);
    Windows windows = candidate_windows(background, t.portrait);
    if (windows.list.empty()) {
        for (FillSide& side : result.side) side = {};
        return finish();
    }
    const int pw = windows.width, ph = windows.height;
    thin_candidates(windows.list, quick);
    std::vector<Candidate> cands;
    cands.reserve(windows.list.size());
    for (const Window& w : windows.list) cands.push_back({w, window_score(S, w, pw, ph), {}});
    result.candidates = int32_t(cands.size());

    blur_rows(S, t.blur, planes->rows);
    blur_columns(planes->rows, planes->columns);
    const Plane& Hb = planes->rows;
    const Plane& Lb = planes->columns;
    Solver solver{
        select,     comp, t, masked, S, Hb, Lb, cands, pw, ph, pw == 40 ? 10 : 6, ph == 24 ? 8 : 4, int(result.columns),
        0x9E3779B9u};
    if (t.portrait) {
        solver.usage.assign(125 * 97, 0);
        std::vector<uint8_t> taken(size_t(W) * H, 0);
        for (const Candidate& c : cands)
            for (int y = c.wnd.y + 1; y < c.wnd.y + ph - 1; ++y)
                for (int x = c.wnd.x + 1; x < c.wnd.x + pw - 1; ++x) taken[size_t(y) * W + x] = 1;
        solver.samples.reserve(size_t(std::count(taken.begin(), taken.end(), uint8_t(1))));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < SW; ++x) {
                if (!taken[size_t(y) * W + x]) continue;
                std::array<float, 3> mean{};
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        for (int ch = 0; ch < 3; ++ch) mean[ch] += S.at(x + dx, y + dy)[ch] / 9.0f;
                const auto& p = S.at(x, y);
                solver.samples.push_back({p[0] - mean[0], p[1] - mean[1], p[2] - mean[2]});
            }
        for (Candidate& c : cands) {
            c.profile.resize(ph);
            float total = 0;
            for (int dy = 0; dy < ph; ++dy) {
                float row = 0;
                for (int dx = 0; dx < pw; ++dx) {
                    const auto& p = S.at(c.wnd.x + dx, c.wnd.y + dy);
                    row += p[0] + p[1] + p[2];
                }
                c.profile[dy] = row / float(pw);
                total += c.profile[dy];
            }
            for (float& v : c.profile) v -= total / float(ph);
        }
    }
    for (int s = 0; s < 2; ++s) solver.side_fill(s, edges[s], result.side[s]);
    result.patches = solver.patches;
    result.vignette = t.portrait;
    result.ramp = t.ramp;
    result.has_background = true;
    return finish();
}

}  // namespace wide_select
