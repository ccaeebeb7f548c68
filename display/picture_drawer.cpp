// The picture drawer's pass: the picture targets, the in-between scene, the free camera and its
// sky, the 3D on the GPU or the CPU, the picture log and the 2D step.
#include "display/picture_drawer.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "display/gpu_path.h"
#include "display/picture_targets.h"
#include "display/renderer_state.h"
#include "display/window.h"
#include "video/raster.h"
#include "video/row_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr size_t texture_sheet_bytes = size_t(2048) * 2048 * sizeof(uint16_t);
// The picture's content is found in blocks of this many pixels square.
constexpr int picture_block = 32;

bool picture_log() {
    static const bool on = std::getenv("QZ3_PIC_LOG") != nullptr;
    return on;
}

bool covers_screen(const Picture& front) {
    return !front.empty() && std::all_of(front.begin(), front.end(), [](uint32_t p) { return (p >> 24) == 0xFF; });
}

}  // namespace

GpuPathHooks gpu_path_hooks(GpuPath& path) {
    return {[&path](GpuPathFrame& frame) { return path.draw(frame); },
            [&path](std::vector<tk::TextureUpload>& uploads) { path.skip(uploads); }, [&path] { path.drawn_on_cpu(); },
            [&path] { return path.finish(); }};
}

PictureDrawer::PictureDrawer(DrawerLinks links) : links(std::move(links)) {}

PictureDrawer::~PictureDrawer() {
    if (sky) SDL_DestroyTexture(sky);
}

bool PictureDrawer::draw(double t, bool with_2d) {
    FramePictures& shown = links.shown;
    CompositionInputs& out = links.out;
    const float aspect = picture_aspect(links.window);
    if (!make_picture_targets(links.renderer, links.textures, links.scale, links.settings, aspect, links.raster))
        return false;

    out.free_camera = false;
    out.wide_shift[0] = -shown.shift[0];
    out.wide_shift[1] = -shown.shift[1];
    interpolation_prepare_ms = 0;
    const video::Scene& current = shown.shown_scenes[shown.shown_slot & 1];
    const video::Scene& previous = shown.shown_scenes[(shown.shown_slot & 1) ^ 1];
    const video::Scene* chosen = &current;

    if (shown.scene_paired && (t < 1 || *links.settings.smooth_motion)) {
        const Clock::time_point start = Clock::now();
        const bool ok = video::Scene::interpolate(previous, current, float(t), between);
        const double ms = ms_since(start);
        links.timings.interpolation += ms;
        if (!ok) {
            interpolation_failures += 1;
        } else {
            interpolated += 1;
            interpolation_prepare_ms = ms;
            chosen = &between;
            const float lag = float(1 - t);
            for (int i = 0; i < 2; ++i) {
                const float sky_lag = shown.sky_lag_valid ? shown.sky_lag_offset[i] * lag : 0.0f;
                const float layer = shown.shift_before[i] + (shown.shift[i] - shown.shift_before[i]) * float(t);
                out.wide_shift[i] = sky_lag - layer;
            }
        }
    }

    const FreeCameraHooks& camera = links.hooks.free_camera;
    if (camera.on && camera.on() && camera.follow) {
        free_camera.viewports = chosen->viewports;
        free_camera.blank = chosen->blank;
        free_camera.serial = chosen->serial;
        float dx = 0, dy = 0;
        if (camera.follow(free_camera, chosen == &between ? &previous : nullptr, float(t), dx, dy)) {
            out.free_camera = true;
            out.sky_shift[0] = out.wide_shift[0];
            out.sky_shift[1] = out.wide_shift[1];
            out.wide_shift[0] -= dx;
            out.wide_shift[1] -= dy;
            chosen = &free_camera;
        }
    }
    draw_sky();

    out.front_opaque = !out.free_camera && covers_screen(shown.front);
    RendererState& state = links.renderer_state;
    const GpuPathHooks& gpu = links.hooks.gpu;
    bool on_gpu = false;
    if (out.front_opaque) {
        if (state.gpu_3d && gpu.skip) gpu.skip(shown.texture_changes);
    } else {
        if (state.gpu_3d && gpu.draw) {
            GpuPathFrame frame;
            frame.renderer = links.renderer;
            frame.scene = chosen;
            frame.cpu = &links.raster;
            frame.aspect = aspect;
            frame.texture_copy = &shown.texture_copy;
            frame.uploads = &shown.texture_changes;
            frame.frame = links.pass.frame;
            frame.interp_prepare_ms = interpolation_prepare_ms;
            on_gpu = gpu.draw(frame);
            links.timings.prepare += frame.prepare_ms;
            links.timings.gpu_drawing += frame.gpu_draw_ms;
            interpolation_prepare_ms = frame.interp_prepare_ms;
            if (on_gpu) {
                links.timings.gpu_recording += frame.gpu_record_ms;
                out.gpu_picture = true;
            }
        }
        if (!on_gpu) {
            draw_on_cpu(*chosen, aspect);
            if (state.gpu_3d && gpu.drawn_on_cpu) gpu.drawn_on_cpu();
        }
    }

    if (picture_log()) log_picture(t, *chosen, chosen == &between);
    if (with_2d) {
        const Clock::time_point start = Clock::now();
        const bool front_hidden = links.settings.hud && !*links.settings.hud && shown.state_7;
        sides.step(shown, select_side, links.pass, out.free_camera, aspect,
                   {links.textures, out, links.hooks.wide_select, links.wide_fill_wanted, front_hidden});
        links.timings.picture_output += ms_since(start);
    }

    // The GPU drew and copied its picture back while the 2D step ran; a picture that did not
    // come back is drawn on the CPU, so the pass still shows one.
    if (on_gpu && gpu.finish) {
        const Clock::time_point start = Clock::now();
        const bool back = gpu.finish();
        links.timings.gpu_drawing += ms_since(start);
        if (!back) {
            out.gpu_picture = false;
            draw_on_cpu(*chosen, aspect);
            if (state.gpu_3d && gpu.drawn_on_cpu) gpu.drawn_on_cpu();
        }
    }
    return true;
}

