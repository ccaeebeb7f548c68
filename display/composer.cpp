// The window's composition, in the order its layers are drawn.
#include "display/composer.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/frame_pictures.h"
#include "display/picture_targets.h"
#include "display/renderer_state.h"
#include "display/window.h"
#include "video/row_pool.h"

namespace {

constexpr float board_w = 496, board_h = 384;
constexpr float sky_turn = 3968;             // sky columns to a full turn of the free camera
constexpr float sky_per_radian = 631.5268f;  // 3968 / 2 pi
constexpr float sky_fade_columns = 192;
constexpr int rom_box_w = 73, rom_box_h = 96;
constexpr int layer_w = 496, layer_h = 384;  // the front-layer texture

void set_colour(SDL_Renderer* renderer, uint32_t colour) {
    SDL_SetRenderDrawColor(renderer, Uint8(colour), Uint8(colour >> 8), Uint8(colour >> 16), 255);
}

// Fills have whole-pixel edges: renderers differ in how they cover a pixel that a fractional
// edge cuts, and the software renderer drops the last row or column of such a rectangle.
void fill(SDL_Renderer* renderer, float x0, float y0, float x1, float y1, uint32_t colour) {
    x0 = std::round(x0);
    y0 = std::round(y0);
    x1 = std::round(x1);
    y1 = std::round(y1);
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return;
    set_colour(renderer, colour);
    const SDL_FRect r = {x0, y0, x1 - x0, y1 - y0};
    SDL_RenderFillRect(renderer, &r);
}

// One stretch of an axis of the wide picture: where it lands (in unmirrored source units) and
// the source it takes, mirrored at the picture's edges.
struct Piece {
    float to0, to1;
    float from0, from1;
    bool flipped;
};

int mirrored_pieces(float low, float high, float size, Piece out[3]) {
    int n = 0;
    if (low < 0) {
        const float end = std::min(high, 0.0f);
        out[n++] = {low, end, -end, -low, true};
    }
    if (high > 0 && low < size) {
        const float begin = std::max(low, 0.0f), end = std::min(high, size);
        out[n++] = {begin, end, begin, end, false};
    }
    if (high > size) {
        const float begin = std::max(low, size);
        out[n++] = {begin, high, 2 * size - high, 2 * size - begin, true};
    }
    return n;
}

// Draws the texture over `to` as SDL_RenderTexture would, but only where its content can show:
// the window pixels left out would have kept what they held. The clips follow the content's
// rectangles, with the edges between neighbours at the same whole pixel on both sides, so that
// no window pixel is drawn twice; edges at the texture's own edges reach past the quad. SDL's
// software renderer samples a clipped copy afresh from the clipped part, not as the whole quad
// would, so it draws the texture whole.
void draw_where_shown(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_FRect& to, const PictureContent& content,
                      int texture_w, int texture_h) {
    const char* name = SDL_GetRendererName(renderer);
    const bool clips_exactly = name && std::strcmp(name, SDL_SOFTWARE_RENDERER) != 0;
    if (!content.known || !clips_exactly || texture_w <= 0 || texture_h <= 0) {
        SDL_RenderTexture(renderer, texture, nullptr, &to);
        return;
    }
    if (content.rects.empty()) return;
    const float sx = to.w / float(texture_w), sy = to.h / float(texture_h);
    const auto edge = [](float from, float scale, int32_t at, int32_t size, float far) {
        if (at <= 0) return std::floor(from) - 1;
        if (at >= size) return std::ceil(far) + 1;
        return std::floor(from + float(at) * scale);
    };
    int out_w = 0, out_h = 0;
    if (!SDL_GetCurrentRenderOutputSize(renderer, &out_w, &out_h) || out_w <= 0 || out_h <= 0) {
        SDL_RenderTexture(renderer, texture, nullptr, &to);
        return;
    }
    SDL_Rect before{};
    const bool clipped = SDL_RenderClipEnabled(renderer) && SDL_GetRenderClipRect(renderer, &before);
    for (const ContentRect& r : content.rects) {
        const float x0 = std::max(edge(to.x, sx, r.x0, texture_w, to.x + to.w), 0.0f);
        const float x1 = std::min(edge(to.x, sx, r.x1, texture_w, to.x + to.w), float(out_w));
        const float y0 = std::max(edge(to.y, sy, r.y0, texture_h, to.y + to.h), 0.0f);
        const float y1 = std::min(edge(to.y, sy, r.y1, texture_h, to.y + to.h), float(out_h));
        if (x1 <= x0 || y1 <= y0) continue;
        const SDL_Rect clip{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
        SDL_SetRenderClipRect(renderer, &clip);
        SDL_RenderTexture(renderer, texture, nullptr, &to);
    }
    SDL_SetRenderClipRect(renderer, clipped ? &before : nullptr);
}

}  // namespace

SkyPlacement sky_placement(const FramePictures& shown) {
    int32_t place[4];
    uint32_t colours[2];
    static_assert(sizeof place == sizeof shown.sky_place && sizeof colours == sizeof shown.sky_extra);
    std::memcpy(place, shown.sky_place, sizeof place);
    std::memcpy(colours, shown.sky_extra, sizeof colours);
    return {place[0], place[1], place[2], place[3], colours[0], colours[1]};
}

FlagBoxes flag_boxes(const FramePictures& shown) {
    int32_t values[4];
    static_assert(sizeof values == sizeof shown.plate_boxes);
    std::memcpy(values, shown.plate_boxes.data(), sizeof values);
    FlagBoxes boxes;
    for (int side = 0; side < 2; ++side) {
        boxes.x[side] = values[2 * side];
        boxes.y[side] = values[2 * side + 1];
    }
    return boxes;
}

// One composition's renderer and rectangles.
struct PictuduDodioser::Frame {
    SDL_Renderer* renderer;
    SDL_FRect P, Q;  // the picture and its 4:3 part
    float kx, ky;    // window pixels per board column and row
    float L, R;      // the fill's board columns

