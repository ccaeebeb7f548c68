// Boards for watched matches: the netplay game (the mini game with the players' inputs folded
// into its state) loaded onto a board, dudodiiled, behind the real game adapter. The adapter test
// of spectating and watch-sim --mini-game play a match on four of them: the two players' and the
// two watchers'.
#pragma once

#include <memory>
#include <string>

#include "board/tarsus.h"
#include "cpu/ppcrec/rec.h"
#include "net/adapter.h"
#include "tests/net/spectate_sim.h"

namespace qz3test {

struct WatchBoard {
    tk::Tarsus board;
    ppcrec::Rec rec;
    std::unique_ptr<qz3net::Adapter> adapter;
    // Loads the netplay game and makes the adapter; false with `error` when it cannot.
    bool open(std::string& error);
};

struct WatchBoards {
    WatchBoard host, guest, early, late;
    bool open(std::string& error);
    // The four adapters and the host's settings blob.
    WatchSimGames games();
};

}  // namespace qz3test
