// The host side of a watched match: the match's start, its confirmed inputs and hash marks go
// to the lobby (over the feed socket, or over HTTPS once the socket failed), snapshots for late
// watchers go up in pieces, player 2 asks how many watch, and the host of a room that persists
// keeps the room alive while it plays. Nothing here waits: each request runs on a thread of its
// own and is read once its done flag is set.
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "net/http.h"
#include "net/http_socket.h"
#include "net/json.h"
#include "online/online.h"
#include "online/online_texts.h"
#include "online/watch_release.h"

namespace {

constexpr uint64_t feed_reply_cap = 4096;
constexpr int push_timeout_ms = 3000;
constexpr int piece_timeout_ms = 20000;
constexpr double socket_answer_ms = 3000;
constexpr double hold_every_ms = 15000;

// One upload through a slot's kept connection; the result is published with `done`.
void upload(std::shared_ptr<Online::Fetch> result, std::shared_ptr<qznet::http::Client> client, std::string url,
            std::string body, int timeout_ms) {
    std::thread([result = std::move(result), client = std::move(client), url = std::move(url), body = std::move(body),
                 timeout_ms] {
        qznet::http::Result answer = client->request("POST", url, body, timeout_ms, feed_reply_cap);
        result->status = answer.status;
        result->body = std::move(answer.body);
        result->error = std::move(answer.error);
        result->done.exchange(true);
    }).detach();
}

std::string bytes_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// What a feed answer says: whether the push was taken, the frames the lobby holds (-1 when it
// lost the match) and the watchers.
struct FeedAnswer {
    bool ok = false;
    uint32_t has = 0;
    int32_t watchers = 0;
};

FeedAnswer read_feed_answer(const qznet::json::Value& reply, bool is_json, bool is_start) {
    FeedAnswer out;
    if (!is_json) return out;
    // Only the kind of the key decides: {"ok":false} still takes a start.
    out.ok = is_start ? reply["ok"].kind == 1 : reply["has"].kind == 2;
    const double has = reply["has"].number;
    out.has = has < 0 ? 0xFFFFFFFFu : uint32_t(std::min(has, 1000000000.0));
    out.watchers = int32_t(std::clamp(reply["watchers"].number, 0.0, 10000000.0));
    return out;
}

}  // namespace

void Online::watch_offer() {
    qznet::watch::Start start;
    start.match_id = qznet::watch::new_watch_id();
    qznet::watch::Header& header = start.header;
    header.game = game_id;
    header.terms = match_terms;
    header.content = hex64(content_hash);
    header.build = version;
    header.p1 = side_name(0);
    header.p2 = side_name(1);
    header.c1 = side_country(0);
    header.c2 = side_country(1);
    header.snap = adapter.format_id() != 0;
    if (session) start.start = session->settings;

    snapper.reset();
    snaps_sent_seen = 0;
    feed.restart(start, now_ms);
    online_log("this match may be watched: watch code " + watch_code_text());
}

bool Online::lobby_off(const qznet::json::Value& reply) {
    const qznet::json::Value& off = reply["off"];
    if (off.kind != 1 || !off.boolean) return false;
    online_log("watching: the lobby takes no more matches this month: this one isn't sent (it goes on)");
    feed = qznet::watch::Feed{};
    for (PushSlot& slot : push_slots) slot.request.reset();
    ws_push_in_flight = false;
    release_on_thread(feed_ws);
    feed_ws_given_up = true;
    return true;
}

void Online::feed_drop() {
    feed = qznet::watch::Feed{};
    for (PushSlot& slot : push_slots) {
        slot.request.reset();
        release_on_thread(slot.client);
    }
    release_on_thread(feed_ws);
    feed_ws_given_up = false;
    ws_push_in_flight = false;
    count_fetch.reset();
}

void Online::pieces_drop() {
    for (PieceSlot& slot : piece_slots) {
        slot.request.reset();
        release_on_thread(slot.client);
        slot.piece = qznet::watch::Piece{};
        slot.sent_ms = 0;
    }
}

