// The game host on the mini game's sound variant, dudodiiled, with the fake tile side: whole
// frames a second as the main loop runs them (the frame on the game thread while this thread
// publishes the previous one, or everything on this thread), and publish_frame alone, with a few
// changed texture rectangles (the aim: under 0.5 ms) and with the whole sheet changed. The sound
// thread runs the sound board for every frame. Real time is 57.52 frames a second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "tests/app/host_rig.h"
#include "tests/support/files.h"

namespace {

struct Host {
    Host() {
        std::string error;
        if (!rig.load_mini_game(dir.path(), false, error)) {
            failure = error;
            return;
        }
        rig.game->board.rtc_time = 0;
        rig.reset_board();
    }
    Game& game() { return *rig.game; }

    qz3test::TempDir dir;
    apptest::HostRig rig;
    std::string failure;
};

void frame_counters(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x real time"] =
        benchmark::Counter(double(state.iterations()) / double(tk::frame_rate), benchmark::Counter::kIsRate);
}

void host_frames_on_the_game_thread(benchmark::State& state) {
    Host host;
    if (!host.failure.empty()) return state.SkipWithError(host.failure.c_str());
    Game& game = host.game();
    for (auto _ : state) {
        game.wait_idle();
        game.publish_frame();
        game.frame_samples.clear();
        game.post_frame();
    }
    game.wait_idle();
    frame_counters(state);
}

void host_frames_on_one_thread(benchmark::State& state) {
    Host host;
    if (!host.failure.empty()) return state.SkipWithError(host.failure.c_str());
    Game& game = host.game();
    for (auto _ : state) {
        game.run_frame_timed();
        game.finish_frame(true, true);
        game.publish_frame();
        game.frame_samples.clear();
    }
    frame_counters(state);
}

// A loaded board whose texture RAM the drawer has taken, and `rectangles` changes each publish.
void publish(benchmark::State& state, std::vector<tk::TextureUpload> rectangles) {
    Host host;
    if (!host.failure.empty()) return state.SkipWithError(host.failure.c_str());
    Game& game = host.game();
    game.run_frame_timed();
    game.finish_frame(true, true);
    game.publish_frame();
    for (auto _ : state) {
        game.board.uploads = rectangles;
        game.publish_frame();
        game.frame_pictures.texture_changes.clear();
    }
}

void publish_frame_with_a_few_rectangles(benchmark::State& state) {
    publish(state, {{0, 32, 32, 32}, {32, 32, 32, 32}, {0, 512, 64, 64}, {1280, 128, 256, 16}});
}

void publish_frame_with_the_whole_sheet(benchmark::State& state) { publish(state, {{0, 0, 2048, 2048}}); }

BENCHMARK(host_frames_on_the_game_thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(host_frames_on_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(publish_frame_with_a_few_rectangles)->Unit(benchmark::kMicrosecond);
BENCHMARK(publish_frame_with_the_whole_sheet)->Unit(benchmark::kMicrosecond);

}  // namespace
