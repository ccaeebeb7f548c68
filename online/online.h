// The online driver: the one object that carries every online activity of the program (the
// netplay adapter, the current match session and its links, the lobby flows, the notices for
// the pages and the per-match bookkeeping). SDL_main builds it once, after the game has
// loaded, and drives it from the main thread; only the request threads run beside it, and they
// touch nothing but their own shared payloads.
//
// Implemented, by group, in:
//   online.cpp             construction, connect_progress
//   lobby_requests.cpp     jobs, fetches, farewells, the exit wait, the lobby's address and
//                          the common request bodies, closing a hosted room
//   gather.cpp             the relay servers from the lobby
//   listing.cpp            the room listing and the players-online count
//   online_texts.cpp       the text rules (online_texts.h), side_country, listed_code
//   pages/online_codes.cpp room_code_text, watch_code_text
//   session.cpp            starting and ending match sessions, the test links, stopping
//   direct_play.cpp        hosting on a UDP port and joining an address
//   online_update.cpp      update: the session's events, the ping check, the statistics
//                          lines, the rollback allowance and the automatic delay
//   match_step.cpp         step: the select's probe, the confirmed-frame ring and scoring
//   match_presence.cpp     game-RAM probes, Start tracking, the match's terms, the input delay
//   match_terms.cpp        the terms line and the version and lobby error lines
//   link_stats.cpp         the connection display's record and its quality dot
//   match_names.cpp        peer_name, side_name, status_text, the Playing row's value
//   lobby_flows.cpp        the lobby activities the menus start, peek, again, the Leave row
//   room_poll.cpp          room_poll, room_fail, found_room
//   room_socket.cpp        the room socket, host_again, the room's line, reopening
//   watch_offer.cpp        the host side of a watched match: the feed, the snapshot pieces,
//                          the watcher count, the room's keep-alive, the last push, lobby_off
//   watch_flow.cpp         the watcher: watching a code, the presence and the match's
//                          frames, the snapshot, the replay step, the watching queries
//   watch_stream.cpp       the watcher's live stream: its WebSocket and the streamed GET
//   pages/*.cpp            link_busy_reason, browser_refresh (in the online pages' library)
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "localisation/line.h"
#include "net/adapter.h"
#include "net/delay_advisor.h"
#include "net/lan_addresses.h"
#include "net/link.h"
#include "net/room_link.h"
#include "net/scene_watch.h"
#include "net/session.h"
#include "net/spectate_feed.h"
#include "net/spectate_messages.h"
#include "net/spectate_snapper.h"
#include "net/spectate_viewer.h"
#include "online/online_settings.h"

namespace qznet::http {
class Client;
class Socket;
struct Result;
}  // namespace qznet::http
namespace qznet::json {
struct Value;
}

class game_menu;
struct menu_page;
struct OnlineSettings;

class Online {
public:
    // 0 idle, 1 hosting, 2 joining or searching, 3 in a match, 4 watching.
    using Mode = int32_t;
    // What "try again" repeats: 1 host with a code, 2 join by code, 3 host directly, 4 join an
    // address, 5 random opponent, 6 watch a code, 7 Zavid 2 create, 8 Zavid 2 enter.
    using Activity = int32_t;
    // The phase of the v1 lobby flow, 0 when none runs.
    using LobbyPhase = int32_t;

    // Kinds: 0 the match began, 1 a match's end, 2 a failure, 3 the match's terms, 4 watching
    // began.
    struct Notice {
        int32_t kind = 0;
        tr::line line;
    };

    struct LastMatch {
        uint8_t valid = 0;
        uint8_t was_host = 0;
        uint8_t via_lobby = 0;
        uint8_t lost = 0;
        uint8_t random = 0;
        uint8_t relayed = 0;
        tr::line reason;
        std::string opponent;
        std::string room_code;
        std::string address;
        int32_t seconds = 0;
        int32_t ping_ms = 0;
        int32_t matches_won[2] = {};
        std::string country[2];
        uint8_t watched = 0;
        std::string watched_names[2];
        std::string watched_terms;
    };

    // A pick at the character select.
    struct Pick {
        int32_t row = -1;
        int32_t column = -1;
        uint16_t input = 0;
        int32_t fighter = -1;
    };

    // One entry of the ring of run frames, indexed by frame modulo the ring's size.
    struct FrameRecord {
        uint32_t frame = 0xFFFFFFFFu;
        uint8_t scene[3] = {};
    };

