#include "app/loop/pass_tail.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

#include "app/files/links.h"
#include "app/files/nvram.h"
#include "app/game/game.h"
#include "app/game/watchdog.h"
#include "app/loop/picture_step.h"
#include "app/loop/recording.h"
#include "app/loop/relaunch.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "display/gpu_path.h"
#include "display/window.h"
#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "net/release_version.h"
#include "online/online.h"
#include "video/gpu_raster.h"

namespace {

constexpr uint64_t nvram_period_ns = 60'000'000'000ull;
constexpr uint64_t settings_period_ns = 3'000'000'000ull;
constexpr uint64_t note_window_ms = 29'999;
constexpr double note_seconds = 6;
constexpr int farewell_ms = 1500;

bool menu_open(const RunParts& parts) { return parts.menu && parts.menu->open; }

std::string settings_path(const FrontEnd& run) { return run.folders.data_folder + "/settings.ini"; }

void update_steps(PassContext& pass, uint64_t now_ms) {
    MainLoop& loop = pass.loop;
    RunParts& parts = pass.parts;
    Settings& settings = pass.run.settings;
    update_check::report report;
    if (!loop.update_taken && parts.update.take(report)) take_update_report(loop, settings, report);

    NoteMoment moment;
    moment.now_ms = now_ms;
    if (parts.menu) {
        moment.menu_ready = parts.menu->ready();
        moment.menu_open = parts.menu->open;
        moment.toast_showing = parts.menu->toast_until != 0 || parts.menu->toast_left > 0;
        moment.vs_banner = parts.menu->vs_until != 0;
    }
    update_check::note_facts facts;
    facts.update_check = settings.update_check != 0;
    facts.update_tag = settings.update_tag;
    facts.update_url = settings.update_url;
    facts.online_mode = pass.online.mode;
    facts.board_online = loop.online_board;
    if (!update_note_now(loop, settings, moment, facts)) return;
    parts.menu->toast(update_note_text(settings.update_tag), note_seconds);
    std::fprintf(stderr, "updates: the note said (%s is out)\n", settings.update_tag.c_str());
    settings.update_seen = settings.update_tag;
    loop.settings_changed = true;
}

// What the renderer made goes before the renderer, the renderer before its window.
void destroy_picture_parts(RunParts& parts) {
    PictureTextures& textures = parts.textures;
    if (textures.picture) SDL_DestroyTexture(textures.picture);
    textures.picture = nullptr;
    textures.picture_w = textures.picture_h = 0;
    parts.drawer.reset();
    if (parts.gpu) parts.gpu->release();
    parts.gpu_path.reset();
    if (parts.renderer_state.gpu_texture) SDL_DestroyTexture(parts.renderer_state.gpu_texture);
    parts.renderer_state.gpu_texture = nullptr;
    parts.composer.reset();
    for (SDL_Texture** texture : {&textures.wide, &textures.front}) {
        if (*texture) SDL_DestroyTexture(*texture);
        *texture = nullptr;
    }
    if (parts.window.renderer) SDL_DestroyRenderer(parts.window.renderer);
    parts.window.renderer = nullptr;
    if (parts.window.window) SDL_DestroyWindow(parts.window.window);
    parts.window.window = nullptr;
}

bool relaunch(const std::vector<std::string>& arguments) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return relaunch_self(int(copies.size()), argv.data());
}

}  // namespace

// --- the rules

bool settings_dirty(const MainLoop& loop, const Settings& settings) {
    return loop.settings_changed || settings.changed != 0;
}

void take_update_report(MainLoop& loop, Settings& settings, const update_check::report& report) {
    loop.update_taken = true;
    std::fprintf(stderr, "updates: %s\n", report.text.c_str());
    if (report.kind == 0) {
        settings.update_tag = report.tag;
        settings.update_url = report.url;
        loop.settings_changed = true;
    } else if (report.kind == 1 && !settings.update_tag.empty()) {
        settings.update_tag.clear();
        settings.update_url.clear();
        loop.settings_changed = true;
    }
}

