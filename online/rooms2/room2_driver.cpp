// The Zavid 2 driver: once per pass while a membership exists it gathers the room link's
// addresses and sends the create or enter request, then, in the room, keeps the room's socket
// alive (pings, polls, a silence taken as a close, reopening with a back-off), polls over
// HTTPS while no socket is open, collects the finished requests, sends the owner's requests
// again, and runs the checks of the other parts in a fixed order.
#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "localisation/tr.h"
#include "net/http.h"
#include "net/http_socket.h"
#include "net/json.h"
#include "online/online.h"
#include "online/online_texts.h"
#include "online/rooms2/room2_client.h"

namespace {

constexpr double ping_every_ms = 15000;
constexpr double op_poll_after_ms = 45000;
constexpr double silent_close_ms = 90000;
constexpr double long_lived_ms = 60000;
constexpr double quick_reopen_ms = 2000;
constexpr int quick_reopens = 5;

double backoff_ms(int32_t backoff) { return std::min(15000.0 * std::pow(2.0, std::min(backoff, 5)), 300000.0); }

std::string whole(double value) { return std::to_string(static_cast<long long>(value)); }

}  // namespace

void room2_release_socket(std::shared_ptr<qznet::http::Socket> socket) {
    if (socket) std::thread([socket = std::move(socket)] {}).detach();
}

int32_t room2_latest_serial(const Online& online, const std::string& kind) {
    for (const Online::Room2Latest& latest : online.room2_requests.latest)
        if (latest.kind == kind) return latest.serial;
    return 0;
}

