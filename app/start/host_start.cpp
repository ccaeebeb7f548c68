// The back half of start-up, in its order:
//   the update check's start
//   the ROM set: the folder search when no zip is known, the sets listed and one chosen
//   the game loaded (a failure ends the run with 1, before SDL starts)
//   the online driver's set-up and the chime's test file
//   the NVRAM read, its writer started and its saver made
//   the unseen boot
//   SDL: video, gamepads with their mappings and joysticks, audio
//   the window, the renderer and the 3D's back end, the render scale, the picture's textures,
//   the GPU path, the picture drawer and the composer
//   the audio stream, the sound settings, the pads to players, the menus and their version
//   line, the governor's first hold, full screen and the window scale
//   the online hooks and the watchdog
#include "app/start/host_start.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "app/files/display_view.h"
#include "app/files/nvram.h"
#include "app/files/rom_search.h"
#include "app/game/boot_state.h"
#include "app/game/game.h"
#include "app/game/watchdog.h"
#include "app/loop/recording.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pc_way.h"
#include "app/run/run_parts.h"
#include "app/start/log_setup.h"
#include "app/start/messages.h"
#include "app/start/update_start.h"
#include "app/testing/test_switches.h"
#include "display/gpu_path.h"
#include "display/png_surface.h"
#include "display/render_scale.h"
#include "extras/select_fill.h"
#include "menu/game_menu.h"
#include "net/build_identity.h"
#include "online/online.h"
#include "platform/wav_header.h"
#include "video/gpu_raster.h"
#include "video/raster.h"

namespace {

constexpr int audio_rate = 44100;

tr::line sdl_failure(tr::text id) { return tr::line(id, {{"why", tr::line::from_text(SDL_GetError())}}); }

// The folder the ROM search looks in first: --roms, QZ3_ROMS, then the settings' roms_folder;
// empty when none names one (the search then starts in the data folder's "roms").
// The ROM zip (searched for when none is known yet) and the set to play from what it and its
// siblings supply. False when the search ended without a set.
bool choose_rom_set(FrontEnd& run, RunParts& parts, const GameTable& table, const tk::GameDesc*& desc, std::string& zip,
                    int& exit_code) {
    const bool hidden = run.switches.hidden;
    if (run.folders.rom_zip.empty()) {
        const RomFolderChoice chosen = choose_rom_folder(
            run.options.rom_folder, run.switches.roms, run.settings.roms_folder, run.folders.data_folder,
            [](const char* name) -> const char* { return std::getenv(name); });
        std::fputs(chosen.log_line.c_str(), stderr);
        std::string found, link;
        if (!RomFolderSearch(run.folders.data_folder, run.folders.side_folder, chosen.folder, found, link, hidden,
                             table.games)) {
            exit_code = hidden ? 1 : 0;
            return false;
        }
        run.folders.rom_zip = found;
        if (!link.empty() && run.pending_link.empty()) run.pending_link = link.substr(0, 64);
    }

    parts.rom_sets = list_rom_sets(run.folders.rom_zip, table.games);
    if (parts.rom_sets.empty()) {
        // Nothing the table knows is in the zip: the loader's message on the first game says
        // what is missing.
        desc = table.games != nullptr ? table.games[0] : nullptr;
        zip = run.folders.rom_zip;
        return true;
    }
    std::vector<EditionOffer> offers;
    for (const RomSetChoice& set : parts.rom_sets) offers.push_back({set.desc->id, set.desc->title});
    std::string line;
    const size_t pick = choose_edition(offers, run.options.game_id, run.settings.game, line);
    std::fputs(line.c_str(), stderr);
    for (size_t i = 0; i < parts.rom_sets.size(); ++i)
        std::fprintf(stderr, "%s %s: %s\n", i == pick ? "playing" : "also here,", parts.rom_sets[i].desc->title,
                     parts.rom_sets[i].zip.c_str());
    desc = parts.rom_sets[pick].desc;
    zip = parts.rom_sets[pick].zip;
    return true;
}

// QZ3_TEST_CHIME_WAV: the chime's samples as a WAV file, and their length in the log.
void write_chime_test(Game& game) {
    const char* path = std::getenv("QZ3_TEST_CHIME_WAV");
    if (path == nullptr) return;
    const std::vector<int16_t>& samples = game.chime.get();
    const size_t bytes = samples.size() * sizeof(int16_t);
    if (FILE* file = std::fopen(path, "wb")) {
        uint8_t header[44];
        make_wav_header(header, uint32_t(bytes));
        std::fwrite(header, 1, sizeof header, file);
        if (bytes > 0) std::fwrite(samples.data(), 1, bytes, file);
        std::fclose(file);
    }
    std::fprintf(stderr, "(test) the match found chime: the game's coin sound, %.2f s\n",
                 double(samples.size() / 2) / audio_rate);
}

// The Zavid 2 switches that have a place in the online driver.
void read_room2_switches(Online& online, const std::string& data_folder) {
    if (const char* regather = std::getenv("QZ3_ROOM2_REGATHER_S"))
        online.room2_regather_ms = std::max(5.0, std::atof(regather)) * 1000.0;
    if (const char* ready = std::getenv("QZ3_ROOM2_READY")) online.room2_ready_test = ready;
    if (!data_folder.empty()) online.room2_path = data_folder + "/room2.txt";
}

// SDL's subsystems and the pads; false when the video does not start.
bool start_sdl(FrontEnd& run, RunParts& parts) {
    SDL_SetHint(SDL_HINT_FORCE_RAISEWINDOW, "1");
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        show_message(sdl_failure(tr::FAIL_VIDEO));
        return false;
    }
    if (!SDL_InitSubSystem(SDL_INIT_GAMEPAD)) std::fprintf(stderr, "no gamepads: %s\n", SDL_GetError());
    parts.pads.load_mappings(run.folders.data_folder, run.folders.program_folder, run.settings.pad_mappings);
    parts.pads.open_joysticks();
    // A failed audio subsystem still lets the stream be tried, which then says why it failed.
    if (run.options.sound && !SDL_InitSubSystem(SDL_INIT_AUDIO)) std::fprintf(stderr, "no sound: %s\n", SDL_GetError());
    return true;
}

