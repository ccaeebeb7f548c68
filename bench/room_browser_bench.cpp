// The browser's screen markup over a listing of 100 rooms (the most a listing keeps), made once
// per frame with the selection walking down the list and back so the window scrolls. Half the
// rooms are playing, with flags, scores and watchers. The budget is 1 % of a frame (17.384 ms),
// about 174 us.
#include <benchmark/benchmark.h>

#include <string>

#include "online/online.h"
#include "online/pages/room_browser.h"

namespace {

void browser_screen_100_rooms(benchmark::State& state) {
    tk::Tarsus board;
    Online online(board);
    online.game_id = "qz3";
    online.listing_state = 1;
    online.watch_feature = true;
    online.own_country = "FR";
    OnlineSettings settings;
    settings.lobby = "none";
    settings.name = "KAI";

    online_menu::BrowserContext context;
    context.online = &online;
    context.settings = &settings;
    context.problem = std::make_shared<std::string>();
    for (int i = 0; i < 100; ++i) {
        Online::RoomRow room;
        room.code = "C" + std::to_string(10000 + i);
        room.names[0] = "HOST" + std::to_string(i);
        room.names[1] = "GUEST" + std::to_string(i);
        room.countries[0] = "DE";
        room.countries[1] = "JP";
        room.name = i % 3 == 0 ? std::string() : "ROOM NUMBER " + std::to_string(i);
        room.playing = i % 2 == 1;
        room.watchers = i;
        room.score[0] = i % 5;
        room.score[1] = i % 7;
        context.rooms.push_back(room);
    }
    context.count = 100;
    context.list.count = 100;

    int step = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const int room = step % 200 < 100 ? step % 100 : 99 - step % 100;
        const std::string markup = online_menu::browser_screen(context, room + 8, step % 2 == 0);
        bytes = markup.size();
        benchmark::DoNotOptimize(markup.data());
        ++step;
    }
    state.counters["markup_bytes"] = static_cast<double>(bytes);
    state.counters["budget_us"] = 17.384 * 10;
}
BENCHMARK(browser_screen_100_rooms);

}  // namespace