namespace {

// Phase 0: the gathering job's answer, then the create or enter request once the link has
// gathered.
void gather_step(Online& online) {
    Online::Room2& room = *online.room2;
    if (online.room2_gather) {
        if (!online.room2_gather->done.load()) return;
        const std::shared_ptr<Online::Job> job = std::move(online.room2_gather);
        online.room2_gather.reset();
        if (job->status == 0) {
            const tr::line line =
                lobby_error_line({job->status, job->body, job->error}, online.room_code_text(), online.version);
            room2_log("Zavid 2: the lobby wasn't reached (" + job->error + ")");
            online.room2.reset();
            online.status_line = line;
            online.notices.push_back({2, line});
            return;
        }
        if (room.link) {
            if (!job->stun.empty()) room.link->ask_public_address(job->stun);
            if (!job->turn.empty()) room.link->use_relay(job->turn, job->user, job->credential);
        }
        room.relay_asked = !job->turn.empty();
        online.own_country = country_or_empty(job->country);
    }
    if (!room.link || !room.link->gathered()) return;
    if (online.settings.hide_ip && room.link->relayed_address().empty()) {
        room2_log("Zavid 2: Hide my IP: the relay didn't answer");
        online.room2.reset();
        online.status_line = tr::line(tr::HIDE_IP_NO_RELAY);
        online.notices.push_back({2, online.status_line});
        return;
    }
    room.gathered_ms = online.now_ms;
    room2_log("Zavid 2: this side: " + addresses_text(room.link->own_addresses()) + ", relay " +
              (room.link->relayed_address().empty() ? "none" : "yes"));
    const std::string body = room2_entry_body(online);
    room.client_phase = 1;
    online.room2_entry = online.fetch("POST", online.lobby_url + (room.create ? "/v2/room/create" : "/v2/room/enter"),
                                      body, 10000, 65536);
    online.room2_entry_ms = online.now_ms;
}

// Drops the room socket: logged, let go on its own thread, the next one after `wait`, an
// HTTPS poll at once.
void drop_socket(Online& online, const std::string& reason, double wait) {
    Online::Room2& room = *online.room2;
    room2_log("Zavid 2: the room's socket " + reason + ": polling, the socket again in " + whole(wait / 1000) + " s");
    room2_release_socket(std::move(room.socket));
    room.socket.reset();
    room.socket_open_ms = 0;
    room.socket_retry_ms = online.now_ms + wait;
    room.next_poll_ms = std::min(room.next_poll_ms, online.now_ms);
}

// The wait before the next socket after one that had been upgraded closed early.
double early_close_wait(Online::Room2& room) {
    ++room.early_closes;
    if (room.early_closes <= quick_reopens) return quick_reopen_ms;
    return backoff_ms(room.backoff++);
}

// One message from the room socket; false when the room ended.
bool socket_message(Online& online, const std::string& text) {
    if (text == "pong") return true;
    qznet::json::Value message;
    if (!room2_parse_json(text.data(), text.size(), message)) return true;
    Online::Room2& room = *online.room2;
    room.heard_ms = online.now_ms;
    if (message["state"].kind == 5) {
        if (room.socket_fresh) {
            // A new socket's first state is taken whatever its sequence number.
            room.socket_fresh = false;
            room.last_state_ms = -1e18;
            room.last_seq = -1;
        }
        online.room2_state_is_stale(message["state"], online.now_ms);
    } else if (message["removed"].kind == 3) {
        online.room2_end(message["removed"].text);
        return false;
    } else if (message["closed"].kind == 1 && message["closed"].boolean) {
        online.room2_end("closed");
        return false;
    } else if (message["error"].kind == 3) {
        const std::string error = message["error"].text;
        room2_log("Zavid 2: the lobby said " + error + " to " + message["op"].str());
        if (error == "no_room" || error == "off") {
            online.room2_end("closed");
            return false;
        }
        online.room2_op_answered(message["op"].str(), error);
    }
    return online.room2 != nullptr;
}

// The socket: made when due, its messages read, its health kept; false when the room ended.
bool socket_step(Online& online) {
    Online::Room2& room = *online.room2;
    const double now = online.now_ms;
    if (!room.socket) {
        if (now < room.socket_retry_ms) return true;
        room.socket = std::make_shared<qznet::http::Socket>(online.lobby_url + "/v2/room/ws?code=" + room.code +
                                                            "&mid=" + room.mid + "&mkey=" + room.mkey);
        room.socket_fresh = true;
    }
    qznet::http::Socket::Message message;
    while (online.room2 && online.room2->socket && online.room2->socket->pop(message)) {
        if (message.binary) continue;
        if (!socket_message(online, message.data)) return false;
    }
    if (!online.room2) return false;
    if (!room.socket) return true;
    const int state = room.socket->state();
    if (state == 1) {
        if (room.socket_open_ms <= 0) {
            room.socket_open_ms = now;
            room.backoff = 0;
        }
        const bool long_lived = now - room.socket_open_ms >= long_lived_ms;
        if (long_lived) room.backoff = room.early_closes = 0;
        const double quiet = now - std::max(room.socket_open_ms, room.heard_ms);
        if (quiet >= silent_close_ms) {
            double wait;
            if (long_lived) {
                room.backoff = 0;
                room.early_closes = 1;
                wait = quick_reopen_ms;
            } else {
                wait = early_close_wait(room);
            }
            drop_socket(online, "quiet for " + whole(quiet / 1000) + " s, its poll unanswered: taken as closed", wait);
            return true;
        }
        if (now - std::max({room.op_poll_ms, room.socket_open_ms, room.heard_ms}) >= op_poll_after_ms) {
            room.socket->send("{\"op\":\"poll\"}", false);
            room.op_poll_ms = now;
        }
        if (now >= room.next_ping_ms) {
            room.socket->send("ping", false);
            room.next_ping_ms = now + ping_every_ms;
        }
    } else if (state == 2) {
        if (room.socket_open_ms > 0 && now - room.socket_open_ms >= long_lived_ms) room.backoff = room.early_closes = 0;
        const int status = room.socket->status();
        const double wait = status == 101 ? early_close_wait(room) : backoff_ms(room.backoff++);
        std::string reason = "closed (" + room.socket->error();
        if (status != 0) reason += ", " + std::to_string(status);
        drop_socket(online, reason + ")", wait);
    }
    return true;
}

bool poll_in_flight(const Online& online) {
    return std::any_of(online.room2_ops.begin(), online.room2_ops.end(),
                       [](const Online::PendingOp& op) { return op.op == "poll"; });
}

// The HTTPS poll while the socket is not open.
void https_poll(Online& online) {
    Online::Room2& room = *online.room2;
    if (room.socket && room.socket->state() == 1) return;
    if (poll_in_flight(online)) return;
    const double now = online.now_ms;
    const bool busy = room.pos == 0 || room.ready_check_you || room2_line_count(room) == 1 || !room.intents.empty();
    if (now < room.next_poll_ms && now - room.poll_sent_ms < (busy ? 4000 : 10000)) return;
    room.next_poll_ms = now + 10000;
    room.poll_sent_ms = now;
    online.room2_ops.push_back(
        {"poll", online.fetch("POST", online.lobby_url + "/v2/room/poll", online.room2_body(""), 8000, 65536), now, "",
         0, 0});
}

// "started" once the table's match has begun on this side.
void start_report(Online& online) {
    Online::Room2& room = *online.room2;
    const bool both_in = online.in_game_bits == 3;
    const bool counts = !room.started_reported || !online.both_seen || both_in || online.room2_start_state();
    if (online.mode != 3 || !online.session || room.match == room.started_match || !counts ||
        room.seat_token != room.session_token)
        return;
    if (!room.started_reported)
        room2_log("Zavid 2: connected with " + online.peer_name() + ": started");
    else
        room2_log("Zavid 2: match " + std::to_string(room.match) + " begun (" +
                  (both_in ? "both in" : "the out player's Start") + ", in " + std::to_string(online.in_game_bits) +
                  "): started");
    room.started_reported = true;
    room.started_match = room.match;
    online.room2_op("started", ",\"n\":" + std::to_string(room.match), true, room.match);
}

// QZ3_ROOM2_READY: the ready check answered, or READY turned off, by itself.
void test_hooks(Online& online) {
    Online::Room2& room = *online.room2;
    const std::string& test = online.room2_ready_test;
    if (room.ready_check_you && !room.start_sent && room.auto_ready_at > 0 && online.now_ms >= room.auto_ready_at) {
        room.auto_ready_at = 0;
        const bool esc = test == "esc";
        room2_log(std::string("Zavid 2: (test) ") + (esc ? "Esc" : "Start") + " pressed while getting ready");
        if (esc) {
            online.room2_set_ready(false, "");
            online.room2_ready_test.clear();
        } else {
            online.room2_ready();
        }
    }
    if (online.room2 && test == "away" && !online.room2->auto_away_done && online.room2->has_state) {
        online.room2->auto_away_done = true;
        room2_log("Zavid 2: (test) READY: off");
        online.room2_set_ready(false, "");
    }
}

}  // namespace

