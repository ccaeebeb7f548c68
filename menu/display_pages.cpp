#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/window.h"
#include "localisation/tr.h"
#include "menu/in_game_pages.h"
#include "menu/page_rows.h"

using pages::row;

namespace {

// The shapes' names as the command line's aspect values have them: never translated.
const char* const shape_names[] = {"", "4:3", "16:10", "16:9", "21:9"};

int shape_of(const HostMenu& host) {
    const int shape = host.picture.shape_in_effect ? host.picture.shape_in_effect() : 0;
    return std::clamp(shape, 0, 4);
}

int call_or(const std::function<int()>& f, int otherwise) { return f ? f() : otherwise; }
bool call_or(const std::function<bool()>& f, bool otherwise) { return f ? f() : otherwise; }

std::string times(int n) { return tr::format(tr::N_X, {{"n", std::to_string(n)}}); }

std::string labels_of(std::initializer_list<tr::text> ids) {
    std::vector<std::string> texts;
    for (tr::text id : ids) texts.push_back(tr::str(id));
    return join_texts(texts);
}

tr::text renderer_name(int value) { return value == 0 ? tr::R3D_CPU : value == 1 ? tr::R3D_GPU : tr::AUTO; }

constexpr int frame_limits[] = {0, 30, 60, 120, 144, -1};

int frame_limit_position(int value) {
    for (int i = 0; i < 5; ++i)
        if (frame_limits[i] == value) return i;
    return 5;
}

}  // namespace

std::string join_texts(const std::vector<std::string>& texts) {
    std::string result;
    for (const std::string& text : texts) {
        if (text.empty()) continue;
        result = result.empty() ? text : tr::format(tr::LIST_PAIR, {{"a", result}, {"b", text}});
    }
    return result;
}

menu_page InGamePages::display_page() {
    MenuSettings& s = host.settings;
    menu_page page;
    page.title = tr::str(tr::P_DISPLAY);

    menu_item picture;
    picture.label = tr::str(tr::D_PICTURE);
    picture.help =
        labels_of({tr::D_SHAPE, tr::D_WINDOW_SIZE, tr::D_FULLSCREEN, tr::D_FS_MODE, tr::D_HUD, tr::D_SHOW_FPS});
    picture.value = [this, &s] {
        const int shape = shape_of(host);
        std::string window;
        if (call_or(host.is_fullscreen, false))
            window = tr::str(tr::D_FULLSCREEN);
        else if (*s.display.window_scale > 0)
            window = tr::format(tr::D_SUM_WINDOW_N, {{"n", std::to_string(*s.display.window_scale)}});
        else
            window = tr::str(tr::D_SUM_WINDOW);
        return join_texts({shape == 0 ? tr::str(tr::D_SUM_FIT) : std::string(shape_names[shape]), window});
    };
    picture.activate = [this] { menu.push(picture_page()); };
    page.rows.push_back(picture);

    // The graphics driver's row is left out where the GPU has only Vulkan.
    menu_item quality;
    quality.label = tr::str(tr::D_QUALITY);
    quality.help = labels_of({tr::D_SCALE, tr::D_AA, tr::D_RENDERER, tr::D_BG_FILTER, tr::D_TEXTURES,
                              tr::D_SMOOTH_MOTION, tr::D_VSYNC, tr::D_FRAME_LIMIT});
    quality.value = [this] {
        const int aa = call_or(host.picture.effective_antialiasing, 1);
        return join_texts({times(call_or(host.picture.render_scale_in_effect, 1)),
                           aa > 1 ? tr::format(tr::D_SUM_AA, {{"n", times(aa)}}) : std::string(),
                           tr::str(call_or(host.picture.on_gpu, false) ? tr::R3D_GPU : tr::R3D_CPU)});
    };
    quality.activate = [this] { menu.push(quality_page()); };
    page.rows.push_back(quality);

    menu_item screen;
    screen.label = tr::str(tr::D_SCREEN);
    screen.help = labels_of({tr::D_SCREEN_FILTER, tr::D_CRT_COLOURS, tr::D_BRIGHTNESS, tr::D_GAMMA});
    screen.value = [&s] {
        const int filter = *s.display.screen_filter;
        const tr::text first = filter == 1 ? tr::D_SCANLINES : filter == 2 ? tr::D_CRT : tr::OFF;
        return join_texts({tr::str(first), *s.display.crt_colours != 0 ? tr::str(tr::D_CRT_COLOURS) : std::string()});
    };
    screen.activate = [this] { screen_page(); };
    page.rows.push_back(screen);

    auto camera_shows_on = [this] {
        const int request = host.free_camera_request ? *host.free_camera_request : -1;
        if (request >= 0) return request == 1;
        return call_or(host.free_camera_on, false);
    };
    menu_item camera = row(tr::D_FREECAM, tr::D_FREECAM_HELP);
    camera.value = [this, camera_shows_on] {
        if (call_or(host.online_mode, 0) == 3) return tr::str(tr::D_FREECAM_NOT_ONLINE);
        return pages::on_off(camera_shows_on());
    };
    camera.change = [this, camera_shows_on](int) {
        if (call_or(host.online_mode, 0) == 3) {
            menu.toast(tr::str(tr::FREECAM_NOT_ONLINE), 4);
            return;
        }
        if (host.free_camera_request) *host.free_camera_request = camera_shows_on() ? 0 : 1;
    };
    page.rows.push_back(camera);
    page.rows.push_back(pages::back_row(menu));
    return page;
}

