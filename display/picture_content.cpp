// The blocks of a picture that can show, as rectangles.
#include "display/picture_content.h"

#include <algorithm>
#include <cstring>

#include "video/row_pool.h"

namespace {

// The OR of a row's pixels [x0, x1), eight at a time where it can.
uint32_t or_of(const uint32_t* row, int x0, int x1) {
    uint64_t a = 0, b = 0, c = 0, d = 0;
    int x = x0;
    for (; x + 8 <= x1; x += 8) {
        uint64_t v[4];
        std::memcpy(v, row + x, sizeof v);
        a |= v[0];
        b |= v[1];
        c |= v[2];
        d |= v[3];
    }
    const uint64_t all = a | b | c | d;
    uint32_t m = uint32_t(all) | uint32_t(all >> 32);
    for (; x < x1; ++x) m |= row[x];
    return m;
}

}  // namespace

ContentRect PictureContent::bounds() const {
    ContentRect out;
    bool any = false;
    for (const ContentRect& r : rects) {
        if (r.empty()) continue;
        if (!any) {
            out = r;
            any = true;
            continue;
        }
        out.x0 = std::min(out.x0, r.x0);
        out.y0 = std::min(out.y0, r.y0);
        out.x1 = std::max(out.x1, r.x1);
        out.y1 = std::max(out.y1, r.y1);
    }
    return out;
}

PictureContent find_content(const uint32_t* pixels, int width, int height, size_t stride, uint32_t shows, int block_w,
                            int block_h, row_pool* pool) {
    PictureContent out;
    out.known = true;
    if (!pixels || width <= 0 || height <= 0 || block_w <= 0 || block_h <= 0) return out;
    const int columns = (width + block_w - 1) / block_w, bands = (height + block_h - 1) / block_h;
    std::vector<uint8_t> kept(size_t(columns) * size_t(bands), 0);
    const auto scan = [&](int first, int end) {
        for (int band = first; band < end; ++band) {
            uint8_t* marks = kept.data() + size_t(band) * size_t(columns);
            const int y0 = band * block_h, y1 = std::min(height, y0 + block_h);
            for (int y = y0; y < y1; ++y) {
                const uint32_t* row = pixels + size_t(y) * stride;
                for (int c = 0; c < columns; ++c) {
                    if (marks[c]) continue;
                    const int x0 = c * block_w;
                    marks[c] = (or_of(row, x0, std::min(width, x0 + block_w)) & shows) != 0;
                }
            }
        }
    };
    if (pool)
        pool->run(bands, scan);
    else
        scan(0, bands);

    // Each kept block keeps its neighbours too: a filtered texture drawn larger or smaller than
    // its size reaches past a block's edge by a pixel or two, and the window pixels there must
    // still be drawn.
    std::vector<uint8_t> grown(kept.size(), 0);
    for (int band = 0; band < bands; ++band)
        for (int c = 0; c < columns; ++c) {
            if (!kept[size_t(band) * columns + c]) continue;
            for (int b = std::max(band - 1, 0); b <= std::min(band + 1, bands - 1); ++b)
                for (int k = std::max(c - 1, 0); k <= std::min(c + 1, columns - 1); ++k)
                    grown[size_t(b) * columns + k] = 1;
        }

    std::vector<size_t> open, still_open;  // rects that end at the band being looked at
    for (int band = 0; band < bands; ++band) {
        const uint8_t* marks = grown.data() + size_t(band) * size_t(columns);
        const int32_t y0 = band * block_h, y1 = std::min(height, y0 + block_h);
        still_open.clear();
        for (int c = 0; c < columns;) {
            if (!marks[c]) {
                ++c;
                continue;
            }
            int end = c + 1;
            while (end < columns && (marks[end] || (end + 1 < columns && marks[end + 1]))) ++end;
            const int32_t x0 = c * block_w, x1 = std::min(width, end * block_w);
            const auto above = std::find_if(open.begin(), open.end(),
                                            [&](size_t i) { return out.rects[i].x0 == x0 && out.rects[i].x1 == x1; });
            if (above != open.end()) {
                out.rects[*above].y1 = y1;
                still_open.push_back(*above);
            } else {
                out.rects.push_back({x0, y0, x1, y1});
                still_open.push_back(out.rects.size() - 1);
            }
            c = end;
        }
        open.swap(still_open);
    }
    return out;
}

ContentRect upload_rect(const PictureContent& held, const PictureContent& now, int width, int height) {
    if (!held.known || !now.known) return {0, 0, width, height};
    PictureContent both;
    both.rects = {held.bounds(), now.bounds()};
    return both.bounds();
}
