// The waiting screens on every render: the markup built alone, and built, put into the screen
// document and laid out by the menu engine at 1920 x 1080 (SDL's offscreen driver). A frame is
// 17.384 ms; each should take well under a tenth of it.

#include <benchmark/benchmark.h>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "online/screens/online_screens.h"
#include "tests/online/pages/screens_test_support.h"

namespace {

using screenstest::Driver;

enum Kind { quick_match, room_host, room_guest, direct_host };

// The state each screen shows at its busiest: names, flags, the code, six addresses.
online_menu::Screen waiting(Driver& d, Kind kind) {
    Online& o = d.online;
    o.lobby_active = kind != direct_host;
    o.mode = kind == room_host || kind == direct_host ? 1 : 2;
    o.is_host = o.mode == 1;
    o.lobby_phase = kind == quick_match ? 6 : 3;
    o.room_code = "WWWWWW";
    o.opponent_name = "WWWWWWWWWW";
    o.opponent_country = "GB";
    o.listed_as = "WWWWWWWWWWWWWWWW";
    o.watch_feature = true;
    for (int i = 0; i < 6; ++i) o.local_addresses.push_back({"192.168.1." + std::to_string(i + 10), "Ethernet"});
    o.direct_status = o.local_addresses[0].address;
    d.with_session("WWWWWWWWWW", false);
    switch (kind) {
    case quick_match: o.random_mode = true; return online_menu::random_screen(o, 0);
    case room_host: return online_menu::room_code_screen(o, true, 0, 1);
    case room_guest: return online_menu::room_code_screen(o, false, -1, 0);
    default: return online_menu::direct_screen(o, d.settings, true, 0);
    }
}

void build(benchmark::State& state, Kind kind) {
    tr::set_current(0);
    Driver d;
    const online_menu::Screen screen = waiting(d, kind);
    int selected = 0;
    for (auto _ : state) benchmark::DoNotOptimize(screen(selected++ & 1, false));
}

struct Menu {
    Menu() {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 1920, 1080, 0);
        renderer = SDL_CreateRenderer(window, "software");
        ok = renderer && menu.init(window, renderer, QZ3_ASSETS_DIR);
        menu.update(false);
    }
    ~Menu() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    game_menu menu;
    bool ok = false;
};

void build_and_lay_out(benchmark::State& state, Kind kind) {
    tr::set_current(0);
    Menu m;
    if (!m.ok) return state.SkipWithError("the menu does not start");
    Driver d;
    menu_page page;
    page.title = tr::str(tr::P_ONLINE);
    page.rows.resize(2);
    page.screen = waiting(d, kind);
    m.menu.open_root(page);
    m.menu.update(false);
    for (auto _ : state) {
        m.menu.render_page();
        m.menu.ui->context->Update();
    }
}

BENCHMARK_CAPTURE(build, quick_match, quick_match)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(build, room_host, room_host)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(build, room_guest, room_guest)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(build, direct_host, direct_host)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(build_and_lay_out, quick_match, quick_match)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(build_and_lay_out, room_host, room_host)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(build_and_lay_out, room_guest, room_guest)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(build_and_lay_out, direct_host, direct_host)->Unit(benchmark::kMicrosecond);

}  // namespace