menu_page InGamePages::picture_page() {
    MenuSettings& s = host.settings;
    menu_page page;
    page.title = tr::str(tr::D_PICTURE);

    menu_item shape = row(tr::D_SHAPE, tr::D_SHAPE_HELP);
    shape.value = [this] {
        const int n = shape_of(host);
        return n == 0 ? tr::str(tr::D_SHAPE_FIT) : std::string(shape_names[n]);
    };
    shape.change = [this](int step) {
        if (host.step_picture_shape) host.step_picture_shape(step);
    };
    page.rows.push_back(shape);

    menu_item size = row(tr::D_WINDOW_SIZE, tr::D_WINDOW_SIZE_HELP);
    size.value = [this, &s] {
        const int n = *s.display.window_scale;
        if (n <= 0) return tr::str(tr::D_FREE);
        const int shape = shape_of(host);
        const int h = 384 * n;
        const int w = shape <= 1 ? 512 * n : int(std::lround(float(h) * shape_ratio(shape))) & ~1;
        return tr::format(call_or(host.is_fullscreen, false) ? tr::D_WINDOW_N_IN_WINDOW : tr::D_WINDOW_N,
                          {{"n", std::to_string(n)}, {"w", std::to_string(w)}, {"h", std::to_string(h)}});
    };
    size.change = [this](int step) {
        if (host.step_window_scale) host.step_window_scale(step);
    };
    page.rows.push_back(size);

    menu_item full = row(tr::D_FULLSCREEN, tr::D_FULLSCREEN_HELP);
    full.value = [this] { return pages::on_off(call_or(host.is_fullscreen, false)); };
    full.change = [this](int) {
        if (host.set_fullscreen) host.set_fullscreen(!call_or(host.is_fullscreen, false));
    };
    page.rows.push_back(full);

    menu_item mode = row(tr::D_FS_MODE, tr::D_FS_MODE_HELP);
    mode.value = [&s] { return tr::str(*s.display.fullscreen_exclusive ? tr::D_STANDARD : tr::D_BORDERLESS); };
    mode.change = [this, &s](int) {
        const bool full_now = call_or(host.is_fullscreen, false) && host.set_fullscreen;
        if (full_now) host.set_fullscreen(false);
        *s.display.fullscreen_exclusive = *s.display.fullscreen_exclusive ? 0 : 1;
        mark_changed();
        if (full_now) host.set_fullscreen(true);
        menu.refresh();
    };
    page.rows.push_back(mode);

    menu_item hud = row(tr::D_HUD, tr::D_HUD_HELP);
    hud.value = [&s] { return pages::on_off(*s.display.hud); };
    hud.change = [this, &s](int) {
        *s.display.hud = *s.display.hud ? 0 : 1;
        mark_changed();
    };
    page.rows.push_back(hud);

    menu_item fps = row(tr::D_SHOW_FPS, tr::D_SHOW_FPS_HELP);
    fps.value = [&s] { return pages::on_off(*s.show_fps); };
    fps.change = [this, &s](int) {
        *s.show_fps = *s.show_fps ? 0 : 1;
        mark_changed();
        if (!*s.show_fps) menu.set_fps("");
    };
    page.rows.push_back(fps);
    page.rows.push_back(pages::back_row(menu));
    return page;
}

