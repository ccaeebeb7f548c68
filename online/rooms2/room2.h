// The Zavid 2 client record: everything this member keeps about its membership of one Zavid 2
// room (who it is there, the room's settings and rules, the table with its two seats and its
// last match, the line, this member's place, readiness and seat, the ready check, the room's
// link and socket with their timers, the operations waiting to be taken, the seat's and the
// outcome's bookkeeping and the room's notice). `Online` owns at most one, through `room2`,
// and every Zavid 2 step reads and writes it on the main thread; no lock guards it.
//
// Included at the end of online/online.h, so that `Online::Room2` is complete wherever
// `Online` is. The operations over it are members of `Online`, declared there; the free ones
// are below. Implemented, by group, in:
//   room2_state.cpp     the room state's intake, its application, the view signature
//   room2_seat.cpp      the seat checks, taking a seat, the holder wait, the rematch window, a
//                       session's end, back to the line, watching the table
//   room2_outcome.cpp   the match's verdict and its report
//   room2_helpers.cpp   the page helpers, the line's count and next name, the re-send book,
//                       the Zavid 2 log
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qznet {
class RoomLink;
}

// One member as the room state gives it: a line entry, a seat, the opponent.
struct Online::Room2Member {
    std::string name;     // cleaned player name
    std::string country;  // two characters or empty
    bool ready = true;    // READY; false is AWAY
};

// One kept operation, sent again until a room state shows it taken.
struct Online::Room2Intent {
    std::string op;
    std::string extra;             // the extra members as sent, each beginning with a comma
    int32_t match = -1;            // the table's match it concerns; -1 for none
    double due_ms = 0;             // next send
    int32_t tries = 0;             // sends so far
    bool made_connecting = false;  // the table read "CONNECTING" when it was made
    bool start_press = false;      // a "ready" made by Start in a ready check
};

struct Online::Room2 {
    // The client's phase in the room (`client_phase`).
    enum Phase : int32_t { gathering = 0, entering = 1, in_room = 2 };

    Room2();
    ~Room2();
    Room2(const Room2&) = delete;
    Room2& operator=(const Room2&) = delete;

    // Makes the view signature again; `view_serial` grows when it changed.
    void refresh_view_serial();

