// The room state the lobby sends: the one intake that drops a state older than the last one
// taken, the application of a taken state to the record (settings, rules, the table and its
// seats, the last match, the line, this member's place, readiness and seat, the ready check)
// with its log lines and notices, and the view signature the room's pages redraw by.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "localisation/tr.h"
#include "net/json.h"
#include "online/online.h"
#include "online/online_texts.h"
#include "online/text_cleaning.h"

using qznet::json::Value;

namespace {

// A number clamped to lo..hi and truncated toward zero; `fallback` when it is not a number.
int32_t clamped(const Value& v, double lo, double hi, int32_t fallback) {
    if (v.kind != 2 || std::isnan(v.number)) return fallback;
    return int32_t(std::trunc(std::clamp(v.number, lo, hi)));
}

bool flag(const Value& v, bool fallback) { return v.kind == 1 ? v.boolean : fallback; }

constexpr double max_match_number = 1073741824.0;

const char* yes_no(bool on) { return on ? "yes" : "no"; }

std::string dashed(const std::string& code) {
    return code.size() == 6 ? code.substr(0, 3) + "-" + code.substr(3) : std::string();
}

// The state line last logged, for the program's run: each distinct line appears once.
std::string& last_state_line() {
    static std::string line;
    return line;
}

}  // namespace

Online::Room2Member room2_read_member(const Value& member) {
    Online::Room2Member out;
    out.name = clean_player_name(member["name"].str());
    const std::string country = member["country"].str();
    if (country.size() == 2) out.country = country;
    out.ready = flag(member["ready"], true);
    return out;
}

std::string room2_member_signature(const Online::Room2Member& member) {
    return member.name + "/" + member.country + (member.ready ? "/r|" : "/a|");
}

bool room2_parse_json(const char* text, size_t length, Value& out) {
    out = Value{};
    return qznet::json::parse(text, length, out);
}

void Online::Room2::refresh_view_serial() {
    std::string s = room_name;
    if (!owner_key.empty()) s += "o";
    if (listed) s += "l";
    s += "|" + watch_code + "|";
    s += has_seat_a ? room2_member_signature(seat_a) : "-|";
    s += has_seat_b ? room2_member_signature(seat_b) : "-|";
    s += ready_check ? std::string(ready_check_you ? "y" : "") + std::to_string(ready_check_pos) : "-";
    s += "|" + std::to_string(watchers) + "|" + (in_line_ready ? "R" : "A") + std::to_string(pos);
    if (watcher) s += "w";
    s += "|" + std::to_string(streak) + "|" + holder + "|";
    for (const Room2Member& m : line) s += room2_member_signature(m);
    if (s != view_signature) {
        view_signature = std::move(s);
        ++view_serial;
    }
}

bool Online::room2_state_is_stale(const Value& state, double at_ms) {
    if (!room2 || state.kind != 5) return false;
    const Value& closed = state["closed"];
    if (closed.kind == 1 && closed.boolean) {
        room2_end("closed");
        return false;
    }
    Room2& r = *room2;
    const Value& table = state["table"];
    const int32_t n = table.kind == 5 && table["n"].kind == 2 ? clamped(table["n"], 0, max_match_number, 0) : -1;
    const Value& seq = state["seq"];
    // The lobby's number is compared and logged as a 64-bit count: one that is no such count
    // (infinite, not a number, past 2^53) is no state to order by.
    if (seq.kind == 2 && !(std::isfinite(seq.number) && std::fabs(seq.number) <= 9007199254740992.0)) {
        room2_log("Zavid 2: a state whose seq is no number to order by: not applied");
        return false;
    }
    if (seq.kind == 2) {
        const bool new_match = n > r.max_match;
        if (!new_match && seq.number < r.last_seq) {
            room2_log("Zavid 2: a state older than the last (seq " + std::to_string(int64_t(seq.number)) +
                      "): not applied");
            return false;
        }
        r.last_seq = seq.number;
        if (!new_match) at_ms = std::max(at_ms, r.last_state_ms);
        r.last_state_ms = at_ms;
        r.max_match = std::max(n, r.max_match);
        room2_apply_state(state);
        return true;
    }
    if (n >= 0 && n > r.max_match) {
        r.last_state_ms = at_ms;
    } else if (at_ms < r.last_state_ms || (n >= 0 && n < r.max_match)) {
        room2_log("Zavid 2: a state older than the last (match " + std::to_string(n) + ", " +
                  std::to_string(int64_t(r.last_state_ms - at_ms)) + " ms): not applied");
        return false;
    } else {
        r.last_state_ms = std::max(at_ms, r.last_state_ms);
    }
    r.max_match = std::max(n, r.max_match);
    room2_apply_state(state);
    return true;
}