menu_page InGamePages::quality_page() {
    MenuSettings& s = host.settings;
    const MenuPicture& p = host.picture;
    menu_page page;
    page.title = tr::str(tr::D_QUALITY);

    menu_item scale = row(tr::D_SCALE, tr::D_SCALE_HELP);
    scale.value = [&s, &p] {
        const int n = *s.display.scale > 0 ? *s.display.scale : call_or(p.start_render_scale, 1);
        if (call_or(p.scale_cuts, 0) == 0) return times(n);
        return tr::format(tr::D_SCALE_LOWERED,
                          {{"n", std::to_string(n)}, {"now", std::to_string(call_or(p.render_scale_in_effect, n))}});
    };
    scale.change = [this](int step) {
        if (host.step_render_scale) host.step_render_scale(step);
    };
    page.rows.push_back(scale);

    menu_item aa = row(tr::D_AA, tr::D_AA_HELP);
    aa.value = [&s, &p] {
        const int b = call_or(p.effective_antialiasing, 1);
        const int chosen = *s.display.antialiasing;
        if (b == 1 && chosen <= 1) return tr::str(tr::OFF);
        if (chosen <= b) return times(b);
        const std::string now = b == 1 ? tr::str(tr::OFF_LOWER) : times(b);
        tr::text form = tr::D_AA_NOW_SCALE;
        if (call_or(p.aa_cut, 0) != 0) {
            const bool cpu = p.cpu_fallback_note && !p.cpu_fallback_note().empty();
            form = cpu ? tr::D_AA_NOW_CPU : tr::D_AA_NOW_BUSY;
        }
        return tr::format(form, {{"n", std::to_string(chosen)}, {"now", now}});
    };
    aa.change = [this](int step) {
        if (host.step_antialiasing) host.step_antialiasing(step);
    };
    page.rows.push_back(aa);

    menu_item renderer = row(tr::D_RENDERER, tr::D_RENDERER_HELP);
    renderer.value = [&s, &p] {
        if (call_or(p.renderer_crashed, false)) return tr::str(tr::D_R3D_CRASHED);
        const int a = *s.display.renderer_3d;
        const int b = call_or(p.started_with, a);
        if (a != b || (call_or(p.retry_next_start, false) && a != 0))
            return tr::format(tr::D_R3D_NEXT_START, {{"what", tr::str(renderer_name(a))}});
        if (b == 2)
            return tr::format(tr::AUTO_IS, {{"what", tr::str(call_or(p.on_gpu, false) ? tr::R3D_GPU : tr::R3D_CPU)}});
        if (b == 1 && call_or(p.failed_now, false)) return tr::str(tr::D_R3D_FAILED);
        return tr::str(renderer_name(b));
    };
    renderer.change = [this](int step) {
        if (host.step_renderer_3d) host.step_renderer_3d(step);
    };
    page.rows.push_back(renderer);

    menu_item background = row(tr::D_BG_FILTER, tr::D_BG_FILTER_HELP);
    background.value = [&s] { return tr::str(*s.display.background_filter ? tr::D_SMOOTH : tr::OFF); };
    background.change = [this, &s](int) {
        *s.display.background_filter = *s.display.background_filter ? 0 : 1;
        mark_changed();
        if (host.background_scale_mode) host.background_scale_mode(*s.display.background_filter != 0);
    };
    page.rows.push_back(background);

    menu_item textures = row(tr::D_TEXTURES, tr::D_TEXTURES_HELP);
    textures.value = [&s] { return tr::str(*s.display.sharp_textures ? tr::D_SHARP : tr::D_ARCADE); };
    textures.change = [this, &s](int) {
        *s.display.sharp_textures = *s.display.sharp_textures ? 0 : 1;
        if (host.arcade_texture_detail) host.arcade_texture_detail(*s.display.sharp_textures == 0);
        mark_changed();
    };
    page.rows.push_back(textures);

    menu_item smooth = row(tr::D_SMOOTH_MOTION, tr::D_SMOOTH_MOTION_HELP);
    smooth.value = [&s, &p] {
        if (!*s.display.smooth_motion) return tr::str(tr::OFF);
        return tr::str(call_or(p.smooth_cut, false) ? tr::D_SMOOTH_BUSY : tr::ON);
    };
    smooth.change = [this](int) {
        if (host.toggle_smooth_motion) host.toggle_smooth_motion();
    };
    page.rows.push_back(smooth);

    menu_item vsync = row(tr::D_VSYNC, tr::D_VSYNC_HELP);
    vsync.value = [&s] { return pages::on_off(*s.display.vsync); };
    vsync.change = [this](int) {
        if (host.toggle_vsync) host.toggle_vsync();
    };
    page.rows.push_back(vsync);

    menu_item limit = row(tr::D_FRAME_LIMIT, tr::D_FRAME_LIMIT_HELP);
    limit.value = [&s, &p] {
        const int value = *s.frame_limit;
        if (value == 0) return tr::str(tr::OFF);
        if (value > 0) return std::to_string(value);
        int hz = call_or(p.refresh_rate, 0);
        if (hz <= 0) hz = 60;
        return tr::format(tr::D_FRAME_LIMIT_SCREEN, {{"n", std::to_string(hz)}});
    };
    limit.change = [this, &s](int step) {
        *s.frame_limit = frame_limits[pages::wrapped(frame_limit_position(*s.frame_limit), step, 6)];
        mark_changed();
        std::fprintf(stderr, "Display > Frame limit: %d (0 none, -1 the screen's)\n", int(*s.frame_limit));
    };
    page.rows.push_back(limit);
    page.rows.push_back(pages::back_row(menu));
    return page;
}