double window_refresh_rate(SDL_Window* window) {
    const SDL_DisplayMode* mode = window ? SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(window)) : nullptr;
    return mode != nullptr ? double(mode->refresh_rate) : 0.0;
}

// The select screens' widescreen fill: its kept fills, one file per edition in its NVRAM folder,
// and the settings its solver and painter use.
void start_wide_select(const UserSwitches& switches, const NvramPaths& nvram) {
    wide_select::Settings& s = wide_select::settings();
    s.vignette = 55;
    wide_select::load_kept(nvram.folder + "/wide_select.cache");
    s.vignette = switches.wide_select_vignette;
    if (switches.wide_select_usek) s.usek = *switches.wide_select_usek;
    if (switches.wide_select_streak) s.streak = *switches.wide_select_streak;
    if (switches.wide_select_noise) s.noise = *switches.wide_select_noise;
    if (switches.wide_select_noise_own) s.noise_own = *switches.wide_select_noise_own;
}

// The renderer with the 3D's back end, the render scale, the picture's textures, the GPU path,
// the picture drawer and the composer. False when the renderer or the textures fail.
bool start_picture(FrontEnd& run, RunParts& parts, Game& game) {
    const std::string& data = run.folders.data_folder;
    RendererHost host;
    host.data_folder = data;
    host.build_id = update_check::build_identity();
    host.save_settings = [&run] {
        // A timed test run never writes settings.ini.
        if (run.switches.quit_after_set) return;
        if (!run.writer.write(run.settings, run.folders.data_folder + "/settings.ini")) run.settings.changed = 1;
    };
    host.fail = [](const tr::line& why) { show_message(why); };
    host.toast = [&parts](const std::string& text, double seconds) {
        if (parts.menu && parts.menu->ready()) parts.menu->toast(text, seconds);
    };
    host.texture_ram = &game.board.texture_ram;
    parts.chooser = std::make_unique<RendererChooser>(parts.display, std::move(host));
    parts.gpu = std::make_unique<video::GpuRaster>();

    // The chooser also sets the vsync and logs the renderer's name.
    SDL_Renderer* renderer = parts.chooser->choose(parts.window.window, parts.renderer_state, *parts.gpu);
    if (renderer == nullptr) return false;
    parts.window.renderer = renderer;

    parts.scale.automatic = start_automatic_render_scale(parts.window.window, run.settings.fullscreen != 0);
    parts.scale.in_force = parts.scale.chosen(run.settings.scale);

    parts.draw_pass.wide_select = run.switches.wide_select;
    parts.draw_pass.wide_sky = run.switches.wide_sky != 0;
    game.wide_select_diag.store(run.switches.wide_select_diagnostic);

    parts.raster = std::make_unique<video::Raster>();
    tr::line error;
    const auto release_gpu_3d = [&parts] {
        parts.gpu->release();
        parts.renderer_state.gpu_3d = false;
    };
    if (!make_start_textures(renderer, parts.textures, parts.scale, parts.display, picture_aspect(parts.window),
                             *parts.raster, release_gpu_3d, error)) {
        show_message(error);
        return false;
    }

    parts.gpu_path =
        std::make_unique<GpuPath>(parts.renderer_state, *parts.chooser, *parts.gpu, parts.scale, parts.display);
    DrawerHooks hooks;
    hooks.gpu = gpu_path_hooks(*parts.gpu_path);
    hooks.wide_select = wide_select_hooks();
    hooks.free_camera = free_camera_drawer_hooks(parts.free_camera);
    parts.drawer = std::make_unique<PictureDrawer>(DrawerLinks{
        renderer, game.frame_pictures, parts.textures, parts.scale, parts.renderer_state, parts.window, parts.display,
        *parts.raster, parts.draw_timings, parts.draw_pass, parts.composition, hooks, &game.wide_select_allowed});
    parts.composer = std::make_unique<PictuduDodioser>(parts.window, parts.display, parts.textures,
                                                       parts.renderer_state, parts.composition, parts.assets_folder);
    return true;
}

