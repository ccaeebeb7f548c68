// Gathering the room link's addresses again while a member stays in its room: a new link, its
// addresses told to the lobby by entering again with the kept membership, then put in the old
// one's place. Only at quiet moments (no seating, ready check or readiness change on its way),
// every 300 minutes, or sooner and more often while the link in use has lost its relay.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/http.h"
#include "net/json.h"
#include "online/online.h"
#include "online/online_texts.h"
#include "online/rooms2/room2_client.h"

namespace {

constexpr double relay_pause_ms = 180000;
constexpr double start_spacing_ms = 60000;
constexpr double after_failure_ms = 600000;

std::string minutes(double ms) { return std::to_string(static_cast<long long>(ms / 60000)); }

double relay_pause(const Online& online, int32_t tries) {
    return std::min(online.room2_regather_ms, relay_pause_ms) * std::pow(2.0, std::min(tries, 3));
}

bool holds_readiness_intent(const Online::Room2& room) {
    return std::any_of(room.intents.begin(), room.intents.end(),
                       [](const Online::Room2Intent& i) { return i.op == "ready" || i.op == "away"; });
}

struct Moment {
    bool quiet = false;
    bool relay_missing = false;
    bool next_in_line = false;  // case 3
    bool plain = false;         // case 1: waiting in the line behind others
};

Moment moment(const Online& online) {
    const Online::Room2& room = *online.room2;
    Moment m;
    const qznet::RoomLink* in_use = room.link ? room.link.get() : room.at_table ? online.room_link.get() : nullptr;
    m.relay_missing = in_use && in_use->relayed_address().empty() && room.relay_asked;
    const bool first = room2_line_count(room) == 1;
    if (!room.has_state || holds_readiness_intent(room) || room.in_line_ready != room.you_ready || room.ready_check_you)
        return m;
    const bool not_ready = !room.in_line_ready && !room.you_ready;
    m.plain = !room.at_table && !first && !room.session_failed &&
              ((room.watcher && room.pos != 0) ||
               (!room.watcher && room.pos >= 1 && (not_ready || (room.has_seat_a && room.has_seat_b))));
    const bool between = m.relay_missing && room.at_table && room.pos == 0 && room.reported_match == room.match &&
                         (room.phase == "DECIDED" || room.phase == "READY");
    m.next_in_line =
        m.relay_missing && !room.at_table && !room.watcher && room.pos >= 1 && first && !room.session_failed;
    const bool seat_side = m.relay_missing && !room.at_table && room.pos == 0 &&
                           (!room.has_seat_a || !room.has_seat_b || room.seat_token == room.refused_token);
    m.quiet = m.plain || between || m.next_in_line || seat_side;
    return m;
}

void start(Online& online, const Moment& m) {
    Online::Room2& room = *online.room2;
    const double now = online.now_ms;
    const double pause =
        m.plain && !m.relay_missing ? online.room2_regather_ms : relay_pause(online, room.regather_tries);
    if (now - room.gathered_ms < pause || now < room.next_regather_ms || online.room2_gather) return;
    room.next_regather_ms = now + start_spacing_ms;
    auto link = std::make_unique<qznet::RoomLink>();
    link->set_allow_loopback(is_local_lobby(online.lobby_url));
    std::string error;
    if (!link->open(0, error)) {
        room2_log("Zavid 2: the room's link not gathered again (" + error + ")");
        return;
    }
    link->set_relay_only(online.settings.hide_ip != 0);
    online.room2_regather_link = std::move(link);
    online.room2_regathered = false;
    auto job = std::make_shared<Online::Job>();
    online.room2_gather = job;
    std::thread([job, fn = Online::gather(online.lobby_url, online.lobby_head())] {
        fn(*job);
        job->done.exchange(true);
    }).detach();
    const std::string since = minutes(now - room.gathered_ms);
    if (!m.relay_missing) {
        room2_log("Zavid 2: the room's link gathered again (" + since + " min since the last)");
        return;
    }
    ++room.regather_tries;
    room2_log("Zavid 2: the room's link has no relay: gathered again for one (try " +
              std::to_string(room.regather_tries) + ", " + since + " min since the last" +
              (room.at_table    ? ", at the table between matches"
               : m.next_in_line ? ", next in line"
                                : "") +
              "; if it has none, the next in " + minutes(relay_pause(online, room.regather_tries)) + " min)");
}

// The re-enter body: the enter body with the kept membership, listing the new link's addresses.
std::string reenter_body(Online& online) {
    const Online::Room2& room = *online.room2;
    std::unique_ptr<qznet::RoomLink> held = std::move(online.room_link);
    online.room_link = std::move(online.room2_regather_link);
    const std::string body = online.listing_body(
        ",\"caps\":[],\"rb\":" + std::to_string(room2_rb) + ",\"code\":" + qznet::json::quote(room.code) +
        ",\"mid\":" + qznet::json::quote(room.mid) + ",\"mkey\":" + qznet::json::quote(room.mkey));
    online.room2_regather_link = std::move(online.room_link);
    online.room_link = std::move(held);
    return body;
}

// The re-enter's answer; false when nothing more happens this pass.
bool reentered(Online& online) {
    const std::shared_ptr<Online::Fetch> fetch = std::move(online.room2_reenter);
    online.room2_reenter.reset();
    qznet::json::Value reply;
    const bool parsed = room2_parse_json(fetch->body.data(), fetch->body.size(), reply);
    if (fetch->status == 410 && parsed) {
        online.room2_end(reply["why"].str());
        return false;
    }
    if (fetch->status == 404 && parsed && (reply["error"].str() == "no_room" || reply["error"].str() == "off")) {
        online.room2_end("closed");
        return false;
    }
    const std::string mid = reply["mid"].str(), mkey = reply["mkey"].str();
    if (!(fetch->status == 200 && parsed && is_hex_key(mid, 0) && is_hex_key(mkey, 32))) {
        room2_regather_failed(online,
                              fetch->status == 0 ? fetch->error : "the lobby said " + std::to_string(fetch->status));
        return false;
    }
    Online::Room2& room = *online.room2;
    if (mid != room.mid) {
        // The lobby had dropped the membership and made a new one at the back of the line.
        room2_log("Zavid 2: this membership was gone at the lobby: the new one (member " + mid +
                  ", at the line's back) taken");
        room.mid = mid;
        room.mkey = mkey;
        room.intents.clear();
        room.last_state_ms = -1e18;
        room.last_seq = -1;
        room2_release_socket(std::move(room.socket));
        room.socket.reset();
        room.socket_open_ms = 0;
        room.socket_retry_ms = online.now_ms;
        online.room2_write_membership();
    }
    online.room2_regathered = true;
    const qznet::RoomLink& link = *online.room2_regather_link;
    room2_log("Zavid 2: the room's link gathered again: " + addresses_text(link.own_addresses()) + ", relay " +
              (link.relayed_address().empty() ? "none" : "yes") + "; the lobby told");
    online.room2_state_is_stale(reply["state"], online.room2_reenter_ms);
    return online.room2 != nullptr;
}

}  // namespace