std::string InGamePages::crt_status() const {
    static const bool test_failed = std::getenv("QZ3_TEST_CRT_FAILED") != nullptr;
    const DisplaySettings& d = host.settings.display;
    if (*d.crt_colours == 0 && *d.brightness == 100 && *d.gamma == 100) return "";
    if (call_or(host.picture.crt_failed, false) || test_failed) return tr::str(tr::D_NOT_WITH_RENDERER);
    return "";
}

void InGamePages::screen_page() {
    DisplaySettings& d = host.settings.display;
    menu_page page;
    page.title = tr::str(tr::D_SCREEN);
    auto status = [this] { return crt_status(); };

    menu_item filter = row(tr::D_SCREEN_FILTER, tr::D_SCREEN_FILTER_HELP);
    filter.value = [&d] {
        const int f = *d.screen_filter;
        return tr::str(f == 1 ? tr::D_SCANLINES : f == 2 ? tr::D_CRT : tr::OFF);
    };
    filter.change = [this, &d](int step) {
        *d.screen_filter = pages::wrapped(*d.screen_filter, step, 3);
        mark_changed();
    };
    page.rows.push_back(filter);

    static const tr::text presets[] = {tr::OFF,         tr::CRT_ORVEX,   tr::CRT_SONY,
                                       tr::CRT_NTSC_JP, tr::CRT_NTSC_US, tr::CRT_PAL};
    menu_item colours = row(tr::D_CRT_COLOURS, tr::D_CRT_COLOURS_HELP);
    colours.value = [&d] { return tr::str(presets[std::clamp(*d.crt_colours, 0, 5)]); };
    colours.change = [this, &d](int step) {
        *d.crt_colours = pages::wrapped(*d.crt_colours, step, 6);
        mark_changed();
    };
    colours.status = status;
    page.rows.push_back(colours);

    auto percent_row = [&](tr::text label, tr::text help, int32_t* value, int min, int max) {
        menu_item r = row(label, help);
        r.value = [value] { return tr::format(tr::N_PERCENT, {{"n", std::to_string(*value)}}); };
        r.change = [this, value, min, max](int step) {
            *value = std::clamp(*value + 5 * step, min, max);
            mark_changed();
        };
        r.status = status;
        page.rows.push_back(std::move(r));
    };
    percent_row(tr::D_BRIGHTNESS, tr::D_BRIGHTNESS_HELP, d.brightness, 50, 150);
    percent_row(tr::D_GAMMA, tr::D_GAMMA_HELP, d.gamma, 50, 200);
    page.rows.push_back(pages::back_row(menu));
    menu.push(std::move(page));
}