// The pushed stream: 16-bit stereo at 44,100 Hz, silent under QZ3_HIDDEN.
void open_audio_stream(FrontEnd& run, RunParts& parts) {
    if (!run.options.sound) return;
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, audio_rate};
    parts.audio = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    if (parts.audio == nullptr) {
        std::fprintf(stderr, "no audio: %s\n", SDL_GetError());
        return;
    }
    if (run.switches.hidden) SDL_SetAudioStreamGain(parts.audio, 0.0f);
    SDL_ResumeAudioStreamDevice(parts.audio);
}

void apply_sound_settings(const Settings& settings, Game& game) {
    game.wait_sound_idle();
    // Nothing posts sound work during start-up, so the thread stays idle while the lock is held.
    std::lock_guard<std::mutex> lock(game.sound_mutex);
    game.sound.master_gain = double(settings.volume) * 4.0 / 100.0;
    game.sound.set_gains(float(settings.music_volume) / 100.0f, float(settings.effects_volume) / 100.0f);
}

void start_menus(RunParts& parts) {
    parts.menu = std::make_unique<game_menu>();
    if (!parts.menu->init(parts.window.window, parts.window.renderer, parts.assets_folder))
        std::fputs("no menu: its files (assets/ui) weren't found\n", stderr);
    parts.menu->set_version(menu_version_text());
}

// The hooks through which the netplay adapter drives the host.
void install_online_hooks(MainLoop& loop, RunParts& parts, Game& game, Online& online) {
    qz3net::Adapter& adapter = online.adapter;
    adapter.run_frame = [&game](bool replaying, const uint8_t*, const uint16_t*) { game.net_frame_hook(replaying); };
    adapter.dudodiile = [&game] { game.dudodiile_changed(); };
    adapter.wait_idle = [&game] { game.match_start_wait(); };
    adapter.collect_sound = [&loop](const std::vector<uint8_t>& bytes) {
        loop.skipped_sound_bytes.insert(loop.skipped_sound_bytes.end(), bytes.begin(), bytes.end());
    };

    parts.match_start = std::make_unique<MatchStartState>(loop.online_board, loop.user_nvram);
    // The match starts on a clean picture; a frame finished before it is dropped, and the next
    // pass starts the pacing over. The pacing's counters stay for that pass: a frame loop may be
    // running when the match starts.
    parts.match_start->reset_loop = [&loop] {
        loop.new_frame = false;
        loop.interpolate = false;
        loop.last_params = PictureParams{};
        loop.frame_posted = false;
        loop.pause_after_frame = false;
        loop.paused = false;
        loop.restarted = true;
    };
    // The adapter's boss flag: the match runs with the patch table that puts Ostrel on the select.
    adapter.reset_av = [&game, &adapter, state = parts.match_start.get()] {
        game.match_start_reset(adapter.patches_on, *state);
    };
    adapter.boot_progress = [&parts](uint32_t) {
        game_menu* menus = parts.menu && parts.menu->ready() ? parts.menu.get() : nullptr;
        match_boot_progress(menus, parts.window.renderer);
    };
    adapter.queue_sound = [&game](const std::vector<uint8_t>& packet) { game.queue_sound(packet); };
    adapter.sound_queue_length = [&game] { return game.sound_queue_length(); };
    adapter.set_sound_hold = [&game](bool hold) { game.set_sound_hold(hold); };
}

}  // namespace

