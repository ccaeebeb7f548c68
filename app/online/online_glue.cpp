#include "app/online/online_glue.h"

#include <SDL3/SDL_timer.h>

#include <cstdio>
#include <string_view>

#include "app/files/settings.h"
#include "app/game/chime.h"
#include "app/game/game.h"
#include "app/loop/picture_step.h"
#include "app/online/version_tag.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "board/game_desc.h"
#include "display/renderer_choice.h"
#include "menu/game_menu.h"
#include "menu/markup.h"
#include "net/adapter.h"
#include "net/spectate_viewer.h"
#include "online/online_texts.h"
#include "online/pages/online_pages.h"

namespace {

constexpr int chime_rate = 44100;
constexpr uint64_t rematch_wait_ms = 8000;
constexpr uint32_t flag_width = 12, flag_height = 9;

bool online_play(int32_t mode) { return mode == 3 || mode == 4; }

game_menu* menu_of(PassContext& pass) { return pass.parts.menu.get(); }

void log_notice(const tr::line& line) { std::fprintf(stderr, "online: %s\n", masked_copy(line.english()).c_str()); }

void toast(PassContext& pass, const std::string& text, double seconds) {
    if (game_menu* menu = menu_of(pass)) menu->toast(text, seconds);
}

// The VS banner cut short: when it counts down, it ends now.
void end_vs_banner(game_menu& menu) {
    if (menu.vs_until) menu.vs_until = menu.ticks();
}

bool vs_banner_ended(const game_menu* menu) { return !menu || menu->vs_until == 0 || menu->vs_until <= menu->ticks(); }

void play_match_chime(PassContext& pass, OnlineGlue& glue) {
    const Settings& settings = pass.run.settings;
    if (!settings.online.chime) return;
    const float volume = pass.parts.audio && !pass.hidden ? static_cast<float>(settings.volume) / 100.0f : 0.0f;
    play_chime(glue.chime_stream, pass.parts.window.window, volume, pass.game.chime.get(), chime_rate);
}

// Notice kind 0 (a match) or 4 (watching): the host's side of the match's start.
void match_start(PassContext& pass, OnlineGlue& glue, int32_t kind) {
    MainLoop& loop = pass.loop;
    Game& game = pass.game;
    Online& online = pass.online;
    if (kind == 0) play_match_chime(pass, glue);

    // The game's hook, its name fields and its flags change only while its thread is idle.
    if (game.game_thread_started()) game.wait_idle();
    loop.online_match_begun = true;
    glue.held_back_commands.clear();
    game.command_source = frame_events_hook(online, glue.held_back_commands);
    game.lines_on = true;
    glue.frame_counter = game.board.desc ? static_cast<uint64_t>(game.board.desc->boot_frames) : 0;
    for (int side = 0; side < 2; ++side) {
        game.plates.names[side] = online.side_name(side);
        glue.countries[side] = online.side_country(side);
    }
    for (int side = 0; side < 2; ++side) {
        PlateTexts::FlagBox& box = game.plates.flags[side];
        const bool known = flag_index(glue.countries[side].data(), glue.countries[side].size()) >= 0;
        box.width = known ? flag_width : 0;
        box.height = known ? flag_height : 0;
        box.pixels.clear();
    }
    loop.settings_block.clear();
    game_menu* menu = menu_of(pass);
    if (menu && menu->open) {
        menu->close();
        glue.menu_closed_for_match = true;
    }
    glue.restart_pacing = true;
    pause_audio_with_menu(pass);
    glue_match_start_banner(pass, glue, kind);
}

void take_notices(PassContext& pass, OnlineGlue& glue) {
    Online& online = pass.online;
    Online::Notice notice;
    while (online.next_notice(notice)) {
        const std::string text = notice.line.text();
        switch (notice.kind) {
        case 0:
        case 4: match_start(pass, glue, notice.kind); break;
        case 3:
            if (online.room2) toast(pass, text, 6);
            break;
        case 5: play_match_chime(pass, glue); break;
        case 6: toast(pass, text, 8); break;
        case 7: {
            toast(pass, text, 8);
            log_notice(notice.line);
            game_menu* menu = menu_of(pass);
            if (menu) {
                end_vs_banner(*menu);
                if (menu->ready() && !menu->open) open_online_page(pass, true);
            }
            continue;
        }
        default: break;
        }
        log_notice(notice.line);
    }
}

// The watch holds the match's sound back until its play has started and while it catches up.
bool watch_hold(const Online& online) {
    if (online.mode != 4) return false;
    if (online.watch_stage() <= 1) return true;
    return online.viewer->state == 2;
}

uint8_t plate_mask(const PassContext& pass) {
    const Online& online = pass.online;
    if (!pass.loop.online_match_begun) return 3;
    const bool in_play = (online.session && online.mode == 3) || (online.mode == 4 && online.watch_stage() >= 2);
    if (!in_play) return 0;
    return static_cast<uint8_t>((online.side_in_game(0) ? 1 : 0) | (online.side_in_game(1) ? 2 : 0));
}

void name_plates(PassContext& pass) {
    Game& game = pass.game;
    Online& online = pass.online;
    const bool match_on = pass.loop.online_match_begun;
    std::string texts[2];
    if (match_on)
        for (int side = 0; side < 2; ++side) texts[side] = plate_text(online.room2_side_streak(side == 1));
    const uint8_t mask = plate_mask(pass);
    std::lock_guard<std::mutex> lock(game.plate_text_mutex);
    game.plates.on_bits.exchange(mask);
    for (int side = 0; side < 2; ++side)
        if (game.plates.texts[side] != texts[side]) game.plates.texts[side] = texts[side];
    game.plates.texts_on.exchange(match_on && online.room2 != nullptr);
}

// The end of a match on the host's side.
void match_end(PassContext& pass, OnlineGlue& glue) {
    const Online& online = pass.online;
    const MainLoop& loop = pass.loop;
    const bool playing = online_play(online.mode);
    if (online.room2) {
        if (loop.online_match_begun && !playing) room2_match_over(pass, glue);
    } else if (loop.online_match_begun) {
        if (!playing) back_to_playing_alone(pass, glue);
    } else if (loop.online_board && !playing && !online.connect_progress()) {
        back_to_playing_alone(pass, glue);
    }
}

const char* start_state_name(int32_t state) {
    static const char* const names[] = {"no one", "this player (the match's start)", "the other (the match's start)",
                                        "this player (a rematch)", "the other (a rematch)"};
    return state >= 0 && state <= 4 ? names[state] : "no one";
}

int32_t start_press(PassContext& pass, OnlineGlue& glue, uint64_t now) {
    Online& online = pass.online;
    const game_menu* menu = menu_of(pass);
    StartPressFacts facts;
    facts.playing = online_play(online.mode);
    facts.interrupted = online.session && online.session->interrupted;
    facts.seconds_left = facts.interrupted ? online.session->seconds_left() : 0;
    facts.menu_open = menu && menu->open;
    facts.vs_ended = vs_banner_ended(menu);
    return start_press_state(
        facts, [&online] { return online.start_press_log(); }, glue, now);
}

// The renderer's notice that the 3D runs on the CPU shows in the idle mode, where it can be read.
// A hidden window (QZ3_HIDDEN) has no one to read it, and its pictures are a test's: it waits.
void cpu_notice(PassContext& pass, OnlineGlue& glue) {
    RendererChooser* chooser = pass.parts.chooser.get();
    game_menu* menu = menu_of(pass);
    if (!chooser || !menu || pass.hidden) return;
    if (pass.online.mode == 0) {
        if (!chooser->notice_pending() && !glue.cpu_notice_again) return;
        chooser->notice_shown();
        glue.cpu_notice_again = false;
        const tr::line line = chooser->notice_line();
        menu->toast(line.text(), 12);
        std::fprintf(stderr, "the notice: %s\n", line.english().c_str());
        return;
    }
    const bool toast_up = menu->toast_until > menu->ticks() || menu->toast_left > 0;
    if (!chooser->notice_text().empty() && toast_up) {
        menu->toast("", 4);
        glue.cpu_notice_again = true;
    }
}

}  // namespace

