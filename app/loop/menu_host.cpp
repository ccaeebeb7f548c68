#include "app/loop/menu_host.h"

#include <SDL3/SDL_misc.h>
#include <SDL3/SDL_render.h>
#include <SDL3/SDL_video.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/files/display_view.h"
#include "app/files/rom_search.h"
#include "app/files/settings.h"
#include "app/game/game.h"
#include "app/loop/events.h"
#include "app/loop/game_inputs.h"
#include "app/loop/main_loop.h"
#include "app/loop/picture_step.h"
#include "app/online/online_glue.h"
#include "app/online/version_tag.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/pc_way.h"
#include "app/run/run_parts.h"
#include "display/composer.h"
#include "display/picture_targets.h"
#include "display/render_scale.h"
#include "menu/game_menu.h"
#include "net/update_check.h"
#include "online/online.h"
#include "online/pages/online_pages.h"
#include "video/raster.h"

MenuSettings menu_settings_of(Settings& s) {
    MenuSettings m;
    m.display = display_settings_of(s);
    m.language = &s.language;
    m.arcade_mode = &s.arcade_mode;
    m.log = &s.log;
    m.update_check = &s.update_check;
    m.update_tag = &s.update_tag;
    m.update_url = &s.update_url;
    m.update_seen = &s.update_seen;
    m.game = &s.game;
    m.troupe_match_1v1 = &s.troupe_match_1v1;
    m.cheat_ostrel = &s.cheat_ostrel;
    m.cheat_ostrel_stage = &s.cheat_ostrel_stage;
    m.arcade_random_order = &s.arcade_random_order;
    m.cheat_debug_mode = &s.cheat_debug_mode;
    m.volume = &s.volume;
    m.music_volume = &s.music_volume;
    m.effects_volume = &s.effects_volume;
    m.show_fps = &s.show_fps;
    m.frame_limit = &s.frame_limit;
    m.players = s.players;
    return m;
}

void EngineMenuCalls::capture(std::string prompt, std::function<bool(const SDL_Event&)> handler,
                              std::function<void()> done) {
    menu.capture(std::move(prompt), std::move(handler), std::move(done));
    menu.refresh();
}

void EngineMenuCalls::end_capture() { menu.end_capture(); }

bool EngineMenuCalls::capturing() const { return static_cast<bool>(menu.capture_handler); }

void EngineMenuCalls::toast(const std::string& text, double seconds) { menu.toast(text, seconds); }

void EngineMenuCalls::refresh() { menu.refresh(); }

namespace {

int display_refresh_rate(SDL_Window* window) {
    if (!window) return 0;
    const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(window));
    if (!mode || mode->refresh_rate <= 0) return 0;
    return static_cast<int>(std::lround(mode->refresh_rate));
}

}  // namespace

