// The overlay half of the online glue: what the menu's overlay says about online play each pass
// (the banner, the notice card, the VS banners, the link statistics or the bottom line), the
// Zavid 2 room's page opened for a player left alone at the table or opening the menu in a
// room, and the online page kept in step with `Online`.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/game/game.h"
#include "app/loop/game_inputs.h"
#include "app/online/online_glue.h"
#include "app/online/version_tag.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "display/controls.h"
#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "net/room_link.h"
#include "net/session.h"
#include "net/spectate_viewer.h"
#include "online/online.h"
#include "online/pages/online_pages.h"

namespace {

// A Mac can keep the local network from the program; no such thing happens on this platform,
// so the VS banner never says so.
constexpr bool local_network_blocked = false;

constexpr double match_banner_s = 3.5;
constexpr double table_banner_s = 1.0;
constexpr uint64_t table_quiet_ms = 3000;
constexpr uint64_t alone_wait_ms = 3000;
constexpr double watch_silence_ms = 700;
constexpr int32_t near_live_frames = 300;
constexpr uint64_t link_stats_every_ms = 250;
constexpr uint64_t ready_refresh_ms = 251;
constexpr uint64_t match_refresh_ms = 500;
constexpr uint64_t status_refresh_ms = 250;
constexpr uint64_t ready_shot_after_ms = 1000;

std::string fmt(tr::text id, const char* name, const std::string& value) { return tr::format(id, {{name, value}}); }

bool vs_up(const game_menu& menu) { return menu.vs_until != 0 && menu.ticks() < menu.vs_until; }

void cut_vs_short(game_menu& menu) {
    if (menu.vs_until != 0) menu.vs_until = menu.ticks();
}

bool capturing(const game_menu& menu) { return static_cast<bool>(menu.capture_handler); }

bool online_page_on_top(const game_menu& menu) {
    return !menu.pages.empty() && menu.top_page().title == tr::str(tr::P_ONLINE);
}

bool session_interrupted(const Online& online) { return online.session && online.session->interrupted; }

bool session_in_contact(const Online& online) { return online.session && online.session->started; }

// The watch has begun showing the match in real time.
bool watch_started(const Online& online) { return online.watch_caught_up; }

std::string seat_name(const Online::Room2& room, bool b) {
    if (b) return room.has_seat_b ? room.seat_b.name : "?";
    return room.has_seat_a ? room.seat_a.name : "?";
}

// The root page's Online row and the online page over it, with the room's page told that the
// glue opened it.
void push_room_page(PassContext& pass, OnlineGlue& glue, game_menu& menu) {
    if (!glue.page_builder) return;
    const tk::GameDesc* game = pass.game.board.desc;
    menu.select(game && game->settings_at != 0 ? 5 : 4);
    online_menu::room2_page_from_glue = true;
    menu.push(main_online_page(*glue.page_builder));
    online_menu::room2_page_from_glue = false;
}

void replace_online_page(OnlineGlue& glue, game_menu& menu) {
    if (glue.page_builder) menu.replace(main_online_page(*glue.page_builder), -1);
}

vs_banner_text match_banner_text(Online& online, int32_t kind) {
    vs_banner_text t;
    t.left_name = online.side_name(0);
    t.right_name = online.side_name(1);
    t.left_flag = online.side_country(0);
    t.right_flag = online.side_country(1);
    t.right_label = tr::str(tr::VS_PLAYER_2);
    if (kind == 4) {
        t.left_label = tr::str(tr::VS_PLAYER_1);
        t.line = tr::str(tr::WATCHING_BEHIND);
        t.sub = tr::str(tr::WATCHING_HOW_TO_STOP);
        return t;
    }
    t.left_label = tr::str(tr::VS_PLAYER_1_HOST);
    const int32_t ms = online.session ? static_cast<int32_t>(online.session->rtt + 0.5) : 0;
    t.relay = online.room_link && online.room_link->settled_on_relay();
    if (ms >= 1)
        t.line = fmt(t.relay ? tr::VS_RELAY_MS : tr::VS_DIRECT_MS, "ms", std::to_string(ms));
    else
        t.line = tr::str(t.relay ? tr::VS_RELAY : tr::VS_DIRECT);
    if (local_network_blocked)
        t.sub = tr::str(tr::VS_MAC_LOCAL);
    else if (!online.room2)
        t.sub = tr::str(tr::VS_BOTH_PRESS_START);
    return t;
}

// The ten rules: the first that applies puts up its banner.
void show_banner(PassContext& pass, OnlineGlue& glue, game_menu& menu, int32_t start_state, uint64_t now) {
    Online& online = pass.online;
    const Online::Room2* room = online.room2.get();
    if (room && start_state != 3) start_state = 0;
    std::string notice_name;
    const int32_t notice_kind = online.room2_notice(notice_name);
    const int32_t ready_s = online.room2_ready_seconds();
    int32_t countdown = -1;
    uint64_t not_now_until = 0;
    if (pass.game_inputs) {
        countdown = pass.game_inputs->inputs.stage_countdown.load();
        not_now_until = pass.game_inputs->inputs.reporter.not_now_until.load();
    }

    if (online.mode == 3 && online.session && !online.session->interrupted && online.make_way_ms > 0) {
        menu.banner(tr::str(tr::BANNER_NEXT_IN_LINE), fmt(tr::BANNER_MAKES_WAY, "name", online.peer_name()), "", false);
    } else if (ready_s >= 0) {
        std::string name;
        if (room) {
            const bool b = room->holder == "b" || (room->holder != "a" && !room->has_seat_a);
            name = b ? room->seat_b.name : room->seat_a.name;
        }
        const std::string sub =
            name.empty() ? tr::str(tr::ROOM2_CHIP_YOUR_TURN) : fmt(tr::ROOM2_YOU_PLAY, "name", name);
        menu.banner(fmt(tr::ROOM2_GET_READY_N, "n", std::to_string(ready_s)), sub, "", false);
        if (glue.ready_banner_since == 0) glue.ready_banner_since = now;
        if (!glue.shot_env_read) {
            const char* shot = std::getenv("QZ3_ROOM2_SHOT");
            glue.shot_env = shot ? shot : "";
            glue.shot_env_read = true;
        }
        if (!glue.shot_env.empty() && !glue.ready_shot_done && now - glue.ready_banner_since > ready_shot_after_ms) {
            glue.ready_shot_done = true;
            glue.screenshot_request = true;
        }
    } else if (notice_kind == 1) {
        menu.banner(fmt(tr::ROOM2_LOST_NEXT, "name", notice_name), tr::str(tr::ROOM2_TO_LINE), "", false);
    } else if (notice_kind == 3) {
        menu.banner(tr::str(tr::ROOM2_YOURE_NEXT), "", "", false);
    } else if (notice_kind == 5 && room) {
        menu.banner(room2_streak_text(room->streak), fmt(tr::ROOM2_FORFEIT, "name", notice_name), "", false);
    } else if (countdown > 0 && !menu.open) {
        menu.banner(fmt(tr::OSTREL_STAGE_IN, "n", std::to_string(countdown)), tr::str(tr::OSTREL_STAGE_IN_SUB), "",
                    true);
    } else if (now < not_now_until && !menu.open) {
        menu.banner(tr::str(tr::OSTREL_STAGE_NOT_NOW), tr::str(tr::OSTREL_STAGE_NOT_NOW_SUB), "", true);
    } else if (start_state == 1 || start_state == 3) {
        menu.banner(tr::str(tr::BANNER_PRESS), start_state == 3 ? tr::str(tr::BANNER_FOR_REMATCH) : "",
                    start_control_name(pass.run.settings.players[0], pass.parts.pads.pads), false);
    } else if (start_state == 2 || start_state == 4) {
        menu.banner(fmt(tr::BANNER_WAITING_FOR, "name", online.peer_name()),
                    tr::str(start_state == 2 ? tr::BANNER_TO_PRESS_START : tr::BANNER_TO_PRESS_REMATCH), "", false);
    } else {
        menu.banner("", "", "", false);
    }
    // In a room the banner never shows over the menu.
    if (menu.open && room) menu.banner("", "", "", false);
}

// The Zavid 2 table banner applies: both seats taken and their match under way or coming.
bool table_banner_applies(const Online& online, const OnlineGlue& glue) {
    const Online::Room2* room = online.room2.get();
    if (!room || !room->has_seat_a || !room->has_seat_b || glue.drop_notice_on) return false;
    const bool connecting = room->phase == "CONNECTING";
    if (!connecting && room->phase != "PLAYING") return false;
    if (online.connect_progress()) return true;
    if ((online.mode == 1 || online.mode == 2) && room->seated) return true;
    if (online.mode != 4) return false;
    if (online.watch_done() || !watch_started(online)) return true;
    return connecting && online.viewer && online.now_ms - online.viewer->last_arrival > watch_silence_ms;
}

// The table banner's line while a watch catches up: its rising percentage, or empty when the
// plain line applies.
bool catch_up_line(Online& online, OnlineGlue& glue, std::string& line) {
    if (online.mode != 4 || !online.viewer || watch_started(online) || online.watch_done()) return false;
    const uint64_t id = online.viewer->match_id;
    if (id != glue.catch_up_watch) {
        glue.catch_up_watch = id;
        glue.catch_up_shown = -1;
        glue.catch_up_near_live = online.watch_frames_behind() < near_live_frames;
    }
    const int32_t percent = online.watch_catch_up_percent();
    if (online.watch_catching_up() && percent >= 0) {
        if (!glue.catch_up_near_live && percent > 0 && percent > glue.catch_up_shown) glue.catch_up_shown = percent;
        line = glue.catch_up_shown >= 1 ? fmt(tr::WATCH_CATCHING_UP, "pct", std::to_string(glue.catch_up_shown))
                                        : tr::str(tr::WATCH_GETTING);
        return true;
    }
    if (glue.catch_up_shown >= 1) {
        line = fmt(tr::WATCH_CATCHING_UP, "pct", std::to_string(glue.catch_up_shown));
        return true;
    }
    return false;
}

void show_table_banner(Online& online, OnlineGlue& glue, game_menu& menu, uint64_t now) {
    if (glue.table_banner_since == 0) glue.table_banner_since = now;
    menu.notice("", "", "");
    if (menu.open) {
        cut_vs_short(menu);
        return;
    }
    const Online::Room2& room = *online.room2;
    const bool watching = online.mode == 4;
    vs_banner_text t;
    t.left_label = tr::str(tr::VS_PLAYER_1);
    t.left_name = room.seat_a.name;
    t.right_label = tr::str(tr::VS_PLAYER_2);
    t.right_name = room.seat_b.name;
    t.left_flag = room.seat_a.country;
    t.right_flag = room.seat_b.country;
    if (watching) t.sub = tr::str(tr::WATCHING_HOW_TO_STOP);
    if (!catch_up_line(online, glue, t.line)) {
        if (watching)
            t.line = online.status_word();
        else if (now - glue.table_banner_since >= table_quiet_ms)
            t.line = online.status_text();
    }
    menu.vs_banner(t, table_banner_s);
}

void show_notice_card(Online& online, const OnlineGlue& glue, game_menu& menu) {
    if (glue.drop_notice_on) {
        const int32_t left = online.session ? online.session->seconds_left() : 0;
        menu.notice(fmt(tr::BANNER_WAITING_FOR, "name", online.peer_name()),
                    fmt(tr::NOTICE_DROPPED, "n", std::to_string(left)), tr::str(tr::NOTICE_CARRIES_ON));
    } else if (online.mode == 1 || online.mode == 2) {
        if (session_in_contact(online))
            menu.notice(tr::str(tr::NOTICE_STARTING), online.status_text(), "");
        else
            menu.notice("", "", "");
    } else if (online.mode == 4) {
        if (online.watch_done()) {
            if (online.room2)
                menu.notice("", "", "");
            else
                menu.notice(tr::str(tr::MATCH_OVER), online.status_word(), "");
        } else if (!watch_started(online)) {
            menu.notice(tr::str(tr::NOTICE_STARTING), online.status_text(), "");
        } else {
            menu.notice("", "", "");
        }
    } else {
        menu.notice("", "", "");
    }
}

link_stats_info shown_stats(const Online::LinkStats& s) {
    link_stats_info out;
    out.name = s.name;
    out.quality = s.quality;
    out.ping = s.ping_ms;
    out.delay = s.delay;
    out.rollback = s.rollback;
    out.relay = s.relay;
    out.lost = s.interrupted;
    out.details = s.detailed;
    out.jitter = s.jitter_ms;
    out.rollback_avg = s.rollback_avg;
    out.ahead = s.ahead;
    out.frame = s.frame_cost_ms;
    out.watchers = s.watchers;
    out.watching = s.watching;
    out.match_line = s.score;
    out.next_name = s.next_up;
    out.next_is_me = s.next_up_is_me;
    return out;
}

void show_link_line(PassContext& pass, OnlineGlue& glue, game_menu& menu, uint64_t now) {
    Online& online = pass.online;
    const int32_t connection = pass.run.settings.online.connection;
    const int32_t mode = online.mode;
    std::string line;
    if (connection != 0 && (mode == 1 || mode == 2) && !session_in_contact(online)) {
        if (mode == 1 && !online.via_lobby()) {
            const std::string address =
                online.direct_status.empty() ? tr::str(tr::LINE_NO_NETWORK) : online.direct_status;
            line = fmt(tr::LINE_HOSTING_AT, "address", address) + "   " + online.status_text();
        } else if (mode == 1 && !online.random_mode) {
            const std::string code = online.room_code_text();
            line = (code.empty() ? tr::str(tr::LINE_HOSTING_A_ROOM) : fmt(tr::LINE_HOSTING_ROOM, "code", code)) +
                   "   " + online.status_text();
        } else {
            line = online.status_text();
        }
    }

    if ((mode == 3 || mode == 4) && (connection != 0 || mode == 4) && !vs_up(menu)) {
        const bool fresh = glue.link_stats_shown && now - glue.link_stats_at < link_stats_every_ms &&
                           glue.shown_link_stats.interrupted == session_interrupted(online);
        if (fresh) return;
        glue.link_stats_shown = online.link_stats(glue.shown_link_stats, connection == 2 && mode != 4);
        glue.link_stats_at = now;
        if (glue.link_stats_shown)
            menu.link_stats(shown_stats(glue.shown_link_stats));
        else
            menu.quality_dots("", 0);
        return;
    }
    glue.link_stats_shown = false;
    menu.quality_dots(vs_up(menu) ? "" : line, 0);
}

// Step 5's rules of the online page for modes 1, 2 and 0.
void keep_page_idle_or_connecting(PassContext& pass, OnlineGlue& glue, game_menu& menu, uint64_t now) {
    Online& online = pass.online;
    if (online.mode == 1 || online.mode == 2) {
        if (now - glue.page_refresh_at <= status_refresh_ms) return;
        glue.page_refresh_at = now;
        std::string status = online.status_text();
        if (status != glue.last_status_text) {
            glue.last_status_text = std::move(status);
            menu.refresh();
        }
    } else if (online.mode == 0 && online_page_on_top(menu) && !capturing(menu) && glue.page_builder) {
        OnlinePageBuilder copy = *glue.page_builder;
        online.browser_refresh(pass.run.settings.online, menu, online_page_builder(copy));
    }
}

}  // namespace

