// The fill options, the simple fills and the seam where the front layer meets the wide picture.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "extras/pixels.h"
#include "extras/select_fill.h"

namespace wide_select {

namespace {

constexpr size_t picture_pixels = size_t(picture_width) * picture_height;
constexpr size_t side_pixels = size_t(side_width) * picture_height;

// Side picture column of fill column m (0 next to the picture), and the fill's width.
int side_column(int side, int m) { return side == 0 ? 255 - m : 750 + m; }
int fill_width(int side, int count) { return side == 0 ? count : count + 2; }
// Picture column of edge column c.
int picture_column(int side, int c) { return side == 0 ? c : strip_width - 1 - c; }

uint32_t blend(uint32_t a, uint32_t b, int k, int d) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const double va = channel(a, c), vb = channel(b, c);
        out |= clamp_byte(int(va + (vb - va) * k / d + 0.5)) << (8 * c);
    }
    return out;
}

// Mean R + G + B of the strip's even columns 0..62 over every fourth row.
double strip_light(const SideStrip& strip) {
    int64_t sum = 0;
    for (int r = 0; r < picture_height; r += 4)
        for (int c = 0; c < 64; c += 2) sum += light_of(strip.at(r, c));
    return double(sum) / 3072.0;
}

void make_segments(FillState& state, const Picture& select, int side, double light, int screen) {
    state.light[side] = light;
    state.runs[side] = edge_runs(state.strips[side], select, side);
    std::vector<Segment>& list = state.segments[side];
    list.clear();
    state.row_segment[side].assign(picture_height, -1);
    for (int b = 0; b < bands; ++b) {
        const int run = state.runs[side][b];
        if (run < 0) continue;
        const int t = std::max(run, 8);
        if (!list.empty() && list.back().end == 8 * b && std::abs(t - list.back().period) <= 4) {
            list.back().end = 8 * b + 8;
            list.back().period = std::min(list.back().period, t);
        } else {
            list.push_back({8 * b, 8 * b + 8, t});
        }
    }
    for (size_t i = 0; i < list.size(); ++i)
        for (int r = list[i].start; r < list[i].end; ++r) state.row_segment[side][r] = int16_t(i);
    if (logging()) {
        std::fprintf(stderr, "(wide select) screen %d side %d lum %.0f segments", screen, side, light);
        for (const Segment& s : list) std::fprintf(stderr, " %d-%d:%d", s.start, s.end, s.period);
        std::fprintf(stderr, "\n");
    }
}

// Each flagged row with a segment repeats its edge band mirrored: 0..p-1, p-1..0, ...
void mirrored_tiling(const FillState& state, Picture& side, int count) {
    for (int s = 0; s < 2; ++s) {
        const SideStrip& strip = state.strips[s];
        for (int r = 0; r < picture_height; ++r) {
            if (!strip.rows[r] || state.row_segment[s].empty()) continue;
            const int h = state.row_segment[s][r];
            if (h < 0) continue;
            const int p = state.segments[s][h].period;
            uint32_t* out = side.data() + size_t(r) * side_width;
            for (int m = 0; m < fill_width(s, count); ++m) {
                const int g = m % (2 * p);
                out[side_column(s, m)] = strip.at(r, g < p ? g : 2 * p - 1 - g);
            }
        }
    }
}

// Option 5: the tiling darkened outward, blended into a darkened smear from column 12 on.
void tiling_into_smear(FillState& state, Picture& side, int count) {
    const Picture tiles = side;
    smear(state, side, count, 0.45);
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < picture_height; ++r) {
            if (!state.strips[s].rows[r]) continue;
            for (int m = 0; m < fill_width(s, count); ++m) {
                const size_t i = size_t(r) * side_width + side_column(s, m);
                const double k = 1.0 - std::min(m / 200.0, 1.0) * 0.45;
                const double d = std::clamp((m - 12) / 84.0, 0.0, 1.0);
                const double w = d * d * (3 - 2 * d);
                int v[3];
                for (int c = 0; c < 3; ++c) {
                    const double tile = int(channel(tiles[i], c) * k);
                    v[c] = int(tile + (channel(side[i], c) - tile) * w + 0.5);
                }
                side[i] = opaque(v[0], v[1], v[2]);
            }
        }
}