void Online::room2_poll() {
    if (!room2) return;
    if (room2->link && !room2->at_table) {
        std::vector<char> datagram;
        while (room2->link->receive(datagram)) {
        }
    }
    switch (room2->client_phase) {
    case 0: gather_step(*this); return;
    case 1:
        if (room2_entry && room2_entry->done.load()) {
            const std::shared_ptr<Fetch> entry = std::move(room2_entry);
            room2_entry.reset();
            room2_entered({entry->status, entry->body, entry->error});
        }
        return;
    default: break;
    }
    if (!socket_step(*this)) return;
    const auto due = std::find_if(room2_requests.resends.begin(), room2_requests.resends.end(),
                                  [&](const Room2Resend& r) { return r.due_ms <= now_ms; });
    if (due != room2_requests.resends.end()) {
        const Room2Resend again = *due;
        room2_requests.resends.erase(due);
        room2_post_settings(again.kind, again.body, again.tries + 1);
    }
    https_poll(*this);
    if (!room2_collect(*this) || !room2) return;
    room2_check_intents();
    if (!room2) return;
    room2_regather();
    if (!room2) return;
    room2_seat_poll();
    if (!room2) return;
    if (room2->at_table) {
        start_report(*this);
        if (!room2) return;
        room2_decide();
        if (!room2) return;
    }
    room2_latch_match();
    if (room2) test_hooks(*this);
}
