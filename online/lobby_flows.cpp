// The lobby activities the menus start: a random opponent, hosting a room with a code, joining a
// room by its code, asking the lobby what a code is, and doing the last activity or match again.
// Each start stops what ran, takes the settings afresh, opens a room link and asks for a relay;
// room_poll carries the flow from there.
#include <string>

#include "localisation/tr.h"
#include "net/http.h"
#include "net/json.h"
#include "online/online.h"
#include "online/online_texts.h"

namespace {

enum class Flow { random, host, join };

// The lobby address of the settings, checked; "" with `error` set when it cannot be used.
std::string checked_lobby(const OnlineSettings& settings, tr::line& error) {
    std::string lobby = lobby_address(settings);
    if (lobby.empty()) {
        error = tr::line(tr::NO_LOBBY);
        return "";
    }
    if (lobby.rfind("https://", 0) != 0 && !is_local_lobby(lobby)) {
        error = tr::line(tr::LOBBY_NOT_HTTPS);
        return "";
    }
    return lobby;
}

}  // namespace

namespace {

bool start_flow(Online& online, Flow flow, const OnlineSettings& settings, tr::line& error,
                const std::string& code_or_wanted, bool rejoin) {
    std::string code;
    std::string host_name;
    if (flow == Flow::join) {
        code = clean_room_code(code_or_wanted);
        if (code.size() != 6) {
            error = tr::line(tr::ROOM_CODE_BAD);
            return false;
        }
        if (rejoin) host_name = online.last_match.opponent;
    }
    online.start_afresh(settings);
    online.opponent_name.clear();
    online.lobby_ticket.clear();
    online.opponent_country.clear();
    online.ws_fallback = false;  // each activity tries the room socket afresh
    switch (flow) {
    case Flow::random:
        online.last_activity = 5;
        online.random_mode = true;
        online.is_host = false;
        online.wanted_code.clear();
        online.join_deadline_ms = 0;
        online.room_code.clear();
        online.players_searching = 0;
        online.random_retries = 0;
        break;
    case Flow::host:
        online.last_activity = 1;
        online.random_mode = false;
        online.is_host = true;
        online.wanted_code = clean_room_code(code_or_wanted);
        online.reopened = false;
        online.join_deadline_ms = 0;
        break;
    case Flow::join:
        online.last_activity = 2;
        online.random_mode = false;
        online.is_host = false;
        online.join_deadline_ms = rejoin ? online.now_ms + 60000 : 0;
        online.rejoin_name = rejoin ? host_name : std::string();
        online.line_position = 0;
        online.line_total = 0;
        online.next_poll_ms = 0;
        online.room_code = code;
        break;
    }

    const std::string lobby = checked_lobby(settings, error);
    if (lobby.empty()) return false;
    online.lobby_url = lobby;

    online.room_link = std::make_unique<qznet::RoomLink>();
    online.room_link->set_allow_loopback(is_local_lobby(lobby));
    std::string open_error;
    if (!online.room_link->open(0, open_error)) {
        error = tr::line::from_text(open_error);
        online.room_link.reset();
        return false;
    }
    online.room_link->set_relay_only(settings.hide_ip != 0);
    online.player_name = settings.name;

    online.lobby_active = true;
    online.mode = flow == Flow::host ? 1 : 2;
    online.lobby_phase = 1;
    online.match_start_ms = online.now_ms;

    const char* what = flow == Flow::random ? "finding a random opponent: getting ready ("
                                            : "hosting with a room code: getting ready (";
    const std::string opening =
        flow == Flow::join ? "joining room " + online.room_code_text() + ": getting ready (" : std::string(what);
    online_log(opening + online.version + ", game files " + hex64(online.content_hash) + ")");

    online.start_job(Online::gather(lobby, online.lobby_head()));
    return true;
}

}  // namespace

void Online::start_afresh(const OnlineSettings& from) {
    stop();
    last_match = LastMatch();
    status_line.clear();
    status_kind = 0;
    join_failure.clear();
    settings = from;
}