// The base of options 2 and 6: the smear moved to the composite's colours at the edge and, on
// the portrait screen, blended straight down over the portrait's rows.
void base_fill(FillState& state, const Picture& select, const Picture& front, const Picture& back, Picture& side,
               int count, int screen) {
    state.strips[0] = side_strip(select, 0);
    state.strips[1] = side_strip(select, 1);
    smear(state, side, count, 0.0);
    const Picture comp = composite(front, back);
    for (int s = 0; s < 2; ++s) {
        const std::array<int, 3> shift = edge_shift(select, comp, s);
        for (int r = 0; r < picture_height; ++r)
            for (int m = 0; m < fill_width(s, count); ++m) {
                uint32_t& p = side[size_t(r) * side_width + side_column(s, m)];
                if (!drawn(p)) continue;
                p = (p & 0xFF000000u) | clamp_byte(channel(p, 0) + shift[0]) |
                    clamp_byte(channel(p, 1) + shift[1]) << 8 | clamp_byte(channel(p, 2) + shift[2]) << 16;
            }
    }
    if (screen == 20)
        for (int x = 0; x < side_width; x = x == 255 ? 750 : x + 1) {
            const uint32_t top = side[size_t(67) * side_width + x];
            const uint32_t bottom = side[size_t(262) * side_width + x];
            for (int k = 1; k <= 194; ++k) side[size_t(67 + k) * side_width + x] = blend(top, bottom, k, 195);
        }
}

}  // namespace

Settings& settings() {
    static Settings s = [] {
        Settings made;
        made.sync = std::getenv("QZ3_WIDE_SELECT_SYNC") != nullptr;
        made.plate_log = std::getenv("QZ3_WIDE_SELECT_PLATE_LOG") != nullptr;
        return made;
    }();
    return s;
}