    // The payload of a lobby job. The job's thread writes every other field, then sets `done`
    // last; the main thread reads them only after it saw `done`.
    struct Job {
        std::atomic<bool> done{false};
        int32_t status = 0;  // 0 when no HTTP answer came
        std::string body;
        std::string error;  // the transport's text, "" on success
        // Filled only by the gather job.
        std::string stun;  // the public STUN server's address
        std::string turn;  // the first relay server that resolves
        std::string user;
        std::string credential;
        std::string country;  // this machine's country as the lobby sees it
    };
    using JobFn = std::function<void(Job&)>;

    // The payload of one request of `fetch`, with the same rule for `done`.
    struct Fetch {
        std::atomic<bool> done{false};
        int32_t status = 0;
        std::string body;
        std::string error;
    };

    // The watcher's snapshot download, with the same rule for `done`.
    struct SnapGet {
        std::atomic<bool> done{false};
        int32_t status = 0;
        bool ok = false;    // a snapshot was read from the reply within the state bounds
        uint64_t size = 0;  // the reply body's length
        qznet::watch::Snapshot snapshot;
    };

    // The watcher's streamed GET. Its thread appends records under `mutex`; the main thread
    // swaps the whole queue out under it. `status` is written before `done` and read after it.
    struct Stream {
        std::mutex mutex;
        std::deque<std::vector<uint8_t>> queue;
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        int32_t status = 0;
    };

    // A request that carries the feed's pushes, with the connection it keeps for the match.
    struct PushSlot {
        std::shared_ptr<Fetch> request;
        qznet::watch::Push push;
        std::shared_ptr<qznet::http::Client> client;
        double sent_ms = 0;
    };
    // The same for the pieces of a snapshot.
    struct PieceSlot {
        std::shared_ptr<Fetch> request;
        std::shared_ptr<qznet::http::Client> client;
        qznet::watch::Piece piece;
        double sent_ms = 0;
    };

    // One room of the lobby's listing.
    struct RoomRow {
        bool playing = false;
        bool older = false;
        bool locked = false;
        bool random = false;  // v1 rooms only
        std::string name;
        std::string code;   // 6 characters or empty
        std::string watch;  // 6 characters or empty
        std::string names[2];
        std::string countries[2];
        std::string region;  // 2 characters or empty
        int32_t score[2] = {};
        int32_t round = 0;
        int32_t watchers = 0;
        int32_t since = 0;
        int32_t line = 0;
        bool is_room2 = false;
        int32_t streak = 0;  // Zavid 2 rooms only

        bool operator==(const RoomRow&) const = default;
    };

    struct RefusedRoom {
        std::string code;
        double time = 0;
    };

    // Zavid 2 (online/rooms2/room2.h): the membership record and its small types.
    struct Room2Member;
    struct Room2Intent;
    struct Room2;
    // A Zavid 2 request sent over HTTPS and not yet collected; the owner's requests fill
    // `body`, `tries` and `serial`, the member operations leave them empty and 0.
    struct PendingOp {
        std::string op;
        std::shared_ptr<Fetch> fetch;
        double sent_ms = 0;
        std::string body;
        int32_t tries = 0;
        int32_t serial = 0;
    };
    // The owner requests' serials, so that a newer change of one setting makes the older
    // re-sends void: the counter, each kind's latest serial, the re-sends waiting.
    struct Room2Latest {
        std::string kind;
        int32_t serial = 0;
    };
    struct Room2Resend {
        std::string kind;
        std::string body;
        int32_t serial = 0;
        int32_t tries = 0;
        double due_ms = 0;
    };
    struct Room2Requests {
        int32_t serial = 0;
        std::vector<Room2Latest> latest;
        std::vector<Room2Resend> resends;
    };

    explicit Online(tk::Tarsus& board);
    // Releases everything in reverse order and sends nothing; the request threads still
    // running keep their own references and end on their own.
    ~Online() = default;
    Online(const Online&) = delete;
    Online& operator=(const Online&) = delete;

    // --- online.cpp ---------------------------------------------------------------------------
    // For the host's screens: hosting or joining, the session's game has started; watching,
    // until the watcher has caught up.
    bool connect_progress() const;
    // The last match went through the lobby (a v1 flow is running).
    bool via_lobby() const { return lobby_active; }

    // --- lobby_requests.cpp -------------------------------------------------------------------
    // A new job in the job slot (the previous one's result is dropped), `fn` run on it on a
    // detached thread.
    void start_job(JobFn fn);
    // One request on a detached thread; the caller keeps the result and tests `done`.
    std::shared_ptr<Fetch> fetch(const std::string& method, const std::string& url, std::string body, int timeout_ms,
                                 uint64_t cap);
    // {"game","version","content"} without white space.
    std::string lobby_head() const;
    // The body that announces this machine, with `extra` (members each beginning with a comma)
    // before the closing brace.
    std::string listing_body(const std::string& extra) const;
    // Drops the room WebSocket; as the host of a lobby room, says farewell with /v1/close.
    void close_room();
    // Lets the room WebSocket go on a thread of its own.
    void room_ws_drop();

