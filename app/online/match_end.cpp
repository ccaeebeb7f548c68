#include <cstdio>
#include <cstring>

#include "app/game/game.h"
#include "app/loop/main_loop.h"
#include "app/loop/picture_step.h"
#include "app/online/online_glue.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "board/game_desc.h"
#include "localisation/tr.h"
#include "menu/game_menu.h"

namespace {

// What both ends of a match take off the board and the screen: the hook, the game's name
// fields, the flags and plate texts (under their mutex, so that a frame drawn on another
// thread shows them gone), the card, the VS banner, the carried bits and the link dots.
void leave_match_screen(PassContext& pass, OnlineGlue& glue, bool hide_banner) {
    Game& game = pass.game;
    game.command_source = nullptr;
    for (int side = 0; side < 2; ++side) {
        game.plates.names[side].clear();
        glue.countries[side].clear();
        PlateTexts::FlagBox& box = game.plates.flags[side];
        box.width = box.height = 0;
        box.pixels = {};
    }
    {
        std::lock_guard<std::mutex> lock(game.plate_text_mutex);
        for (std::string& text : game.plates.texts)
            if (!text.empty()) text.clear();
    }
    game.lines_on = true;
    if (game_menu* menu = pass.parts.menu.get()) {
        menu->notice("", "", "");
        if (hide_banner) menu->banner("", "", "", false);
        if (menu->vs_until) menu->vs_until = menu->ticks();
        menu->quality_dots("", 0);
    }
    pass.loop.carried_start = 0;
}

void wait_for_game_thread(Game& game) {
    if (game.game_thread_started()) game.wait_idle();
}

}  // namespace

void room2_match_over(PassContext& pass, OnlineGlue& glue) {
    MainLoop& loop = pass.loop;
    wait_for_game_thread(pass.game);
    loop.frame_posted = false;
    if (loop.online_match_begun)
        std::fprintf(stderr,
                     "online: Zavid 2: the room's match over for this player at frame %llu; still in the room\n",
                     static_cast<unsigned long long>(glue.frame_counter));
    loop.online_match_begun = false;
    leave_match_screen(pass, glue, false);
}

void back_to_playing_alone(PassContext& pass, OnlineGlue& glue) {
    MainLoop& loop = pass.loop;
    Game& game = pass.game;
    wait_for_game_thread(game);
    loop.frame_posted = false;
    const bool reopen = loop.online_match_begun || loop.online_board;
    if (loop.online_match_begun)
        std::fprintf(stderr, "online: the match ended at frame %llu; back to playing alone\n",
                     static_cast<unsigned long long>(glue.frame_counter));
    loop.online_match_begun = false;
    leave_match_screen(pass, glue, true);

    game.board.rtc_time = -1;
    if (loop.online_board) {
        if (!game.restore_user_nvram(loop.user_nvram))
            std::fprintf(stderr, "online: the player's own board wasn't kept whole (%zu bytes): the match's stays\n",
                         loop.user_nvram.size());
        loop.online_board = false;
    }
    game_menu* menu = pass.parts.menu.get();
    if (menu) menu->set_title(tr::str(tr::TITLE_PAUSED));
    restart_run(pass);
    if (reopen && menu && menu->ready()) open_online_page(pass, false);
    pause_audio_with_menu(pass);
}