bool start_host(FrontEnd& run, MainLoop& loop, RunParts& parts, Game& game, Online& online, const GameTable& table,
                int& exit_code) {
    exit_code = 1;
    if (parts.start_ticks_ns == 0) parts.start_ticks_ns = SDL_GetTicksNS();
    const std::string& data = run.folders.data_folder;
    parts.display = display_settings_of(run.settings);
    parts.assets_folder = find_assets_folder(host_folder_sources());
    loop.quit_after = run.switches.quit_after;
    // A rewrite of settings.ini that failed at start is tried again by the loop's saves.
    if (run.settings.changed) loop.settings_changed = true;

    start_update_check(run, parts, loop, int64_t(std::time(nullptr)));

    const tk::GameDesc* desc = nullptr;
    std::string zip;
    if (!choose_rom_set(run, parts, table, desc, zip, exit_code)) {
        parts.update.stop();
        return false;
    }
    // From here on an early end stops the writer and the update check; nothing is saved.
    const auto end_start = [&parts, &exit_code] {
        parts.writer.stop();
        parts.update.stop();
        exit_code = 1;
        return false;
    };
    if (desc == nullptr) {
        show_message(tr::line::from_text("no game to play"));
        return end_start();
    }

    game.board.desc = desc;
    loop.seed_frame = desc->boot_frames;
    std::string error;
    if (!game.load(zip, error, run.interpreting)) {
        show_message(tr::line::from_text(error));
        return end_start();
    }

    write_chime_test(game);
    read_room2_switches(online, data);

    const NvramPaths paths = nvram_paths(data, desc);
    loop.nvram_hash_saved = read_nvram(game.board, paths);
    parts.writer.start();
    parts.nvram = std::make_unique<NvramSaver>(game.board, paths, parts.writer, loop.nvram_hash_saved, loop.quit_after,
                                               loop.online_board, [&game] {
                                                   if (game.game_thread_started()) game.wait_idle();
                                               });

    parts.boot = std::make_unique<BootState>(run.settings, loop.settings_changed, loop.online_board);
    parts.boot->pc_way = pc_way.load();
    parts.boot->show_boot = run.options.show_boot;
    parts.boot->script_loaded = run.script_loaded;
    game.boot(*parts.boot);
    // The unseen boot's frames count as published.
    loop.frames_shown += parts.boot->boot_frames;

    start_wide_select(run.switches, paths);
    if (!start_sdl(run, parts)) return end_start();

    parts.window_ctx = std::make_unique<WindowContext>(WindowContext{parts.window, parts.display, sdl_window_system(),
                                                                     [&parts] { parts.governor.lift_cuts(); },
                                                                     [&parts] {
                                                                         if (parts.menu && parts.menu->ready())
                                                                             parts.menu->refresh();
                                                                     }});
    tr::line window_error;
    const std::string icon = parts.assets_folder + "/icon/icon.png";
    const AskedWindowSize asked{run.switches.window_given, run.switches.window_w, run.switches.window_h};
    if (!create_window(
            *parts.window_ctx, desc->short_title, [&icon] { return load_png_surface(icon); }, window_error, asked)) {
        show_message(window_error);
        return end_start();
    }

    if (!start_picture(run, parts, game)) return end_start();

    open_audio_stream(run, parts);
    apply_sound_settings(run.settings, game);
    parts.pads.assign_players(run.settings.players);
    start_menus(parts);

    parts.governor.settings = parts.display;
    parts.governor.render_scale = &parts.scale;
    parts.governor.aspect = [&parts] { return picture_aspect(parts.window); };
    parts.governor.refresh_rate = [&parts] { return window_refresh_rate(parts.window.window); };
    parts.governor.hold(10);

    start_window(*parts.window_ctx);

    RecordSwitches record = read_record_switches([](const char* name) { return std::getenv(name); });
    if (!record.folder.empty()) parts.recording = std::make_unique<Recording>(std::move(record));

    install_online_hooks(loop, parts, game, online);
    if (std::getenv("QZ3_TEST_MATCH_STATES")) {
        online.adapter.step_starting = [&game, data](uint32_t frame, bool replaying) {
            if (replaying || frame >= match_state_frames) return;
            std::string error;
            if (write_match_state(game.board, data, frame, error))
                std::fprintf(stderr, "(test) the board's state at the match's frame %u written\n", frame);
            else
                std::fprintf(stderr, "(test) the board's state at the match's frame %u: %s\n", frame, error.c_str());
        };
    }
    std::thread(Watchdog).detach();
    exit_code = 0;
    return true;
}
