// The back layer's shift between two frames and the sky-lag tracker.
#include "video/layer_shift.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace video {
namespace {

constexpr uint32_t most_blocks_ignored = 1535;  // a layer needs a quarter of the back layer's blocks
constexpr int most_shift = 40;
constexpr int64_t fewest_samples = 401;

// The layer that drew the most blocks into the back layer; ties go to the lower number.
int dominant_layer(const LayerScrolls& scrolls) {
    int best = 0;
    for (int n = 1; n < 4; ++n)
        if (scrolls.back_blocks[n] > scrolls.back_blocks[best]) best = n;
    return best;
}

// The median of the per-line scroll changes, each taken as a signed 9-bit difference.
int median_change(const uint16_t (&previous)[screen_lines], const uint16_t (&current)[screen_lines]) {
    std::array<int, screen_lines> change;
    for (int line = 0; line < screen_lines; ++line)
        change[size_t(line)] = ((int(current[line]) - int(previous[line]) + 256) & 511) - 256;
    auto middle = change.begin() + screen_lines / 2;
    std::nth_element(change.begin(), middle, change.end());
    return *middle;
}

struct Offset {
    int tx, ty;
};

// The 49 whole-tile corrections around the median, nearest first; within one distance by ty,
// then by tx.
constexpr std::array<Offset, 49> tile_offsets() {
    std::array<Offset, 49> offsets{};
    size_t i = 0;
    for (int distance = 0; distance <= 6; ++distance)
        for (int ty = -3; ty <= 3; ++ty)
            for (int tx = -3; tx <= 3; ++tx)
                if ((tx < 0 ? -tx : tx) + (ty < 0 ? -ty : ty) == distance) offsets[i++] = {tx, ty};
    return offsets;
}
constexpr std::array<Offset, 49> candidate_offsets = tile_offsets();

struct Score {
    int64_t samples = 0;
    int64_t matches = 0;
};

struct Shift {
    int dx, dy;
};

// The samples at columns first, first + 5 ... up to last of a current row against the previous
// row's columns dx further on: both pixels opaque, and of those the pixels that are the same.
void count_row(const uint32_t* now, const uint32_t* before, int dx, int first, int last, Score& score) {
    int column = first;
    uint32_t samples = 0, matches = 0;
#ifdef __SSE2__
    // Four samples at a time: lanes of -1 where counted, subtracted from the sums.
    __m128i sample_sum = _mm_setzero_si128(), match_sum = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u)), zero = _mm_setzero_si128();
    for (; column + 15 <= last; column += 20) {
        const __m128i p = _mm_setr_epi32(int32_t(now[column]), int32_t(now[column + 5]), int32_t(now[column + 10]),
                                         int32_t(now[column + 15]));
        const __m128i o = _mm_setr_epi32(int32_t(before[column + dx]), int32_t(before[column + dx + 5]),
                                         int32_t(before[column + dx + 10]), int32_t(before[column + dx + 15]));
        const __m128i clear = _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(p, alpha), zero),
                                           _mm_cmpeq_epi32(_mm_and_si128(o, alpha), zero));
        const __m128i both = _mm_andnot_si128(clear, _mm_cmpeq_epi32(zero, zero));
        sample_sum = _mm_sub_epi32(sample_sum, both);
        match_sum = _mm_sub_epi32(match_sum, _mm_and_si128(both, _mm_cmpeq_epi32(p, o)));
    }
    alignas(16) uint32_t lanes[2][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sample_sum);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), match_sum);
    samples = lanes[0][0] + lanes[0][1] + lanes[0][2] + lanes[0][3];
    matches = lanes[1][0] + lanes[1][1] + lanes[1][2] + lanes[1][3];
#endif
    for (; column <= last; column += 5) {
        const uint32_t pixel = now[column], old = before[column + dx];
        const uint32_t both = uint32_t((pixel >> 24) != 0) & uint32_t((old >> 24) != 0);
        samples += both;
        matches += both & uint32_t(pixel == old);
    }
    score.samples += samples;
    score.matches += matches;
}

