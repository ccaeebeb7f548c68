// The 3D on the GPU. SDL 3.2 cannot make a renderer texture over a GPU texture, so the GPU's
// picture is read back each pass into a streaming texture of the window's renderer. The
// download is sent as soon as the picture is drawn and taken after the pass's 2D work, so that
// the GPU draws and copies while the CPU does that work.
#include "display/gpu_path.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/renderer_choice.h"
#include "platform/png_writer.h"
#include "video/gpu_raster.h"
#include "video/raster.h"
#include "video/row_pool.h"

namespace {

constexpr size_t checked_polygons = 500;  // scenes with more draw polygons are checked
constexpr uint64_t check_delay_frames = 300;
constexpr int check_tries = 3;
constexpr int content_block = 32;  // the picture's content is found in blocks this size square

double ms_since(uint64_t start_ns) { return double(SDL_GetTicksNS() - start_ns) / 1e6; }

}  // namespace

const GpuCheckSwitches& GpuCheckSwitches::from_environment() {
    static const GpuCheckSwitches switches = [] {
        GpuCheckSwitches s;
        if (const char* v = std::getenv("QZ3_GPU_CHECK_MISS")) s.forced_misses = std::atoi(v);
        if (const char* v = std::getenv("QZ3_GPU_CHECK_DIR")) s.picture_folder = v;
        return s;
    }();
    return switches;
}

GpuPath::GpuPath(RendererState& state, RendererChooser& chooser, video::GpuRaster& gpu, RenderScale& scale,
                 const DisplaySettings& settings, const GpuCheckSwitches& switches)
    : state(state),
      chooser(chooser),
      gpu(gpu),
      scale(scale),
      settings(settings),
      forced_misses(switches.forced_misses),
      picture_folder(switches.picture_folder) {}

GpuPath::~GpuPath() { drop_texture(); }

void GpuPath::drop_texture() {
    if (state.gpu_texture != nullptr) SDL_DestroyTexture(state.gpu_texture);
    state.gpu_texture = nullptr;
    state.gpu_texture_w = state.gpu_texture_h = state.gpu_texture_factor = 0;
    state.gpu_content = {};
}

bool GpuPath::make_texture(SDL_Renderer* renderer, int width, int height, int factor) {
    const int w = width / factor, h = height / factor;
    if (state.gpu_texture != nullptr &&
        (state.gpu_texture_w != w || state.gpu_texture_h != h || state.gpu_texture_factor != factor))
        drop_texture();
    if (state.gpu_texture != nullptr) return true;
    const SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetNumberProperty(props, SDL_PROP_TEXTURE_CREATE_FORMAT_NUMBER, SDL_PIXELFORMAT_ABGR8888);
    SDL_SetNumberProperty(props, SDL_PROP_TEXTURE_CREATE_ACCESS_NUMBER, SDL_TEXTUREACCESS_STREAMING);
    SDL_SetNumberProperty(props, SDL_PROP_TEXTURE_CREATE_WIDTH_NUMBER, w);
    SDL_SetNumberProperty(props, SDL_PROP_TEXTURE_CREATE_HEIGHT_NUMBER, h);
    state.gpu_texture = SDL_CreateTextureWithProperties(renderer, props);
    SDL_DestroyProperties(props);
    if (state.gpu_texture == nullptr) return false;
    SDL_SetTextureBlendMode(state.gpu_texture, SDL_BLENDMODE_BLEND_PREMULTIPLIED);
    SDL_SetTextureScaleMode(state.gpu_texture, SDL_SCALEMODE_LINEAR);
    state.gpu_texture_w = w;
    state.gpu_texture_h = h;
    state.gpu_texture_factor = factor;
    state.gpu_content = {};
    return true;
}