void glue_match_start_banner(PassContext& pass, OnlineGlue&, int32_t kind) {
    game_menu* menu = pass.parts.menu.get();
    if (!menu || (kind != 0 && kind != 4)) return;
    if (kind == 4 && pass.online.room2) pass.online.room2_clear_line_notice();
    menu->vs_banner(match_banner_text(pass.online, kind), match_banner_s);
}

void glue_room_page(PassContext& pass, OnlineGlue& glue, uint64_t now) {
    game_menu* menu = pass.parts.menu.get();
    if (!menu) return;
    Online& online = pass.online;
    const Online::Room2* room = online.room2.get();
    // The room's match handed over to the match end clears match on before this step.
    const bool idle = room && room->has_state && online.mode == 0 && !pass.loop.online_match_begun;

    if (!idle) {
        const bool starting = online.mode == 4 || online.mode == 3 || online.connect_progress();
        if (glue.room2_page_autoclose && menu->open && menu->pages.size() <= 2 && online_page_on_top(*menu) &&
            !capturing(*menu) && starting)
            menu->close();
        glue.room2_idle_since = 0;
        glue.room2_page_by_glue = false;
        glue.room2_page_autoclose = false;
        glue.room2_page_opened = false;
    } else {
        if (glue.room2_idle_since == 0) glue.room2_idle_since = now;
        const bool alone = room->pos == 0 && room->has_seat_a != room->has_seat_b;
        if (alone && !glue.room2_page_opened && pass.loop.online_board && now - glue.room2_idle_since > alone_wait_ms &&
            menu->ready()) {
            glue.room2_page_opened = true;
            if (!menu->open) {
                glue.room2_page_by_glue = true;
                glue.room2_page_autoclose = true;
                std::fputs("online: Zavid 2: alone at the table: the room's page\n", stderr);
                open_online_page(pass, true);
            }
        } else if (!menu->open) {
            vs_banner_text t;
            t.left_label = tr::str(tr::VS_PLAYER_1);
            t.left_name = seat_name(*room, false);
            t.right_label = tr::str(tr::VS_PLAYER_2);
            t.right_name = seat_name(*room, true);
            if (room->has_seat_a) t.left_flag = room->seat_a.country;
            if (room->has_seat_b) t.right_flag = room->seat_b.country;
            if (room->has_seat_a && room->has_seat_b && room->pos == 0)
                t.line = tr::str(tr::ROOM2_CHIP_YOUR_TURN) + " · " + tr::str(tr::ST_CONNECTING_OPPONENT);
            else if (!room->has_seat_a || !room->has_seat_b)
                t.line = tr::str(tr::ROOM2_WAITING);
            t.sub = fmt(tr::ROOM2_CODE, "code", online.room_code_text()) + "  ·  " + tr::str(tr::ROOM2_IDLE_HINT);
            menu->vs_banner(t, table_banner_s);
        } else if (!glue.menu_was_open && !glue.room2_page_by_glue && menu->pages.size() == 1 && !capturing(*menu) &&
                   menu->ready()) {
            glue.room2_page_by_glue = true;
            push_room_page(pass, glue, *menu);
        }
    }
    glue.menu_was_open = menu->open;
}