    // --- gather.cpp ---------------------------------------------------------------------------
    // The job that asks the lobby for a relay server and finds the public STUN server.
    static JobFn gather(const std::string& lobby_base, const std::string& head,
                        const std::string& stun_host = builtin_stun_host());
    static std::string builtin_stun_host();

    // --- listing.cpp --------------------------------------------------------------------------
    // Takes a finished listing, starts the next request when one is due; the rows of the last
    // answer.
    const std::vector<RoomRow>& listing_poll(const OnlineSettings& settings, bool force);
    // Players waiting for a random opponent: -1 until a first answer came.
    int32_t players_online(const OnlineSettings& settings);
    // The players-online request: stores the answer's "players" (0..1,000,000) into `count`,
    // then clears `in_flight`, whatever came back.
    static void players_thread(const std::string& url, const std::string& body,
                               const std::shared_ptr<std::atomic<int32_t>>& count,
                               const std::shared_ptr<std::atomic<bool>>& in_flight);

    // --- online_texts.cpp ---------------------------------------------------------------------
    // The country shown for a board side.
    std::string side_country(int side) const;
    // The code is a Zavid 2 room's code or watch code in the listing.
    bool listed_code(const std::string& code) const;

    // --- pages/online_codes.cpp ---------------------------------------------------------------
    // XXX-XXX when the code has exactly 6 characters, else "".
    std::string room_code_text() const;
    std::string watch_code_text() const;

    // --- match sessions, direct play, the update and the match step (session.cpp,
    // direct_play.cpp, online_update.cpp, match_step.cpp, match_presence.cpp, match_terms.cpp,
    // link_stats.cpp, match_names.cpp) -----------------------------------------------------------
    // What the connection display draws, refilled once per frame of an online pass.
    struct LinkStats {
        std::string name;
        int32_t quality = 0;  // 0 green, 1 yellow, 2 red
        int32_t ping_ms = 0;
        int32_t delay = 0;
        int32_t rollback = 0;
        bool relay = false;
        bool interrupted = false;
        bool detailed = false;
        double jitter_ms = 0;
        double rollback_avg = 0;
        double ahead = 0;
        double frame_cost_ms = 0;
        int32_t watchers = -1;
        bool watching = false;
        std::string score;
        std::string next_up;
        bool next_up_is_me = false;
    };

    // session.cpp: starts the session on the room link; failures come later as its events.
    void connect_session(bool host);
    // Ends the current session and wraps `link` in the test links the environment asks for;
    // the link the new session must use.
    qznet::Link* test_links(qznet::Link* link);
    // Releases the session.
    void end_session();
    // QZ3_TEST_DESYNC_AT spoils the desync check of the run's first session only.
    void desync_test();
    void match_begins(const std::string& peer);
    void log_match_end(const tr::line& reason, bool lost);
    // `quiet`: the caller recorded the match's end itself; `reason` goes in the leave message.
    void stop_activity(bool quiet, unsigned char reason);
    void stop();
    void search_again(const tr::line& why);
    bool next_notice(Notice& out);
    // The session options every match starts with.
    qznet::Session::Options session_options(const OnlineSettings& from) const;

    // direct_play.cpp
    bool host_direct(const OnlineSettings& from, tr::line& error);
    bool join_direct(const OnlineSettings& from, tr::line& error);
    bool host_on_port(tr::line& error);
    // What both entry points do first: stop, clear the last match's records, copy the settings.
    void direct_start(const OnlineSettings& from, bool hosting);
    void start_direct_session(bool hosting);

    // online_update.cpp: the online side's clock, once per pass; `now` in milliseconds.
    void update(double now);
    // The statistics lines every 10 s of a match, and the marks they count from.
    void match_statistics(double now);
    // The end of a session that ended on its own (its event of kind 3).
    void session_ended(const qznet::Session::Event& event);
    // Everything of the activity released; mode 0.
    void teardown();

    // match_step.cpp: one board frame of a match with the local input; true when a frame ran.
    bool step(uint16_t input);
    // The select screen's byte: its log lines and the end of the select-screen delay mode.
    void select_probe();
    // The versus rounds setting of backup RAM, 0 when the game has none.
    int32_t read_rounds_to_win() const;
    // Feeds the newly confirmed frames of the ring to the confirmed scene and the scoring.
    void confirm_frames();
    void after_frame();

