#include "tests/menu/fake_menu_host.h"

#include "app/loop/menu_host.h"
#include "board/games.h"
#include "display/window.h"

namespace menutest {

FakeMenuHost::FakeMenuHost(game_menu& menu) : backup(0x20000, 0) {
    base = tk::qz3_game;
    tm = tk::qz3tm_game;
    base.patch_table = &patches;
    tm.patch_table = &patches;
    // The arcade's own defaults: Normal, 2 and 2 rounds, energies 200 and 220, demo sound on,
    // stage select Challenger, Japan.
    uint8_t* block = backup.data() + base.settings_at;
    block[base.difficulty] = 1;
    block[base.rounds_cpu] = 2;
    block[base.rounds_vs] = 2;
    block[base.energy_cpu + 3] = 200;
    block[base.energy_vs + 3] = 220;
    scale.automatic = 2;
    scale.in_force = 2;

    host.menu = &menu;
    host.settings = menu_settings_of(settings);
    host.sound = {&board, &sound_mutex, &sound_idle, &sound_busy};
    MenuPicture& p = host.picture;
    p.shape_in_effect = [this] { return shape; };
    p.render_scale_in_effect = [this] { return scale.in_force; };
    p.start_render_scale = [this] { return scale.automatic; };
    p.effective_antialiasing = [this] {
        return effective_antialiasing(host.settings.display, scale,
                                      shape_ratio(shape) > 0 ? shape_ratio(shape) : 16.0f / 9);
    };
    p.scale_cuts = [this] { return scale_cuts; };
    p.aa_cut = [this] { return scale.antialias_cut; };
    p.smooth_cut = [this] { return smooth_cut; };
    p.renderer_crashed = [this] { return crashed; };
    p.retry_next_start = [this] { return retry; };
    p.started_with = [this] { return started_with; };
    p.on_gpu = [this] { return on_gpu; };
    p.failed_now = [this] { return failed_now; };
    p.cpu_fallback_note = [this] { return fallback_note; };
    p.refresh_rate = [this] { return refresh_hz; };
    p.crt_failed = [this] { return crt_failed; };

    host.main_loop_running = &running;
    host.restart_after_quit = &relaunch;
    host.match_board_loaded = &board_loaded;
    host.paused = &paused;
    host.paused_alt = &paused_alt;
    host.service_menu_request = &service;
    host.free_camera_request = &free_camera_request;
    host.arcade_settings_snapshot = &snapshot;
    host.online_mode = [this] { return online_mode; };
    host.free_camera_on = [this] { return camera_on; };
    host.backup = &backup;
    set_games(true, false);

    auto record = [this](std::string line) { calls.push_back(std::move(line)); };
    host.wait_idle = [record] { record("wait_idle"); };
    host.restart_game = [record] { record("restart_game"); };
    host.reset_board = [record] { record("reset_board"); };
    host.set_pc_play_style = [record](bool pc) { record(pc ? "pc_play_style 1" : "pc_play_style 0"); };
    host.update_note_due = [this] { return note_due; };
    host.open_url = [record](const std::string& url, std::string&) {
        record("open_url " + url);
        return true;
    };
    host.pause_sound_with_menu = [record] { record("pause_sound"); };
    host.add_troupe_match = [record] { record("add_troupe_match"); };
    host.add_choosing = [this] { return choosing; };
    host.add_error = [this] { return add_error; };
    host.toggle_troupe_match_mode = [record] { record("toggle_troupe_match_mode"); };
    host.controller_summary = [](int player) { return "pad of player " + std::to_string(player + 1); };
    host.choose_pad = [record](int player, int delta) {
        record("choose_pad " + std::to_string(player) + " " + std::to_string(delta));
    };
    host.swap_pads = [record] { record("swap_pads"); };
    host.button_setup = [record](int player) { record("button_setup " + std::to_string(player)); };
    host.reset_controls = [record](int player) { record("reset_controls " + std::to_string(player)); };
    host.key_binding_text = [this](int player, int set, int action) {
        const PlayerControls& c = settings.players[player];
        return "key " + std::to_string((set ? c.key2 : c.key)[action]);
    };
    host.capture_key = [record](int player, int set, int action) {
        record("capture_key " + std::to_string(player) + " " + std::to_string(set) + " " + std::to_string(action));
    };
    host.pad_binding_text = [this](int player, int set, int action) {
        const PlayerControls& c = settings.players[player];
        return "button " + std::to_string((set ? c.pad2 : c.pad)[action]);
    };
    host.capture_pad_button = [record](int player, int set, int action) {
        record("capture_pad " + std::to_string(player) + " " + std::to_string(set) + " " + std::to_string(action));
    };
    host.is_fullscreen = [this] { return fullscreen; };
    host.set_fullscreen = [this, record](bool on) {
        record(on ? "set_fullscreen 1" : "set_fullscreen 0");
        fullscreen = on;
    };
    host.step_picture_shape = [record](int step) { record("step_picture_shape " + std::to_string(step)); };
    host.step_window_scale = [record](int step) { record("step_window_scale " + std::to_string(step)); };
    host.step_render_scale = [record](int step) { record("step_render_scale " + std::to_string(step)); };
    host.step_antialiasing = [record](int step) { record("step_antialiasing " + std::to_string(step)); };
    host.step_renderer_3d = [record](int step) { record("step_renderer_3d " + std::to_string(step)); };
    host.toggle_graphics_driver = [record] { record("toggle_graphics_driver"); };
    host.toggle_smooth_motion = [record] { record("toggle_smooth_motion"); };
    host.toggle_vsync = [record] { record("toggle_vsync"); };
    host.background_scale_mode = [record](bool linear) { record(linear ? "background linear" : "background nearest"); };
    host.arcade_texture_detail = [record](bool arcade) {
        record(arcade ? "texture detail arcade" : "texture detail sharp");
    };
    host.online_page = [record](std::function<void()>) {
        record("online_page");
        menu_page page;
        page.title = "Online";
        menu_item r;
        r.label = "Quick match";
        page.rows.push_back(r);
        return page;
    };
    host.match_rows = [record](std::vector<menu_item>& rows) {
        record("match_rows");
        menu_item r;
        r.label = "Leave the match";
        rows.push_back(r);
    };
    host.refresh_net_version_tag = [record] { record("net_version_tag"); };
    pages = std::make_unique<InGamePages>(host);
}

void FakeMenuHost::set_games(bool both, bool troupe_match) {
    host.game = troupe_match ? &tm : &base;
    host.troupe_match = troupe_match;
    host.versions = both ? std::vector<const tk::GameDesc*>{&base, &tm}
                         : std::vector<const tk::GameDesc*>{troupe_match ? &tm : &base};
}

std::string FakeMenuHost::take_calls() {
    std::string joined;
    for (const std::string& c : calls) joined += (joined.empty() ? "" : "; ") + c;
    calls.clear();
    return joined;
}

}  // namespace menutest
