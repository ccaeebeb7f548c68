// The end of a Zavid 2 membership: leaving (a farewell to the lobby, also one sent later for a
// membership whose create or enter answer is still on its way), closing the room for everyone,
// and being put out. Whatever the way, the record and all that belongs to it go at once; the
// room socket is let go on a thread of its own.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "localisation/tr.h"
#include "net/http.h"
#include "net/json.h"
#include "online/online.h"
#include "online/online_texts.h"
#include "online/rooms2/room2_client.h"
#include "online/rooms2/room2_membership.h"

namespace {

// The leave for a membership the lobby is still giving: once the create or enter request is
// answered with one, it is left. The thread counts as a farewell from its start, so the exit
// waits for it, and it stops waiting once the program is quitting.
void leave_later(std::shared_ptr<Online::Fetch> entry, std::string url) {
    for (int i = 0; i < 1200 && !entry->done.load() && !online_quitting(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!entry->done.load() || entry->status != 200) return;
    qznet::json::Value reply;
    if (!room2_parse_json(entry->body.data(), entry->body.size(), reply) || reply.kind != 5) return;
    const std::string code = reply["code"].str(), mid = reply["mid"].str(), mkey = reply["mkey"].str();
    if (!is_room_code(code) || !is_hex_key(mid, 0) || !is_hex_key(mkey, 32)) return;
    qznet::http::request("POST", url,
                         "{\"code\":" + qznet::json::quote(code) + ",\"mid\":" + qznet::json::quote(mid) +
                             ",\"mkey\":" + qznet::json::quote(mkey) + "}",
                         5000, 65536);
}

}  // namespace

void room2_take_down(Online& online) {
    if (online.room2) {
        room2_release_socket(std::move(online.room2->socket));
        online.room2.reset();
    }
    online.room2_ops.clear();
    online.room2_requests = Online::Room2Requests();
    online.room2_entry.reset();
    online.room2_gather.reset();
    online.room2_regather_link.reset();
    online.room2_reenter.reset();
    online.room2_regathered = false;
}

void Online::room2_leave(bool keep_watching) {
    if (!room2) return;
    ++activity_generation;
    const std::string watch = room2->watch_code;
    if (!room2->mid.empty()) {
        farewell(lobby_url + "/v2/room/leave", room2_body(""));
        room2_log("Zavid 2: left room " + room_code_text() + (keep_watching ? " (its matches still watched)" : ""));
    } else if (room2_entry && room2->client_phase == 1) {
        farewell_count(1);
        std::thread([entry = room2_entry, url = lobby_url + "/v2/room/leave"] {
            leave_later(entry, url);
            farewell_count(-1);
        }).detach();
        room2_log("Zavid 2: left before the lobby's answer to entering: the leave sent once it comes");
    }
    const Mode before = mode;
    if (room2->at_table) stop_activity(false, 0);
    room2_take_down(*this);
    room2_membership_remove(room2_path);
    if (!keep_watching) {
        if (before == 4) stop_activity(false, 0);
    } else if (!watch.empty() && before != 4) {
        watch_begin(watch);
    }
    last_match = LastMatch();
}

void Online::room2_close() {
    if (!room2 || room2->owner_key.empty()) return;
    farewell(lobby_url + "/v2/room/close", "{\"code\":" + qznet::json::quote(room2->code) +
                                               ",\"owner_key\":" + qznet::json::quote(room2->owner_key) + "}");
    room2_log("Zavid 2: closed room " + room_code_text());
    room2_end("closed");
}

void Online::room2_end(const std::string& why) {
    if (!room2) return;
    ++activity_generation;
    tr::line line = why == "ready"     ? tr::line(tr::ROOM2_REMOVED_READY)
                    : why == "version" ? tr::line(tr::ROOM2_NEEDS_NEWER)
                    : why == "closed"  ? tr::line(tr::ROOM2_CLOSED)
                    : why == "gone"    ? tr::line(tr::ROOM2_REMOVED_GONE)
                                       : tr::line(tr::ROOM2_LEFT);
    room2_log("Zavid 2: out of room " + room_code_text() + ": " + line.english() + " (" + why + ")");
    if (session && mode == 3) log_match_end(line, false);
    stop_activity(true, 0);
    room2_take_down(*this);
    last_match = LastMatch();
    room2_membership_remove(room2_path);
    status_line.clear();
    status_kind = 0;
    notices.push_back({6, line});
}