// Opaque current pixels on a sparse grid against the previous picture moved by each of the
// shifts: rows 8 to 368 six apart, columns 6 to 486 five apart, where the previous picture's
// pixel lies in rows 0 to 381 and columns 0 to 493. The grid is walked row by row with every
// shift at once: the shifts have few vertical offsets, so the previous rows that a current row
// meets stay in the cache while all of them are counted.
void compare(const std::vector<uint32_t>& previous, const std::vector<uint32_t>& current, const Shift* shifts,
             int count, Score* scores) {
    struct Columns {
        int first, last;
    } columns[candidate_offsets.size()];
    for (int i = 0; i < count; ++i) {
        Columns& c = columns[i];
        c = {6, 486};
        while (c.first + shifts[i].dx < 0) c.first += 5;
        while (c.last + shifts[i].dx > 493) c.last -= 5;
        scores[i] = {};
    }
    for (int row = 8; row <= 368; row += 6) {
        const uint32_t* now = current.data() + size_t(row) * screen_width;
        for (int i = 0; i < count; ++i) {
            const int from_row = row + shifts[i].dy;
            if (from_row < 0 || from_row > 381) continue;
            const uint32_t* before = previous.data() + size_t(from_row) * screen_width;
            count_row(now, before, shifts[i].dx, columns[i].first, columns[i].last, scores[i]);
        }
    }
}

// The upper-left 3 x 3 of a's transpose times b's.
void turn_between(const Mat4& a, const Mat4& b, float r[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0;
            for (int k = 0; k < 3; ++k) sum += a.m[k][i] * b.m[k][j];
            r[i][j] = sum;
        }
}

}  // namespace

bool layer_shift(const LayerScrolls& previous, const LayerScrolls& current, const std::vector<uint32_t>& previous_back,
                 const std::vector<uint32_t>& current_back, float& dx, float& dy) {
    dx = 0;
    dy = 0;
    const int layer = dominant_layer(current);
    if (dominant_layer(previous) != layer || current.back_blocks[layer] <= most_blocks_ignored) return false;
    const size_t full = size_t(screen_width) * screen_lines;
    if (previous_back.size() != full || current_back.size() != full) return false;

    const int mx = median_change(previous.x[layer], current.x[layer]);
    const int my = median_change(previous.y[layer], current.y[layer]);

    Shift shifts[candidate_offsets.size()];
    int count = 0;
    for (const Offset& offset : candidate_offsets) {
        const int cx = mx + 8 * offset.tx;
        const int cy = my + 8 * offset.ty;
        if (std::abs(cx) <= most_shift && std::abs(cy) <= most_shift) shifts[count++] = {cx, cy};
    }
    // The first shift, the scroll's own, most often matches the whole grid and ends the search:
    // it is counted alone, and the others together only when the search goes on.
    Score scores[candidate_offsets.size()];
    if (count > 0) compare(previous_back, current_back, shifts, 1, scores);
    bool rest_counted = false;

    Score best;
    int best_dx = 0, best_dy = 0;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (i == 1 && !rest_counted) {
            compare(previous_back, current_back, shifts + 1, count - 1, scores + 1);
            rest_counted = true;
        }
        const Score& score = scores[i];
        if (score.samples < fewest_samples) continue;
        if (!any || score.matches * best.samples > best.matches * score.samples) {
            best = score;
            best_dx = shifts[i].dx;
            best_dy = shifts[i].dy;
            any = true;
            // Only a greater ratio takes the place of the best, and none is greater than all.
            if (best.matches == best.samples) break;
        }
    }
    if (!any || best.matches * 10 < best.samples * 9) return false;
    dx = float(best_dx);
    dy = float(best_dy);
    return true;
}

void SkyLag::reset() { *this = SkyLag{}; }