int64_t now_ns() {
    if (settings().now) return settings().now();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool logging() { return std::getenv("QZ3_WIDE_SELECT_LOG") != nullptr; }

Picture composite(const Picture& front, const Picture& back) {
    Picture out(picture_pixels, 0);
    if (front.size() != picture_pixels || back.size() != picture_pixels) return out;
    for (size_t i = 0; i < picture_pixels; ++i) out[i] = drawn(front[i]) ? front[i] : back[i];
    return out;
}

double mean_light(const Picture& select) {
    int64_t sum = 0, n = 0;
    for (size_t i = 0; i < select.size(); i += 7)
        if (drawn(select[i])) {
            sum += light_of(select[i]);
            n += 1;
        }
    return n == 0 ? 0.0 : double(sum) / double(n);
}

void update(int option, int screen, const Picture& select, const Picture& wide, Picture& side, FillState& state,
            int count, const Picture& front, const Picture& back, uint64_t frame) {
    side.assign(side_pixels, 0);
    if (select.size() != picture_pixels) return;
    if (option == 4) {
        if (wide.size() != side_pixels) return;
        for (int r = 0; r < picture_height; ++r) {
            const size_t row = size_t(r) * side_width;
            std::memcpy(side.data() + row, wide.data() + row, 256 * sizeof(uint32_t));
            std::memcpy(side.data() + row + 752, wide.data() + row + 752, 256 * sizeof(uint32_t));
        }
        return;
    }
    count = std::clamp(count, 0, 256);
    if (option == 2 || option == 6) {
        if (screen == 19) screen = 20;
        if (!state.faded_in) {
            if (frame == state.cached_frame && screen == state.cached_screen && count == state.cached_count &&
                state.cached_side.size() == side.size()) {
                side = state.cached_side;
            } else {
                base_fill(state, select, front, back, side, count, screen);
                state.cached_side = side;
                state.cached_frame = frame;
                state.cached_screen = screen;
                state.cached_count = count;
            }
        }
        fill(screen, select, front, back, side, state, count, option == 6, frame);
        return;
    }
    if (option != 1 && option != 3 && option != 5) return;

    state.strips[0] = side_strip(select, 0);
    state.strips[1] = side_strip(select, 1);
    for (int s = 0; s < 2; ++s) {
        const double light = strip_light(state.strips[s]);
        const bool keep = screen == state.segment_screen && option == state.segment_option &&
                          !state.row_segment[s].empty() && 1.25 * state.light[s] + 6 >= light;
        if (!keep) make_segments(state, select, s, light, screen);
    }
    state.segment_screen = screen;
    state.segment_option = option;

    if (option == 1 || option == 5) mirrored_tiling(state, side, count);
    if (option == 5) tiling_into_smear(state, side, count);
    if (option == 3) smear(state, side, count, 0.6);
}

SideStrip side_strip(const Picture& select, int side) {
    SideStrip strip;
    strip.pixels.assign(size_t(strip_width) * picture_height, 0);
    if (select.size() != picture_pixels) return strip;
    for (int r = 0; r < picture_height; ++r) {
        uint32_t* row = strip.pixels.data() + size_t(r) * strip_width;
        const uint32_t* in = select.data() + size_t(r) * picture_width;
        for (int c = 0; c < strip_width; ++c) {
            row[c] = in[picture_column(side, c)];
            if (drawn(row[c])) strip.rows[r] = 1;
        }
        // Gaps of up to 8 undrawn pixels between drawn ones are closed by a straight blend.
        int last = -1;
        for (int c = 0; c < strip_width; ++c) {
            if (!drawn(row[c])) continue;
            const int d = c - last;
            if (last >= 0 && d >= 2 && d <= 9)
                for (int k = 1; k < d; ++k) row[last + k] = blend(row[last], row[c], k, d) | 0xFF000000u;
            last = c;
        }
    }
    for (int c = 0; c < strip_width; ++c) {
        int first = -1, last = -1;
        for (int r = 0; r < picture_height; ++r) {
            uint32_t& p = strip.pixels[size_t(r) * strip_width + c];
            if (!drawn(p)) continue;
            if (last >= 0 && r - last >= 2) {
                const uint32_t a = strip.pixels[size_t(last) * strip_width + c];
                for (int k = 1; k < r - last; ++k)
                    strip.pixels[size_t(last + k) * strip_width + c] = blend(a, p, k, r - last) | 0xFF000000u;
            }
            if (first < 0) first = r;
            last = r;
        }
        if (first < 0) continue;
        for (int r = 0; r < first; ++r)
            strip.pixels[size_t(r) * strip_width + c] = strip.pixels[size_t(first) * strip_width + c];
        for (int r = last + 1; r < picture_height; ++r)
            strip.pixels[size_t(r) * strip_width + c] = strip.pixels[size_t(last) * strip_width + c];
    }
    for (int r = 0; r < picture_height; ++r) {
        if (strip.rows[r]) continue;
        const uint32_t* row = strip.pixels.data() + size_t(r) * strip_width;
        strip.rows[r] = std::any_of(row, row + strip_width, [](uint32_t p) { return p != 0; });
    }
    return strip;
}

std::array<int32_t, bands> edge_runs(const SideStrip& strip, const Picture& select, int side) {
    std::array<int32_t, bands> runs;
    const bool with_select = select.size() == picture_pixels;
    for (int b = 0; b < bands; ++b) {
        runs[b] = -1;
        const int top = 8 * b;
        if (std::none_of(strip.rows.begin() + top, strip.rows.begin() + top + 8, [](uint8_t f) { return f != 0; }))
            continue;
        auto colour = [&](int c, double out[3]) {
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int r = top; r < top + 8; ++r) sum += channel(strip.at(r, c), ch);
                out[ch] = sum * 0.125;
            }
        };
        double slow[3], fast[3], here[3];
        colour(0, slow);
        std::copy(slow, slow + 3, fast);
        int run = 160;
        for (int c = 1; c < 160; ++c) {
            colour(c, here);
            int undrawn = 0;
            if (with_select)
                for (int r = top; r < top + 8; ++r)
                    undrawn += !drawn(select[size_t(r) * picture_width + picture_column(side, c)]);
            double to_slow = 0, to_fast = 0;
            for (int ch = 0; ch < 3; ++ch) {
                to_slow += std::abs(here[ch] - slow[ch]);
                to_fast += std::abs(here[ch] - fast[ch]);
            }
            if (undrawn > 4 || to_slow > 45 || to_fast > 120) {
                run = c;
                break;
            }
            for (int ch = 0; ch < 3; ++ch) {
                slow[ch] += 0.3 * (here[ch] - slow[ch]);
                if (c <= 3) fast[ch] += 0.5 * (here[ch] - fast[ch]);
            }
        }
        runs[b] = run;
    }
    return runs;
}