    // match_presence.cpp
    bool select_cursor(int side, int& row, int& column) const;
    int picked_fighter(int side) const;
    bool side_in_game(int side) const;
    int start_press_log();
    bool log_terms(const std::string& as, const std::string& them);
    void random_search();
    void apply_input_delay(int setting);
    bool room_ws_open() const;

    // match_terms.cpp
    tr::line terms_line() const;

    // link_stats.cpp: false when there is nothing to show (`out` is left as it was).
    bool link_stats(LinkStats& out, bool detailed);
    // The quality sample: `stalled` ms of stalls so far, at `now` on the steady clock.
    void sample_stalls(double now, double stalled);

    // match_names.cpp
    std::string peer_name() const;
    std::string opponent_shown_name() const;
    std::string side_name(int side) const;
    std::string status_text() const;
    std::string playing_value() const;

    // --- lobby_flows.cpp: the lobby activities the menus start ----------------------------------
    // A new activity starts from nothing: whatever ran is stopped, and the last one's result,
    // status line and failure are forgotten; `from` becomes the activity's settings.
    void start_afresh(const OnlineSettings& from);
    // Each stops what ran and returns at once; false with `error` set when it could not start.
    bool random_begin(const OnlineSettings& from, tr::line& error);
    // `wanted`: the code to keep, or "" for a new one.
    bool host_with_code(const OnlineSettings& from, tr::line& error, const std::string& wanted);
    // A rejoin (the play-again of a match joined by code) keeps trying 60 s while the host
    // opens the room again.
    bool join_by_code(const OnlineSettings& from, const std::string& code, tr::line& error, bool rejoin);
    // Asks the lobby what the code is; peek_poll takes the answer and joins.
    bool peek(const OnlineSettings& from, const std::string& code, tr::line& error);
    void peek_poll();
    // The last activity again, by its kind.
    bool again(const OnlineSettings& from, tr::line& error);
    // The last match again, the way it was played.
    bool again_match(const OnlineSettings& from, tr::line& error);

    // --- room_poll.cpp: the lobby flows from the start to the connected players ---------------
    // One step, once per pass while a lobby flow runs.
    void room_poll();
    // Ends the flow: the line shown and logged, the room, session, link and request released.
    void room_fail(const tr::line& why);
    // The guest side of a successful join, from the lobby's answer.
    void found_room(const qznet::json::Value& reply);

    // --- room_socket.cpp: the room socket, reopening and the room's line -----------------------
    // True when the room socket brought a state (status 200) or "no_room" (404) into `result`.
    bool room_ws_poll(qznet::http::Result& result);
    // Back to waiting after the player the lobby sent could not play or never came.
    void host_again(const tr::line& why);
    // Once a persisting room's match is decided, makes the guest give up the seat when someone
    // waits in the room's line.
    void room_line_poll();
    // The end of a session's activity: torn down, and a persisting room that this side hosts
    // opened again under its code for the next player (not after a desync, `reason` 4).
    void reopen_or_teardown(int32_t reason);

    // --- watch_offer.cpp: the host side of a watched match ------------------------------------
    // Makes the match that is starting watchable: a new match id, its header and start bytes.
    void watch_offer();
    // Once per update while a session exists; does only what is due.
    void feed_poll();
    // The last push of the match, as a farewell, while the feed is on.
    void watch_push_last();
    // True when the reply says the lobby takes no more watched matches; the feed is then reset
    // and its socket let go, and the match goes on.
    bool lobby_off(const qznet::json::Value& reply);
    // The feed, its push slots and its socket back to their starting state.
    void feed_drop();
    // The snapshot pieces in flight dropped, with their connections.
    void pieces_drop();

    // --- watch_flow.cpp: the watcher ----------------------------------------------------------
    bool watch_by_code(const OnlineSettings& from, const std::string& code, tr::line& error);
    void watch_begin(const std::string& code);
    // Once per update while watching.
    void watch_poll();
    void snap_poll();
    // Step 6 of watch_poll, in a Zavid 2 room: the let-go checks and the 30 s table check; true
    // when the watch was given up.
    bool room_watch_step(double now);
    void watch_over(const tr::line& why);
    void watch_failed(const tr::line& why);
    // The check of a watched match's start before it is loaded into the viewer.
    bool watch_start(const qznet::watch::Start& start, tr::line& error);
    // One board frame while watching (the match step's branch for mode 4).
    bool watch_step(uint16_t input);
    // Drops the viewer and every request of the followed match.
    void viewer_drop();
    // The watching queries of the screens.
    bool watch_done() const;
    bool watch_catching_up() const;
    int32_t watch_stage() const;
    int32_t watch_frames_behind() const;
    int32_t watch_catch_up_percent() const;
    int32_t watchers() const;
    // The watching state's words; empty unless watching.
    std::string status_word() const;

