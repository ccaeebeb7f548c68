// The letterbox decision, the side colours and bands, the wide buffer and the select screen's fill.
#include "display/side_fills.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/picture_targets.h"

namespace {

constexpr size_t layer_pixels = size_t(layer_width) * layer_height;
constexpr size_t wide_pixels = size_t(wide_width) * wide_height;
constexpr int select_wide_height = 384;
constexpr size_t select_wide_pixels = size_t(wide_width) * select_wide_height;
constexpr uint32_t black = 0xFF000000;

bool drawn(uint32_t pixel) { return (pixel >> 24) != 0; }

// A picture of the size the step expects, or one of nothing drawn in its place.
const Picture& layer_or_blank(const Picture& picture) {
    static const Picture blank(layer_pixels, 0);
    return picture.size() == layer_pixels ? picture : blank;
}

// The front layer's pixel, else the back layer's, else black.
uint32_t edge_pixel(const Picture& front, const Picture& back, int x, int y) {
    size_t i = size_t(y) * layer_width + x;
    if (drawn(front[i])) return front[i];
    if (drawn(back[i])) return back[i];
    return black;
}

bool wide_select_log() {
    static const bool on = std::getenv("QZ3_WIDE_SELECT_LOG") != nullptr;
    return on;
}

}  // namespace

FrontRows count_front_rows(const Picture& picture) {
    const Picture& front = layer_or_blank(picture);
    FrontRows rows;
    for (int y = 0; y < layer_height; ++y) {
        const uint32_t* row = front.data() + size_t(y) * layer_width;
        int count = 0;
        for (int x = 0; x < layer_width; ++x) count += drawn(row[x]);
        if (count == layer_width) continue;
        rows.partial += 1;
        rows.opaque += count;
        if (drawn(row[0]) || drawn(row[layer_width - 1])) rows.edge += 1;
    }
    return rows;
}

bool decide_sides(SideFillState& state, bool full, bool side_off, const FrontRows& rows, int online_mode) {
    if (!full || side_off) {
        state = {};
        return false;
    }
    bool letterboxed =
        rows.partial > 0 && int64_t(rows.edge) * 20 <= 383 && rows.opaque * 100 < int64_t(rows.partial) * 24800;
    if (!letterboxed) {
        state.run = 0;
        if (state.hold > 0 && rows.opaque * 100 < int64_t(std::max(rows.partial, 1)) * 24800) {
            state.hold -= 1;
            return true;
        }
        state.hold = 0;
        return false;
    }
    state.run += 1;
    if (online_mode != 3 && online_mode != 4) {
        state.hold = 20;
        return true;
    }
    if (state.hold > 0) {
        state.hold = state.run > 7 ? 20 : state.hold - 1;
        return true;
    }
    if (state.run <= 1) return false;
    state.hold = state.run <= 7 ? 0 : 20;
    return true;
}

void describe_sides(const Picture& front_picture, const Picture& back_picture, bool sides_on, uint32_t colours[2],
                    std::vector<SideBand> bands[2]) {
    const Picture& front = layer_or_blank(front_picture);
    const Picture& back = layer_or_blank(back_picture);
    for (int side = 0; side < 2; ++side) {
        const int x = side == 0 ? 0 : layer_width - 1;
        colours[side] = black;
        bands[side].clear();
        if (!sides_on) {
            const uint32_t c = edge_pixel(front, back, x, 0);
            bool one_colour = true;
            for (int y = 1; y < layer_height && one_colour; ++y) one_colour = edge_pixel(front, back, x, y) == c;
            if (one_colour) colours[side] = c;
            bands[side].push_back({0, layer_height, colours[side]});
            continue;
        }
        for (int y = 0; y < layer_height; ++y) {
            const uint32_t* row = front.data() + size_t(y) * layer_width;
            if (!std::all_of(row, row + layer_width, drawn)) continue;
            std::vector<SideBand>& list = bands[side];
            if (!list.empty() && list.back().end == y && list.back().colour == row[x])
                list.back().end = y + 1;
            else
                list.push_back({y, y + 1, row[x]});
        }
    }
}

