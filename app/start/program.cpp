#include "app/start/program.h"

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_timer.h>

#include <string>
#include <vector>

#include "app/files/links.h"
#include "app/game/game.h"
#include "app/game/tile_side.h"
#include "app/loop/free_camera.h"
#include "app/loop/game_inputs.h"
#include "app/loop/main_loop.h"
#include "app/loop/menu_host.h"
#include "app/loop/pass_tail.h"
#include "app/online/online_glue.h"
#include "app/online/version_tag.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "app/start/start_up.h"
#include "app/testing/test_shots.h"
#include "localisation/tr.h"
#include "online/online.h"
#include "online/pages/online_pages.h"

int run_program(int argc, char** argv, const GameTable& table) {
    FrontEnd run;
    int exit_code = 0;
    if (!start_front_end(argc, argv, run, exit_code)) return exit_code;
    const std::vector<std::string> arguments(argv, argv + argc);

    // Built on first reach and destroyed after the run has returned, as the game host and the
    // online driver outlive everything the loop made.
    static Game game(make_tile_side());
    static Online online(game.board);

    MainLoop loop;
    RunParts parts;
    if (!start_host(run, loop, parts, game, online, table, exit_code)) {
        links::release_pid(run.folders.data_folder);
        return exit_code;
    }

    PassContext pass{loop, parts, game, online, run};
    pass.hidden = run.switches.hidden;
    pass.game_thread = !run.switches.no_emu_thread;
    pass.pace_log = run.switches.pace_log;
    pass.title = game.board.desc ? game.board.desc->short_title : "";
    pass.games = table.games;
    GameInputs game_inputs(pass);
    pass.game_inputs = &game_inputs;

    // The online glue and the builder of the online page, with the version tag made now so that
    // an activity started before any page was shown announces this copy as it is.
    OnlineGlue glue;
    OnlinePageBuilder builder;
    builder.tag = VersionTagInput{&glue.tag_current, &run.settings, &game, &online, table.games};
    builder.settings = &run.settings;
    builder.menu = parts.menu.get();
    builder.settings_changed = &loop.settings_changed;
    builder.tag_current = &glue.tag_current;
    if (builder.menu) glue.page_builder = &builder;
    pass.glue = &glue;
    pass.online_glue_frame = [&glue](PassContext& p) { online_glue_frame(p, glue); };
    net_version_tag(builder.tag);

    MenuHost menus(pass);
    pass.open_pause_menu = [&menus] { menus.open_pause_menu(); };
    pass.after_events = [&menus] { menus.after_events(); };
    glue.open_online_pages = [&menus] { menus.open_online_pages(); };
    if (builder.menu) {
        pass.follow_link = [&pass, &builder](const std::string& verb, const std::string& code, tr::line& error) {
            return online_menu::follow_link(
                pass.online, pass.run.settings.online, *builder.menu, [&builder] { online_page_changed(builder); },
                verb, code, [&pass] { open_online_page(pass, false); }, error);
        };
    }
    TestRun tests;
    read_test_run(tests, SDL_GetTicksNS());
    pass.tests = &tests;
    install_free_camera(pass, parts.free_camera, &tests);
    parts.free_camera.online_mode = table.camera_online_mode;
    if (table.frame_published) {
        pass.frame_published = [camera = pass.frame_published, &table, &pass] {
            if (camera) camera();
            table.frame_published(pass.game);
        };
    }
    if (table.picture_drawn) {
        pass.picture_drawn = [&table, &pass](double t) {
            table.picture_drawn(pass.game.frame_pictures, pass.parts.composition, t);
        };
    }
    run_main_loop(pass);
    // The hook holds the glue's list, which goes with this function; the game host stays.
    game.command_source = nullptr;
    if (glue.chime_stream) SDL_DestroyAudioStream(glue.chime_stream);
    glue.chime_stream = nullptr;
    return quit_run(pass, arguments);
}