bool Online::random_begin(const OnlineSettings& settings_in, tr::line& error) {
    return start_flow(*this, Flow::random, settings_in, error, "", false);
}

bool Online::host_with_code(const OnlineSettings& settings_in, tr::line& error, const std::string& wanted) {
    return start_flow(*this, Flow::host, settings_in, error, wanted, false);
}

bool Online::join_by_code(const OnlineSettings& settings_in, const std::string& code, tr::line& error, bool rejoin) {
    return start_flow(*this, Flow::join, settings_in, error, code, rejoin);
}

bool Online::peek(const OnlineSettings& settings_in, const std::string& code_in, tr::line& error) {
    const std::string code = clean_room_code(code_in);
    if (code.size() != 6) {
        error = tr::line(tr::CODE_BAD);
        return false;
    }
    stop();
    last_match = LastMatch();
    status_line.clear();
    status_kind = 0;
    settings = settings_in;
    const std::string lobby = checked_lobby(settings_in, error);
    if (lobby.empty()) return false;
    lobby_url = lobby;

    // No room link: room_poll stays idle until the answer says what to do.
    peek_code = code;
    room_code = code;
    lobby_active = true;
    last_activity = 2;
    mode = 2;
    lobby_phase = 4;
    peek_fetch = fetch("POST", lobby_url + "/v1/peek", "{\"code\":" + qznet::json::quote(code) + "}", 8000, 4096);
    online_log("the code " + room_code_text() + ": asking the lobby what it is");
    return true;
}

void Online::peek_poll() {
    if (!peek_fetch || !peek_fetch->done.load()) return;
    qznet::http::Result answer{peek_fetch->status, std::move(peek_fetch->body), std::move(peek_fetch->error)};
    peek_fetch.reset();
    const std::string code = peek_code;
    mode = 0;
    lobby_phase = 0;
    lobby_active = false;

    // A match being played that may be watched is watched; anything else is joined as a room.
    qznet::json::Value reply;
    if (answer.status == 200 && parse_json_reply(answer.body.data(), answer.body.size(), reply) &&
        reply["state"].str() == "playing" && reply["watch"].kind == 1 && reply["watch"].boolean) {
        tr::line error;
        if (!watch_by_code(settings, code, error)) {
            status_line = error;
            notices.push_back({2, status_line});
        }
        return;
    }
    if (answer.status != 200 && answer.status != 404) {
        room_code = code;
        status_line = lobby_error_line(answer, room_code_text(), version);
        status_kind = 4;
        last_activity = 2;
        notices.push_back({2, status_line});
        return;
    }
    tr::line error;
    if (!join_by_code(settings, code, error, false)) {
        status_line = error;
        notices.push_back({2, status_line});
    }
}

bool Online::again(const OnlineSettings& settings_in, tr::line& error) {
    switch (last_activity) {
    case 1: return host_with_code(settings_in, error, wanted_code);
    case 2: return join_by_code(settings_in, room_code, error, false);
    case 3: return host_direct(settings_in, error);
    case 4: return join_direct(settings_in, error);
    case 5: return random_begin(settings_in, error);
    case 6: return watch_by_code(settings_in, watch_again, error);
    case 7: return room2_create(settings_in, error);
    case 8: return room2_enter(settings_in, room2_code, error, false);
    default: error = tr::line(tr::NOTHING_TO_TRY); return false;
    }
}

bool Online::again_match(const OnlineSettings& settings_in, tr::line& error) {
    // The entry point called empties the record: work from a copy.
    const LastMatch match = last_match;
    if (!match.valid) {
        error = tr::line(tr::NO_MATCH_AGAIN);
        return false;
    }
    if (match.via_lobby)
        return match.was_host ? host_with_code(settings_in, error, match.room_code)
                              : join_by_code(settings_in, match.room_code, error, true);
    return match.was_host ? host_direct(settings_in, error) : join_direct(settings_in, error);
}