uint32_t wide_row_colour(const Picture& wide, uint32_t previous) {
    if (wide.size() != wide_pixels) return previous;
    const uint32_t* row = wide.data() + size_t(64) * wide_width;
    uint64_t sum[3] = {}, count = 0;
    for (int x = 0; x < wide_width; ++x) {
        if (!drawn(row[x])) continue;
        for (int c = 0; c < 3; ++c) sum[c] += (row[x] >> (8 * c)) & 0xFF;
        count += 1;
    }
    if (count == 0) return previous;
    return black | uint32_t(sum[0] / count) | uint32_t(sum[1] / count) << 8 | uint32_t(sum[2] / count) << 16;
}

int64_t select_edge_sum(const Picture& front_picture, const Picture& back_picture) {
    const Picture& front = layer_or_blank(front_picture);
    const Picture& back = layer_or_blank(back_picture);
    static constexpr int columns[] = {0, 2, 4, 491, 493, 495};
    int64_t sum = 0;
    for (int y = 0; y < layer_height; y += 4)
        for (int x : columns) {
            size_t i = size_t(y) * layer_width + x;
            uint32_t p = drawn(front[i]) ? front[i] : drawn(back[i]) ? back[i] : 0;
            sum += (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF);
        }
    return sum;
}

int select_side(float aspect) { return int(std::ceil((double(aspect) * 0.75 - 1.0) * 496.0 * 0.5)); }

void make_wide_buffer(Picture& buffer, const Picture& back_picture, const Picture* select_wide) {
    const Picture& back = layer_or_blank(back_picture);
    if (select_wide && select_wide->size() != select_wide_pixels) select_wide = nullptr;
    buffer.assign(wide_pixels, 0);
    for (int r = 0; r < layer_height; ++r) {
        uint32_t* out = buffer.data() + size_t(64 + r) * wide_width;
        const uint32_t* in = back.data() + size_t(r) * layer_width;
        std::memcpy(out + 256, in, layer_width * sizeof(uint32_t));
        std::fill(out + 248, out + 256, in[0]);
        std::fill(out + 752, out + 760, in[layer_width - 1]);
        if (!select_wide) continue;
        const uint32_t* fill = select_wide->data() + size_t(r) * wide_width;
        std::memcpy(out, fill, 256 * sizeof(uint32_t));
        std::memcpy(out + 750, fill + 750, (wide_width - 750) * sizeof(uint32_t));
        for (int x = 256; x < 264; ++x)
            if (drawn(fill[x])) out[x] = fill[x];
        for (int x = 742; x < 752; ++x)
            if (drawn(fill[x])) out[x] = fill[x];
        for (int x : {256, 257})
            if (!drawn(out[x])) out[x] = out[255];
        for (int x : {751, 750})
            if (!drawn(out[x])) out[x] = out[752];
    }
    for (int k = 0; k < 64; ++k)
        std::memcpy(buffer.data() + size_t(k) * wide_width, buffer.data() + size_t(127 - k) * wide_width,
                    wide_width * sizeof(uint32_t));
    for (int k = 448; k < wide_height; ++k)
        std::memcpy(buffer.data() + size_t(k) * wide_width, buffer.data() + size_t(895 - k) * wide_width,
                    wide_width * sizeof(uint32_t));
}

void lay_select_edges(Picture& select_front, const Picture& select_wide, bool band) {
    if (select_front.size() != layer_pixels || select_wide.size() != select_wide_pixels) return;
    for (int r = 0; r < layer_height; ++r) {
        const uint32_t* fill = select_wide.data() + size_t(r) * wide_width + 256;
        uint32_t* out = select_front.data() + size_t(r) * layer_width;
        const bool left_only = band && r >= 266 && r < 370;
        for (int c = 0; c < layer_width; c = c == 7 ? 486 : c + 1) {
            if (c >= 486 && left_only) break;
            if (drawn(fill[c])) out[c] = fill[c];
        }
    }
}

namespace {

// The front layer's content is found in blocks of this many pixels square.
constexpr int front_block = 8;

// The front layer goes up as its changed rows; where it shows is found again when it changed,
// and is not known when the texture refused it.
void send_front(PictureTextures& textures, const Picture& picture) {
    const int rows =
        upload_changed_rows(textures.front, picture.data(), layer_width, layer_height, textures.front_held);
    if (textures.front_held.empty())
        textures.front_content = {};
    else if (rows > 0 || !textures.front_content.known)
        textures.front_content =
            find_content(picture.data(), layer_width, layer_height, layer_width, alpha_shows, front_block, front_block);
}

}  // namespace

