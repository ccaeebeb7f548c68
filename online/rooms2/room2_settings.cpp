// The owner's requests: the room's settings (name, listing, the ready check's time) and its
// rules, each one POST of /v2/room/settings with the owner key. Every send takes a new serial,
// so that the last change made wins over any older one still on its way.
#include <algorithm>
#include <string>

#include "localisation/tr.h"
#include "net/json.h"
#include "online/online.h"
#include "online/rooms2/room2_client.h"

namespace {

const char* json_bool(bool on) { return on ? "true" : "false"; }
const char* yes_no(bool on) { return on ? "yes" : "no"; }

}  // namespace

bool Online::room2_settings(const std::string& name, bool listed, int ready_ms, tr::line& error) {
    if (!room2 || room2->owner_key.empty()) {
        error = tr::line(tr::NOTHING_TO_TRY);
        return false;
    }
    const std::string body = "{\"code\":" + qznet::json::quote(room2->code) +
                             ",\"owner_key\":" + qznet::json::quote(room2->owner_key) +
                             ",\"room\":" + qznet::json::quote(name) + ",\"listed\":" + json_bool(listed) +
                             ",\"ready_ms\":" + std::to_string(std::clamp(ready_ms, 5000, 60000)) + "}";
    room2_post_settings("settings", body, 1);
    room2_log(std::string("Zavid 2: the room's settings: ") + (listed ? "listed" : "not listed") +
              ", the ready check " + std::to_string(ready_ms / 1000) + " s");
    return true;
}

void Online::room2_rules(const OnlineSettings& from) {
    if (!room2) return;
    if (room2->owner_key.empty()) {
        room2_log("Zavid 2: the room's rules not changed: only its creator can");
        notices.push_back({6, tr::line(tr::ROOM2_RULES_OWNER_ONLY)});
        return;
    }
    const std::string body =
        "{\"code\":" + qznet::json::quote(room2->code) + ",\"owner_key\":" + qznet::json::quote(room2->owner_key) +
        ",\"rules\":{\"side\":" + json_bool(from.rule_side) + ",\"ostrel\":" + json_bool(from.rule_ostrel) +
        ",\"custom\":false,\"max\":" + std::to_string(from.rule_max) + ",\"stage\":" + json_bool(from.rule_stage) +
        ",\"change\":" + json_bool(from.rule_change) + "}}";
    room2_post_settings("rules", body, 1);
    Room2& room = *room2;
    room.rules_in_state = true;
    room.rule_change = from.rule_change;
    room.rule_side = from.rule_side;
    room.rule_ostrel = from.rule_ostrel;
    room.rule_stage = from.rule_stage;
    room.rule_max = from.rule_max;
    room.rule_custom = false;
    ++room.view_serial;
    room2_log(std::string("Zavid 2: the room's rules: the winner may change side ") + yes_no(from.rule_side) +
              ", character " + yes_no(from.rule_change) + ", Ostrel " + yes_no(from.rule_ostrel) +
              ", players at most " + (from.rule_max == 0 ? std::string("no limit") : std::to_string(from.rule_max)) +
              ", the challenger's stage select " + yes_no(from.rule_stage));
}

void Online::room2_post_settings(const std::string& kind, const std::string& body, int tries) {
    const int32_t serial = room2_drop_setting(room2_requests, kind);
    room2_ops.push_back(
        {kind, fetch("POST", lobby_url + "/v2/room/settings", body, 8000, 65536), now_ms, body, tries, serial});
}
