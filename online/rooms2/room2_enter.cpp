// Starting a Zavid 2 membership: creating a room or entering one by code, the record with its
// room link and the gathering of the link's addresses; then the lobby's reply, which puts the
// record in the room, takes it down with a line for the player, or hands the activity to the
// first room system when this lobby runs no Zavid 2 room for it.
#include <memory>
#include <string>
#include <thread>

#include "localisation/tr.h"
#include "net/http.h"
#include "net/json.h"
#include "online/online.h"
#include "online/online_texts.h"
#include "online/rooms2/room2_client.h"

namespace {

// The other side's version as a reply names it, kept to the characters of a version tag.
std::string clean_version(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                          c == '-' || c == '.' || c == '_';
        if (kept && out.size() < 40) out += c;
    }
    return out;
}

}  // namespace

bool Online::room2_create(const OnlineSettings& from, tr::line& error) { return room2_begin(from, "", true, error); }

bool Online::room2_enter(const OnlineSettings& from, const std::string& code_in, tr::line& error, bool direct) {
    const std::string code = clean_room_code(code_in);
    if (code.size() != 6) {
        error = tr::line(tr::CODE_BAD);
        return false;
    }
    const bool ok = room2_begin(from, code, false, error);
    if (ok && room2) room2->join_direct = direct;
    return ok;
}

bool Online::room2_begin(const OnlineSettings& from, const std::string& code, bool create, tr::line& error) {
    if (game_id.empty()) {
        error = tr::line(tr::ONLINE_NOT_READY);
        return false;
    }
    start_afresh(from);
    random_mode = false;
    opponent_name.clear();
    opponent_country.clear();
    last_activity = create ? 7 : 8;
    room2_code = create ? std::string() : code;
    room2_regather_link.reset();
    room2_reenter.reset();
    room2_regathered = false;
    auto_delay = from.delay < 0;

    const std::string lobby = lobby_address(from);
    if (lobby.empty()) {
        error = tr::line(tr::NO_LOBBY);
        return false;
    }
    if (!(lobby.size() > 7 && lobby.rfind("https://", 0) == 0) && !is_local_lobby(lobby)) {
        error = tr::line(tr::LOBBY_NOT_HTTPS);
        return false;
    }
    lobby_url = lobby;

    auto record = std::make_unique<Room2>();
    record->create = create;
    record->code = code;
    record->link = std::make_unique<qznet::RoomLink>();
    record->link->set_allow_loopback(is_local_lobby(lobby));
    std::string open_error;
    if (!record->link->open(0, open_error)) {
        error = tr::line::from_text(open_error);
        return false;
    }
    record->link->set_relay_only(from.hide_ip != 0);
    player_name = from.name;
    room2 = std::move(record);
    if (create) {
        room2->rules_in_state = true;
        room2->rule_change = from.rule_change;
        room2->rule_side = from.rule_side;
        room2->rule_ostrel = from.rule_ostrel;
        room2->rule_stage = from.rule_stage;
        room2->rule_max = from.rule_max;
        room2->rule_custom = false;
    }
    room2->client_phase = 0;
    room_code = code;
    room2_entry.reset();
    room2_ops.clear();
    room2_requests = Room2Requests();

    auto job = std::make_shared<Job>();
    room2_gather = job;
    std::thread([job, fn = gather(lobby_url, lobby_head())] {
        fn(*job);
        job->done.exchange(true);
    }).detach();
    room2_log("Zavid 2: " + (create ? std::string("creating a room") : "entering room " + room_code_text()) +
              ": getting ready (" + version + ")");
    return true;
}

void Online::room2_entered(const qznet::http::Result& reply) {
    if (!room2) return;
    Room2& room = *room2;
    qznet::json::Value body;
    const bool parsed = room2_parse_json(reply.body.data(), reply.body.size(), body);
    const std::string word = parsed ? body["error"].str() : std::string();

    enum { fail, fall_back, check } step = fail;
    if (reply.status == 404)
        step = word == "off" || word == "bad" || !parsed ? fall_back : fail;
    else if (room.create)
        step = reply.status == 400 ? fall_back : reply.status == 200 && parsed ? check : fail;
    else if (reply.status == 412 && word == "room_version")
        step = fall_back;
    else if (reply.status == 200 && parsed)
        step = check;
    if (step == check)
        step =
            is_hex_key(body["mid"].str(), 0) && is_hex_key(body["mkey"].str(), 32) && is_room_code(body["code"].str())
                ? check
                : fail;

    if (step == check) {
        room.code = body["code"].str();
        room_code = room.code;
        room.mid = body["mid"].str();
        room.mkey = body["mkey"].str();
        if (is_hex_key(body["owner_key"].str(), 32)) room.owner_key = body["owner_key"].str();
        room.watch_code = is_room_code(body["wid"].str()) ? body["wid"].str() : std::string();
        room.back = body["back"].kind == 1 && body["back"].boolean;
        room.client_phase = 2;
        room.next_poll_ms = now_ms + 10000;
        room.poll_sent_ms = now_ms;
        room2_write_membership();
        room2_log("Zavid 2: " +
                  std::string(room.create ? "created room "
                              : room.back ? "back in room "
                                          : "in room ") +
                  room_code_text() + " (member " + room.mid + ")" + (room.back ? ": its place kept from before" : "") +
                  (room.watch_code.empty() ? ", its matches not watchable" : ""));
        room2_state_is_stale(body["state"], room2_entry_ms);
        return;
    }

    if (step == fall_back) {
        const OnlineSettings copy = settings;
        const std::string code = room.code;
        const bool direct = room.join_direct;
        tr::line error;
        bool started;
        if (room.create) {
            room2_log("Zavid 2: not at this lobby (" + std::to_string(reply.status) + (word.empty() ? "" : " " + word) +
                      "): a room as before");
            room2.reset();
            started = host_with_code(copy, error, "");
        } else {
            room2_log("Zavid 2: " + room_code_text() +
                      (word == "room_version" ? " is a room as before: joining it that way"
                                              : " not a Zavid 2 room here: as Enter code"));
            room2.reset();
            started = direct ? join_by_code(copy, code, error, false) : peek(copy, code, error);
        }
        if (!started) {
            status_line = error;
            notices.push_back({2, error});
        }
        return;
    }

    tr::line line = lobby_error_line(reply, room_code_text(), version);
    if (room.create) line = tr::line(tr::COULDNT_OPEN_ROOM_WHY, {{"why", line}});
    if (!room.create && word == "full") line = tr::line(tr::ROOM2_ROOM_FULL);
    if (reply.status == 412 && word == "version") {
        if (body["update"].kind == 1 && body["update"].boolean) line = tr::line(tr::ROOM2_NEEDS_UPDATE);
        const std::string theirs = room.asked_back ? clean_version(body["host_version"].str()) : std::string();
        if (!theirs.empty())
            line = tr::line(tr::ROOM2_OPPONENT_VERSION,
                            {{"theirs", tr::line::from_text(theirs)}, {"mine", tr::line::from_text(version)}});
    }
    room2_log("Zavid 2: " + line.english());
    room2.reset();
    room_code.clear();
    status_line = line;
    status_kind = 4;
    notices.push_back({2, line});
}
