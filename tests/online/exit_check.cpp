// online-exit-check LOBBY_URL wait|abrupt: leaves the program the way SDL_main does, with the
// online driver a function-local static, while lobby requests, farewells and a room socket are
// still under way. "wait" first runs the exit wait; "abrupt" returns at once. Exits 0; a crash
// or a sanitizer's report is the fault the caller looks for.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "net/http.h"
#include "net/http_socket.h"
#include "online/online.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[2], "wait") != 0 && std::strcmp(argv[2], "abrupt") != 0)) {
        std::fprintf(stderr, "usage: online-exit-check LOBBY_URL wait|abrupt\n");
        return 2;
    }
    const std::string lobby = argv[1];
    static tk::Tarsus board;
    static Online online(board);
    online.game_id = "qz3";
    online.version = "v0.1.23";
    OnlineSettings settings;
    settings.lobby = lobby;

    online.lobby_url = lobby;
    online.lobby_active = true;
    online.is_host = true;
    online.room_code = "ABCDEF";
    online.room_key = "00ff";
    online.room_ws = std::make_shared<qznet::http::Socket>(lobby + "/v1/room/ws");
    for (int i = 0; i < 1000 && online.room_ws->state() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    online.start_job(Online::gather(lobby, online.lobby_head(), "localhost"));
    auto kept = online.fetch("GET", lobby + "/v1/online", "", 8000, 1 << 20);
    online.listing_poll(settings, true);
    online.players_online(settings);
    farewell(lobby + "/v1/random/leave", online.lobby_head());
    online.close_room();
    // A socket that the record still holds when it goes, and one being released.
    online.room_ws = std::make_shared<qznet::http::Socket>(lobby + "/v1/room/ws");
    auto released = std::make_shared<qznet::http::Socket>(lobby + "/v1/room/ws");
    std::thread([socket = std::move(released)] {}).detach();

    if (std::strcmp(argv[2], "wait") == 0) farewell_wait(1500);
    std::printf("leaving with %d farewells and %d requests under way\n", farewells_pending(),
                qznet::http::requests_in_flight());
    return 0;
}
