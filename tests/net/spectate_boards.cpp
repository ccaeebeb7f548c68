#include "tests/net/spectate_boards.h"

#include "net/host_settings.h"
#include "tests/net/netplay_game/netplay_game.h"

namespace qz3test {

bool WatchBoard::open(std::string& error) {
    if (!load_netplay_game(board, error)) return false;
    adapter = std::make_unique<qz3net::Adapter>(board);
    adapter->dudodiile = [this] {
        if (rec.compile(board.cpu, board.code_image(), board.desc->entries, board.desc->entry_count, nullptr))
            board.cpu.rec = &rec;
    };
    return true;
}

bool WatchBoards::open(std::string& error) {
    return host.open(error) && guest.open(error) && early.open(error) && late.open(error);
}

WatchSimGames WatchBoards::games() {
    WatchSimGames g;
    g.host = host.adapter.get();
    g.guest = guest.adapter.get();
    g.early = early.adapter.get();
    g.late = late.adapter.get();
    g.blob = qz3net::host_settings(*host.adapter);
    return g;
}

}  // namespace qz3test
