// The Zavid 2 room screen with 99 members in the line (ten-letter names, flags, a third of them
// AWAY, this member 50th), the ready check running and both seats taken: its markup alone, and
// the markup put into the menu's screen document and laid out at 1920 x 1080, as each render of
// the room page does. The frame is 17.384 ms; a render should take well under a tenth of it.

#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/online.h"
#include "online/screens/online_screens.h"

namespace {

struct Room {
    Room() {
        board.ram.assign(0x800000, 0);
        board.desc = &desc;
        o.now_ms = 100000;
        o.room2 = std::make_unique<Online::Room2>();
        o.room_code = "ABCDEF";
        Online::Room2& r = *o.room2;
        r.code = "ABCDEF";
        r.mid = "1a2b";
        r.has_state = true;
        r.room_name = "WWWWWWWWWWWWWWWW";
        r.pos = 50;
        r.ready_check = r.ready_check_you = true;
        r.ready_check_pos = 50;
        r.ready_deadline = o.now_ms + 15000;
        r.has_seat_a = r.has_seat_b = true;
        r.seat_a = {"WWWWWWWWWW", "GB", true};
        r.seat_b = {"WWWWWWWWWW", "JP", true};
        r.holder = "a";
        r.streak = 12;
        const char* countries[] = {"GB", "JP", "BR", "DE", "KR", "zz"};
        for (int i = 0; i < 99; ++i) r.line.push_back({"WWWWWWWWWW", countries[i % 6], i % 3 != 1});
        r.watchers = 1234;
    }
    tk::Tarsus board;
    tk::GameDesc desc{};
    Online o{board};
    const std::vector<std::string> rows = {"r2.ready",     "r2.notnow",   "r2.watch",
                                           "r2.leaveline", "r2.settings", "r2.leave"};
};

menu_page room_page(Room& room, game_menu& menu) {
    menu_page p;
    p.title = "Online";
    for (const std::string& id : room.rows) {
        menu_item r;
        r.label = id;
        r.id = id;
        r.activate = [] {};
        p.rows.push_back(r);
    }
    p.shows_notes = p.redraw_on_resize = true;
    p.screen = online_menu::room2_screen(room.o, menu, room.rows);
    return p;
}

void markup(benchmark::State& state) {
    tr::set_current(0);
    Room room;
    game_menu menu;
    const online_menu::Screen screen = online_menu::room2_screen(room.o, menu, room.rows);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string m = screen(0, false);
        bytes = m.size();
        benchmark::DoNotOptimize(m);
    }
    state.counters["bytes"] = double(bytes);
}

void laid_out(benchmark::State& state) {
    tr::set_current(0);
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow("bench", 1920, 1080, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, "software") : nullptr;
    {
        Room room;
        game_menu menu;
        if (!renderer || !menu.init(window, renderer, QZ3_ASSETS_DIR)) {
            state.SkipWithError("the menu does not start");
        } else {
            menu.ui->renderer = nullptr;  // laid out and its geometry built, not painted
            menu.open_root(room_page(room, menu));
            menu.update(false);
            for (auto _ : state) {
                menu.render_page();
                menu.ui->context->Update();
            }
        }
    }
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
}

BENCHMARK(markup)->Unit(benchmark::kMicrosecond);
BENCHMARK(laid_out)->Unit(benchmark::kMicrosecond);

}  // namespace