    float x(float column) const { return Q.x + column * kx; }
    float y(float row) const { return Q.y + row * ky; }
};

PictuduDodioser::PictuduDodioser(WindowState& window, const DisplaySettings& settings, PictureTextures& textures,
                                 RendererState& renderer_state, const CompositionInputs& inputs,
                                 std::string assets_folder, int pool_workers)
    : flags(std::move(assets_folder)),
      window(window),
      settings(settings),
      textures(textures),
      renderer_state(renderer_state),
      inputs(inputs),
      pool_workers(pool_workers) {}

PictuduDodioser::~PictuduDodioser() { on_render_reset(true); }

row_pool& PictuduDodioser::pool() {
    if (!rows) rows = pool_workers < 0 ? std::make_unique<row_pool>() : std::make_unique<row_pool>(pool_workers);
    return *rows;
}

void PictuduDodioser::on_render_reset(bool device) {
    drawn = {};
    if (crt_target) SDL_DestroyTexture(crt_target);
    crt_target = nullptr;
    crt_target_w = crt_target_h = 0;
    if (side_texture) SDL_DestroyTexture(side_texture);
    side_texture = nullptr;
    flags.drop();
    filter.drop();
    if (device) {
        crt.forget();
        crt.renderer = nullptr;
        crt.failed = false;
    }
}

bool PictuduDodioser::use_crt_target(SDL_Renderer* renderer) {
    if (!crt_pass_wanted(*settings.crt_colours, *settings.brightness, *settings.gamma)) return false;
    if (!crt.ensure(renderer)) return false;
    int w = 0, h = 0;
    if (!SDL_GetRenderOutputSize(renderer, &w, &h) || w <= 0 || h <= 0) return false;
    if (!crt_target || crt_target_w != w || crt_target_h != h) {
        if (crt_target) SDL_DestroyTexture(crt_target);
        crt_target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, w, h);
        crt_target_w = crt_target ? w : 0;
        crt_target_h = crt_target ? h : 0;
        if (!crt_target) return false;  // this picture goes straight to the window
        SDL_SetTextureScaleMode(crt_target, SDL_SCALEMODE_NEAREST);
        SDL_SetTextureBlendMode(crt_target, SDL_BLENDMODE_NONE);
    }
    return SDL_SetRenderTarget(renderer, crt_target);
}

PictuduDodioser::DrawnFacts PictuduDodioser::facts_now() const {
    DrawnFacts f;
    if (!shown) return f;
    f.valid = true;
    f.state_7 = shown->state_7;
    f.rom_box_drawn = shown->rom_box_drawn;
    // Each fact only where the composition draws from it: the select sub-state picks the wide
    // fill's scaling under the select fill, the sky's place matters under the free camera, the
    // flag boxes only with a country to show.
    if (inputs.select_fill) f.select_sub = shown->select_sub;
    static_assert(sizeof f.sky == sizeof shown->sky_place + sizeof shown->sky_extra);
    if (inputs.free_camera) {
        std::memcpy(f.sky, shown->sky_place, sizeof shown->sky_place);
        std::memcpy(f.sky + sizeof shown->sky_place, shown->sky_extra, sizeof shown->sky_extra);
    }
    static_assert(sizeof f.plates == sizeof shown->plate_boxes);
    if (!country_codes[0].empty() || !country_codes[1].empty())
        std::memcpy(f.plates, shown->plate_boxes.data(), sizeof f.plates);
    if (shown->rom_box_drawn) f.rom_box = shown->rom_box_picture;
    f.codes[0] = country_codes[0];
    f.codes[1] = country_codes[1];
    f.angles[0] = camera_angles[0];
    f.angles[1] = camera_angles[1];
    const auto value = [](const auto* setting) { return setting ? int32_t(*setting) : -1; };
    const int32_t values[6] = {value(settings.hud),           value(settings.background_filter),
                               value(settings.screen_filter), value(settings.crt_colours),
                               value(settings.brightness),    value(settings.gamma)};
    std::memcpy(f.values, values, sizeof values);
    return f;
}