    // --- pages/: what the online pages ask of the driver --------------------------------------
    // Why a program link cannot be followed now (an activity under way), or the empty line.
    tr::line link_busy_reason() const;
    // While idle with nothing on offer: polls the listing and, when a newer one has come, builds
    // the browser again with `build` and replaces the top page (true).
    bool browser_refresh(OnlineSettings& settings, game_menu& menu, const std::function<menu_page()>& build);

    // --- watch_stream.cpp: the live stream ----------------------------------------------------
    void stream_poll();
    // Ends the WebSocket or the streamed GET; the viewer asks for its frames again.
    void stream_stop();

    // --- rooms2/: the Zavid 2 client (the record is online/rooms2/room2.h) --------------------
    // room2_state.cpp: the one intake of every room state; true when it was taken and applied,
    // false when it was older than the last one, the room was closed, there is no record or the
    // state is not an object. `at_ms`: when the request that carried it was sent, or when a
    // pushed state arrived.
    bool room2_state_is_stale(const qznet::json::Value& state, double at_ms);
    // Applies a state without the staleness test.
    void room2_apply_state(const qznet::json::Value& state);

    // room2_seat.cpp: the seat checks, after every applied state and every pass in the room.
    void room2_seat_poll();
    // Takes the seat the state gives: the record's link lent to the session.
    void room2_seat();
    // A challenger's seat waits for the holder's game.
    bool room2_wait_for_holder();
    // The two at the table may still play on after a decided match.
    bool room2_rematch_window();
    // The session's end while this client runs it at the table.
    void room2_session_ended(const qznet::Session::Event& event);
    void room2_back_in_line(bool lost);
    // The player's choice to watch the table's matches.
    void room2_watch_table(bool on);

    // room2_outcome.cpp: the game's verdict reported, once per pass while a record exists.
    void room2_decide();

    // room2_helpers.cpp: the page helpers; safe without a record.
    // Whole seconds left in a ready check waiting for this member; -1 without one.
    int32_t room2_ready_seconds() const;
    // The current notice kind and its name; 0 when none.
    int32_t room2_notice(std::string& name) const;
    void room2_clear_line_notice();
    // The table goes on for the line.
    bool room2_table_live() const;
    // Latches the table's match for the match screen; once per pass.
    void room2_latch_match();
    // The streak shown on side a or b, 0 for none.
    int32_t room2_side_streak(bool side_b) const;
    // Brings the next poll forward when the last state is older than `age_ms` and the room's
    // socket is not open; true when it did.
    bool room2_poll_soon(double age_ms);
    // The lobby refused a kept operation.
    void room2_op_answered(const std::string& op, const std::string& error);
    // match_presence.cpp: during a rematch at the table, whether this side's Start counts.
    int32_t room2_start_state();
    // The Zavid 2 room settings' listed row: flips the room's listed flag and sends it.
    void room2_switch_listed();
    // link_stats.cpp: who is next at the table.
    void room2_next_up(LinkStats& out) const;
    // match_step.cpp: the Start shaping, the join pulses and the pick keeping of a table match.
    uint16_t room2_shape_input(uint16_t input);
    // The winner's fighter steered to again at the select, and this player's pick recorded.
    uint16_t room2_keep_pick(uint16_t input, int mode_byte);

    // The driver, entering, the membership file, the operations, the room settings, leaving
    // and regathering (room2_driver.cpp, room2_requests.cpp, room2_enter.cpp,
    // room2_membership.cpp, room2_ops.cpp, room2_settings.cpp, room2_leave.cpp,
    // room2_regather.cpp).
    void room2_poll();
    bool room2_create(const OnlineSettings& from, tr::line& error);
    bool room2_enter(const OnlineSettings& from, const std::string& code, tr::line& error, bool direct);
    bool room2_begin(const OnlineSettings& from, const std::string& code, bool create, tr::line& error);
    void room2_entered(const qznet::http::Result& reply);
    void room2_write_membership();
    void room2_op(const std::string& op, const std::string& extra, bool keep, int match);
    std::string room2_body(const std::string& extra) const;
    void room2_set_ready(bool on, const std::string& extra);
    bool room2_ready();
    void room2_set_line(bool join);
    void room2_check_intents();
    bool room2_settings(const std::string& name, bool listed, int ready_ms, tr::line& error);
    void room2_rules(const OnlineSettings& from);
    void room2_post_settings(const std::string& kind, const std::string& body, int tries);
    void room2_leave(bool keep_watching);
    void room2_close();
    void room2_end(const std::string& why);
    void room2_regather();

