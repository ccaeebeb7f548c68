// The lobby flows from their start to the connected players: gathering this side's addresses and
// the relay, opening a room and waiting for its player, joining a room or waiting in its line,
// and searching for a random opponent. One step per pass on the main thread; every request is a
// job on a thread of its own, looked at through its done flag on later passes.
#include <algorithm>
#include <cmath>
#include <string>

#include "localisation/tr.h"
#include "net/http.h"
#include "net/json.h"
#include "online/online.h"
#include "online/online_texts.h"
#include "online/pages/online_checks.h"
#include "online/text_cleaning.h"

namespace {

using qznet::json::quote;
using qznet::json::Value;

constexpr int long_poll_ms = 30000;

bool job_done(const Online& online) { return online.lobby_job && online.lobby_job->done.load(); }

// The finished job's result; the slot is emptied.
qznet::http::Result take_job(Online& online) {
    qznet::http::Result result{online.lobby_job->status, std::move(online.lobby_job->body),
                               std::move(online.lobby_job->error)};
    online.lobby_job.reset();
    return result;
}

// True when the result is a 200 whose body reads; `out` holds what was read.
bool good_reply(const qznet::http::Result& result, Value& out) {
    return result.status == 200 && parse_json_reply(result.body.data(), result.body.size(), out);
}

bool is_text_of(const Value& value, size_t size) { return value.kind == 3 && value.text.size() == size; }

bool client_error(int status) { return status >= 400 && status <= 499 && status != 429; }

// The leading hexadecimal digits of a token, at most 16 of them; 0 when there are none.
uint64_t read_token(const std::string& text) {
    uint64_t value = 0;
    for (size_t i = 0; i < text.size() && i < 16; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) break;
        value = value * 16 + uint64_t(digit);
    }
    return value;
}

// The integer part of a number limited to lo..hi; a value that is no number gives lo.
int32_t clamped(double number, double lo, double hi) {
    if (std::isnan(number)) return int32_t(lo);
    return int32_t(std::clamp(std::trunc(number), lo, hi));
}

std::string room_body(const Online& online) {
    return "{\"code\":" + quote(online.room_code) + ",\"key\":" + quote(online.room_key) + "}";
}

std::string join_extra(const Online& online) { return ",\"code\":" + quote(online.room_code) + ",\"queue\":true"; }

std::string link_description(const Online& online) {
    return online.room_link ? online.room_link->describe(mask_addresses) : std::string("no link");
}

tr::line lobby_error(const Online& online, const qznet::http::Result& result, const std::string& code) {
    return lobby_error_line(result, code, online.version);
}

// The watch code and key of a host answer, when both have their form.
bool take_watch(Online& online, const Value& reply) {
    const Value& wid = reply["wid"];
    if (!is_text_of(wid, 6) || clean_room_code(wid.text) != wid.text) return false;
    if (!is_hex_text(reply["wkey"].str(), 32)) return false;
    online.watch_code = clean_room_code(wid.text);
    online.watch_key = reply["wkey"].str();
    return true;
}

// --- phase 1 ---------------------------------------------------------------------------------

void ask_relay_again(Online& online) {
    ++online.relay_retries;
    online_log("the relay didn't answer (" + link_description(online) + "): asking it again from a new port" +
               (online.relay_retries == 2 ? ", on its port 53" : "") + " (" + std::to_string(online.relay_retries) +
               " of 2)");
    auto link = std::make_unique<qznet::RoomLink>();
    link->set_allow_loopback(is_local_lobby(online.lobby_url));
    std::string error;
    if (link->open(0, error)) {
        link->set_relay_only(true);
        if (!online.relay_stun_server.empty()) link->ask_public_address(online.relay_stun_server);
        online.room_link = std::move(link);
    }
    std::string server = online.relay_server;
    if (online.relay_retries == 2) {
        const size_t colon = server.rfind(':');
        if (colon != std::string::npos) server = server.substr(0, colon + 1) + "53";
    }
    online.room_link->use_relay(server, online.relay_user, online.relay_credential);
}

