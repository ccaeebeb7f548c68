// A fake host for the in-game pages: the real settings record, sound board and menu engine, a
// backup RAM with the base game's arcade settings block, both games' descriptors (with a patch
// table, so that the Cheats row shows), and every host operation recorded as a line of `calls`.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/files/settings.h"
#include "board/game_desc.h"
#include "display/picture_targets.h"
#include "menu/host_menu.h"
#include "menu/in_game_pages.h"
#include "sound/sound_board.h"

namespace menutest {

struct FakeMenuHost {
    explicit FakeMenuHost(game_menu& menu);

    // Both games found at start (true) or only the base game's set; Troupe Match running.
    void set_games(bool both, bool troupe_match);
    // The calls so far joined with "; ", and emptied.
    std::string take_calls();

    Settings settings;
    snd::SoundBoard board;
    std::mutex sound_mutex;
    std::condition_variable sound_idle;
    bool sound_busy = false;

    tk::PatchTable patches{};
    tk::GameDesc base{}, tm{};
    std::vector<uint8_t> backup;
    std::vector<uint8_t> snapshot;

    bool running = true, relaunch = false, board_loaded = false, paused = false, paused_alt = false, service = false;
    int32_t free_camera_request = -1;
    bool camera_on = false;
    int online_mode = 0;
    bool note_due = false;
    bool fullscreen = false;
    int shape = 0;
    RenderScale scale;
    int scale_cuts = 0;
    bool smooth_cut = false, crashed = false, retry = false, on_gpu = false, failed_now = false, crt_failed = false;
    int started_with = 2;
    std::string fallback_note;
    int refresh_hz = 60;
    std::string add_error;
    bool choosing = false;
    std::vector<std::string> calls;

    HostMenu host;
    std::unique_ptr<InGamePages> pages;
};

}  // namespace menutest