    // The record, in order. Members that later parts of the driver own (the feed, the
    // snapshots, the viewer and Zavid 2) join it with them, in their places.
    qz3net::Adapter adapter;
    std::string game_id, version;
    uint64_t content_hash = 0;
    std::string player_name, player_tag;
    // Identity and terms: the build's version text; this machine's Ostrel option, stage-select
    // option and edition flag as the version tag was made; the other side's Ostrel offer (-1
    // when it gave no tag); the pool and accepted terms announced to the lobby; the terms of
    // the coming match; a text that SDL_main sets.
    std::string version_text;
    bool tag_ostrel = false, tag_stage = false, tag_troupe = false;
    int32_t peer_ostrel = -1;
    std::string host_pool;
    std::vector<std::string> accepted_terms;
    std::string match_terms;
    std::string host_note;
    double room2_regather_ms = 18000000.0;
    tk::Tarsus* board;
    std::unique_ptr<qznet::Link> udp_link;
    std::unique_ptr<qznet::RoomLink> room_link;
    std::unique_ptr<qznet::Link> test_link;
    std::unique_ptr<qznet::Link> drop_link;
    std::unique_ptr<qznet::Session> session;
    Mode mode = 0;
    LobbyPhase lobby_phase = 0;
    bool is_host = false;
    bool auto_delay = true;
    bool delay_reported = false;
    bool lobby_active = false;
    std::string direct_status, join_address;
    std::vector<LanAddress> local_addresses;
    double now_ms = 0;  // SDL milliseconds of the current update
    double stats_time = 0;
    double match_began_ms = 0;
    LastMatch last_match;
    tr::line status_line;
    int32_t status_kind = 0;
    tr::line join_failure;
    qz3net::SceneWatch scene_now{};
    std::shared_ptr<std::atomic<int32_t>> players_count;
    std::shared_ptr<std::atomic<bool>> players_job;  // a players-online request is in flight
    double players_asked = -1e18;
    bool reopened = false;
    int32_t random_retries = 0;
    qznet::DelayAdvisor advisor;
    int32_t scene_seen = 0, scene_seen_frame = 0;
    bool both_seen = false;
    int64_t start_log_marks[2] = {-1, -1};
    uint16_t start_log_flags = 0;
    int64_t left_input[2] = {-1, -1};
    uint8_t in_game_bits = 0, latched_after_both = 3, last_latched = 0;
    int32_t select_left_frame = -1;
    int32_t select_byte = -1;
    // The connection display's quality sample.
    double quality_stall_ms = 0, quality_sampled_ms = -1.0, quality_stalls_per_s = 0;
    Activity last_activity = 0;
    std::string wanted_code, hosted_code, hosted_key, listed_as;
    double join_deadline_ms = 0;
    std::string rejoin_name;
    bool random_mode = false;
    std::string lobby_ticket;
    std::string own_country, opponent_country;
    int32_t players_searching = 0;
    // The session's and the adapter's counters at the last statistics lines.
    uint64_t stats_counts[9] = {};
    int32_t stats_worst = 0;
    double stats_times[4] = {};
    std::deque<Notice> notices;
    OnlineSettings settings;
    int32_t activity_generation = 0;
    std::shared_ptr<Job> lobby_job;
    std::string lobby_url, room_code, room_key;
    std::string opponent_name;
    uint64_t lobby_token = 0;
    double match_start_ms = 0, next_poll_ms = 0;
    int32_t miss_count = 0;
    std::string relay_server, relay_user, relay_credential, relay_stun_server;
    int32_t relay_retries = 0;
    bool ping_check = false;
    double ping_check_since = 0;
    std::string begin_text;
    std::vector<RefusedRoom> refused_rooms;
    std::string watch_code, watch_key;
    qznet::watch::Feed feed;
    // The feed's transport: the HTTPS slots, the feed socket and the push it carries.
    PushSlot push_slots[2];
    std::shared_ptr<qznet::http::Socket> feed_ws;
    bool feed_ws_given_up = false;
    bool ws_push_in_flight = false;
    double ws_push_sent_ms = 0;
    qznet::watch::Push ws_push;
    std::shared_ptr<Fetch> count_fetch;  // player 2's watcher count
    std::shared_ptr<Fetch> hold_fetch;
    double next_hold_ms = 0, decided_ms = 0, make_way_ms = 0, decided_sent_ms = 0;
    int32_t line_reported = -2;
    double next_watchers_ms = 0;
    int32_t guest_watchers = -1;
    double connection_shown_ms = -1e18;
    std::shared_ptr<qznet::http::Socket> room_ws;
    std::string room_ws_id;
    bool ws_fallback = false;
    int32_t ws_early_closes = 0;
    double ws_retry_ms = 0, ws_opened_ms = 0;
    qznet::watch::Snapper snapper;
    PieceSlot piece_slots[2];
    int32_t snaps_sent_seen = 0, snaps_dropped_seen = 0, snaps_too_slow_seen = 0;
    std::unique_ptr<qznet::watch::Viewer> viewer;
    // The watcher: its id, the lobby's presence answers, the followed match and its requests.
    std::string watcher_id;
    std::shared_ptr<Fetch> seen_fetch, frames_fetch;
    std::string asked_for;    // "start" or "frames"
    std::string watch_again;  // the code "try again" watches
    double next_seen_ms = -1e18;
    uint64_t followed_match = 0, lobby_match = 0;
    bool watch_live = true, watch_random = false, no_more_match = false, no_snapshot = false;
    int32_t watch_watchers = 0, out_of_step_restarts = 0;
    double watch_started_ms = 0, last_answer_ms = 0, done_since_ms = 0, viewer_made_ms = 0;
    uint32_t frames_held = 0, played_seen = 0, room_check_frame = 0;
    double frames_held_since = 0, played_since = 0, room_check_since = 0;
    double watch_stats_ms = 0;
    // The snapshot: 0 not asked, 1 asked, 2 downloading, 3 settled, 4 waiting to ask again.
    std::shared_ptr<Fetch> snap_query;
    std::shared_ptr<SnapGet> snap_get;
    int32_t snap_state = 0;
    double snap_asked_ms = 0, snap_again_ms = 0;
    int32_t snap_frame = -1;
    // The watched match's header, as the start check took it.
    std::string watch_game, watch_terms, watch_content, watch_build;
    bool watch_snap = false;
    // The catch-up clock of the watching step (-1 when it does not run) and its counts.
    double catch_up_ms = -1;
    uint32_t catch_up_frame = 0;
    int32_t sound_held_passes = 0;
    uint16_t watch_last_input = 0;
    // The live stream.
    std::shared_ptr<qznet::http::Socket> watch_ws;
    bool watch_ws_refused = false;
    double watch_ws_data_ms = 0;
    std::shared_ptr<Stream> stream;
    double next_stream_ms = 0;
    bool watch_caught_up = false;
    std::string watch_countries[2];  // the watched match's players'
    std::shared_ptr<Fetch> listing_fetch;
    std::vector<RoomRow> rooms;  // the last answer's, in the lobby's order, at most 100
    double listing_asked_ms = -1e18;
    // -1 never asked, 0 the first answer awaited, 1 listed, 2 the last request failed, 3 the
    // last answer had no "rooms" array.
    int32_t listing_state = -1;
    int32_t listing_version = 0;  // raised whenever an answer changed what the pages show
    int32_t listing_failures = 0;
    bool watch_feature = false;
    std::shared_ptr<Fetch> peek_fetch;
    std::string peek_code;
    std::string own_region;
    int32_t line_position = 0, line_total = 0;
    bool persist = false;
    int32_t scene_log_key = -1;
    int32_t start_held = 0, start_given = 0, join_pulse_count = 0;
    uint8_t joined_bits = 0;
    bool lost_match = false;
    int32_t rounds_to_win = 0;
    std::vector<FrameRecord> frame_ring;
    qz3net::SceneWatch scene_confirmed{};
    uint32_t confirmed_seen = 0;
    bool both_confirmed = false;
    int32_t match_result = -1;
    bool scoring = false, draw_seen = false;
    int32_t alone_count = 0;
    Pick current_pick, last_pick, kept_pick;
    int32_t pick_state = 0;
    bool recording = false, keeping = false, won_last = false;
    uint64_t select_start_inputs = 0;
    int32_t decided_value = -1;
    int32_t select_count = 0;
    uint16_t last_synth_input = 0;
    double persist_hold_ms = 0;
    // Sessions, direct play and the match step.
    int32_t direct_port = 7700;
    // Start tracking, per board side.
    bool start_seen[2] = {};
    uint64_t start_scan[2] = {};
    int64_t out_position[2] = {-1, -1};
    bool pressed_since_out[2] = {};
    uint64_t seen_at[2] = {};
    uint8_t survivors_bits = 0;
    std::string watch_names[2];  // the watched match's players'
    bool frame_done_installed = false;
    // Zavid 2: the membership record; the gathering job, the create or enter request and when
    // it went; the HTTPS requests not yet collected; the owner requests' serials and re-sends;
    // the code "try again" enters; the regathering's new link, its re-enter request, when that
    // went and whether the lobby took it; the test switch QZ3_ROOM2_READY; the membership file.
    std::unique_ptr<Room2> room2;
    std::shared_ptr<Job> room2_gather;
    std::shared_ptr<Fetch> room2_entry;
    double room2_entry_ms = 0;
    std::vector<PendingOp> room2_ops;
    Room2Requests room2_requests;
    std::string room2_code;
    std::unique_ptr<qznet::RoomLink> room2_regather_link;
    std::shared_ptr<Fetch> room2_reenter;
    double room2_reenter_ms = 0;
    bool room2_regathered = false;
    std::string room2_ready_test;
    std::string room2_path;
    // The game's reading for a table match (match_step.cpp): the winner mask (3 while
    // undecided) and whether it read 3 in this match, the sides in the game (bit 0 side a, bit
    // 1 side b), whether those are read from the game, the winner mask a session's end uses,
    // and the side-missing timer of the rematch window (0 when not running).
    uint8_t winner_byte = 3;
    bool winner_read_3 = false;
    uint8_t sides_in_game = 3;
    bool game_reading_valid = false;
    uint8_t end_winner_mask = 3;
    double side_missing_ms = 0;
    // The host's start had Ostrel otherwise than the match's terms; the challenger picks the
    // stage in this match.
    bool boss_mismatch = false;
    bool stage_pick = false;
    // The table match whose held-back rematch Start was last logged.
    int32_t rematch_hold_logged = -1;