void gathering(Online& online) {
    if (online.lobby_job) {
        if (!online.lobby_job->done.load()) return;
        const Online::Job& job = *online.lobby_job;
        if (!job.stun.empty()) online.room_link->ask_public_address(job.stun);
        online.relay_server = job.turn;
        online.relay_user = job.user;
        online.relay_credential = job.credential;
        online.relay_stun_server = job.stun;
        online.relay_retries = 0;
        if (!job.turn.empty()) {
            online.room_link->use_relay(job.turn, job.user, job.credential);
        } else if (job.status != 0) {
            online_log("no relay: the online service gave none (" + std::to_string(job.status) + ")");
        } else {
            online_log("no relay: the online service wasn't reached (" + job.error + ")");
        }
        if (job.status == 0) {
            const qznet::http::Result result = take_job(online);
            online.room_fail(online.random_mode ? tr::line(tr::ONLINE_UNAVAILABLE)
                                                : lobby_error(online, result, online.room_code_text()));
            return;
        }
        online.own_country = country_or_empty(job.country);
        online.lobby_job.reset();
    }

    if (online.room_link->gathered() && online.settings.hide_ip && online.room_link->relayed_address().empty()) {
        if (!online.relay_server.empty() && online.relay_retries <= 1) {
            ask_relay_again(online);
            return;
        }
        online_log("the relay didn't answer (" + link_description(online) + ")");
        online.room_fail(tr::line(tr::HIDE_IP_NO_RELAY));
        return;
    }

    if (online.lobby_job || !online.room_link->gathered()) return;
    online_log("this side: on its network and public " + addresses_text(online.room_link->own_addresses()) +
               ", relay " + short_address(online.room_link->relayed_address()));
    if (online.random_mode) {
        online.random_search();
    } else if (online.is_host) {
        online.lobby_phase = 2;
        std::string extra;
        if (!online.wanted_code.empty()) extra += ",\"want\":" + quote(online.wanted_code);
        if (!online.wanted_code.empty() && online.wanted_code == online.hosted_code)
            extra += ",\"key\":" + quote(online.hosted_key);
        if (online.settings.room_listed > 0) extra += ",\"listed\":true";
        extra += ",\"persist\":true";
        if (!online.settings.room_name.empty()) extra += ",\"room\":" + quote(online.settings.room_name);
        online.start_job(host_job(online.lobby_url, online.listing_body(extra)));
    } else {
        online.lobby_phase = 4;
        online.start_job(join_job(online.lobby_url, online.listing_body(join_extra(online))));
    }
}

// --- phase 2 ---------------------------------------------------------------------------------

void room_opened(Online& online, const Value& reply) {
    online.reopened = false;
    online.room_code = reply["code"].text;
    online.room_key = reply["key"].text;
    online.lobby_token = read_token(reply["token"].str());
    const Value& persist = reply["persist"];
    online.persist = !online.random_mode && persist.kind == 1 && persist.boolean;

    online.listed_as.clear();
    const Value& listed = reply["listed_as"];
    if (listed.kind == 5) {
        const std::string room = clean_room_name(listed["room"].str());
        const std::string name = clean_player_name(listed["name"].str());
        if (!room.empty())
            online.listed_as = room;
        else if (!name.empty())
            online.listed_as = clean_room_name(name + "'S ROOM");
        if (!online.listed_as.empty()) {
            online_log("listed in Rooms as " + online.listed_as +
                       (room.empty() && !online.settings.room_name.empty()
                            ? " (the name typed isn't shown: the lobby's word filter)"
                            : ""));
        }
    }
    if (take_watch(online, reply)) {
        online_log(std::string(online.settings.room_listed > 0 ? "a listed room" : "a room") +
                   ": its matches may be watched with its code");
    }

    online.log_terms("", "");
    online.connect_session(true);
    online.lobby_phase = 3;
    online.miss_count = 0;
    online.next_poll_ms = 0;
    online_log("room " + online.room_code_text() + " open: waiting for a player");
}