bool PictuduDodioser::as_last_composed() const { return drawn.valid && facts_now() == drawn; }

void PictuduDodioser::compose(bool with_filter) {
    SDL_Renderer* renderer = window.renderer;
    if (!renderer) return;
    drawn = with_filter ? facts_now() : DrawnFacts{};
    const bool targeted = use_crt_target(renderer);

    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);

    Frame f;
    f.renderer = renderer;
    picture_rects(window, f.P, f.Q);
    f.kx = f.Q.w / board_w;
    f.ky = f.Q.h / board_h;
    const float p_right = f.P.x + f.P.w, q_right = f.Q.x + f.Q.w;

    fill(renderer, f.P.x, f.P.y, f.Q.x, f.P.y + f.P.h, inputs.side_colours[0]);
    fill(renderer, q_right, f.P.y, p_right, f.P.y + f.P.h, inputs.side_colours[1]);

    if (f.kx > 0 && f.ky > 0) {
        if (!inputs.front_opaque || inputs.select_fill) {
            if (inputs.side_fill) {
                f.L = (f.P.x - f.Q.x) / f.kx;
                f.R = (p_right - f.Q.x) / f.kx;
            } else {
                f.L = 0;
                f.R = board_w;
            }
            draw_fill(f);
            if (!inputs.front_opaque) {
                if (inputs.gpu_picture && renderer_state.gpu_texture)
                    draw_where_shown(renderer, renderer_state.gpu_texture, f.P, renderer_state.gpu_content,
                                     renderer_state.gpu_texture_w, renderer_state.gpu_texture_h);
                else if (textures.picture)
                    draw_where_shown(renderer, textures.picture, f.P, textures.picture_content, textures.picture_w,
                                     textures.picture_h);
            }
        }

        if (!inputs.free_camera) {
            for (int side = 0; side < 2; ++side) {
                const float x0 = side == 0 ? f.P.x : q_right, x1 = side == 0 ? f.Q.x : p_right;
                for (const SideBand& band : inputs.bands[side])
                    fill(renderer, x0, f.y(float(band.first)), x1, f.y(float(band.end)), band.colour);
            }
            const bool hud_hidden = !*settings.hud && shown && shown->state_7;
            if (!hud_hidden && textures.front)
                draw_where_shown(renderer, textures.front, f.Q, textures.front_content, layer_w, layer_h);
            draw_overhang(f);
            if (!hud_hidden) draw_flags(f);
        }
    }

    if (targeted) {
        const int crt_colours = *settings.crt_colours, brightness = *settings.brightness, gamma = *settings.gamma;
        if (!crt.run(renderer, crt_colours, brightness, gamma, pool())) {
            SDL_SetRenderTarget(renderer, nullptr);
            SDL_RenderTexture(renderer, crt_target, nullptr, nullptr);
        }
    }

    if (with_filter && *settings.screen_filter != 0)
        filter.draw(renderer, f.P, std::clamp(*settings.screen_filter, 1, 2), pool());
}

void PictuduDodioser::draw_fill(const Frame& f) {
    if (inputs.free_camera && inputs.sky_ready && inputs.sky_texture && inputs.sky_w > 0 && inputs.sky_h > 0)
        draw_sky(f);
    else
        draw_wide(f);
}

