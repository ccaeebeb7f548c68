// Keeping each layer's seen memory registered at line 0: which map point each screen pixel of
// the layer shows this frame. The scroll change predicts it; the remembered pixels confirm it or,
// when the game redrew its name table shifted by whole tiles, find the shift nearby, wider or
// over the whole record.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "video/tile_gen.h"
#include "video/tile_ram.h"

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

bool at_least_90(const SeenCandidate& c) { return c.matches >= 0 && int64_t(c.matches) * 10 >= int64_t(c.samples) * 9; }

}  // namespace

void TileGen::register_seen_layers(const tk::Tarsus& board) { search_maps(board); }

SeenCandidate TileGen::sample_offset(int dx, int dy, int step) const { return sample_offset(dx, dy, step, INT32_MAX); }

// Sampling stops once more than `most_misses` samples have failed: the caller's test has failed
// by then whatever the rest would give.
SeenCandidate TileGen::sample_offset(int dx, int dy, int step, int32_t most_misses) const {
    const Registration& r = registration;
    const SeenLayer& s = *r.layer;
    const int every = std::max(step / 6, 1);
    SeenCandidate c{dx, dy, 0, 0};
    for (int gy = 0; gy < registration_rows; gy += every) {
        const int32_t y = r.py + 8 * dy + 1 + 6 * gy;
        for (int gx = 0; gx < registration_columns; gx += every) {
            const int32_t x = r.px + 8 * dx + 2 + 6 * gx;
            const uint32_t at = SeenLayer::cell(x, y);
            if (!s.holds(at, x, y)) continue;
            ++c.samples;
            if (same_pixel(r.grid[size_t(gy * registration_columns + gx)], s.seen_colour[at]))
                ++c.matches;
            else if (c.samples - c.matches > most_misses)
                return c;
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

        const SeenCandidate previous = sample_offset(s.shift_x, s.shift_y, 6);
        if (previous.matches == previous.samples && previous.samples >= 150) {
            // The previous shift still holds everywhere: only its rivals are measured.
            r.best = previous;
            r.candidates.push_back(previous);
            for (int dy = s.shift_y - 2; dy <= s.shift_y + 2; ++dy)
                for (int dx = s.shift_x - 3; dx <= s.shift_x + 3; ++dx) {
                    if (dx == s.shift_x && dy == s.shift_y) continue;
                    // At most 32 x 42 samples, of which 5 % may fail.
                    const SeenCandidate coarse = sample_offset(dx, dy, 12, 32 * 42 * 50 / 1000);
                    if (coarse.samples <= 39 || int64_t(coarse.matches) * 1000 < int64_t(coarse.samples) * 950)
                        continue;
                    const SeenCandidate fine = sample_offset(dx, dy, 6);
                    if (fine.samples >= 150 && ratio_at_least(fine, r.best, 98)) r.candidates.push_back(fine);
                }
        } else {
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
                        // At most 16 x 21 samples, of which 10 % may fail.
                        const SeenCandidate c = sample_offset(dx, dy, 24, 16 * 21 / 10);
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
    }
}

}  // namespace video
