// What a Zavid 2 member says to the lobby over HTTPS: the bodies that start a membership and
// that every member request begins with, and the handling of each finished request by its
// status and reply.
#include <cmath>
#include <string>

#include "localisation/tr.h"
#include "net/http.h"
#include "net/json.h"
#include "online/online.h"
#include "online/online_texts.h"
#include "online/rooms2/room2_client.h"
#include "online/rooms2/room2_membership.h"

namespace {

const char* yes(bool on) { return on ? "true" : "false"; }

bool refused(const qznet::json::Value& reply) { return reply["ok"].kind == 1 && !reply["ok"].boolean; }

}  // namespace

std::string room2_entry_body(Online& online) {
    Online::Room2& room = *online.room2;
    const OnlineSettings& settings = online.settings;
    std::string extra = ",\"caps\":[],\"rb\":" + std::to_string(room2_rb);
    if (room.create) {
        extra += std::string(",\"listed\":") + yes(settings.room_listed > 0);
        if (!settings.room_name.empty()) extra += ",\"room\":" + qznet::json::quote(settings.room_name);
        if (!online.version_text.empty()) extra += ",\"build\":" + qznet::json::quote(online.version_text);
        // The custom rule is never asked for, whatever the setting holds.
        extra += std::string(",\"rules\":{\"side\":") + yes(settings.rule_side) +
                 ",\"ostrel\":" + yes(settings.rule_ostrel) +
                 ",\"custom\":false,\"max\":" + std::to_string(settings.rule_max) +
                 ",\"stage\":" + yes(settings.rule_stage) + ",\"change\":" + yes(settings.rule_change) + "}";
    } else {
        extra += ",\"code\":" + qznet::json::quote(room.code);
        Room2KeptMembership kept;
        const double wall = room2_wall_ms();
        if (room2_membership_load(online.room2_path, kept) && room2_membership_usable(kept, room.code, wall)) {
            extra += ",\"mid\":" + qznet::json::quote(kept.mid) + ",\"mkey\":" + qznet::json::quote(kept.mkey);
            room.asked_back = true;
            if (is_hex_key(kept.owner_key, 32)) room.owner_key = kept.owner_key;
            room2_log("Zavid 2: a membership of this room from before (made " +
                      std::to_string(static_cast<long long>((wall - kept.written_ms) / 60000)) +
                      " min ago): asking for it back");
        }
    }
    // The listing body names the addresses of the link in Online's slot: the record's is lent.
    std::unique_ptr<qznet::RoomLink> held = std::move(online.room_link);
    online.room_link = std::move(room.link);
    std::string body = online.listing_body(extra);
    room.link = std::move(online.room_link);
    online.room_link = std::move(held);
    return body;
}

std::string Online::room2_body(const std::string& extra) const {
    return "{\"code\":" + qznet::json::quote(room2 ? room2->code : std::string()) +
           ",\"mid\":" + qznet::json::quote(room2 ? room2->mid : std::string()) +
           ",\"mkey\":" + qznet::json::quote(room2 ? room2->mkey : std::string()) + extra + "}";
}

namespace {

// A member request's answer (also an owner request's that was taken); false when the room
// ended.
bool member_reply(Online& online, const Online::PendingOp& op, const qznet::http::Result& answer,
                  const qznet::json::Value& reply, bool parsed) {
    std::string text;
    switch (answer.status) {
    case 200:
        if (!parsed) return true;
        if (reply["closed"].kind == 1 && reply["closed"].boolean) {
            online.room2_end("closed");
            return false;
        }
        if (reply["state"].kind == 5) online.room2_state_is_stale(reply["state"], op.sent_ms);
        if (!online.room2) return false;
        if (refused(reply)) {
            const std::string error = reply["error"].str();
            room2_log("Zavid 2: the lobby said " + error + " to " + op.op);
            online.room2_op_answered(op.op, error);
        } else if (op.op == "result" || op.op == "started") {
            std::erase_if(online.room2->intents, [&](const Online::Room2Intent& i) { return i.op == op.op; });
        }
        return online.room2 != nullptr;
    case 404:
        if (parsed && (reply["error"].str() == "no_room" || reply["error"].str() == "off")) {
            online.room2_end("closed");
            return false;
        }
        if (parsed && reply["error"].str() == "not_member") {
            online.room2_end("gone");
            return false;
        }
        text = "the lobby said 404";
        break;
    case 410:
        if (parsed) {
            online.room2_end(reply["why"].str());
            return false;
        }
        text = "the lobby said 410";
        break;
    case 429: text = "the lobby's busy: later"; break;
    case 0: text = answer.error; break;
    default: text = "the lobby said " + std::to_string(answer.status); break;
    }
    room2_log("Zavid 2: " + op.op + ": " + text);
    return true;
}

// An owner request that was not taken: queued again, given up or outdated.
void owner_not_taken(Online& online, const Online::PendingOp& op, const qznet::http::Result& answer) {
    const bool queued = answer.status != 403 &&
                        room2_find_or_add(online.room2_requests, op.op, op.body, op.serial, op.tries, online.now_ms);
    const bool latest = room2_latest_serial(online, op.op) == op.serial;
    const std::string why = answer.status != 0 ? "the lobby said " + std::to_string(answer.status) : answer.error;
    const std::string what = queued   ? "sent again in " + std::to_string(3 << (op.tries - 1)) + " s"
                             : latest ? "given up"
                                      : "a newer one went after it";
    room2_log("Zavid 2: the room's " + op.op + " not taken (" + why + "): " + what);
    Online::Room2& room = *online.room2;
    if (op.op != "rules" || queued || !latest || !room.lobby_rules) return;
    room.rule_side = room.lobby_side;
    room.rule_change = room.lobby_change;
    room.rule_ostrel = room.lobby_ostrel;
    room.rule_stage = room.lobby_stage;
    room.rule_max = room.lobby_max;
    ++room.view_serial;
    room2_log("Zavid 2: the room's rules shown as the lobby has them again");
    if (answer.status == 403) online.notices.push_back({6, tr::line(tr::ROOM2_RULES_OWNER_ONLY)});
}

}  // namespace

bool room2_collect(Online& online) {
    std::vector<Online::PendingOp>& ops = online.room2_ops;
    for (size_t i = 0; i < ops.size();) {
        if (!ops[i].fetch || !ops[i].fetch->done.load()) {
            ++i;
            continue;
        }
        const Online::PendingOp op = std::move(ops[i]);
        ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(i));
        const qznet::http::Result answer{op.fetch->status, op.fetch->body, op.fetch->error};
        qznet::json::Value reply;
        const bool parsed = room2_parse_json(answer.body.data(), answer.body.size(), reply);
        if (op.op == "settings" || op.op == "rules") {
            const bool taken = (answer.status == 200 && parsed && !refused(reply)) || answer.status == 410 ||
                               (answer.status == 404 && parsed);
            if (!taken) {
                owner_not_taken(online, op, answer);
                continue;
            }
        }
        if (!member_reply(online, op, answer, reply, parsed)) return false;
    }
    return true;
}