void SideFills::step(const FramePictures& shown, Picture& select_wide, const DrawPass& pass, bool free_camera,
                     float aspect, SideFillLinks links) {
    const Picture& front = layer_or_blank(shown.front);
    const Picture& back = layer_or_blank(shown.back);
    CompositionInputs& out = links.out;

    const FrontRows rows = count_front_rows(front);
    const bool sides_on = decide_sides(state, shown.full, shown.side_off, rows, pass.online_mode);
    out.side_fill = sides_on && pass.wide_sky;
    describe_sides(front, back, sides_on, out.side_colours, out.bands);

    // The game side makes the select picture whenever a fill is chosen, whatever the window's shape
    // now: a window widened later then finds the picture already there.
    if (links.wide_fill_wanted) links.wide_fill_wanted->store(pass.wide_select > 0);

    out.select_fill = false;
    const bool select_mode = shown.select_sub == 18 || shown.select_sub == 19 || shown.select_sub == 20;
    if (!select_mode && links.wide_select.in_use && links.wide_select.in_use() && links.wide_select.reset)
        links.wide_select.reset();

    // Only the layers the composer draws are sent, and of those only the rows that changed: a
    // layer left out keeps what it held, and its next upload sends what changed since.
    PictureTextures& textures = links.textures;
    const bool front_drawn = !free_camera && !links.front_hidden;
    const auto wide_drawn = [&] {
        const bool sky_instead = free_camera && out.sky_ready && out.sky_texture && out.sky_w > 0 && out.sky_h > 0;
        return (!out.front_opaque || out.select_fill) && !sky_instead;
    };
    if (sides_on) {
        if (shown.wide.size() == wide_pixels && wide_drawn())
            upload_changed_rows(textures.wide, shown.wide.data(), wide_width, wide_height, textures.wide_held);
        out.fallback_colour = wide_row_colour(shown.wide, out.fallback_colour);
        if (front_drawn) send_front(textures, front);
        return;
    }

    const bool widescreen = aspect > widescreen_aspect;
    if (pass.wide_select != 0 && widescreen && shown.select_shown && !free_camera)
        select_fill(shown, select_wide, front, back, pass, aspect, links);

    if (wide_drawn()) {
        make_wide_buffer(wide, back, out.select_fill ? &select_wide : nullptr);
        upload_changed_rows(textures.wide, wide.data(), wide_width, wide_height, textures.wide_held);
    }
    if (out.select_fill) {
        lay_select_edges(select_front_picture, select_wide, shown.band);
        if (front_drawn) send_front(textures, select_front_picture);
    } else if (front_drawn) {
        send_front(textures, front);
    }
}

void SideFills::select_fill(const FramePictures& shown, Picture& select_wide, const Picture& front, const Picture& back,
                            const DrawPass& pass, float aspect, SideFillLinks& links) {
    if (select_edge_sum(front, back) < select_fill_darkest) return;  // too dark to continue
    CompositionInputs& out = links.out;
    const auto start = std::chrono::steady_clock::now();
    const int side = select_side(aspect);
    if (select_wide.size() != select_wide_pixels) select_wide.assign(select_wide_pixels, 0);
    if (links.wide_select.update)
        links.wide_select.update(pass.wide_select, int32_t(shown.select_sub), shown.select_picture, shown.select_wide,
                                 select_wide, side + 2, front, back, pass.frame);
    select_front_picture = front;
    if (pass.wide_select != 4 && links.wide_select.edge_rows)
        links.wide_select.edge_rows(select_front_picture, shown.select_picture, select_wide, side + 2,
                                    shown.band ? 266 : 0, shown.band ? 370 : 0);
    if (wide_select_log()) {
        logged_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (++logged_pictures % 120 == 0)
            std::fprintf(stderr, "(wide select) option %d: the sides %.3f ms a picture\n", pass.wide_select,
                         logged_ms / double(logged_pictures));
    }
    out.select_fill = true;
    out.side_fill = true;
    out.side_colours[0] = out.side_colours[1] = black;
    out.bands[0].clear();
    out.bands[1].clear();
}
