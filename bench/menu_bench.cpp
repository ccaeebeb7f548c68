// The menu engine per frame at 1920 x 1080: render_page of a 40-row page and of a screen page,
// and one update (overlay, layout and the context drawn) after a selection moved, on SDL's
// software renderer and, for the engine's own work, with the drawing switched off.

#include <benchmark/benchmark.h>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "tests/menu/demo_pages.h"

namespace {

struct Menu {
    explicit Menu(bool paint) {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 1920, 1080, 0);
        renderer = SDL_CreateRenderer(window, "software");
        ok = renderer && menu.init(window, renderer, QZ3_ASSETS_DIR);
        // Without paint the engine lays out and builds its geometry but the renderer is left
        // out of the frame.
        if (!paint) menu.ui->renderer = nullptr;
        menu.update(false);
    }
    ~Menu() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
    void frame() {
        if (menu.ui->renderer) {
            SDL_SetRenderDrawColor(renderer, 38, 52, 92, 255);
            SDL_RenderClear(renderer);
        }
        menu.update(false);
        if (menu.ui->renderer) SDL_FlushRenderer(renderer);
    }
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    game_menu menu;
    menudemo::DemoState state;
    bool ok = false;
};

void open(Menu& m, bool screen) {
    m.menu.open_root(menudemo::pause_page(m.menu, m.state));
    if (screen)
        m.menu.push(menudemo::room_screen(m.menu, m.state));
    else
        m.menu.push(menudemo::long_page(m.menu, m.state, 40));
    m.frame();
}

void render_page(benchmark::State& state, bool screen) {
    Menu m(true);
    if (!m.ok) return state.SkipWithError("the menu does not start");
    open(m, screen);
    for (auto _ : state) {
        m.menu.render_page();
        m.menu.ui->context->Update();
    }
}

void update_after_a_move(benchmark::State& state, bool screen, bool paint) {
    Menu m(paint);
    if (!m.ok) return state.SkipWithError("the menu does not start");
    open(m, screen);
    int step = 0;
    for (auto _ : state) {
        // A move re-renders a screen page at the next update; on a rows page it moves a class.
        m.menu.move((step++ / 5) % 2 ? -1 : +1);
        m.frame();
    }
}

BENCHMARK_CAPTURE(render_page, rows_40, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(render_page, screen, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(update_after_a_move, rows_40_paint, false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(update_after_a_move, screen_paint, true, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(update_after_a_move, rows_40_no_paint, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(update_after_a_move, screen_no_paint, true, false)->Unit(benchmark::kMicrosecond);

}  // namespace