void GpuPath::follow_texture_copy(const std::vector<uint8_t>& copy, const std::vector<tk::TextureUpload>& uploads) {
    constexpr size_t row_bytes = size_t(tk::texture_sheet_size) * 2;
    const size_t texel_count = copy.size() / 2;
    if (gpu.full_upload || texels.size() != texel_count) {
        texels.resize(texel_count);
        std::memcpy(texels.data(), copy.data(), texel_count * 2);
        return;
    }
    const uint32_t rows = uint32_t(copy.size() / row_bytes);
    for (const tk::TextureUpload& u : uploads) {
        const uint32_t first = std::min(u.y, rows), end = std::min(u.y + std::min(u.height, rows), rows);
        if (end > first)
            std::memcpy(reinterpret_cast<uint8_t*>(texels.data()) + first * row_bytes, copy.data() + first * row_bytes,
                        (end - first) * row_bytes);
    }
}

bool GpuPath::draw(GpuPathFrame& frame) {
    const int factor = effective_antialiasing(settings, scale, frame.aspect);
    if (gpu.target(frame.cpu->width, frame.cpu->height, factor) == nullptr) {
        fall_back(gpu.error, true);
        return false;
    }
    if (!make_texture(frame.renderer, frame.cpu->width, frame.cpu->height, factor)) {
        fall_back(std::string("the renderer won't show its pictures: ") + SDL_GetError(), true);
        return false;
    }
    if (frame.texture_copy == nullptr || frame.texture_copy->empty()) {
        drawn_on_cpu();
        return false;
    }

    std::vector<tk::TextureUpload> no_uploads;
    std::vector<tk::TextureUpload>& uploads = frame.uploads != nullptr ? *frame.uploads : no_uploads;
    follow_texture_copy(*frame.texture_copy, uploads);
    uint64_t start = SDL_GetTicksNS();
    frame.cpu->prepare(*frame.scene);
    const double prepare = ms_since(start);
    frame.prepare_ms += prepare;
    frame.interp_prepare_ms += prepare;
    start = SDL_GetTicksNS();
    const bool rendered = gpu.render(*frame.scene, *frame.cpu, texels, uploads);
    const double drawing = ms_since(start);
    frame.gpu_draw_ms += drawing;
    state.gpu_time += prepare + drawing;
    if (!rendered) {
        fall_back(gpu.error, false);
        return false;
    }
    if (!check(frame, factor)) {
        drawn_on_cpu();
        return false;
    }
    // The picture goes to the window through memory; `check` may have read it back already.
    frame.gpu_record_ms += gpu.gpu_ms;
    if (!gpu_pixels.empty()) {
        show(gpu_pixels);
        gpu_pixels.clear();
        return true;
    }
    if (!gpu.start_read_back()) {
        fall_back("its picture couldn't be read back", true);
        return false;
    }
    on_its_way = true;
    return true;
}

bool GpuPath::finish() {
    if (!on_its_way) return true;
    on_its_way = false;
    if (!gpu.finish_read_back(gpu_pixels)) {
        gpu_pixels.clear();
        fall_back("its picture couldn't be read back", true);
        return false;
    }
    show(gpu_pixels);
    gpu_pixels.clear();
    return true;
}

void GpuPath::show(const std::vector<uint32_t>& pixels) {
    const int w = state.gpu_texture_w, h = state.gpu_texture_h;
    if (state.gpu_texture == nullptr || w <= 0 || h <= 0 || pixels.size() != size_t(w) * size_t(h)) return;
    PictureContent now = find_content(pixels.data(), w, h, size_t(w), premultiplied_shows, content_block, content_block,
                                      &row_pool::instance());
    const ContentRect r = upload_rect(state.gpu_content, now, w, h);
    const SDL_Rect rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    const bool sent = r.empty() || SDL_UpdateTexture(state.gpu_texture, &rect,
                                                     pixels.data() + size_t(r.y0) * size_t(w) + size_t(r.x0), w * 4);
    state.gpu_content = sent ? std::move(now) : PictureContent{};
}