bool update_note_now(const MainLoop& loop, const Settings& settings, const NoteMoment& moment,
                     const update_check::note_facts& facts) {
    if (settings.update_tag == settings.update_seen) return false;
    if (moment.now_ms < loop.update_started_ms || moment.now_ms - loop.update_started_ms > note_window_ms) return false;
    // Without a menu the note cannot be read: it waits for a run that has one.
    if (!moment.menu_ready || moment.menu_open || moment.toast_showing || moment.vs_banner) return false;
    return update_note_due(facts);
}

std::string update_note_text(const std::string& tag) {
    return tr::format(tr::UPD_TOAST, {{"v", update_check::strip_v(tag)}});
}

// --- the pass's tail and the quit

bool save_changed_settings(PassContext& pass) {
    FrontEnd& run = pass.run;
    if (!settings_dirty(pass.loop, run.settings) || pass.loop.quit_after >= 0) return false;
    if (!run.writer.write(run.settings, settings_path(run))) return false;
    pass.loop.settings_changed = false;
    run.settings.changed = 0;
    return true;
}

void pass_saves(PassContext& pass) {
    pass_saves_at(pass, SDL_GetTicksNS(), SDL_GetTicks());
    count_slow_pass(pass.loop, pass.frames_ran, SDL_GetTicksNS());
}

void pass_saves_at(PassContext& pass, uint64_t now_ns, uint64_t now_ms) {
    MainLoop& loop = pass.loop;
    RunParts& parts = pass.parts;
    update_steps(pass, now_ms);

    if (loop.nvram_checked_at == 0) loop.nvram_checked_at = now_ns;
    if (now_ns - loop.nvram_checked_at > nvram_period_ns) {
        loop.nvram_checked_at = now_ns;
        if (parts.nvram) parts.nvram->save_nvram(false);
    }

    if (now_ns - loop.settings_checked_at > settings_period_ns) {
        loop.settings_checked_at = now_ns;
        if (!menu_open(parts)) save_changed_settings(pass);
    }
}

int quit_run(PassContext& pass, const std::vector<std::string>& arguments) {
    MainLoop& loop = pass.loop;
    RunParts& parts = pass.parts;
    Game& game = pass.game;
    FrontEnd& run = pass.run;

    main_label.exchange("quitting");
    if (game.game_thread_started()) game.wait_idle();

    pass.online.stop();
    farewell_wait(farewell_ms);
    links::release_pid(run.folders.data_folder);

    if (loop.online_board) {
        if (game.game_thread_started()) game.wait_idle();
        if (!game.restore_user_nvram(loop.user_nvram))
            std::fprintf(stderr, "quit: the player's NVRAM wasn't kept whole (%zu bytes): the board's is saved\n",
                         loop.user_nvram.size());
        loop.online_board = false;
    }

    // Every file still queued is written before the last NVRAM save, which then writes itself.
    parts.writer.stop();
    loop.nvram_hash_saved = ~nvram_hash(game.board);
    if (parts.nvram) parts.nvram->save_nvram(true);
    if (parts.recording) parts.recording->finish();

    if (parts.window.window && parts.governor.settings.window_w) {
        WindowContext context{parts.window, parts.governor.settings, sdl_window_system(), {}, {}};
        remember_window_geometry(context);
    }
    save_changed_settings(pass);

    game.bind_sound_stream(nullptr, 0);
    if (parts.audio) SDL_DestroyAudioStream(parts.audio);
    parts.audio = nullptr;
    parts.pads.close_pads();
    parts.menu.reset();

    destroy_picture_parts(parts);
    if (parts.chooser) parts.chooser->at_quit();
    SDL_Quit();

    std::fprintf(stderr, "quit after %llu frames\n", (unsigned long long)loop.frames_shown);
    if (loop.relaunch) {
        std::fprintf(stderr, "starting again (Game > Version)\n");
        std::fflush(stderr);
        if (!relaunch(arguments)) std::fprintf(stderr, "couldn't start the game again: start it yourself\n");
    }
    return 0;
}