MenuHost::MenuHost(PassContext& pass_) : pass(pass_) {
    RunParts& parts = pass.parts;
    if (!parts.menu) return;
    game_menu& menu = *parts.menu;
    Settings& settings = pass.run.settings;
    MainLoop& loop = pass.loop;
    Game& game = pass.game;
    Online& online = pass.online;

    host.menu = &menu;
    host.settings = menu_settings_of(settings);
    host.sound = {&game.sound, &game.sound_mutex, &game.sound_cv, &game.sound_busy};

    MenuPicture& p = host.picture;
    p.shape_in_effect = [&parts] { return parts.window.shape; };
    p.render_scale_in_effect = [&parts] { return parts.scale.in_force; };
    p.start_render_scale = [&parts] { return parts.scale.automatic; };
    const DisplaySettings display = host.settings.display;
    p.effective_antialiasing = [&parts, display] {
        return effective_antialiasing(display, parts.scale, picture_aspect(parts.window));
    };
    p.scale_cuts = [&parts] { return parts.governor.scale_cut; };
    p.aa_cut = [&parts] { return parts.scale.antialias_cut; };
    p.smooth_cut = [&parts] { return parts.governor.smooth_held != 0; };
    p.renderer_crashed = [&parts] { return parts.chooser && parts.chooser->crashed(); };
    p.retry_next_start = [&parts] { return parts.chooser && parts.chooser->retry(); };
    p.started_with = [&parts, &settings] {
        return parts.chooser ? parts.chooser->renderer_3d() : settings.renderer_3d;
    };
    p.on_gpu = [&parts] { return parts.renderer_state.gpu_3d; };
    p.failed_now = [&parts] { return parts.renderer_state.cpu_for_run; };
    // The GPU's 3D given up for the run: the picture went to 1x without antialiasing.
    p.cpu_fallback_note = [&parts] {
        return parts.renderer_state.cpu_for_run && parts.scale.antialias_cut > 0 ? std::string("1x") : std::string();
    };
    p.refresh_rate = [&parts] { return display_refresh_rate(parts.window.window); };
    p.crt_failed = [&parts] { return parts.composer && parts.composer->crt.failed; };

    host.main_loop_running = &loop.running;
    host.restart_after_quit = &loop.relaunch;
    host.match_board_loaded = &loop.online_board;
    host.paused = &loop.paused;
    host.paused_alt = &loop.pause_after_frame;
    host.service_menu_request = &service_menu_request;
    host.free_camera_request = &loop.freecam_after_menu;
    host.arcade_settings_snapshot = &loop.settings_block;
    host.online_mode = [&online] { return static_cast<int>(online.mode); };
    PassContext& run_pass = pass;
    host.free_camera_on = [&run_pass] { return run_pass.free_camera_on; };

    host.game = game.board.desc;
    host.troupe_match = game.board.desc && std::strcmp(game.board.desc->id, "qz3tm") == 0;
    for (const RomSetChoice& set : parts.rom_sets) host.versions.push_back(set.desc);
    host.backup = &game.board.backup;

    host.wait_idle = [&game] {
        if (game.game_thread_started()) game.wait_idle();
    };
    host.restart_game = [&run_pass] { restart_run(run_pass); };
    host.reset_board = [&game] { game.board.reset(); };
    host.set_pc_play_style = [](bool pc) { pc_way.store(pc); };
    host.update_note_due = [&settings, &online, &loop] {
        update_check::note_facts facts;
        facts.update_check = settings.update_check != 0;
        facts.update_tag = settings.update_tag;
        facts.update_url = settings.update_url;
        facts.online_mode = online.mode;
        facts.board_online = loop.online_board;
        return update_note_due(facts);
    };
    host.open_url = [](const std::string& url, std::string& error) {
        if (SDL_OpenURL(url.c_str())) return true;
        error = SDL_GetError();
        return false;
    };
    host.pause_sound_with_menu = [&run_pass] { pause_audio_with_menu(run_pass); };
    host.add_troupe_match = [&loop, &parts, &online] {
        pick_troupe_match_zip(loop.troupe_match, parts.window.window, loop.online_board, online.mode);
    };
    host.add_choosing = [&loop] { return loop.troupe_match.choosing(); };
    host.add_error = [&loop] { return loop.troupe_match.error.text(); };
    host.toggle_troupe_match_mode = [&run_pass] {
        if (run_pass.game_inputs) run_pass.game_inputs->toggle_team_mode();
    };

    calls = std::make_unique<EngineMenuCalls>(menu);
    const ControlSettings controls{settings.players, &settings.pad_mappings, &settings.changed};
    rows = std::make_unique<ControlsRows>(*calls, parts.pads, controls);
    setup = std::make_unique<ButtonSetup>(*calls, parts.pads, controls);
    ControlsRows& r = *rows;
    host.controller_summary = [&r](int player) { return r.pad_choice_text(player); };
    host.choose_pad = [&r](int player, int delta) { r.step_pad_choice(player, delta); };
    host.swap_pads = [&r] { r.swap_pads(); };
    host.reset_controls = [&r](int player) { r.reset_controls(player); };
    ButtonSetup& b = *setup;
    host.button_setup = [&b](int player) { b.start(player); };
    host.key_binding_text = [&r](int player, int set, int action) {
        return r.key_binding_text(player, set == 1, static_cast<ControlAction>(action));
    };
    host.capture_key = [&r](int player, int set, int action) {
        r.capture_key_binding(player, set == 1, static_cast<ControlAction>(action));
    };
    host.pad_binding_text = [&settings](int player, int set, int action) {
        BindingSlot slot;
        slot.players = settings.players;
        slot.player = player;
        slot.second = set == 1;
        slot.action = static_cast<ControlAction>(action);
        slot.changed = &settings.changed;
        return pad_binding_text(slot);
    };
    host.capture_pad_button = [&r](int player, int set, int action) {
        r.capture_pad_binding(player, set == 1, static_cast<ControlAction>(action));
    };

    host.is_fullscreen = [&parts] { return is_fullscreen(parts.window); };
    host.set_fullscreen = [&run_pass](bool on) {
        WindowContext window = pass_window(run_pass);
        set_fullscreen(window, on);
    };
    host.step_picture_shape = [&run_pass](int step) {
        WindowContext window = pass_window(run_pass);
        step_picture_shape(window, step);
    };
    host.step_window_scale = [&run_pass](int step) {
        WindowContext window = pass_window(run_pass);
        step_window_scale(window, step);
    };
    host.step_render_scale = [&parts, display](int step) {
        step_render_scale(step, display, parts.scale, parts.governor);
    };
    host.step_antialiasing = [&parts, display](int step) { step_antialiasing(step, display, parts.governor); };
    host.toggle_smooth_motion = [&parts, display] { toggle_smooth_motion(display, parts.governor); };
    host.toggle_vsync = [&parts, display] { toggle_vsync(parts.window.renderer, display); };
    // The chooser shows the rows' empty toast itself.
    host.step_renderer_3d = [&parts](int step) {
        if (parts.chooser) parts.chooser->step_renderer_3d(step);
    };
    host.toggle_graphics_driver = [&parts] {
        if (parts.chooser) parts.chooser->toggle_graphics_driver();
    };
    host.background_scale_mode = [&parts](bool linear) {
        if (parts.textures.wide)
            SDL_SetTextureScaleMode(parts.textures.wide, linear ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
    };
    host.arcade_texture_detail = [](bool arcade) { video::arcade_texture_detail.store(arcade); };

    // The online pages change only the online settings; saving them is the host's.
    const online_menu::Changed online_changed = [&settings] { settings.changed = 1; };
    if (pass.glue && pass.glue->page_builder) {
        // The online page comes with the version tag brought up to date: the tag is made again
        // when the boss option, the one-against-one play or stage select changed since.
        OnlinePageBuilder* builder = pass.glue->page_builder;
        host.refresh_net_version_tag = [builder] { refresh_version_tag(*builder); };
        host.online_page = [builder](std::function<void()>) { return main_online_page(*builder); };
    } else {
        host.online_page = [&online, &settings, &menu, online_changed](std::function<void()>) {
            return online_menu::page(online, settings.online, menu, online_changed);
        };
    }
    host.match_rows = [&online, &settings, &menu, online_changed](std::vector<menu_item>& rows) {
        for (menu_item& row : online_menu::match_rows(online, settings.online, menu, online_changed))
            rows.push_back(std::move(row));
    };

    pages = std::make_unique<InGamePages>(host);
}

void MenuHost::open_pause_menu() {
    if (pages) pages->open_pause_menu();
}

void MenuHost::open_online_pages() {
    if (pages) pages->open_online_pages();
}

void MenuHost::after_events() {
    if (setup) setup->poll();
    if (service_menu_request) {
        // The arcade's own test menu comes up from its Test input, pressed by the game inputs.
        service_menu_request = false;
        std::fputs("menu: the arcade's service menu was asked for\n", stderr);
        if (pass.game_inputs) pass.game_inputs->ask_test_menu();
    }
}