void host_answer(Online& online) {
    if (!job_done(online)) return;
    const qznet::http::Result result = take_job(online);
    Value reply;
    if (good_reply(result, reply) && is_text_of(reply["code"], 6) && reply["key"].kind == 3 &&
        !reply["key"].text.empty()) {
        room_opened(online, reply);
        return;
    }
    // A reopening that the lobby no longer knows re-hosts the same code, once; any other
    // answer, and a second 404, end the flow.
    const bool rehost = online.reopened && result.status == 404;
    online.reopened = false;
    if (rehost) {
        online.start_job(host_job(online.lobby_url, online.listing_body(",\"want\":" + quote(online.room_code) +
                                                                        ",\"key\":" + quote(online.room_key))));
        return;
    }
    online.room_fail(
        tr::line(tr::COULDNT_OPEN_ROOM_WHY, {{"why", lobby_error(online, result, online.room_code_text())}}));
}

// --- phase 3 ---------------------------------------------------------------------------------

void guest_arrived(Online& online, const Value& guest) {
    online.opponent_name = guest["name"].str();
    online.opponent_country = country_or_empty(guest["country"].str());
    const std::string terms_before = online.match_terms;
    if (!online.log_terms(guest["as"].str(), guest["them"].str())) {
        online.host_again(tr::line(tr::THEIR_SETTINGS_UNPLAYABLE));
        return;
    }
    // The session restarts under the guest's terms.
    if (online.match_terms != terms_before) online.connect_session(true);
    const std::vector<std::string> cands = guest["cands"].strings();
    online.room_link->set_peer(cands, guest["relay"].str(), true);
    online.lobby_phase = 6;
    online.match_start_ms = online.now_ms;
    online_log("a player joined the room (" + clean_player_name(online.opponent_name) + "): their addresses " +
               addresses_text(cands) + ", relay " + short_address(guest["relay"].str()) + "; connecting");
}

void room_open(Online& online) {
    qznet::http::Result result;
    bool have = false;
    if (!online.random_mode && !online.ws_fallback) {
        if (online.room_ws_poll(result))
            have = true;
        else if (online.ws_fallback)
            online.next_poll_ms = online.now_ms;  // the socket just gave up
        else
            return;
    }
    if (!have) {
        if (online.lobby_job) {
            if (!online.lobby_job->done.load()) return;
            result = take_job(online);
        } else {
            if (online.now_ms >= online.next_poll_ms)
                online.start_job(posted_job(online.lobby_url + "/v1/wait", room_body(online), long_poll_ms));
            return;
        }
    }

    Value reply;
    if (good_reply(result, reply)) {
        if (online.miss_count > 2) online.join_failure.clear();
        online.miss_count = 0;
        const Value& guest = reply["guest"];
        if (guest.kind == 5) guest_arrived(online, guest);
        return;
    }
    if (result.status == 404) {
        if (!online.random_mode) {
            online.room_fail(tr::line(tr::ROOM_LOST));
            return;
        }
        online.end_session();
        online.room_link->forget_peer();
        online.room_key.clear();
        online.is_host = false;
        online.mode = 2;
        online.opponent_name.clear();
        online.opponent_country.clear();
        online.random_search();
        return;
    }
    if (client_error(result.status)) {
        online.room_fail(lobby_error(online, result, online.room_code));
        return;
    }
    ++online.miss_count;
    online.next_poll_ms = online.now_ms + 2000;
    if (online.miss_count == 3) online.join_failure = tr::line(tr::LOBBY_TROUBLE);
    online_log("waiting: " + (result.status != 0 ? "the service said " + std::to_string(result.status) : result.error));
}

// --- phase 4 ---------------------------------------------------------------------------------