void glue_overlay(PassContext& pass, OnlineGlue& glue, int32_t start_state, uint64_t now) {
    game_menu* menu = pass.parts.menu.get();
    if (!menu) return;
    Online& online = pass.online;
    show_banner(pass, glue, *menu, start_state, now);
    if (table_banner_applies(online, glue)) {
        show_table_banner(online, glue, *menu, now);
    } else {
        glue.table_banner_since = 0;
        glue.catch_up_watch = 0;
        glue.catch_up_near_live = false;
        glue.catch_up_shown = -1;
        show_notice_card(online, glue, *menu);
    }
    show_link_line(pass, glue, *menu, now);
}

void glue_online_page(PassContext& pass, OnlineGlue& glue, uint64_t now) {
    game_menu* menu = pass.parts.menu.get();
    if (!menu || !menu->open) return;
    Online& online = pass.online;
    const int32_t mode = online.mode;
    const bool on_top = online_page_on_top(*menu);
    const bool capture = capturing(*menu);
    const int32_t view = online.room2 ? 4 * online.room2->view_serial + 1 + (mode == 4 ? 2 : 0) : 0;

    if (view != glue.room2_view_shown && on_top && !capture) {
        glue.room2_view_shown = view;
        replace_online_page(glue, *menu);
        return;
    }
    if (online.room2_ready_seconds() >= 0 && on_top) {
        if (now - glue.page_refresh_at >= ready_refresh_ms) {
            glue.page_refresh_at = now;
            menu->refresh();
        }
        return;
    }
    const bool mode_changed = mode != glue.last_mode;
    if ((mode_changed || online.room_code_text() != glue.last_room_code) && on_top && !capture) {
        replace_online_page(glue, *menu);
        return;
    }
    const bool playing = mode == 3 || mode == 4;
    if (!mode_changed) {
        if (playing) {
            if (!capture && now - glue.page_refresh_at > match_refresh_ms) {
                glue.page_refresh_at = now;
                menu->refresh();
            }
        } else {
            keep_page_idle_or_connecting(pass, glue, *menu, now);
        }
        return;
    }
    if (!capture)
        menu->refresh();
    else if (!playing)
        keep_page_idle_or_connecting(pass, glue, *menu, now);
}