void Online::room2_apply_state(const Value& state) {
    if (!room2 || state.kind != 5) return;
    Room2& r = *room2;
    const double now = now_ms;
    const bool had_state = r.has_state;

    // 1, 2: the room and its rules.
    const Value& room = state["room"];
    r.room_name = clean_room_name(room["name"].str());
    r.listed = flag(room["listed"], false);
    r.ready_ms = clamped(room["ready_ms"], 1000, 120000, 15000);
    const Value& rules = room["rules"];
    r.rules_in_state = rules.kind == 5;
    if (rules.kind == 5) {
        r.rule_side = flag(rules["side"], false);
        r.rule_change = flag(rules["change"], false);
        r.rule_ostrel = flag(rules["ostrel"], false);
        r.rule_custom = flag(rules["custom"], false);
        r.rule_stage = flag(rules["stage"], true);
        r.rule_max = clamped(rules["max"], 0, 99, 0);
        r.lobby_rules = true;
        r.lobby_side = r.rule_side;
        r.lobby_change = r.rule_change;
        r.lobby_ostrel = r.rule_ostrel;
        r.lobby_stage = r.rule_stage;
        r.lobby_max = r.rule_max;
        const std::string text = std::string("the winner may change side ") + yes_no(r.rule_side) + ", character " +
                                 yes_no(r.rule_change) + ", Ostrel " + yes_no(r.rule_ostrel) + ", players at most " +
                                 (r.rule_max == 0 ? std::string("no limit") : std::to_string(r.rule_max)) +
                                 ", the challenger's stage select " + yes_no(r.rule_stage);
        if (text != r.rules_text) {
            r.rules_text = text;
            room2_log("Zavid 2: the room's rules, as the lobby has them: " + text);
        }
    }

    // 3, 4: the seats and the table with its last match.
    const Value& table = state["table"];
    r.has_seat_a = table["a"].kind == 5;
    r.has_seat_b = table["b"].kind == 5;
    r.seat_a = r.has_seat_a ? room2_read_member(table["a"]) : Room2Member{};
    r.seat_b = r.has_seat_b ? room2_read_member(table["b"]) : Room2Member{};
    r.phase = table["phase"].str();
    r.hc_known = table["hc"].kind == 1;
    r.hc = r.hc_known && table["hc"].boolean;
    r.streak = clamped(table["streak"], 0, 9999, 0);
    r.holder = table["holder"].str();
    r.match = clamped(table["n"], 0, max_match_number, 0);
    const Value& last = table["last"];
    const int32_t last_n = last.kind == 5 ? clamped(last["n"], 0, max_match_number, -1) : -1;
    r.last_result = last["result"].str();
    r.last_why = last["why"].str();
    r.last_winner = last["winner"].str();
    r.last_twice = flag(last["twice"], false);

    // 5: kept apart from a player.
    const Value& you = state["you"];
    const Value& bar = you["bar"];
    const std::string barred = bar.kind == 5 ? clean_player_name(bar["name"].str()) : std::string();
    if (barred != r.barred_with && !barred.empty()) {
        const int32_t ms = clamped(bar["ms"], 0, 10000000, 0);
        room2_log("Zavid 2: passed over in the line while " + barred +
                  " is at the table (the two couldn't connect twice in a row), " + std::to_string(ms / 1000) +
                  " s at most");
    }
    r.barred_with = barred;

    // 6, 7, 8: the line, this member's place, the watchers.
    r.line.clear();
    const Value& line = state["line"];
    if (line.kind == 4)
        for (const Value& item : line.items) r.line.push_back(room2_read_member(item));
    const int32_t old_pos = r.pos;
    const bool old_watcher = r.watcher;
    r.pos = clamped(you["pos"], -1, 99, -1);
    r.watcher = flag(you["watcher"], false);
    if ((!old_watcher && r.watcher) || (old_pos == 0 && r.pos > 0)) r.watch_table = true;
    r.watchers = clamped(state["watchers"], 0, 99, 0);

    // 9: the match for watching and its holder's seat.
    const Value& tmatch = table["match"];
    if (tmatch.kind == 5) {
        r.tmatch_n = clamped(tmatch["n"], 0, max_match_number, -1);
        r.tmatch_streak = clamped(tmatch["streak"], 0, 9999, 0);
        r.tmatch_holder = clean_player_name(tmatch["holder"].str());
    } else {
        r.tmatch_n = -1;
        r.tmatch_streak = 0;
        r.tmatch_holder.clear();
    }
    if (r.tmatch_n < 0) {
        r.holder_side.clear();
        r.holder_side_match = -1;
    } else if (r.tmatch_n == r.match && (r.phase == "CONNECTING" || r.phase == "PLAYING" || r.phase == "DECIDED")) {
        r.holder_side = r.holder == "a" || r.holder == "b" ? r.holder : std::string();
        r.holder_side_match = r.tmatch_n;
    } else if (r.tmatch_n != r.holder_side_match) {
        r.holder_side.clear();
        if (!r.tmatch_holder.empty()) {
            const bool a = r.has_seat_a && r.seat_a.name == r.tmatch_holder;
            const bool b = r.has_seat_b && r.seat_b.name == r.tmatch_holder;
            if (a != b) r.holder_side = a ? "a" : "b";
        }
        r.holder_side_match = r.tmatch_n;
    }

    // 10, 11: the pair at the table.
    const std::string key = r.has_seat_a && r.has_seat_b ? r.seat_a.name + "|" + r.seat_b.name : std::string();
    if ((r.phase == "CONNECTING" && r.pair_connecting_match != r.match) || key != r.pair_key) {
        ++r.pair_serial;
        if (r.phase == "CONNECTING") r.pair_connecting_match = r.match;
        r.pair_key = key;
        if (mode == 4 && r.watch_started_ms > r.state_at) r.watched_pair = r.pair_serial;
    }
    r.state_at = now;

    // 12: readiness, the kept operations over the state's word.
    r.my_side = you["side"].str();
    r.you_ready = flag(you["ready"], true);
    r.in_line_ready = r.you_ready;
    for (const Room2Intent& intent : r.intents) {
        if (intent.op == "ready") r.in_line_ready = true;
        if (intent.op == "away") r.in_line_ready = false;
    }

    // 13: the seat.
    const Value& seat = you["seat"];
    r.seated = seat.kind == 5 && seat["token"].kind == 3 && !seat["token"].text.empty();
    if (r.seated) {
        r.seat_token = seat["token"].str();
        r.seat_role = seat["role"].str();
        r.seat_side = seat["side"].str();
        r.seat_as = seat["as"].str();
        r.seat_them = seat["them"].str();
        const std::string wkey = seat["wkey"].str();
        r.seat_wkey = is_hex_key(wkey, 32) ? wkey : std::string();
        const Value& peer = seat["peer"];
        r.peer = room2_read_member(peer);
        r.peer_cands = peer["cands"].strings();
        r.peer_relay = peer["relay"].str();
        r.seat_match = clamped(seat["n"], 0, max_match_number, 0);
    }
    if (r.at_table && r.seated && r.seat_token == r.session_token) r.session_match = r.match;
    if (!(r.seated && r.seat_token == r.refused_token)) r.session_failed = false;

    // 14, 15: the ready check and the watch code.
    const Value& ready = state["ready"];
    r.ready_check = ready.kind == 5;
    if (r.ready_check) {
        r.ready_check_you = flag(ready["you"], false);
        r.ready_check_pos = clamped(ready["pos"], 0, 99, 0);
        r.ready_deadline = now + clamped(ready["deadline_ms"], 0, 600000, 0);
    } else {
        r.ready_check_you = false;
        r.ready_check_pos = 0;
    }
    const Value& watch = state["watch"];
    if (watch.kind == 3) r.watch_code = is_room_code(watch.text) ? watch.text : std::string();

    // 16: the view.
    r.has_state = true;
    r.refresh_view_serial();

    // 17: the state line, when it changed.
    std::string names;
    for (size_t i = 0; i < r.line.size(); ++i) {
        if (i > 0) names += ",";
        names += r.line[i].name;
        if (!r.line[i].ready) names += "*";
    }
    std::string player;
    if (r.pos == 0)
        player = "at the table, side " + r.my_side;
    else if (r.watcher)
        player = "watching, not in line";
    else
        player = "in line, " + std::to_string(r.pos) + " of " + std::to_string(r.line.size());
    if (r.ready_check && r.ready_check_you)
        player += ", getting ready";
    else if (r.ready_check)
        player += ", " + std::to_string(r.ready_check_pos) + " in line getting ready";
    char text[400];
    int length = std::snprintf(text, sizeof text,
                               "Zavid 2: room %s: %s %s vs %s, streak %d (%s), match %d; line [%s]; this player %s",
                               dashed(r.code).c_str(), r.phase.c_str(), r.has_seat_a ? r.seat_a.name.c_str() : "-",
                               r.has_seat_b ? r.seat_b.name.c_str() : "-", r.streak,
                               r.holder.empty() ? "-" : r.holder.c_str(), r.match, names.c_str(), player.c_str());
    length = std::clamp(length, 0, int(sizeof text) - 1);
    if (!r.in_line_ready) std::snprintf(text + length, sizeof text - size_t(length), " (AWAY)");
    if (last_state_line() != text) {
        last_state_line() = text;
        room2_log(text);
    }

    // 18: the last match's end, once per match, and the notices that follow from it.
    if (last_n >= 0 && last_n != r.last_logged) {
        r.last_logged = last_n;
        std::string line_text = "Zavid 2: match " + std::to_string(last_n) + " ended: " + r.last_result;
        if (!r.last_why.empty()) line_text += " (" + r.last_why + ")";
        if (!r.last_winner.empty()) line_text += ", side " + r.last_winner;
        room2_log(line_text);
        if (r.last_result == "forfeit" && r.pos == 0 && !r.last_opponent.empty()) {
            r.notice_kind = 5;
            r.notice_name = r.last_opponent;
            r.notice_until = now + 4000;
        }
        if (old_pos == 0 && had_state && r.last_result == "void" && r.last_why == "connect") {
            const std::string opponent = clean_player_name(opponent_name);
            if (r.pos != 0 && !r.you_ready) {
                std::string said = "Zavid 2: the lobby set this player AWAY (its session didn't start in time)";
                if (r.last_twice)
                    said += "; the second time in a row with " + opponent + ": the two kept apart a while";
                room2_log(said);
                notices.push_back({3, r.last_twice
                                          ? tr::line(tr::ROOM2_PAIR_BARRED, {{"name", tr::line::from_text(opponent)}})
                                          : tr::line(tr::ROOM2_SET_AWAY)});
            } else if (r.pos == 0 && r.last_twice) {
                room2_log("Zavid 2: couldn't connect with " + opponent +
                          " twice in a row: the lobby keeps the two apart a while");
                notices.push_back({3, tr::line(tr::ROOM2_PAIR_BARRED_STAY, {{"name", tr::line::from_text(opponent)}})});
            }
        }
    }

    // 19: offering the running match to watchers, as the session's host.
    if (r.at_table && r.seated && r.seat_token == r.session_token && is_host && watch_key.empty() &&
        !r.seat_wkey.empty()) {
        watch_key = r.seat_wkey;
        watch_code = r.watch_code;
        if (mode == 3 && session && (!feed.on || feed.gave_up)) watch_offer();
    }

    // 20.
    room2_seat_poll();
}
