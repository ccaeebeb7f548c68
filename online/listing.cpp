#include <algorithm>
#include <chrono>
#include <thread>

#include "net/http.h"
#include "net/json.h"
#include "online/online.h"
#include "online/online_texts.h"
#include "online/text_cleaning.h"

namespace {

using qznet::json::Value;

constexpr size_t max_rows = 100;

double steady_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A number of at least 0, limited to `max` and cut to a whole number; anything else is 0.
int32_t count_of(const Value& value, double max) {
    if (value.kind != 2 || !(value.number >= 0)) return 0;
    return static_cast<int32_t>(std::min(value.number, max));
}

bool flag_of(const Value& value) { return value.kind == 1 && value.boolean; }

std::string six_or_empty(const std::string& code) { return code.size() == 6 ? code : std::string(); }

void read_player(const Value& player, std::string& name, std::string& country) {
    name = clean_player_name(player["name"].str());
    country = country_or_empty(player["country"].str());
}

// What v1 and Zavid 2 rooms share, read last.
void read_common(const Value& room, Online::RoomRow& row) {
    const Value& score = room["score"];
    if (score.kind == 4 && score.items.size() == 2 && score.items[0].kind == 2 && score.items[1].kind == 2) {
        row.score[0] = count_of(score.items[0], 99);
        row.score[1] = count_of(score.items[1], 99);
    }
    row.round = count_of(room["round"], 99);
    row.watchers = count_of(room["watchers"], 10000000);
    row.since = count_of(room["since"], 10000000);
    const std::string region = room["region"].str();
    row.region = region.size() == 2 ? region : std::string();
    row.older = flag_of(room["older"]);
}

bool read_room2(const Value& room, Online::RoomRow& row) {
    row.is_room2 = true;
    row.playing = room["state"].str() == "playing";
    const Value& room2 = room["room2"];
    row.code = six_or_empty(clean_room_code(room2["code"].str()));
    row.watch = six_or_empty(clean_room_code(room2["watch"].str()));
    row.locked = flag_of(room["locked"]);
    if (row.code.empty() && !row.locked) return false;
    row.name = clean_room_name(room["name"].str());
    const Value& table = room["table"];
    for (size_t seat = 0; seat < 2; ++seat)
        if (table.kind == 4 && seat < table.items.size())
            read_player(table.items[seat], row.names[seat], row.countries[seat]);
    // A table with only its second seat taken lists that player first.
    if (row.names[0].empty() && !row.names[1].empty()) {
        std::swap(row.names[0], row.names[1]);
        std::swap(row.countries[0], row.countries[1]);
    }
    row.line = count_of(room["line"], 99);
    row.streak = count_of(room["streak"], 9999);
    read_common(room, row);
    if (row.playing && (row.names[0].empty() || row.names[1].empty())) row.playing = false;
    return true;
}

bool read_room1(const Value& room, Online::RoomRow& row) {
    row.playing = room["state"].str() == "playing";
    row.locked = flag_of(room["locked"]);
    row.random = flag_of(room["random"]);
    const std::string code = clean_room_code(room["code"].str());
    row.code = code.size() == 6 && !row.random ? code : std::string();
    row.watch = six_or_empty(clean_room_code(room["watch"].str()));
    if (!row.random) {
        if (row.code.empty() && row.watch.empty() && !row.locked) return false;
        row.name = clean_room_name(room["name"].str());
    } else if (!row.playing || row.watch.empty()) {
        return false;
    }
    row.line = count_of(room["queue"], 99);
    read_player(room["p1"], row.names[0], row.countries[0]);
    read_player(room["p2"], row.names[1], row.countries[1]);
    if (row.names[0].empty() || (row.playing && row.names[1].empty())) return false;
    read_common(room, row);
    return true;
}

// Whether the pages would show the same: every field but `since`.
bool same_shown(const Online::RoomRow& a, Online::RoomRow b) {
    b.since = a.since;
    return a == b;
}

bool lobby_usable(const std::string& address) { return !address.empty() && address != "none"; }

}  // namespace

const std::vector<Online::RoomRow>& Online::listing_poll(const OnlineSettings& listing_settings, bool force) {
    const double now = steady_ms();
    if (listing_fetch && listing_fetch->done.load()) {
        std::vector<RoomRow> kept = std::move(rooms);
        rooms.clear();
        const int32_t kept_state = listing_state;
        const bool kept_watch = watch_feature;
        const std::string kept_region = own_region;
        const Fetch& answer = *listing_fetch;
        Value reply;
        if (answer.status == 200 && parse_json_reply(answer.body.data(), answer.body.size(), reply)) {
            listing_failures = 0;
            watch_feature = flag_of(reply["features"]["watch"]);
            const Value& list = reply["rooms"];
            const size_t count = list.kind == 4 ? list.items.size() : 0;
            for (size_t i = 0; i < count && rooms.size() < max_rows; ++i) {
                const Value& room = list.items[i];
                if (room["game"].str() != game_id) continue;
                RoomRow row;
                const Value& v = room["v"];
                const bool room2 = v.kind == 2 && v.number == 2;
                if (room2 ? read_room2(room, row) : read_room1(room, row)) rooms.push_back(std::move(row));
            }
            listing_state = list.kind == 4 ? 1 : 3;
            const std::string you = reply["you"].str();
            if (you.size() == 2) own_region = you;
        } else {
            listing_state = 2;
            ++listing_failures;
            // One failure keeps what was shown; a second in a row clears it.
            if (listing_failures == 1) rooms = kept;
        }
        bool same = listing_state == kept_state && watch_feature == kept_watch && own_region == kept_region &&
                    rooms.size() == kept.size();
        for (size_t i = 0; same && i < rooms.size(); ++i) same = same_shown(rooms[i], kept[i]);
        if (!same) ++listing_version;
        listing_fetch.reset();
    }
    const std::string address = lobby_address(listing_settings);
    if (!listing_fetch && (force || now - listing_asked_ms > 15000) && lobby_usable(address) && !game_id.empty()) {
        listing_asked_ms = now;
        if (listing_state < 0) listing_state = 0;
        listing_fetch = fetch("GET", address + "/v1/online", std::string(), 8000, 1048576);
    }
    return rooms;
}

int32_t Online::players_online(const OnlineSettings& count_settings) {
    const double now = steady_ms();
    const std::string address = lobby_address(count_settings);
    if (mode == 0 && !players_job->load() && now - players_asked > 30000 && !game_id.empty() && lobby_usable(address)) {
        players_asked = now;
        players_job->exchange(true);
        std::string body = lobby_head();
        body.pop_back();
        if (!host_pool.empty()) {
            body += ",\"pool\":" + qznet::json::quote(host_pool);
            body += ",\"accepts\":" + qznet::json::write_strings(accepted_terms);
        }
        body += "}";
        std::thread([url = address + "/v1/random/count", body = std::move(body), count = players_count,
                     in_flight = players_job] {
            players_thread(url, body, count, in_flight);
        }).detach();
    }
    return players_count->load();
}

void Online::players_thread(const std::string& url, const std::string& body,
                            const std::shared_ptr<std::atomic<int32_t>>& count,
                            const std::shared_ptr<std::atomic<bool>>& in_flight) {
    const qznet::http::Result answer = qznet::http::request("POST", url, body, 5000, 65536);
    Value reply;
    if (answer.status == 200 && parse_json_reply(answer.body.data(), answer.body.size(), reply) &&
        reply["players"].kind == 2) {
        const double players = std::clamp(reply["players"].number, 0.0, 1000000.0);
        count->exchange(static_cast<int32_t>(players));
    }
    in_flight->exchange(false);
}
