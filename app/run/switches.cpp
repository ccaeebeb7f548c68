#include "app/run/switches.h"

#include <algorithm>
#include <cstring>

#include "app/run/plain_numbers.h"

namespace {

// "%dx%d": a number (after blanks), an "x", and a second number (after blanks).
bool read_window_size(const char* text, int& w, int& h) {
    auto number = [](const char*& at, int& value) {
        while (*at == ' ' || (*at >= '\t' && *at <= '\r')) ++at;
        const char* start = at;
        if (*at == '+' || *at == '-') ++at;
        if (*at < '0' || *at > '9') return false;
        while (*at >= '0' && *at <= '9') ++at;
        value = atoi_saturated(start);
        return true;
    };
    const char* at = text;
    if (!number(at, w) || *at++ != 'x') return false;
    return number(at, h);
}

}  // namespace

UserSwitches read_switches(const std::function<const char*(const char*)>& getenv) {
    auto get = [&](const char* name) -> const char* { return getenv ? getenv(name) : nullptr; };
    auto set = [&](const char* name) { return get(name) != nullptr; };
    UserSwitches s;
    s.hidden = set("QZ3_HIDDEN");
    if (const char* v = get("QZ3_QUIT_AFTER")) {
        s.quit_after_set = true;
        s.quit_after = atoll_saturated(v);
    }
    s.interpreting = set("QZ3_INTERP");
    if (const char* v = get("QZ3_SCRIPT")) s.script = v;
    if (const char* v = get("QZ3_ROMS"); v && *v) s.roms = v;
    if (const char* v = get("QZ3_UPDATE_URL")) s.update_url = v;
    s.steam_deck = set("SteamDeck");
    if (const char* v = get("QZ3_WINDOW")) s.window_given = read_window_size(v, s.window_w, s.window_h);
    if (const char* v = get("QZ3_3D"))
        s.renderer_3d = std::strcmp(v, "gpu") == 0 ? 1 : std::strcmp(v, "auto") == 0 ? 2 : 0;
    s.sdl_render_driver = set("SDL_RENDER_DRIVER");
    s.sdl_gpu_driver = set("SDL_GPU_DRIVER");
    s.gpu3d_no_probe = set("QZ3_GPU3D_NO_PROBE");
    s.gpu3d_probe_any = set("QZ3_GPU3D_PROBE_ANY");
    s.pace_log = set("QZ3_PACE_LOG");
    s.no_emu_thread = set("QZ3_NO_EMU_THREAD");
    s.no_even_pace = set("QZ3_NO_EVEN_PACE");
    s.no_halves = set("QZ3_NO_HALVES");
    s.govern = set("QZ3_GOVERN");
    if (const char* v = get("QZ3_SEED")) s.seed = strtoul_plain(v);
    if (const char* v = get("QZ3_VERSUS_COUNT")) s.versus_count = atoi_saturated(v);
    if (const char* v = get("QZ3_SKY_LAG")) s.sky_lag = v;
    s.pic_log = set("QZ3_PIC_LOG");
    if (const char* v = get("QZ3_WIDE_SKY")) s.wide_sky = atoi_saturated(v);
    if (const char* v = get("QZ3_WIDE_SELECT")) s.wide_select = std::clamp(atoi_saturated(v), 0, 6);
    if (const char* v = get("QZ3_WIDE_SELECT_SHOTS")) {
        s.wide_select_shots = true;
        s.wide_select_shots_value = v;
        if (s.wide_select == 0) s.wide_select = 2;
    }
    s.wide_select_diagnostic = s.wide_select_shots || s.wide_select == 4;
    if (const char* v = get("QZ3_WIDE_SELECT_VIGNETTE")) s.wide_select_vignette = std::clamp(atoi_saturated(v), 0, 100);
    if (const char* v = get("QZ3_WIDE_SELECT_USEK")) s.wide_select_usek = atof_plain(v);
    if (const char* v = get("QZ3_WIDE_SELECT_NOISE")) s.wide_select_noise = atof_plain(v);
    if (const char* v = get("QZ3_WIDE_SELECT_STREAK")) s.wide_select_streak = atoi_saturated(v);
    if (const char* v = get("QZ3_WIDE_SELECT_NOISE_OWN")) s.wide_select_noise_own = atoi_saturated(v);
    return s;
}