void smear(const FillState& state, Picture& side, int count, double darkening) {
    if (side.size() != side_pixels) return;
    for (int s = 0; s < 2; ++s) {
        const SideStrip& strip = state.strips[s];
        if (strip.pixels.size() != size_t(strip_width) * picture_height) continue;
        int edge[picture_height][3] = {};
        for (int r = 0; r < picture_height; ++r) {
            if (!strip.rows[r]) continue;
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int k = 0; k < 8; ++k) sum += channel(strip.at(r, k), c);
                edge[r][c] = sum / 8;
            }
        }
        for (int r = 0; r < picture_height; ++r) {
            if (!strip.rows[r]) continue;
            double smooth[3] = {};
            int n = 0;
            for (int q = std::max(0, r - 10); q <= std::min(picture_height - 1, r + 10); ++q) {
                if (!strip.rows[q]) continue;
                for (int c = 0; c < 3; ++c) smooth[c] += edge[q][c];
                n += 1;
            }
            for (double& v : smooth) v /= n;
            uint32_t* out = side.data() + size_t(r) * side_width;
            for (int m = 0; m < fill_width(s, count); ++m) {
                const double a = std::min(m / 24.0, 1.0);
                const double k = 1.0 - std::min(m / 200.0, 1.0) * darkening;
                int v[3];
                for (int c = 0; c < 3; ++c) v[c] = int((a * smooth[c] + (1 - a) * edge[r][c]) * k);
                out[side_column(s, m)] = opaque(v[0], v[1], v[2]);
            }
        }
    }
}

std::array<int, 3> edge_shift(const Picture& select, const Picture& comp, int side) {
    std::array<int, 3> shift{};
    if (select.size() != picture_pixels || comp.size() != picture_pixels) return shift;
    std::vector<int> values[3];
    for (int r = 0; r < picture_height; r += 2)
        for (int c = 0; c < 16; ++c) {
            const size_t i = size_t(r) * picture_width + picture_column(side, c);
            if (!drawn(select[i])) continue;
            for (int ch = 0; ch < 3; ++ch) values[ch].push_back(channel(comp[i], ch) - channel(select[i], ch));
        }
    for (int ch = 0; ch < 3; ++ch) {
        std::vector<int>& v = values[ch];
        if (v.size() <= 31) continue;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        shift[ch] = v[v.size() / 2];
    }
    return shift;
}

void edge_rows(Picture& front, const Picture& select, Picture& side, int count, int first, int last) {
    if (front.size() != picture_pixels || select.size() != picture_pixels || side.size() != side_pixels) return;
    count = std::clamp(count, 0, 256);
    auto at = [](int r, int s, int c) { return size_t(r) * picture_width + picture_column(s, c); };
    auto left_alone = [&](int r) { return r >= first && r < last; };
    for (int s = 0; s < 2; ++s) {
        bool covered[picture_height] = {};
        for (int r = 0; r < picture_height; ++r) {
            if (left_alone(r)) continue;
            const uint32_t edge = front[at(r, s, 0)];
            int walked = 0;
            for (; walked < 24; ++walked) {
                const uint32_t f = front[at(r, s, walked)], p = select[at(r, s, walked)];
                if (drawn(f) && drawn(p) && distance(f, p) <= 36) break;
                if (!drawn(f) || distance(f, edge) > 39) break;
            }
            covered[r] = walked > 11;
        }

        // Thin runs of covered rows (a line of the front layer's text reaching the edge) carry
        // the front layer's edge colour out over the fill.
        for (int r = 0; r < picture_height;) {
            if (!covered[r]) {
                ++r;
                continue;
            }
            int end = r;
            while (end < picture_height && covered[end]) ++end;
            if (end == picture_height && r < picture_height - 3) break;
            if (end - r <= 3)
                for (int q = r; q < end; ++q) {
                    uint32_t* out = side.data() + size_t(q) * side_width;
                    if (!drawn(out[s == 0 ? 255 : 752])) continue;
                    const uint32_t edge = front[at(q, s, 0)];
                    for (int m = 0; m < fill_width(s, count); ++m) out[side_column(s, m)] = edge;
                }
            r = end;
        }

        // The outermost columns of the front layer that differ from the select picture while
        // the columns further in agree with it: the seam shows the select picture there.
        for (int c = 0; c < 3; ++c) {
            auto seam = [&](int r) {
                if (left_alone(r) || covered[r]) return false;
                const uint32_t f = front[at(r, s, c)], p = select[at(r, s, c)];
                if (!drawn(f) || (drawn(p) && distance(f, p) < 37)) return false;
                const uint32_t fi = front[at(r, s, c + 3)], pi = select[at(r, s, c + 3)];
                if (!drawn(fi)) return true;
                return drawn(pi) && distance(fi, pi) <= 36;
            };
            for (int r = 0; r < picture_height;) {
                if (!seam(r)) {
                    ++r;
                    continue;
                }
                int end = r;
                while (end < picture_height && seam(end)) ++end;
                if (end - r > 5)
                    for (int q = r; q < end; ++q) {
                        const uint32_t p = select[at(q, s, c)];
                        front[at(q, s, c)] = drawn(p) ? p : 0;
                    }
                r = end;
            }
        }
    }
}

}  // namespace wide_select
