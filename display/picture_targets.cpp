// The picture texture, its size from the render scale and antialiasing, and the copy of a
// picture into a texture.
#include "display/picture_targets.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "video/raster.h"

int automatic_render_scale(int height, int threads) {
    int cap = threads > 7 ? 4 : threads >= 6 ? 3 : 2;
    int wanted = int(std::ceil(double(height) / 384.0 - 0.1));
    return std::min(cap, std::max(2, wanted));
}

int effective_antialiasing(const DisplaySettings& settings, const RenderScale& scale, float aspect) {
    int f = *settings.antialiasing - scale.antialias_cut;
    if (f <= 1) return 1;
    f = std::min(f, 3);
    int s = scale.in_force;
    for (;;) {
        // Factor times scale at most 8, and the supersampled picture at most 16384 wide.
        if (f * s <= 8 && 384.0 * s * f * aspect <= 16384.5) return f;
        if (f == 2 || 2 * s > 8) return 1;
        f = 2;
    }
}

SDL_Texture* make_picture_texture(SDL_Renderer* renderer, int width, int height) {
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST);
    return texture;
}

// Pictures go up with SDL_UpdateTexture rather than through SDL_LockTexture: a renderer that
// keeps a copy of a streaming texture's pixels for its lock (SDL's GPU renderer does) would
// take every row twice, into that copy and from it into the upload.
void upload_picture(SDL_Texture* texture, const uint32_t* pixels, int width, int height) {
    if (!texture || !pixels || width <= 0 || height <= 0) return;
    SDL_UpdateTexture(texture, nullptr, pixels, width * 4);  // a refusal leaves it as it was
}

int upload_changed_rows(SDL_Texture* texture, const uint32_t* pixels, int width, int height,
                        std::vector<uint32_t>& held) {
    if (!texture || !pixels || width <= 0 || height <= 0) return 0;
    const size_t row = size_t(width), row_bytes = row * 4, count = row * size_t(height);
    int first = 0, end = height;
    if (held.size() == count) {
        const auto same = [&](int y) { return std::memcmp(held.data() + y * row, pixels + y * row, row_bytes) == 0; };
        while (first < end && same(first)) ++first;
        if (first == end) return 0;
        while (same(end - 1)) --end;
    }
    const SDL_Rect rect{0, first, width, end - first};
    if (!SDL_UpdateTexture(texture, &rect, pixels + size_t(first) * row, width * 4)) {
        held.clear();  // left as it was: what it holds is no longer known
        return 0;
    }
    if (held.size() != count)
        held.assign(pixels, pixels + count);
    else
        std::memcpy(held.data() + first * row, pixels + first * row, size_t(end - first) * row_bytes);
    return end - first;
}

PictureSize picture_size(int scale, float aspect) {
    int h = 384 * scale;
    int w = int(std::lroundf(float(h) * aspect)) & ~1;
    int w43 = int(std::lround(h * 4.0 / 3.0));
    return {std::max(w, w43), h, w43};
}

bool make_picture_targets(SDL_Renderer* renderer, PictureTextures& textures, RenderScale& scale,
                          const DisplaySettings& settings, float aspect, video::Raster& raster) {
    PictureSize size = picture_size(scale.in_force, aspect);
    int a = effective_antialiasing(settings, scale, aspect);
    raster.set_size(size.w * a, size.h * a, size.w43 * a);
    if (textures.picture && textures.picture_w == size.w && textures.picture_h == size.h) return true;
    if (textures.picture) SDL_DestroyTexture(textures.picture);
    textures.picture = nullptr;
    textures.picture_w = textures.picture_h = 0;
    textures.picture_content = {};
    for (;;) {
        size = picture_size(scale.in_force, aspect);
        textures.picture = textures.create_picture ? textures.create_picture(renderer, size.w, size.h)
                                                   : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888,
                                                                       SDL_TEXTUREACCESS_STREAMING, size.w, size.h);
        if (textures.picture) break;
        if (scale.in_force <= 1) return false;
        // Lowered for the run; the setting stays as the user chose it.
        std::fprintf(stderr, "a %d x %d picture is too large here (%s): trying %dx\n", size.w, size.h, SDL_GetError(),
                     scale.in_force - 1);
        scale.in_force -= 1;
        scale.texture_limit = scale.in_force;
    }
    a = effective_antialiasing(settings, scale, aspect);
    raster.set_size(size.w * a, size.h * a, size.w43 * a);
    SDL_SetTextureBlendMode(textures.picture, SDL_BLENDMODE_BLEND_PREMULTIPLIED);
    SDL_SetTextureScaleMode(textures.picture, SDL_SCALEMODE_LINEAR);
    textures.picture_w = size.w;
    textures.picture_h = size.h;
    return true;
}

namespace {

void make_streaming_textures(SDL_Renderer* renderer, PictureTextures& textures, const DisplaySettings& settings) {
    textures.wide_held.clear();
    textures.front_held.clear();
    textures.front_content = {};
    textures.wide = make_picture_texture(renderer, 1008, 512);
    if (textures.wide)
        SDL_SetTextureScaleMode(textures.wide,
                                *settings.background_filter ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
    textures.front = make_picture_texture(renderer, 496, 384);
}

void destroy(SDL_Texture*& texture) {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
}

void run(const std::function<void()>& hook) {
    if (hook) hook();
}

}  // namespace

bool make_start_textures(SDL_Renderer* renderer, PictureTextures& textures, RenderScale& scale,
                         const DisplaySettings& settings, float aspect, video::Raster& raster,
                         const std::function<void()>& release_gpu_3d, tr::line& error) {
    make_streaming_textures(renderer, textures, settings);
    // Textures are filtered when sharp textures are off.
    video::arcade_texture_detail = !*settings.sharp_textures;
    if (make_picture_targets(renderer, textures, scale, settings, aspect, raster)) return true;
    run(release_gpu_3d);
    error = tr::line(tr::FAIL_TEXTURE);
    return false;
}

void on_render_reset(bool device, SDL_Renderer* renderer, PictureTextures& textures, RendererState& renderer_state,
                     const DisplaySettings& settings, const RenderResetHooks& hooks) {
    if (device) {
        run(hooks.forget_crt_state);
        run(hooks.drop_flag_textures);
    }
    std::fprintf(stderr, "the renderer's %s reset: its textures made again\n", device ? "device" : "targets");
    destroy(textures.picture);
    textures.picture_w = textures.picture_h = 0;
    textures.picture_content = {};
    destroy(renderer_state.gpu_texture);
    renderer_state.gpu_texture_w = renderer_state.gpu_texture_h = renderer_state.gpu_texture_factor = 0;
    renderer_state.gpu_content = {};
    destroy(textures.wide);
    destroy(textures.front);
    run(hooks.drop_rom_side_texture);
    run(hooks.drop_sky_texture);
    make_streaming_textures(renderer, textures, settings);
    run(hooks.drop_screen_filter);
    run(hooks.release_menu_textures);
    textures.redraw = true;
}
