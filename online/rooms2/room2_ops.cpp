// A member's operations on its Zavid 2 room. Those that change its standing are kept as
// intents and sent again, 3, 6, 12 and 24 s apart, until a room state shows them taken or
// moot; the lobby's state is the authority, never the client's guess.
#include <algorithm>
#include <cmath>
#include <string>

#include "net/http_socket.h"
#include "net/json.h"
#include "online/online.h"
#include "online/rooms2/room2_client.h"

namespace {

constexpr double first_resend_ms = 3000;
constexpr int32_t most_tries = 4;  // past this many sends the next due one gives up instead

// Whether a kept operation is still wanted by what the last state says.
bool wanted(const Online::Room2& room, const Online::Room2Intent& intent) {
    if (!room.has_state) return false;
    if (intent.op == "started")
        return room.at_table && intent.match == room.match &&
               (room.phase == "CONNECTING" ||
                (room.phase == "PLAYING" && !intent.made_connecting && intent.tries <= 2));
    if (intent.op == "result")
        return intent.match == room.match && (room.phase == "PLAYING" || room.phase == "DECIDED");
    if (intent.op == "ready") return !room.watcher && (intent.start_press ? room.ready_check_you : !room.you_ready);
    if (intent.op == "away") return !room.watcher && room.you_ready;
    if (intent.op == "join_line") return room.watcher;
    if (intent.op == "leave_line") return !room.watcher;
    return false;
}

bool in_flight(const Online& online, const std::string& op) {
    return std::any_of(online.room2_ops.begin(), online.room2_ops.end(),
                       [&](const Online::PendingOp& p) { return p.op == op && p.fetch && !p.fetch->done.load(); });
}

}  // namespace

void Online::room2_op(const std::string& op, const std::string& extra, bool keep, int match) {
    if (!room2 || room2->mid.empty()) return;
    Room2& room = *room2;
    if (keep) {
        const bool readiness = op == "ready" || op == "away";
        std::erase_if(room.intents, [&](const Room2Intent& i) {
            return i.op == op || (readiness && (i.op == "ready" || i.op == "away")) ||
                   (op == "join_line" && i.op == "leave_line") || (op == "leave_line" && i.op == "join_line");
        });
        Room2Intent intent;
        intent.op = op;
        intent.extra = extra;
        intent.match = match;
        intent.due_ms = now_ms + first_resend_ms;
        intent.tries = 1;
        intent.made_connecting = room.phase == "CONNECTING";
        intent.start_press = false;
        room.intents.push_back(intent);
    }
    if (room.socket && room.socket->state() == 1) {
        room.socket->send("{\"op\":" + qznet::json::quote(op) + extra + "}", false);
        return;
    }
    room2_ops.push_back(
        {op, fetch("POST", lobby_url + "/v2/room/" + op, room2_body(extra), 8000, 65536), now_ms, "", 0, 0});
}

void Online::room2_check_intents() {
    if (!room2) return;
    Room2& room = *room2;
    for (size_t i = 0; i < room.intents.size();) {
        Room2Intent& intent = room.intents[i];
        if (!wanted(room, intent)) {
            room.intents.erase(room.intents.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (now_ms < intent.due_ms || in_flight(*this, intent.op)) {
            ++i;
            continue;
        }
        if (intent.tries > most_tries) {
            room2_log("Zavid 2: " + intent.op + " not seen taken after " + std::to_string(intent.tries) +
                      " tries: given up (the lobby's word stands)");
            room.intents.erase(room.intents.begin() + static_cast<std::ptrdiff_t>(i));
            room.refresh_view_serial();
            continue;
        }
        const int32_t old_tries = intent.tries++;
        intent.due_ms = now_ms + first_resend_ms * std::pow(2.0, old_tries);
        room2_log("Zavid 2: " + intent.op + " sent again (" + std::to_string(intent.tries) + ")");
        const std::string op = intent.op, extra = intent.extra;
        room2_op(op, extra, false, -1);
        ++i;
    }
    if (!room.has_state) return;
    bool shown = room.you_ready;
    for (const Room2Intent& intent : room.intents) {
        if (intent.op == "ready") shown = true;
        if (intent.op == "away") shown = false;
    }
    if (shown != room.in_line_ready) {
        room.in_line_ready = shown;
        room.refresh_view_serial();
    }
}

void Online::room2_set_ready(bool on, const std::string& extra) {
    if (!room2 || room2->mid.empty()) return;
    room2->in_line_ready = on;
    room2->ready_choice_ms = now_ms;
    if (on) {
        room2_op("ready", "", true, -1);
    } else {
        // AWAY answers a ready check that waits for this member.
        if (room2->ready_check_you) room2->start_sent = true;
        room2_op("away", extra, true, -1);
    }
    ++room2->view_serial;
    room2->in_line_ready = on;
    room2_log(std::string("Zavid 2: ") + (on ? "READY: on" : "READY: off (AWAY)"));
}

bool Online::room2_ready() {
    if (!room2 || !room2->ready_check_you || room2->start_sent) return false;
    const double now = now_ms, deadline = room2->ready_deadline;
    ++room2->view_serial;
    room2->start_sent = true;
    room2_op("ready", "", true, -1);
    if (!room2->intents.empty() && room2->intents.back().op == "ready") room2->intents.back().start_press = true;
    const long long seconds = std::max(0LL, static_cast<long long>((deadline - now) / 1000 + 0.99));
    room2_log("Zavid 2: ready (Start pressed, " + std::to_string(seconds) + " s left)");
    return true;
}

void Online::room2_set_line(bool join) {
    if (!room2 || room2->mid.empty()) return;
    room2_op(join ? "join_line" : "leave_line", "", true, -1);
    room2_log(std::string("Zavid 2: ") +
              (join ? "Join the line" : "Leave line: watching the room, no place in its line"));
}