    std::string code;
    std::string mid;
    std::string mkey;
    std::string owner_key;
    std::string watch_code;
    bool create = false;
    bool asked_back = false;
    bool join_direct = false;
    bool back = false;
    std::string room_name;
    bool listed = false;
    bool rules_in_state = false;
    bool rule_side = false;
    bool rule_ostrel = false;
    bool rule_custom = false;
    bool rule_stage = true;
    bool lobby_rules = false;
    bool lobby_side = false;
    bool lobby_change = false;
    bool lobby_ostrel = false;
    bool lobby_stage = true;
    int32_t lobby_max = 0;
    std::string rules_text;
    bool hc_known = false;
    bool hc = false;
    std::string holder_wait_token;
    double holder_wait_since = 0;
    bool rule_change = false;
    int32_t rule_max = 0;
    int32_t ready_ms = 15000;
    Room2Member seat_a;
    Room2Member seat_b;
    bool has_seat_a = false;
    bool has_seat_b = false;
    std::string phase = "EMPTY";
    std::string holder;
    int32_t streak = 0;
    int32_t match = 0;
    std::string last_result;
    std::string last_why;
    std::string last_winner;
    bool last_twice = false;
    std::string barred_with;
    int32_t last_logged = -1;
    std::vector<Room2Member> line;
    int32_t pos = -1;
    bool in_line_ready = true;
    double ready_choice_ms = -1e9;
    bool watcher = false;
    int32_t watchers = 0;
    int32_t tmatch_n = -1;
    int32_t tmatch_streak = 0;
    std::string tmatch_holder;
    std::string holder_side;
    int32_t holder_side_match = -1;
    int32_t shown_match = -1;
    int32_t shown_streak = 0;
    int32_t shown_pair = -1;
    std::string shown_holder_side;
    int32_t pair_serial = 0;
    int32_t pair_connecting_match = -1;
    int32_t watched_pair = -1;
    std::string pair_key;
    double watch_started_ms = -1e18;
    double state_at = -1e18;
    std::string my_side;
    std::string seat_holder_side;
    bool seated = false;
    std::string seat_role;
    std::string seat_side;
    std::string seat_token;
    std::string seat_as;
    std::string seat_them;
    std::string seat_wkey;
    Room2Member peer;
    std::vector<std::string> peer_cands;
    std::string peer_relay;
    int32_t seat_match = 0;
    bool ready_check = false;
    bool ready_check_you = false;
    int32_t ready_check_pos = 0;
    double ready_deadline = 0;
    int32_t view_serial = 0;
    std::string view_signature;
    bool has_state = false;
    double last_state_ms = -1e18;
    int32_t max_match = -1;
    double last_seq = -1;
    bool you_ready = true;
    std::unique_ptr<qznet::RoomLink> link;
    double gathered_ms = 0;
    bool relay_asked = false;
    std::string membership_line;
    std::shared_ptr<qznet::http::Socket> socket;
    int32_t early_closes = 0;
    double socket_retry_ms = 0;
    double next_ping_ms = 0;
    double next_poll_ms = 0;
    double poll_sent_ms = -1e18;
    double heard_ms = 0;
    double op_poll_ms = 0;
    double socket_open_ms = 0;
    bool socket_fresh = false;
    int32_t backoff = 0;
    std::vector<Room2Intent> intents;
    int32_t client_phase = gathering;
    double session_wait_since = 0;
    int32_t out_match = -1;
    int32_t out_sends = 0;
    double out_next_ms = 0;
    double decided_at = 0;
    int32_t decided_frames = 0;
    bool decision_noted = false;
    bool at_table = false;
    std::string session_token;
    std::string replay_token;
    std::string refused_token;
    int32_t disconnect_match = -1;
    std::string disconnect_token;
    double no_session_since = 0;
    double disconnect_told_at = 0;
    int32_t take_match = -1;
    int32_t decided_match = -1;
    bool decided_won = false;
    int32_t session_match = -1;
    bool session_failed = false;
    bool started_reported = false;
    int32_t started_match = -1;
    int32_t reported_match = -1;
    bool decision_armed = false;
    bool watch_table = false;
    double watch_not_before = 0;
    std::string last_opponent;
    std::string last_seat_token;
    int32_t ahead_ready = -1;
    bool ready_announced = false;
    double notice_until = 0;
    int32_t notice_kind = 0;
    std::string notice_name;
    bool start_sent = false;
    double auto_ready_at = 0;
    bool auto_away_done = false;
    double next_regather_ms = 0;
    int32_t regather_tries = 0;
    // The match step's marks for this seat: an input bit was seen, a flag only ever cleared,
    // and this player held Start after losing the running match.
    bool input_seen = false;
    bool away_hold = false;
    bool loser_pressed_start = false;
};

// --- room2_state.cpp ---------------------------------------------------------------------------
// A member object of the room state (a line entry, a seat, the opponent).
Online::Room2Member room2_read_member(const qznet::json::Value& member);
// name + "/" + country + "/r|" (READY) or "/a|" (AWAY).
std::string room2_member_signature(const Online::Room2Member& member);
// Clears `out` to null, then reads one JSON value from the text; true when it parsed.
bool room2_parse_json(const char* text, size_t length, qznet::json::Value& out);

// --- room2_seat.cpp ----------------------------------------------------------------------------
// A seat's token read as the session id: 1 to 16 hexadecimal digits, not 0; false leaves `id`.
bool room2_session_id(const std::string& token, uint64_t& id);

// --- room2_helpers.cpp -------------------------------------------------------------------------
// The line entries a list of `rows` rows shows, in order, for a line of `count` with this
// member at `own` (1-based; 0 or less for none); -k stands for a row saying k more are hidden.
std::vector<int> room2_line_rows(int count, int own, int rows);
// "" below 1, "1 WIN", "{n} WINS IN A ROW".
std::string room2_streak_text(int n);
// As room2_streak_text, with "{n} WINS" above 1.
std::string room2_streak_text_2(int n);
// The line rows a list gets for a window of `height` pixels.
int room2_rows_for_height(float height);
// READY members up to and including this member's place; 0 when it is not READY in the line.
int32_t room2_line_count(const Online::Room2& room);
// The name of the player the ready check asks, else of the first READY member; "" for none.
std::string room2_next_name(const Online::Room2& room);
// A change of the setting `name` going out: its waiting re-sends dropped; its new serial.
int32_t room2_drop_setting(Online::Room2Requests& book, const std::string& name);
// Schedules a re-send of `kind` when `serial` is still its latest and `tries` at most 4, due
// 3, 6, 12 or 24 s from `now`; false when it did not.
bool room2_find_or_add(Online::Room2Requests& book, const std::string& kind, const std::string& body, int32_t serial,
                       int32_t tries, double now);
// "online: " and the line, network addresses masked.
void room2_log(const std::string& line);