void joining(Online& online) {
    if (!online.lobby_job) {
        if (online.next_poll_ms > 0 && online.next_poll_ms <= online.now_ms) {
            online.next_poll_ms = 0;
            online.start_job(join_job(online.lobby_url, online.listing_body(join_extra(online))));
        }
        return;
    }
    if (!job_done(online)) return;
    const qznet::http::Result result = take_job(online);
    Value reply;
    const bool reads = parse_json_reply(result.body.data(), result.body.size(), reply);
    if (result.status == 404 || result.status == 429) {
        // The host may open the room again, or the lobby may be busy.
        if (online.join_deadline_ms > online.now_ms)
            online.next_poll_ms = online.now_ms + 4000;
        else
            online.room_fail(lobby_error(online, result, online.room_code_text()));
        return;
    }
    if (result.status == 409 && reads && reply["queued"].kind == 2) {
        const int32_t position = clamped(reply["queued"].number, 1, 99);
        const double of = reply["of"].kind == 2 && !std::isnan(reply["of"].number) ? reply["of"].number : 0;
        const int32_t total = clamped(std::max(double(position), of), 1, 99);
        if (position != online.line_position) {
            online_log("in line for room " + online.room_code_text() + ": " + std::to_string(position) + " of " +
                       std::to_string(total));
        }
        online.line_position = position;
        online.line_total = total;
        online.join_deadline_ms = online.now_ms + 20000;
        online.next_poll_ms = online.now_ms + 4000;
        return;
    }
    if (result.status == 200 && reads && !reply["token"].str().empty()) {
        online.join_deadline_ms = 0;
        online.line_position = online.line_total = 0;
        online.found_room(reply);
        return;
    }
    online.room_fail(lobby_error(online, result, online.room_code_text()));
}

// --- phase 5 ---------------------------------------------------------------------------------

// The avoided rooms still in force, at most the newest 8, as the request's extra member.
std::string avoid_extra(Online& online) {
    auto& avoided = online.refused_rooms;
    avoided.erase(std::remove_if(avoided.begin(), avoided.end(),
                                 [&](const Online::RefusedRoom& room) { return online.now_ms - room.time > 600000; }),
                  avoided.end());
    if (avoided.size() > 8) avoided.erase(avoided.begin(), avoided.end() - 8);
    if (avoided.empty()) return "";
    std::vector<std::string> codes;
    for (const Online::RefusedRoom& room : avoided) codes.push_back(room.code);
    return ",\"avoid\":" + qznet::json::write_strings(codes);
}

void random_matched(Online& online, const Value& reply) {
    const std::string role = reply["role"].str();
    if (role == "host" && is_text_of(reply["code"], 6) && !reply["key"].str().empty()) {
        online.is_host = true;
        online.mode = 1;
        online.room_code = reply["code"].text;
        online.room_key = reply["key"].text;
        online.lobby_token = read_token(reply["token"].str());
        online.opponent_name = reply["name"].str();
        online.opponent_country = country_or_empty(reply["country"].str());
        take_watch(online, reply);
        online.lobby_ticket.clear();
        if (!online.log_terms(reply["as"].str(), reply["them"].str())) {
            online.room_fail(tr::line(tr::MATCHED_UNPLAYABLE));
            return;
        }
        online.connect_session(true);
        online.lobby_phase = 3;
        online.next_poll_ms = 0;
        const std::string country = online.opponent_country.empty() ? "?" : online.opponent_country;
        online_log("a random opponent (" + clean_player_name(online.opponent_name) + ", " + country +
                   "): hosting room " + online.room_code_text());
        return;
    }
    if (role == "guest" && is_text_of(reply["code"], 6) && !reply["token"].str().empty()) {
        online.room_code = reply["code"].text;
        online.lobby_ticket.clear();
        online.found_room(reply);
        if (!online.lobby_active) return;  // the terms did not fit
        const std::string country = online.opponent_country.empty() ? "?" : online.opponent_country;
        online_log("a random opponent (" + clean_player_name(online.opponent_name) + ", " + country +
                   "): joining room " + online.room_code_text());
        return;
    }
    // Still searching.
    online.lobby_ticket = reply["ticket"].str();
    online.players_searching = reply["players"].kind == 2 ? clamped(reply["players"].number, 0, 1000000) : 0;
    online.next_poll_ms = online.now_ms;
}

