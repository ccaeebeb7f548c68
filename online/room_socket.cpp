// What keeps a hosted room alive around its matches: the room socket on which the lobby pushes
// the room's state (with a fall-back to the long poll when the socket cannot be kept), going
// back to waiting after a player who could not play or never came, and, in a room that
// persists, making the guest give up the seat once a match is decided and someone waits.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "localisation/tr.h"
#include "net/http.h"
#include "net/http_socket.h"
#include "net/json.h"
#include "online/online.h"
#include "online/online_texts.h"

namespace {

// An accepted socket that closes sooner than this after it opened counts as an early close.
constexpr double early_close_ms = 60000;
constexpr int early_closes_allowed = 5;

std::string room_body(const Online& online) {
    return "{\"code\":" + qznet::json::quote(online.room_code) + ",\"key\":" + qznet::json::quote(online.room_key) +
           "}";
}

}  // namespace

bool Online::room_ws_poll(qznet::http::Result& result) {
    const std::string identity = room_code + "|" + room_key;
    if (room_ws && room_ws_id != identity) room_ws_drop();
    if (!room_ws) {
        if (now_ms < ws_retry_ms || room_key.empty()) return false;
        // Only a code and key of the lobby's own forms go into the socket's address.
        if (!is_room_code(room_code) || !is_hex_key(room_key, 0)) {
            ws_fallback = true;
            return false;
        }
        room_ws =
            std::make_shared<qznet::http::Socket>(lobby_url + "/v1/room/ws?code=" + room_code + "&key=" + room_key);
        room_ws_id = identity;
        ws_opened_ms = now_ms;
    }

    qznet::http::Socket::Message message;
    while (room_ws->pop(message)) {
        if (message.binary) continue;
        qznet::json::Value value;
        if (!parse_json_reply(message.data.data(), message.data.size(), value)) continue;
        result.status = value["error"].str() == "no_room" ? 404 : 200;
        result.body = std::move(message.data);
        result.error.clear();
        return true;
    }
    if (room_ws->state() != 2) return false;

    const int status = room_ws->status();
    const std::string error = room_ws->error();
    room_ws_drop();
    ws_retry_ms = now_ms + 2000;
    if (status == 101) {
        if (now_ms - ws_opened_ms > early_close_ms) {
            ws_early_closes = 1;
        } else if (++ws_early_closes > early_closes_allowed) {
            ws_fallback = true;
            online_log("no WebSocket to the room (the lobby said 101): waiting over HTTPS");
            return false;
        }
        online_log("the room's WebSocket closed (" + error + "): again in a moment");
        return false;
    }
    ws_fallback = true;
    online_log("no WebSocket to the room (" + (status != 0 ? "the lobby said " + std::to_string(status) : error) +
               "): waiting over HTTPS");
    return false;
}

void Online::host_again(const tr::line& why) {
    const tr::line line(tr::PLAYER_COULDNT_JOIN, {{"why", why}});
    notices.push_back({2, line});
    join_failure = line;
    end_session();
    if (room_link) room_link->forget_peer();
    if (random_mode) {
        close_room();
        is_host = false;
        mode = 2;
        opponent_name.clear();
        opponent_country.clear();
        random_search();
        return;
    }
    lobby_phase = 2;
    reopened = true;
    start_job(posted_job(lobby_url + "/v1/reopen", room_body(*this), 10000));
}

void Online::room_line_poll() {
    if (!persist || !is_host || random_mode || !lobby_active || room_key.empty() || mode != 3 || !session ||
        session->phase != 1)
        return;

    if (make_way_ms > 0) {
        if (make_way_ms <= now_ms) {
            make_way_ms = 0;
            const std::string name = peer_name();
            online_log("someone in the room's line: " + name + " makes way for them");
            log_match_end(tr::line(tr::MADE_WAY_HOST, {{"name", tr::line::from_text(name)}}), false);
            session->leave(2);
        }
        return;
    }

    // Decided: both players were in, and the latched who-is-in bits no longer hold both.
    if (both_seen && (scene_now.fight_state & 3) != 3) {
        if (decided_ms == 0) {
            line_reported = -2;
            decided_ms = next_hold_ms = now_ms;
        }
    } else {
        decided_ms = 0;
    }

    if (hold_fetch && hold_fetch->done.load()) {
        int32_t count = -1;
        qznet::json::Value reply;
        if (hold_fetch->status == 200 && parse_json_reply(hold_fetch->body.data(), hold_fetch->body.size(), reply) &&
            reply["queue"].kind == 2 && !std::isnan(reply["queue"].number))
            count = int32_t(std::clamp(std::trunc(reply["queue"].number), 0.0, 99.0));
        hold_fetch.reset();
        const double sent = decided_sent_ms;
        decided_sent_ms = 0;
        if (sent > 0) {
            if (count != line_reported) {
                const std::string what =
                    count < 0    ? "the room's line not known (the lobby didn't say): the loser's Start plays on"
                    : count == 0 ? "nobody in the room's line: the loser's Start plays on"
                                 : std::to_string(count) + " in the room's line: the guest makes way";
                online_log("the match decided: " + what);
            }
            line_reported = count;
            if (count > 0) make_way_ms = std::max(sent + 3000, now_ms + 2000);
        }
    }

    if (!hold_fetch && decided_ms > 0 && now_ms >= next_hold_ms) {
        decided_sent_ms = decided_ms;
        next_hold_ms = now_ms + 10000;
        hold_fetch = fetch("POST", lobby_url + "/v1/hold", room_body(*this), 5000, 4096);
    }
}

void Online::reopen_or_teardown(int32_t reason) {
    const bool reopen =
        lobby_active && is_host && persist && !random_mode && reason != 4 && !room_key.empty() && !room_code.empty();
    const std::string code = room_code;
    if (reopen) {
        // Kept as the last hosted room, so that the new host request carries its key.
        hosted_code = room_code;
        hosted_key = room_key;
        room_key.clear();
    }
    teardown();
    if (!reopen) return;
    const LastMatch kept = last_match;
    online_log("the room stays: open again for the next in line");
    tr::line error;
    if (!host_with_code(settings, error, code)) online_log("the room couldn't open again: " + error.english());
    last_match = kept;
}