    static constexpr size_t frame_ring_size = 1024;
};

// The exit wait: up to `ms` (in 20 ms sleeps) for the farewells, then the quitting flag, the
// transport's quit, and up to 120 x 10 ms for requests still running.
void farewell_wait(int ms);
// A POST whose answer nobody reads; the exit waits for it.
void farewell(const std::string& url, const std::string& body);
// Farewell threads that have not finished.
int32_t farewells_pending();
// For a farewell thread made elsewhere: +1 before it starts, -1 when it ends.
void farewell_count(int delta);
// Set once by farewell_wait; background waits stop early when it is set.
bool online_quitting();

// QZ_LOBBY when set and not empty, else the built-in address; trailing slashes removed.
std::string lobby_base_url();
// The lobby address every user takes: the settings' when not empty, else lobby_base_url.
std::string lobby_address(const OnlineSettings& settings);
// 16 lower-case hexadecimal digits.
std::string hex64(uint64_t value);
// Reads one JSON value from the start of a lobby reply; the value is reset to null first.
bool parse_json_reply(const char* text, size_t size, qznet::json::Value& out);
// The push interval a feed reply asks for: its numeric "every" clamped to 200..30000 ms, else 200.
double every_ms(const qznet::json::Value& reply);
// A lobby's "match" value: only 16 hexadecimal digits name a match; false leaves `out` alone.
bool read_match_id(const qznet::json::Value& value, uint64_t& out);
// The candidates a listing body announces: during a random search the private ones are left out.
std::vector<std::string> announced_addresses(const std::vector<std::string>& own, bool random_search);