void Online::watch_push_last() {
    if (!feed.on || feed.gave_up) return;
    for (PushSlot& slot : push_slots) {
        if (!slot.request) continue;
        feed.pushed(slot.push, false, 0, 0, now_ms);
        slot.request.reset();
        // Its thread may still use the connection: the slot gets a new one.
        release_on_thread(slot.client);
    }
    if (ws_push_in_flight) {
        feed.pushed(ws_push, false, 0, 0, now_ms);
        ws_push_in_flight = false;
    }
    feed.scores[4] |= 1;  // the match has ended
    feed.period = 0;
    qznet::watch::Push push;
    if (feed.next_push(now_ms, push) && !push.is_start)
        farewell(lobby_url + "/v1/watch/push?w=" + watch_code + "&k=" + watch_key, bytes_text(push.message));
}

void Online::feed_poll() {
    const double now = now_ms;

    // 1. The answers to the pushes over HTTPS.
    for (PushSlot& slot : push_slots) {
        if (!slot.request || !slot.request->done.load()) continue;
        Fetch& answer = *slot.request;
        if (answer.status == 200) snapper.note_base_rtt(now - slot.sent_ms, now);
        qznet::json::Value reply;
        const bool is_json = answer.status == 200 && parse_json_reply(answer.body.data(), answer.body.size(), reply);
        const FeedAnswer read = read_feed_answer(reply, is_json, slot.push.is_start);
        feed.pushed(slot.push, read.ok, read.has, read.watchers, now);
        if (read.ok) {
            feed.period = every_ms(reply);
            if (reply["snap"].kind == 1 && reply["snap"].boolean) snapper.ask(now);
        }
        if (lobby_off(reply)) {
            slot.request.reset();
            return;
        }
        if (!read.ok && feed.gave_up)
            online_log(
                "watching: the lobby wasn't reached for a minute: this match can't be watched any more (it "
                "goes on)");
        slot.request.reset();
    }

    // 2. The keep-alive of a room that persists while its host plays.
    if (persist && is_host && lobby_active && mode == 3 && !room_key.empty()) {
        if (!random_mode && !ws_fallback) {
            qznet::http::Result dropped;
            while (room_ws_poll(dropped)) dropped = qznet::http::Result{};
        }
        if (!room_ws_open() && now >= persist_hold_ms) {
            persist_hold_ms = now + hold_every_ms;
            farewell(lobby_url + "/v1/hold",
                     "{\"code\":" + qznet::json::quote(room_code) + ",\"key\":" + qznet::json::quote(room_key) + "}");
        }
    }

    // 3. The answers to the snapshot pieces.
    for (PieceSlot& slot : piece_slots) {
        if (!slot.request || !slot.request->done.load()) continue;
        const int32_t status = slot.request->status;
        snapper.piece_sent(slot.piece, status == 200, now - slot.sent_ms, now);
        if (status != 200) online_log("watching: a part of the snapshot wasn't taken (" + std::to_string(status) + ")");
        slot.request.reset();
    }

    // 4. The next pieces.
    const bool feeding = feed.on && !feed.gave_up && !watch_code.empty();
    for (PieceSlot& slot : piece_slots) {
        if (slot.request || !feeding) continue;
        if (!snapper.next_piece(now, slot.piece)) continue;
        slot.sent_ms = now;
        if (!slot.client) slot.client = std::make_shared<qznet::http::Client>();
        slot.request = std::make_shared<Fetch>();
        const qznet::watch::Piece& piece = slot.piece;
        upload(slot.request, slot.client,
               lobby_url + "/v1/watch/snap?w=" + watch_code + "&k=" + watch_key + "&m=" + hex64(piece.match_id) +
                   "&f=" + std::to_string(piece.frame) + "&i=" + std::to_string(piece.index) +
                   "&n=" + std::to_string(piece.count),
               bytes_text(piece.bytes), piece_timeout_ms);
    }

    // 5. and 6. What became of the snapshots.
    if (snapper.dropped != snaps_dropped_seen) {
        const bool slow = snapper.too_slow != snaps_too_slow_seen;
        snaps_dropped_seen = snapper.dropped;
        snaps_too_slow_seen = snapper.too_slow;
        online_log(std::string("watching: the snapshot let go") +
                   (slow ? ": at its pace it wouldn't be sent in time" : "") +
                   " (a watcher come late catches up from the match's start)");
    }
    if (snapper.sent != snaps_sent_seen) {
        snaps_sent_seen = snapper.sent;
        char line[220];
        std::snprintf(line, sizeof line,
                      "watching: a snapshot for a watcher come late, frame %u: %.1f MB, %.2f MB packed; copied in "
                      "%.0f ms, packed in %.0f ms (on its own thread), sent in %.1f s",
                      snapper.last_frame, double(snapper.raw_bytes) / 1000000.0,
                      double(snapper.message_bytes) / 1000000.0, snapper.copy_ms, snapper.pack_ms,
                      snapper.send_ms / 1000.0);
        online_log(line);
    }

    // 7. The feed socket; while one exists it carries every push.
    if (feeding && !feed_ws && !feed_ws_given_up)
        feed_ws =
            std::make_shared<qznet::http::Socket>(lobby_url + "/v1/watch/feed?w=" + watch_code + "&k=" + watch_key);
    if (feed_ws) {
        const int state = feed_ws->state();
        qznet::http::Socket::Message message;
        while (feed_ws && feed_ws->pop(message)) {
            qznet::json::Value reply;
            const bool is_json = !message.binary && parse_json_reply(message.data.data(), message.data.size(), reply);
            if (message.binary) continue;
            if (!is_json) {
                if (ws_push_in_flight) {
                    feed.pushed(ws_push, false, 0, 0, now);
                    ws_push_in_flight = false;
                }
                continue;
            }
            if (reply["snap"].kind == 1 && reply["snap"].boolean) snapper.ask(now);
            if (reply["wake"].kind == 1 && reply["wake"].boolean) {
                feed.period = every_ms(reply);
                continue;
            }
            if (!ws_push_in_flight) continue;
            snapper.note_base_rtt(now - ws_push_sent_ms, now);
            const FeedAnswer read = read_feed_answer(reply, true, ws_push.is_start);
            feed.pushed(ws_push, read.ok, read.has, read.watchers, now);
            if (read.ok) feed.period = every_ms(reply);
            ws_push_in_flight = false;
            if (lobby_off(reply)) return;
        }
        std::string why;
        if (state == 2) {
            why = "closed (" + feed_ws->error() + ")";
        } else if (ws_push_in_flight && now - ws_push_sent_ms > socket_answer_ms) {
            why = "too slow";
        }
        if (!why.empty()) {
            online_log("watching: the host's WebSocket " + why + ": sending over HTTPS");
            if (ws_push_in_flight) {
                feed.pushed(ws_push, false, 0, 0, now);
                ws_push_in_flight = false;
            }
            release_on_thread(feed_ws);
            feed_ws_given_up = true;
        } else {
            if (state == 1 && !ws_push_in_flight && feed.next_push(now, ws_push)) {
                feed_ws->send(bytes_text(ws_push.message), true);
                ws_push_in_flight = true;
                ws_push_sent_ms = now;
            }
            return;
        }
    }

    // 8. A push over HTTPS: at most one new one per run.
    for (PushSlot& slot : push_slots) {
        if (slot.request) continue;
        if (!feed.next_push(now, slot.push)) break;
        if (!slot.client) slot.client = std::make_shared<qznet::http::Client>();
        slot.request = std::make_shared<Fetch>();
        slot.sent_ms = now;
        upload(slot.request, slot.client,
               lobby_url + (slot.push.is_start ? "/v1/watch/start" : "/v1/watch/push") + "?w=" + watch_code +
                   "&k=" + watch_key,
               bytes_text(slot.push.message), push_timeout_ms);
        break;
    }

    // 9. Player 2's watcher count, only while the statistics show.
    if (!is_host && !watch_code.empty() && mode == 3) {
        if (count_fetch && count_fetch->done.load()) {
            qznet::json::Value reply;
            if (count_fetch->status == 200 &&
                parse_json_reply(count_fetch->body.data(), count_fetch->body.size(), reply))
                guest_watchers = int32_t(std::clamp(reply["watchers"].number, 0.0, 10000000.0));
            count_fetch.reset();
        }
        if (!count_fetch && now >= next_watchers_ms && now - connection_shown_ms < 2000) {
            next_watchers_ms = now + 60000;
            count_fetch = fetch("GET", lobby_url + "/v1/watch/count?w=" + watch_code, "", 5000, feed_reply_cap);
        }
    }
}
