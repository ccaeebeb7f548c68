// Opening an in-game page at 1920 x 1080 on SDL's software renderer: the page built by its
// builder on the fake host, pushed (which renders it) and one update with paint. The Quality
// page reads the most host state per row; the keyboard page has the most rows. Without paint the
// engine lays the page out and builds its geometry but leaves the renderer out of the frame.

#include <benchmark/benchmark.h>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "tests/menu/fake_menu_host.h"

namespace {

void open_page(benchmark::State& state, bool keyboard, bool paint) {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow("bench", 1920, 1080, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, "software") : nullptr;
    {
        game_menu menu;
        if (!renderer || !menu.init(window, renderer, QZ3_ASSETS_DIR)) {
            state.SkipWithError("the menu does not start");
        } else {
            if (!paint) menu.ui->renderer = nullptr;
            menutest::FakeMenuHost fake(menu);
            menu.open_root(fake.pages->pause_menu_page());
            menu.update(false);
            for (auto _ : state) {
                menu.push(keyboard ? fake.pages->keyboard_page(0, 0, false) : fake.pages->quality_page());
                if (paint) {
                    SDL_SetRenderDrawColor(renderer, 38, 52, 92, 255);
                    SDL_RenderClear(renderer);
                }
                menu.update(false);
                if (paint) SDL_FlushRenderer(renderer);
                state.PauseTiming();
                menu.back();
                state.ResumeTiming();
            }
        }
    }
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
}

BENCHMARK_CAPTURE(open_page, quality_paint, false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(open_page, keyboard_player_1_paint, true, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(open_page, quality_no_paint, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(open_page, keyboard_player_1_no_paint, true, false)->Unit(benchmark::kMicrosecond);

}  // namespace