// The connection display's dot from the numbers: 0 green, 1 yellow, 2 red.
int32_t link_quality(int32_t delay, int32_t rollback, bool interrupted, double stalls_per_s);
// The option difference between two version tags of one base; an empty line when there is none.
tr::line version_apart_line(const std::string& theirs, const std::string& mine);
// The line for a lobby answer that did not succeed; `code` as XXX-XXX, `mine` this build's tag.
tr::line lobby_error_line(const qznet::http::Result& answer, const std::string& code, const std::string& mine);
// For a session's refusal text that names the other side's version, the option difference;
// otherwise the text itself as a raw line.
tr::line version_error_line(const std::string& text, const std::string& mine);

// The job functions of the room flow: POST lobby + "/v1/host" or "/v1/join" with the body, and
// a POST of a given URL (10000 ms for the reopen request, 30000 ms for the long polls).
Online::JobFn host_job(const std::string& lobby_base, const std::string& body);
Online::JobFn join_job(const std::string& lobby_base, const std::string& body);
Online::JobFn posted_job(const std::string& url, const std::string& body, int timeout_ms);

// The live stream's body cut into its records: each a u32 little-endian length and that many
// bytes; empty records keep the connection alive and are skipped. A record over
// `max_stream_record` or a queue already over `max_stream_waiting` ends the stream (false).
class StreamRecords {
public:
    static constexpr uint32_t max_stream_record = 8388608;
    static constexpr size_t max_stream_waiting = 4096;

    explicit StreamRecords(Online::Stream& stream) : stream_(stream) {}
    // One piece of the body as it came; false to end the request.
    bool take(const char* data, size_t size);

private:
    Online::Stream& stream_;
    std::vector<uint8_t> buffer_;
};

#include "online/rooms2/room2.h"