void searching(Online& online) {
    if (!online.lobby_job) {
        if (online.next_poll_ms > 0 && online.next_poll_ms <= online.now_ms) {
            online.next_poll_ms = 0;
            if (!online.lobby_ticket.empty()) {
                online.start_job(posted_job(online.lobby_url + "/v1/random/wait",
                                            online.listing_body(",\"ticket\":" + quote(online.lobby_ticket)),
                                            long_poll_ms));
            } else {
                online.start_job(posted_job(online.lobby_url + "/v1/random", online.listing_body(avoid_extra(online)),
                                            long_poll_ms));
            }
        }
        return;
    }
    if (!job_done(online)) return;
    const qznet::http::Result result = take_job(online);
    Value reply;
    if (result.status == 404) {
        if (online.lobby_ticket.empty()) {
            online.room_fail(lobby_error(online, result, ""));
            return;
        }
        // The queue forgot this side: join it again at once.
        online.lobby_ticket.clear();
        online.next_poll_ms = online.now_ms;
        return;
    }
    if (good_reply(result, reply)) {
        online.miss_count = 0;
        random_matched(online, reply);
        return;
    }
    if (client_error(result.status)) {
        online.room_fail(lobby_error(online, result, ""));
        return;
    }
    if (result.status != 0) {
        online.next_poll_ms = online.now_ms + (result.status == 429 ? 10000 : 3000);
        return;
    }
    if (++online.miss_count > 2) {
        online.room_fail(tr::line(tr::ONLINE_UNAVAILABLE));
        return;
    }
    online.next_poll_ms = online.now_ms + 3000;
}

// --- phase 6 ---------------------------------------------------------------------------------

void matched(Online& online) {
    // Only the host watches the start; the guest waits for its session's own give-up.
    if (!online.is_host || !online.session) return;
    const bool silent = online.session->token == 0 && !online.session->started;
    if (!silent || online.now_ms - online.match_start_ms <= 30000) return;
    online_log("no word from the player the room was given: " + link_description(online));
    online.host_again(tr::line(tr::NEVER_REACHED));
}

}  // namespace

void Online::room_poll() {
    if (!room_link) return;
    if (!session) {
        // Nothing reads the link yet: its STUN and relay answers come in through receive.
        std::vector<char> datagram;
        while (room_link->receive(datagram)) {
        }
    }
    switch (lobby_phase) {
    case 1: gathering(*this); break;
    case 2: host_answer(*this); break;
    case 3: room_open(*this); break;
    case 4: joining(*this); break;
    case 5: searching(*this); break;
    case 6: matched(*this); break;
    default: break;
    }
}

void Online::room_fail(const tr::line& why) {
    online_log("room: " + why.english());
    status_line = why;
    status_kind = lobby_phase;
    notices.push_back({2, why});
    close_room();
    end_session();
    room_link.reset();
    lobby_job.reset();
    mode = 0;
    lobby_phase = 0;
    lobby_active = false;
}

void Online::found_room(const qznet::json::Value& reply) {
    lobby_token = read_token(reply["token"].str());
    opponent_name = reply["name"].str();
    opponent_country = country_or_empty(reply["country"].str());
    if (is_text_of(reply["wid"], 6)) watch_code = clean_room_code(reply["wid"].text);
    if (!log_terms(reply["as"].str(), reply["them"].str())) {
        room_fail(tr::line(tr::MATCHED_UNPLAYABLE));
        return;
    }
    const std::vector<std::string> cands = reply["cands"].strings();
    room_link->set_peer(cands, reply["relay"].str(), false);
    connect_session(false);
    lobby_phase = 6;
    online_log("found room " + room_code_text() + " (" + clean_player_name(opponent_name) + "): their addresses " +
               addresses_text(cands) + ", relay " + short_address(reply["relay"].str()) + "; connecting");
}