int32_t start_press_state(const StartPressFacts& facts, const std::function<int32_t()>& pressing, OnlineGlue& glue,
                          uint64_t now) {
    int32_t state = 0;
    if (!facts.playing) {
        glue.drop_notice_on = false;
        glue.rematch_wait_since = 0;
        glue.last_start_state = 0;
        return 0;
    }
    // Once the dropped connection's notice is up it stays until the link is back.
    if (!facts.interrupted)
        glue.drop_notice_on = false;
    else if (!glue.drop_notice_on && facts.seconds_left <= 6 && facts.vs_ended)
        glue.drop_notice_on = true;
    if (!facts.menu_open && facts.vs_ended && !glue.drop_notice_on) {
        state = pressing();
        // The other player's rematch Start is waited for 8 s at most.
        if (state == 4) {
            if (glue.rematch_wait_since == 0)
                glue.rematch_wait_since = now;
            else if (now - glue.rematch_wait_since >= rematch_wait_ms)
                state = 0;
        } else {
            glue.rematch_wait_since = 0;
        }
    } else {
        glue.rematch_wait_since = 0;
    }
    if (state != glue.last_start_state) std::fprintf(stderr, "online: to press Start: %s\n", start_state_name(state));
    glue.last_start_state = state;
    return state;
}