bool GpuPath::check(GpuPathFrame& frame, int factor) {
    gpu_pixels.clear();
    video::Raster& cpu = *frame.cpu;
    if (cpu.polys.size() <= checked_polygons || state.checked) {
        if (state.checked) cpu.release();
        return true;
    }
    if (frame.frame < state.next_check) return true;

    state.checked = true;
    if (!gpu.read_back(gpu_pixels)) {
        gpu_pixels.clear();
        fall_back("its picture couldn't be read back", true);
        return false;
    }
    const int f = factor;
    const int w = cpu.width / f, h = cpu.height / f;
    cpu_pixels.assign(size_t(w) * size_t(h), 0);
    cpu.render(*frame.scene, reinterpret_cast<const uint16_t*>(frame.texture_copy->data()),
               {cpu_pixels.data(), size_t(w) * 4, f});

    int64_t pixels_3d = 0, differ = 0, one_only = 0, beyond_8 = 0;
    int largest = 0;
    const size_t n = std::min(cpu_pixels.size(), gpu_pixels.size());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = cpu_pixels[i], g = gpu_pixels[i];
        pixels_3d += (c >> 24) != 0;
        if (c == g) continue;
        ++differ;
        if (((c >> 24) == 0) != ((g >> 24) == 0)) {
            ++one_only;
            continue;
        }
        int most = 0;
        for (int shift = 0; shift < 32; shift += 8)
            most = std::max(most, std::abs(int((c >> shift) & 0xFF) - int((g >> shift) & 0xFF)));
        if (most > 8) ++beyond_8;
        largest = std::max(largest, most);
    }
    // A picture of another size than the CPU's cannot be the CPU's.
    if (cpu_pixels.size() != gpu_pixels.size()) one_only += int64_t(std::max(cpu_pixels.size(), gpu_pixels.size()) - n);

    const int64_t count = int64_t(cpu_pixels.size());
    const bool gpu_setting = chooser.renderer_3d() == 1;
    const int64_t one_only_limit = std::max<int64_t>(64, int64_t(double(count) * (gpu_setting ? 0.25 : 0.05)));
    const int64_t beyond_8_limit = std::max<int64_t>(64, int64_t(double(count) * (gpu_setting ? 0.1 : 0.01)));
    bool passed = one_only <= one_only_limit && beyond_8 <= beyond_8_limit;
    if (passed && forced_misses > 0) {
        --forced_misses;
        passed = false;
    }
    std::fprintf(
        stderr,
        "the 3D on the GPU: its picture (%d x %d, %lld pixels of 3D) against the CPU's: %lld pixels differ "
        "(%lld drawn on one only, %lld by more than %d, colours by %d at most; up to %lld and %lld kept): %s\n",
        w, h, (long long)pixels_3d, (long long)differ, (long long)one_only, (long long)beyond_8, 8, largest,
        (long long)one_only_limit, (long long)beyond_8_limit, passed ? "the GPU's" : "the CPU's");
    if (!picture_folder.empty()) {
        if (gpu_pixels.size() == cpu_pixels.size()) write_png(picture_folder + "/gpu.png", gpu_pixels.data(), w, h);
        write_png(picture_folder + "/cpu.png", cpu_pixels.data(), w, h);
    }
    if (passed) {
        cpu.release();
        return true;
    }
    gpu_pixels.clear();
    state.check_failures += 1;
    if (state.check_failures < check_tries) {
        std::fprintf(stderr, "the 3D on the GPU: checked again on another scene in 5 s (%d of 3)\n",
                     state.check_failures + 1);
        state.checked = false;
        state.next_check = frame.frame + check_delay_frames;
        return false;
    }
    fall_back("its pictures aren't the CPU's", true);
    return false;
}

void GpuPath::fall_back(const std::string& reason, bool record) {
    if (scale.in_force > 1 || *settings.antialiasing - scale.antialias_cut > 1) {
        scale.in_force = 1;
        scale.antialias_cut = *settings.antialiasing - 1;
        cut_note = true;
        std::fprintf(stderr, "the 3D on the CPU: drawn at 1x without antialiasing for this run (the settings kept)\n");
    }
    chooser.gpu_3d_failed(reason, record);
    if (chooser.notice_pending() && cut_note) chooser.set_notice_cut();
    // The GPU is given up for the run: nothing of it is shown again.
    drop_texture();
    gpu.release();
}

void GpuPath::skip(std::vector<tk::TextureUpload>& uploads) {
    if (!state.gpu_3d) return;
    gpu.full_upload = true;
    uploads.clear();
}

void GpuPath::drawn_on_cpu() {
    if (state.gpu_3d) gpu.full_upload = true;
}