void PictureDrawer::drop_sky() {
    if (sky) SDL_DestroyTexture(sky);
    sky = nullptr;
    sky_w = sky_h = 0;
    sky_stamp = 0;
    links.out.sky_texture = nullptr;
    links.out.sky_ready = false;
}

void PictureDrawer::draw_sky() {
    CompositionInputs& out = links.out;
    const FreeCameraSky& picture = links.shown.free_camera_sky;
    out.sky_ready = false;
    const bool usable = out.free_camera && picture.valid && picture.width >= 1 && picture.width <= 8192 &&
                        picture.height > 0 && picture.pixels.size() == size_t(picture.width) * size_t(picture.height);
    if (usable) {
        if (sky && (sky_w != picture.width || sky_h != picture.height)) {
            SDL_DestroyTexture(sky);
            sky = nullptr;
        }
        if (!sky) {
            sky = SDL_CreateTexture(links.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                    picture.width, picture.height);
            sky_w = picture.width;
            sky_h = picture.height;
            sky_stamp = 0;
            if (sky) {
                SDL_SetTextureBlendMode(sky, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(
                    sky, *links.settings.background_filter ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
            }
        }
        if (sky && picture.stamp != sky_stamp) {
            upload_picture(sky, picture.pixels.data(), picture.width, picture.height);
            sky_stamp = picture.stamp;
        }
        out.sky_ready = sky != nullptr;
    }
    out.sky_texture = sky;
    out.sky_w = sky_w;
    out.sky_h = sky_h;
}

void PictureDrawer::draw_on_cpu(const video::Scene& scene, float aspect) {
    FramePictures& shown = links.shown;
    PictureTextures& textures = links.textures;
    shown.texture_changes.clear();
    // The rasteriser reads the whole sheet; a copy short of it (none yet) reads as texels of 0.
    const uint16_t* texels = shown.texture_copy.size() >= texture_sheet_bytes
                                 ? reinterpret_cast<const uint16_t*>(shown.texture_copy.data())
                                 : nullptr;
    const int factor = effective_antialiasing(links.settings, links.scale, aspect);
    const int w = textures.picture_w, h = textures.picture_h;
    const bool sized =
        textures.picture && w > 0 && h > 0 && links.raster.width / factor == w && links.raster.height / factor == h;
    if (sized) picture.resize(size_t(w) * size_t(h));
    // The render resolves its rows straight into the picture.
    links.raster.render(scene, texels, {sized ? picture.data() : nullptr, size_t(w) * 4, factor});
    links.out.gpu_picture = false;
    if (!sized) return;

    // Only the part that can differ from what the texture holds is sent: outside the content of
    // both the old and the new picture every pixel is 0 in each.
    const Clock::time_point start = Clock::now();
    PictureContent now = find_content(picture.data(), w, h, size_t(w), premultiplied_shows, picture_block,
                                      picture_block, &row_pool::instance());
    const ContentRect r = upload_rect(textures.picture_content, now, w, h);
    const SDL_Rect rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    const bool sent = r.empty() || SDL_UpdateTexture(textures.picture, &rect,
                                                     picture.data() + size_t(r.y0) * size_t(w) + size_t(r.x0), w * 4);
    // A texture that refused the upload holds what it held, or part of it: not known any more.
    textures.picture_content = sent ? std::move(now) : PictureContent{};
    links.timings.picture_output += ms_since(start);
}

void PictureDrawer::log_picture(double t, const video::Scene& scene, bool blended) const {
    size_t models = 0;
    for (const video::Viewport& viewport : scene.viewports) models += viewport.instances.size();
    std::fprintf(stderr, "pic f %llu t %.2f blended %d models %zu vps %zu full %d sky %d side %08x blank %d\n",
                 static_cast<unsigned long long>(links.pass.frame), t, blended ? 1 : 0, models, scene.viewports.size(),
                 links.shown.full ? 1 : 0, links.out.side_fill ? 1 : 0, links.out.side_colours[0], scene.blank ? 1 : 0);
}