std::string plate_text(int32_t streak) {
    if (streak <= 0) return {};
    return std::to_string(streak) + (streak == 1 ? " WIN" : " WINS");
}

void online_glue_frame(PassContext& pass, OnlineGlue& glue) {
    Online& online = pass.online;
    Game& game = pass.game;

    // 1. The online driver, on SDL's clock.
    online.update(static_cast<double>(SDL_GetTicksNS()) / 1e6);
    pass.online_mode = online.mode;
    const uint64_t now = SDL_GetTicks();

    // 2-5. The sound hold while watching, the notices, the name plates.
    game.set_sound_hold(watch_hold(online));
    take_notices(pass, glue);
    pass.online_mode = online.mode;
    name_plates(pass);

    // 6-7. A match over on this side; the Zavid 2 room's page.
    match_end(pass, glue);
    glue_room_page(pass, glue, now);

    // 8-9. Who is to press Start; the CPU notice.
    const int32_t start_state = start_press(pass, glue, now);
    cpu_notice(pass, glue);

    // 10-11. The overlay, and the online page while the menu is open.
    glue_overlay(pass, glue, start_state, now);
    game_menu* menu = menu_of(pass);
    if (menu && menu->open) glue_online_page(pass, glue, now);

    // 12. What the next pass compares with.
    glue.last_mode = online.mode;
    if (!menu || !menu->capture_handler) glue.last_room_code = online.room_code_text();
}

int32_t flag_index(const char* code, size_t length) {
    if (!code || length != 2) return -1;
    const char lower[2] = {static_cast<char>(code[0] | 0x20), static_cast<char>(code[1] | 0x20)};
    return country_index(std::string_view(lower, 2));
}

tr::line cpu_notice_line(const CpuNotice& notice) {
    return tr::line(notice.cut ? tr::CPU_NOTICE_CUT : tr::CPU_NOTICE, {{"why", notice.why}, {"todo", notice.todo}});
}

void open_online_page(PassContext& pass, bool from_glue) {
    game_menu* menu = menu_of(pass);
    if (!menu || !menu->ready() || !pass.glue || !pass.glue->open_online_pages) return;
    online_menu::room2_page_from_glue = from_glue;
    pass.glue->open_online_pages();
    online_menu::room2_page_from_glue = false;
}

std::function<void()> online_step_job(Online& online, uint16_t input, StepResult* result) {
    return [&online, input, result] {
        const uint64_t start = SDL_GetTicksNS();
        result->advanced = online.step(input);
        result->ms = static_cast<double>(SDL_GetTicksNS() - start) / 1e6;
    };
}

std::function<void(std::vector<uint8_t>&)> frame_events_hook(Online& online, std::vector<uint8_t>& held_back) {
    return [&online, &held_back](std::vector<uint8_t>& commands) {
        qz3net::read_game_events(online.adapter, commands);
        commands.insert(commands.begin(), held_back.begin(), held_back.end());
        held_back.clear();
    };
}
