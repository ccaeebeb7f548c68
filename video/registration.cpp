// Keeping each layer's seen memory registered at line 0: which map point each screen pixel of
// the layer shows this frame. The scroll change predicts it; the remembered pixels confirm it or,
// when the game redrew its name table shifted by whole tiles, find the shift nearby, wider or
// over the whole record.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "video/tile_gen.h"
#include "video/tile_ram.h"
#include "video/tile_rows.h"

namespace video {
namespace {

bool no_global() {
    static const bool on = std::getenv("QZ3_NO_GLOBAL") != nullptr;
    return on;
}

bool same_pixel(uint16_t a, uint16_t b) {
    if (transparent(a) != transparent(b)) return false;
    if (transparent(a)) return true;
    for (int shift = 0; shift < 15; shift += 5)
        if (std::abs(int((a >> shift) & 31) - int((b >> shift) & 31)) > 3) return false;
    return true;
}

// matches / samples of a at least `percent` per cent of b's, by cross-multiplication.
bool ratio_at_least(const SeenCandidate& a, const SeenCandidate& b, int percent) {
    return int64_t(a.matches) * b.samples * 100 >= int64_t(b.matches) * a.samples * percent;
}

int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

bool at_least_90(const SeenCandidate& c) { return c.matches >= 0 && int64_t(c.matches) * 10 >= int64_t(c.samples) * 9; }

}  // namespace

void note_row_xs(Registration& r) {
    r.row_xs.assign(seen_height, Registration::unscanned);
    r.rows_known = true;
}

// A seen row's least and greatest map x, for the searches once the previous shift failed.
Registration::RowXs row_xs_of(const SeenLayer& s, int row) {
    const int32_t* xs = s.seen_x.data() + size_t(row) * seen_width;
    int32_t first = INT32_MAX, last = INT32_MIN;
#ifdef QZ3_TILE_ROWS_SSE2
    // Four cells at a time; an empty cell counts as the greatest x for the least and, being
    // the least number there is, never raises the greatest.
    static_assert(seen_empty == INT32_MIN && seen_width % 4 == 0);
    const __m128i empty = _mm_set1_epi32(seen_empty), most = _mm_set1_epi32(INT32_MAX);
    __m128i low = most, high = empty;
    for (int i = 0; i < seen_width; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(xs + i));
        const __m128i none = _mm_cmpeq_epi32(x, empty);
        const __m128i x_or_most = _mm_or_si128(_mm_and_si128(none, most), _mm_andnot_si128(none, x));
        const __m128i lower = _mm_cmplt_epi32(x_or_most, low), higher = _mm_cmpgt_epi32(x, high);
        low = _mm_or_si128(_mm_and_si128(lower, x_or_most), _mm_andnot_si128(lower, low));
        high = _mm_or_si128(_mm_and_si128(higher, x), _mm_andnot_si128(higher, high));
    }
    alignas(16) int32_t lows[4], highs[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
    for (int lane = 0; lane < 4; ++lane) {
        first = std::min(first, lows[lane]);
        last = std::max(last, highs[lane]);
    }
#else
    for (int i = 0; i < seen_width; ++i) {
        const int32_t x = xs[i];
        if (x == seen_empty) continue;
        first = std::min(first, x);
        last = std::max(last, x);
    }
#endif
    return {first, last};
}

void TileGen::register_seen_layers(const tk::Tarsus& board) { search_maps(board); }

SeenCandidate TileGen::sample_offset(int dx, int dy, int step) const { return sample_offset(dx, dy, step, 0); }

// With samples_per_miss above 0, sampling stops once fewer samples than that per miss are left
// even if every point still to come were a matching sample: the caller's test, which needs at
// least that many, has failed by then whatever the rest would give.
SeenCandidate TileGen::sample_offset(int dx, int dy, int step, int64_t samples_per_miss) const {
    const Registration& r = registration;
    const SeenLayer& s = *r.layer;
    const int every = std::max(step / 6, 1);
    const int rows = (registration_rows + every - 1) / every, columns = (registration_columns + every - 1) / every;
    const int32_t* xs = s.seen_x.data();
    const int32_t* ys = s.seen_y.data();
    const uint16_t* colours = s.seen_colour.data();
    SeenCandidate c{dx, dy, 0, 0};
    for (int gy = 0; gy < registration_rows; gy += every) {
        const int32_t y = r.py + 8 * dy + 1 + 6 * gy;
        const size_t row = SeenLayer::cell(0, y);
        const uint16_t* grid = r.grid.data() + gy * registration_columns;
        const int32_t x0 = r.px + 8 * dx + 2;
        int gx_from = 0, gx_to = registration_columns;
        if (r.rows_known) {
            // The grid's columns whose map x lies inside the row's: a multiple of `every`
            // from the first on, to the last.
            Registration::RowXs& xs_of_row = r.row_xs[row / seen_width];
            if (xs_of_row.first == Registration::unscanned.first) xs_of_row = row_xs_of(s, int(row / seen_width));
            if (xs_of_row.first > xs_of_row.last) continue;
            const int64_t stride = int64_t(6) * every;
            const int64_t first_step = floor_div(int64_t(xs_of_row.first) - x0 + stride - 1, stride);
            const int64_t last_step = floor_div(int64_t(xs_of_row.last) - x0, stride);
            gx_from = int(std::clamp<int64_t>(first_step * every, 0, registration_columns));
            gx_to = int(std::clamp<int64_t>(last_step * every + 1, 0, registration_columns));
        }
        int32_t x = x0 + 6 * gx_from;
        for (int gx = gx_from; gx < gx_to; gx += every, x += 6 * every) {
            const size_t at = row + (uint32_t(x) & (seen_width - 1));
            if (xs[at] != x || ys[at] != y) continue;
            ++c.samples;
            const uint16_t shown = grid[gx], remembered = colours[at];
            if (shown == remembered || same_pixel(shown, remembered)) {
                ++c.matches;
            } else if (samples_per_miss > 0) {
                const int64_t left = int64_t(rows - 1 - gy / every) * columns + (columns - 1 - gx / every);
                if (samples_per_miss * (c.samples - c.matches) > c.samples + left) return c;
            }
        }
    }
    return c;
}

void TileGen::score_position(int x_from, int x_to, int y_from, int y_to, int step) {
    Registration& r = registration;
    r.candidates.clear();
    struct Coarse {
        int dx, dy, score;
    };
    std::vector<Coarse> coarse;
    int highest = -1;
    for (int dy = y_from; dy <= y_to; ++dy)
        for (int dx = x_from; dx <= x_to; ++dx) {
            const SeenCandidate c = sample_offset(dx, dy, 2 * step);
            const int score = c.samples < 40 ? -1 : int(int64_t(c.matches) * 1000 / c.samples);
            coarse.push_back({dx, dy, score});
            highest = std::max(highest, score);
        }
    const SeenLayer& s = *r.layer;
    auto distance = [&](const SeenCandidate& c) { return std::abs(c.dx - s.shift_x) + std::abs(c.dy - s.shift_y); };
    for (const Coarse& o : coarse) {
        if (o.score >= 0 && o.score < highest - 50) continue;
        const SeenCandidate c = sample_offset(o.dx, o.dy, step);
        if (c.samples < 150) continue;
        r.candidates.push_back(c);
        SeenCandidate& best = r.best;
        const bool clearly_better = int64_t(c.samples) * best.matches + int64_t(c.samples) * best.samples / 100 <
                                    int64_t(best.samples) * c.matches;
        if (best.matches < 0 || clearly_better || (distance(c) < distance(best) && ratio_at_least(c, best, 100)))
            best = c;
    }
}

void TileGen::search_maps(const tk::Tarsus& board) {
    const uint8_t* ram = board.tile_ram.data();
    const uint32_t* regs = current_regs(board);
    for (int n = 0; n < 4; ++n) {
        SeenLayer& s = seen[size_t(n)];
        const LayerLine layer = layer_line(ram, regs, n, 0);
        if (!layer.on || layer.front || !s.has_storage()) continue;
        if (n == 3 && (backdrop.map_placed || backdrop.map_known)) {
            // The stage map serves the backdrop; registration starts over when it stops.
            s.last_scroll_x = -1;
            continue;
        }
        const int32_t sx = layer.x_scroll & 511, sy = layer.y_scroll;
        s.ambiguous = 0;
        if (s.lost || s.last_scroll_x < 0) {
            s.base_x = s.last_scroll_x = sx;
            s.base_y = s.last_scroll_y = sy;
            continue;
        }

        Registration& r = registration;
        r.layer = &s;
        r.px = s.base_x + scroll_difference(sx - s.last_scroll_x);
        r.py = s.base_y + scroll_difference(sy - s.last_scroll_y);
        r.best = SeenCandidate{};
        r.candidates.clear();
        for (int gy = 0; gy < registration_rows; ++gy)
            for (int gx = 0; gx < registration_columns; ++gx) {
                const uint32_t x = uint32_t(2 + 6 * gx + sx), y = uint32_t(1 + 6 * gy + sy);
                const uint16_t entry = name_entry(ram, n, (y >> 3) & 63, (x >> 3) & 63);
                r.grid[size_t(gy * registration_columns + gx)] = tile_pixel(ram, entry, layer.four_bit, x & 7, y & 7);
            }

        // Whether the previous shift still holds everywhere: the first miss settles it.
        const SeenCandidate previous = sample_offset(s.shift_x, s.shift_y, 6, INT32_MAX);
        if (previous.matches == previous.samples && previous.samples >= 150) {
            // Only its rivals are measured, and only until one rivals it: that one alone makes the
            // registration ambiguous.
            r.best = previous;
            r.candidates.push_back(previous);
            for (int dy = s.shift_y - 2; dy <= s.shift_y + 2 && r.candidates.size() < 2; ++dy)
                for (int dx = s.shift_x - 3; dx <= s.shift_x + 3 && r.candidates.size() < 2; ++dx) {
                    if (dx == s.shift_x && dy == s.shift_y) continue;
                    // 5 % of the samples may fail.
                    const SeenCandidate coarse = sample_offset(dx, dy, 12, 20);
                    if (coarse.samples <= 39 || int64_t(coarse.matches) * 1000 < int64_t(coarse.samples) * 950)
                        continue;
                    // 98 % of the best's ratio, which is 1: 2 % of the samples may fail.
                    const SeenCandidate fine = sample_offset(dx, dy, 6, 50);
                    if (fine.samples >= 150 && ratio_at_least(fine, r.best, 98)) r.candidates.push_back(fine);
                }
        } else {
            // The searches try dozens to thousands of offsets, most of which meet few remembered
            // pixels: they sample only inside each row's map x.
            note_row_xs(r);
            score_position(s.shift_x - 3, s.shift_x + 3, s.shift_y - 2, s.shift_y + 2, 6);
            if (!at_least_90(r.best)) {
                r.best = SeenCandidate{};
                score_position(-12, 12, -8, 8, 12);
            }
            if (!at_least_90(r.best) && !no_global()) {
                r.best = SeenCandidate{};
                r.candidates.clear();
                struct Coarse {
                    int dx, dy, score;
                };
                std::vector<Coarse> coarse;
                for (int dy = -16; dy <= 16; ++dy)
                    for (int dx = -128; dx <= 127; ++dx) {
                        // 10 % of the samples may fail.
                        const SeenCandidate c = sample_offset(dx, dy, 24, 10);
                        if (c.samples > 39 && at_least_90(c))
                            coarse.push_back({dx, dy, int(int64_t(c.matches) * 1000 / c.samples)});
                    }
                std::stable_sort(coarse.begin(), coarse.end(),
                                 [](const Coarse& a, const Coarse& b) { return a.score > b.score; });
                for (size_t i = 0; i < coarse.size() && i < 12; ++i) {
                    const SeenCandidate c = sample_offset(coarse[i].dx, coarse[i].dy, 6);
                    if (c.samples < 150) continue;
                    r.candidates.push_back(c);
                    if (r.best.matches < 0 || int64_t(c.matches) * r.best.samples > int64_t(r.best.matches) * c.samples)
                        r.best = c;
                }
            }
        }

        int32_t shift_x = 0, shift_y = 0;
        if (r.best.matches >= 0) {
            if (!at_least_90(r.best)) {
                std::fill(s.seen_x.begin(), s.seen_x.end(), seen_empty);
                s.lost = 1;
            } else {
                shift_x = r.best.dx;
                shift_y = r.best.dy;
            }
            if (r.best.samples > 0)
                for (const SeenCandidate& c : r.candidates)
                    if ((c.dx != r.best.dx || c.dy != r.best.dy) && ratio_at_least(c, r.best, 98)) s.ambiguous = 1;
        }
        s.shift_x = shift_x;
        s.shift_y = shift_y;
        s.base_x = r.px + 8 * shift_x;
        s.base_y = r.py + 8 * shift_y;
        s.last_scroll_x = sx;
        s.last_scroll_y = sy;
        r.layer = nullptr;
        r.rows_known = false;
    }
}

}  // namespace video