void room2_regather_failed(Online& online, const std::string& why) {
    room2_log("Zavid 2: the room's link not gathered again (" + why + "): the one before kept, tried again in 10 min");
    online.room2_regather_link.reset();
    online.room2_regathered = false;
    if (online.room2) online.room2->next_regather_ms = online.now_ms + after_failure_ms;
}

void Online::room2_regather() {
    if (!room2) return;
    const Moment m = moment(*this);
    if (!room2_regather_link) {
        if (m.quiet) start(*this, m);
        return;
    }
    std::vector<char> datagram;
    while (room2_regather_link->receive(datagram)) {
    }
    Room2& room = *room2;
    if (room2_gather) {
        if (!room2_gather->done.load()) return;
        const std::shared_ptr<Job> job = std::move(room2_gather);
        room2_gather.reset();
        if (job->status == 0) {
            room2_regather_failed(*this, "the lobby wasn't reached");
            return;
        }
        if (!job->stun.empty()) room2_regather_link->ask_public_address(job->stun);
        if (!job->turn.empty()) room2_regather_link->use_relay(job->turn, job->user, job->credential);
        room.relay_asked = !job->turn.empty();
    }
    if (room2_regathered) {
        if (!room.at_table && room.link) {
            room.link = std::move(room2_regather_link);
            room2_regathered = false;
            room.gathered_ms = now_ms;
            room2_log("Zavid 2: the room's link gathered again: in use");
            if (!room.link->relayed_address().empty()) room.regather_tries = 0;
        }
        return;
    }
    if (!room2_reenter) {
        if (!room2_regather_link->gathered()) return;
        if (settings.hide_ip && room2_regather_link->relayed_address().empty()) {
            room2_regather_failed(*this, "Hide my IP: the relay didn't answer");
            return;
        }
        if (!m.quiet) return;
        room2_reenter = fetch("POST", lobby_url + "/v2/room/enter", reenter_body(*this), 10000, 65536);
        room2_reenter_ms = now_ms;
        return;
    }
    if (!room2_reenter->done.load()) return;
    if (reentered(*this)) room2_regather();
}
