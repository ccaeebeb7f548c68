#include "app/program.h"

#include <SDL3/SDL_timer.h>

#include <string>
#include <vector>

#include "app/free_camera.h"
#include "app/game.h"
#include "app/game_inputs.h"
#include "app/links.h"
#include "app/main_loop.h"
#include "app/menu_host.h"
#include "app/pass_context.h"
#include "app/pass_tail.h"
#include "app/run_parts.h"
#include "app/start_up.h"
#include "app/test_shots.h"
#include "app/tile_side.h"
#include "online/online.h"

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
    MenuHost menus(pass);
    pass.open_pause_menu = [&menus] { menus.open_pause_menu(); };
    pass.after_events = [&menus] { menus.after_events(); };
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
    run_main_loop(pass);
    return quit_run(pass, arguments);
}