bool SkyLag::camera_shift(const Scene& previous, const Scene& current, float& dx, float& dy) {
    dx = 0;
    dy = 0;
    const size_t count = current.viewports.size();
    if (count == 0 || previous.viewports.size() != count) return false;
    size_t index = 0;
    while (index < count && !(current.viewports[index].full_screen && current.viewports[index].instances.size() >= 8))
        ++index;
    if (index == count) return false;
    const Viewport& now = current.viewports[index];
    const Viewport& before = previous.viewports[index];
    if (now.camera_matrix < 0 || now.camera_matrix != before.camera_matrix) return false;

    float r[3][3];
    turn_between(before.camera, now.camera, r);
    const float x = std::atan2(r[2][0], r[0][0]) * 496.0f / (now.right - now.left) * 1.11f;
    const float y = std::atan2(-r[2][1], r[2][2]) * 384.0f / (now.top - now.bottom) * 1.08f;
    if (!std::isfinite(x) || !std::isfinite(y) || !(std::fabs(x) < 60) || !(std::fabs(y) < 60)) return false;
    dx = x;
    dy = y;
    return true;
}

void SkyLag::step(const Scene& previous, const Scene& current, bool ok, float lx, float ly) {
    float cx = 0, cy = 0;
    if (!camera_shift(previous, current, cx, cy)) {
        if (strikes >= 1 || frames == 0) {
            reset();
            return;
        }
        ++strikes;
        cx = cam_x[0];
        cy = cam_y[0];
    }

    for (int i = history - 1; i > 0; --i) {
        cam_x[i] = cam_x[i - 1];
        cam_y[i] = cam_y[i - 1];
        layer_x[i] = layer_x[i - 1];
        layer_y[i] = layer_y[i - 1];
        layer_ok[i] = layer_ok[i - 1];
    }
    cam_x[0] = cx;
    cam_y[0] = cy;
    layer_x[0] = lx;
    layer_y[0] = ly;
    layer_ok[0] = ok ? 1 : 0;
    ++frames;

    if (frames > 10) {
        // The layer against the camera three frames earlier (lagged) and in the same frame (direct).
        constexpr int lag = 3;
        float motion = 0, bias_x = 0, bias_y = 0, lagged = 0, direct = 0;
        int n = 0;
        for (int j = 0; j < 8; ++j) {
            motion += std::fabs(cam_x[j + 1] - cam_x[j]) + std::fabs(cam_y[j + 1] - cam_y[j]);
            if (!layer_ok[j]) continue;
            ++n;
            bias_x += layer_x[j] - cam_x[j + lag];
            bias_y += layer_y[j] - cam_y[j + lag];
            lagged += std::fabs(layer_x[j] - cam_x[j + lag]) + std::fabs(layer_y[j] - cam_y[j + lag]);
            direct += std::fabs(layer_x[j] - cam_x[j]) + std::fabs(layer_y[j] - cam_y[j]);
        }
        bool strike = false;
        if (n > 4 && ok && float(2 * n) > std::fabs(bias_x) && float(2 * n) > std::fabs(bias_y)) {
            if (motion > 4 && lagged + direct > 2) {
                if (0.6f * direct > lagged) {
                    weight = std::min(weight + 0.1f, 1.0f);
                    strikes = 0;
                } else if (0.6f * lagged > direct) {
                    strike = true;
                } else {
                    strikes = 0;
                }
            } else {
                strikes = 0;
            }
        } else {
            strike = true;
        }
        if (strike && ++strikes > 1) weight = std::max(weight - 0.25f, 0.0f);
    }

    const double s[2] = {double(cam_x[0]) + cam_x[1] + cam_x[2], double(cam_y[0]) + cam_y[1] + cam_y[2]};
    if (ok) {
        acc[0] += lx;
        acc[1] += ly;
    }
    const double target[2] = {acc[0] + s[0], acc[1] + s[1]};
    if (weight == 0) {
        smooth[0] = target[0];
        smooth[1] = target[1];
    } else {
        const double predicted[2] = {smooth[0] + cx, smooth[1] + cy};
        if (std::fabs(predicted[0] - target[0]) > 40 || std::fabs(predicted[1] - target[1]) > 40) {
            smooth[0] = target[0];
            smooth[1] = target[1];
        } else {
            for (int a = 0; a < 2; ++a) smooth[a] = predicted[a] + 0.15 * (target[a] - predicted[a]);
        }
    }
    prev_out[0] = out[0];
    prev_out[1] = out[1];
    for (int a = 0; a < 2; ++a) out[a] = float((smooth[a] - acc[a]) * weight);
}

}  // namespace video