void PictuduDodioser::draw_sky(const Frame& f) {
    const SkyPlacement place = shown ? sky_placement(*shown) : SkyPlacement{};
    const float Ws = float(inputs.sky_w), Hs = float(inputs.sky_h);
    const float t = float(place.y0) - inputs.sky_shift[1] - sky_per_radian * camera_angles[1];
    const float a = std::clamp(-t, 0.0f, board_h);
    const float b = std::clamp(Hs - t, 0.0f, board_h);
    const uint32_t top = place.top_colour ? place.top_colour : inputs.fallback_colour;
    const uint32_t bottom = place.bottom_colour ? place.bottom_colour : top;
    fill(f.renderer, f.x(f.L), f.y(0), f.x(f.R), f.y(b), top);
    fill(f.renderer, f.x(f.L), f.y(b), f.x(f.R), f.y(board_h), bottom);
    if (b - a <= 0.01f) return;

    SDL_Texture* sky = inputs.sky_texture;
    SDL_SetTextureBlendMode(sky, SDL_BLENDMODE_BLEND);
    const double turned = double(place.x0) - inputs.sky_shift[0] + double(sky_per_radian) * camera_angles[0] + f.L;
    float c = float(turned);
    const float width = f.R - f.L;
    const int whole = inputs.sky_w;
    if (int(sky_turn) % whole == 0) {
        // The sky repeats around the turn: strips of it side by side. The start is taken into
        // one width first, so that a camera turned many times keeps whole-column precision.
        c = float(std::fmod(turned, double(Ws)));
        for (float x = 0; x < width;) {
            float column = std::fmod(c + x, Ws);
            if (column < 0) column += Ws;
            const float strip = std::min(Ws - column, width - x);
            if (strip < 0.01f) {
                x += 0.01f;
                continue;
            }
            const SDL_FRect from = {column, a + t, strip, b - a};
            const SDL_FRect to = {f.x(f.L + x), f.y(a), strip * f.kx, (b - a) * f.ky};
            SDL_RenderTexture(f.renderer, sky, &from, &to);
            x += strip;
        }
        return;
    }
    // Drawn once, fading out over its first and last 192 columns onto the fill colours.
    const float s0 = std::max(0.0f, c), s1 = std::min(Ws, c + width);
    if (s1 <= s0) return;
    float cuts[4] = {s0, std::clamp(sky_fade_columns, s0, s1), std::clamp(Ws - sky_fade_columns, s0, s1), s1};
    std::sort(cuts, cuts + 4);
    auto alpha = [&](float column) { return std::clamp(std::min(column, Ws - column) / sky_fade_columns, 0.0f, 1.0f); };
    const float v0 = (a + t) / Hs, v1 = (b + t) / Hs;
    const float y0 = f.y(a), y1 = f.y(b);
    for (int i = 0; i < 3; ++i) {
        const float u0 = cuts[i], u1 = cuts[i + 1];
        if (u1 - u0 <= 0.01f) continue;
        const float x0 = f.x(f.L + u0 - c), x1 = f.x(f.L + u1 - c);
        const SDL_FColor left = {1, 1, 1, alpha(u0)}, right = {1, 1, 1, alpha(u1)};
        const SDL_Vertex quad[4] = {
            {{x0, y0}, left, {u0 / Ws, v0}},
            {{x1, y0}, right, {u1 / Ws, v0}},
            {{x1, y1}, right, {u1 / Ws, v1}},
            {{x0, y1}, left, {u0 / Ws, v1}},
        };
        const int corners[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(f.renderer, sky, quad, 4, corners, 6);
    }
}

void PictuduDodioser::draw_wide(const Frame& f) {
    SDL_Texture* wide = textures.wide;
    const bool nearest = (inputs.select_fill && shown && (shown->select_sub == 19 || shown->select_sub == 20)) ||
                         !*settings.background_filter;
    float sx = 0, sy = 0;
    if (!inputs.select_fill) {
        sx = std::clamp(inputs.wide_shift[0], -1007.0f, 1007.0f);
        sy = std::clamp(inputs.wide_shift[1], -383.0f, 383.0f);
    }
    const float ul = f.L + 256 - sx, ur = f.R + 256 - sx;
    const float vt = 64 - sy, vb = 448 - sy;

    float fade = 1;
    if (inputs.free_camera && inputs.side_fill) {
        const float h = std::max({ur - float(wide_width), -ul, 0.0f}) / 248;
        const float v = std::max({vb - float(wide_height), -vt, 0.0f}) / 192;
        fade = std::max(0.0f, 1 - std::max(h, v));
    }
    if (fade < 1) fill(f.renderer, f.P.x, f.P.y, f.P.x + f.P.w, f.P.y + f.P.h, inputs.fallback_colour);
    if (fade <= 0 || !wide) return;

    SDL_SetTextureScaleMode(wide, nearest ? SDL_SCALEMODE_NEAREST : SDL_SCALEMODE_LINEAR);
    if (fade < 1) SDL_SetTextureAlphaMod(wide, Uint8(std::lround(255 * fade)));
    Piece columns[3], rows[3];
    const int nc = mirrored_pieces(ul, ur, float(wide_width), columns);
    const int nr = mirrored_pieces(vt, vb, float(wide_height), rows);
    for (int r = 0; r < nr; ++r) {
        for (int c = 0; c < nc; ++c) {
            const Piece& col = columns[c];
            const Piece& row = rows[r];
            if (col.to1 - col.to0 <= 0.01f || row.to1 - row.to0 <= 0.01f) continue;
            const SDL_FRect from = {col.from0, row.from0, col.from1 - col.from0, row.from1 - row.from0};
            const SDL_FRect to = {f.x(col.to0 - 256 + sx), f.y(row.to0 - 64 + sy), (col.to1 - col.to0) * f.kx,
                                  (row.to1 - row.to0) * f.ky};
            if (col.flipped && row.flipped)
                SDL_RenderTextureRotated(f.renderer, wide, &from, &to, 180, nullptr, SDL_FLIP_NONE);
            else if (col.flipped || row.flipped)
                SDL_RenderTextureRotated(f.renderer, wide, &from, &to, 0, nullptr,
                                         col.flipped ? SDL_FLIP_HORIZONTAL : SDL_FLIP_VERTICAL);
            else
                SDL_RenderTexture(f.renderer, wide, &from, &to);
        }
    }
    if (fade < 1) SDL_SetTextureAlphaMod(wide, 255);
}

void PictuduDodioser::draw_overhang(const Frame& f) {
    if (!shown || !shown->rom_box_drawn || shown->rom_box_picture.size() != size_t(rom_box_w * rom_box_h)) return;
    const float p_right = f.P.x + f.P.w, q_right = f.Q.x + f.Q.w;
    if (!(q_right + 0.5f < p_right)) return;
    if (!side_texture) {
        side_texture =
            SDL_CreateTexture(f.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, rom_box_w, rom_box_h);
        if (!side_texture) return;
        SDL_SetTextureBlendMode(side_texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(side_texture, SDL_SCALEMODE_NEAREST);
    }
    upload_picture(side_texture, shown->rom_box_picture.data(), rom_box_w, rom_box_h);
    const float w = std::min(f.Q.x + 534 * f.kx, p_right) - q_right;
    if (w <= 0) return;
    // The box's columns 0..34 lie inside the 4:3 part, drawn there with the front layer.
    const SDL_FRect from = {35, 0, w / f.kx, float(rom_box_h)};
    const SDL_FRect to = {q_right, f.y(270), w, rom_box_h * f.ky};
    SDL_RenderTexture(f.renderer, side_texture, &from, &to);
}

void PictuduDodioser::draw_flags(const Frame& f) {
    if (!shown) return;
    const FlagBoxes boxes = flag_boxes(*shown);
    for (int player = 0; player < 2; ++player) {
        if (boxes.x[player] < 0 || country_codes[player].size() != 2) continue;
        SDL_Texture* flag = flags.texture(f.renderer, player, country_codes[player]);
        if (!flag) continue;
        const float X = float(boxes.x[player]), Y = float(boxes.y[player]) + 0.5f;
        auto rect = [&](float c0, float r0, float c1, float r1) {
            const float x0 = std::round(f.x(c0)), y0 = std::round(f.y(r0));
            return SDL_FRect{x0, y0, std::round(f.x(c1)) - x0, std::round(f.y(r1)) - y0};
        };
        const SDL_FRect border = rect(X - 1, Y - 1, X + 13, Y + 10);
        SDL_SetRenderDrawColor(f.renderer, 0, 0, 0, 255);
        SDL_RenderFillRect(f.renderer, &border);
        const SDL_FRect to = rect(X, Y, X + 12, Y + 9);
        SDL_RenderTexture(f.renderer, flag, nullptr, &to);
    }
}

void toggle_vsync(SDL_Renderer* renderer, const DisplaySettings& settings) {
    *settings.vsync = !*settings.vsync;
    *settings.changed = 1;
    const bool on = *settings.vsync != 0;
    const bool taken = SDL_SetRenderVSync(renderer, on ? 1 : 0);
    const std::string error = taken ? std::string() : std::string(SDL_GetError()) + ")";
    std::fprintf(stderr, "Display > V-Sync: %s%s%s\n", on ? "on" : "off", taken ? "" : " (not taken: ", error.c_str());
}

void start_vsync(SDL_Renderer* renderer, const DisplaySettings& settings) {
    const bool on = *settings.vsync != 0;
    if (!SDL_SetRenderVSync(renderer, on ? 1 : 0))
        std::fprintf(stderr, "vsync %s: not taken (%s)\n", on ? "on" : "off", SDL_GetError());
}
