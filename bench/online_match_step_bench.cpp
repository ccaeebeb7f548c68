// What the online driver adds to each frame of a match besides the session's own advance: the
// select screen's probe, the rounds-to-win read, the frame recorder's ring entry, the scene as
// shown now, the newly confirmed frame fed to the confirmed scene and the scoring, and who left
// the game. The game is the full game's description over a board whose RAM changes every frame
// as a fight would. The budget is 1 % of a frame (17.384 ms), about 174 us.
#include <benchmark/benchmark.h>

#include "board/games.h"
#include "net/test_links.h"
#include "online/online.h"

namespace {

void match_step_own_work(benchmark::State& state) {
    tk::Tarsus board;
    board.ram.assign(0x800000, 0);
    board.backup.assign(tk::backup_size, 0);
    board.desc = &tk::qz3_game;
    board.backup[tk::qz3_game.settings_at + uint32_t(tk::qz3_game.rounds_vs)] = 2;
    Online online(board);
    qznet::SimWire wire({}, {}, 1);
    online.session = std::make_unique<qznet::Session>(&wire.end0(), online.adapter, qznet::Session::Config{},
                                                      qznet::Session::Options{}, true, std::vector<uint8_t>());
    online.mode = 3;
    online.is_host = true;
    qznet::Session& session = *online.session;

    uint32_t frame = 0;
    for (auto _ : state) {
        // The board's frame: the rounds move every 200 frames, both players in.
        const uint8_t round = uint8_t((frame / 200) % 3);
        board.ram[tk::qz3_game.scene_bytes_at[0] ^ 3] = round;
        board.ram[tk::qz3_game.scene_bytes_at[1] ^ 3] = uint8_t(round > 1);
        board.ram[tk::qz3_game.scene_bytes_at[2] ^ 3] = 3;
        board.ram[tk::qz3_game.select_screen_at ^ 3] = uint8_t(frame % 1000 < 100 ? 5 : 0);

        online.select_probe();
        if (!online.both_seen) online.rounds_to_win = online.read_rounds_to_win();
        if (online.adapter.frame_done) online.adapter.frame_done(frame);
        session.frames = frame + 1;
        session.remote_inputs.push_back(0);
        online.after_frame();
        benchmark::DoNotOptimize(online.match_result);
        ++frame;
    }
    state.counters["budget_us"] = 17.384 * 10;
}
BENCHMARK(match_step_own_work);

}  // namespace
