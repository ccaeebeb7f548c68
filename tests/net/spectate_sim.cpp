#include "tests/net/spectate_sim.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <thread>

#include "net/session.h"
#include "net/spectate_feed.h"
#include "net/spectate_messages.h"
#include "net/spectate_snapper.h"
#include "net/spectate_viewer.h"
#include "tests/net/spectate_relay.h"

namespace qz3test {
namespace {

using qznet::Session;
using namespace qznet::watch;

// The lobby request timeouts of the watch paths.
constexpr double push_timeout = 3000, piece_timeout = 20000, start_timeout = 10000, frames_timeout = 3000,
                 query_timeout = 5000, snapshot_timeout = 60000;
constexpr double snapshot_patience = 90000;  // a pending snapshot is asked for this long
constexpr uint32_t snapshot_worth = 600;     // frames ahead of the replay that make one worth having
constexpr double tail_ms = 180000;           // simulated time allowed after the match's end

double real_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

uint64_t state_quarter_hash(qznet::Game& game, const std::vector<uint8_t>& state) {
    return qznet::quarter_hash(state.data(), state.size(), game.hash_offset());
}

// The final state of `frame` in the host's ring, once nothing can change it any more.
const std::vector<uint8_t>* final_state(const Session& s, uint32_t frame) {
    if (s.confirmed_frames() < frame || s.rollback_target < frame || s.frames <= frame ||
        s.frames - frame >= s.ring.size())
        return nullptr;
    const size_t slot = frame % s.ring.size();
    return s.ring_frame[slot] == frame ? &s.ring[slot] : nullptr;
}

struct Watcher {
    Watcher(qznet::Game& game, bool late_in, uint64_t match) : viewer(game, Viewer::Options()), late(late_in) {
        followed = match;
    }
    Viewer viewer;
    bool late;
    uint64_t followed = 0;
    int snap_state = 0;  // 0 not asked, 1 asked, 2 downloading, 3 settled, 4 waiting to ask again
    double snap_asked = 0;
    double snap_again = 0;
    int64_t snap_offered = -1;
    bool caught_up = false;
    double lag_sum = 0;
    uint64_t lag_samples = 0;
    WatcherResult result;
};

class Sim {
public:
    Sim(const WatchSimOptions& options, WatchSimGames& games)
        : o_(options), g_(games), wire_(options.seed), net_(options.seed * 7919 + 1), inputs_(uint32_t(options.seed)) {
        wire_.impair[0] = wire_.impair[1] = o_.wire;
        relay_.flip_frame = o_.flip_frame;
        Session::Config config;
        config.game = "watch";
        config.version = "v1";
        config.name = "HOST";
        host_ = std::make_unique<Session>(&wire_.ends[0], *g_.host, config, Session::Options(), true, g_.blob);
        config.name = "GUEST";
        guest_ = std::make_unique<Session>(&wire_.ends[1], *g_.guest, config, Session::Options(), false,
                                           std::vector<uint8_t>{});
    }

    ~Sim() { snapper_.reset(); }

    WatchSimResult run() {
        const double frame_ms = host_->options.frame_ms;
        const double limit = wire_.clock + double(o_.frames) * frame_ms * 1.5 + tail_ms;
        double next_log = 0;
        while (!finished()) {
            if (wire_.clock > limit) {
                result_.error = "the simulation ran out of time";
                break;
            }
            wire_.clock += frame_ms;
            run_due();
            host_tick();
            guest_tick();
            host_lobby();
            for (auto& w : watchers_)
                if (w) watcher_tick(*w);
            if (o_.log && wire_.clock >= next_log) {
                next_log = wire_.clock + 10000;
                std::fprintf(stderr, "watch-sim: %.0f s, host frame %u, lobby %zu frames\n", wire_.clock / 1000,
                             host_->frames, relay_.inputs.size() / 2);
            }
        }
        return finish_result();
    }

private:
    // --- the network between the players' machines, the lobby and the watchers -----------------
    struct Event {
        double due;
        uint64_t order;
        std::function<void()> run;
        bool operator>(const Event& other) const { return due != other.due ? due > other.due : order > other.order; }
    };

    void at(double due, std::function<void()> run) { events_.push({due, order_++, std::move(run)}); }

    void run_due() {
        while (!events_.empty() && events_.top().due <= wire_.clock) {
            Event e = events_.top();
            events_.pop();
            e.run();
        }
    }

    // A request that reaches the lobby after half its round time; its answer comes back after the
    // other half, or never, and then the caller hears of its time-out.
    template <class Answer>
    void request(double timeout, std::function<Answer()> lobby, std::function<void(bool, const Answer&)> back) {
        const double sent = wire_.clock;
        const double round = std::uniform_real_distribution<double>(o_.answer_least_ms, o_.answer_most_ms)(net_);
        const bool lost = std::uniform_real_distribution<double>(0, 1)(net_) < o_.answer_loss;
        at(sent + round / 2, [=, this] {
            Answer a = lobby();
            if (lost)
                at(sent + timeout, [=] { back(false, Answer{}); });
            else
                at(sent + round, [=] { back(true, a); });
        });
    }

    // --- the players ---------------------------------------------------------------------------
    uint16_t input(int side) {
        if (std::uniform_int_distribution<int>(0, 5)(inputs_) == 0)
            held_[side] = uint16_t(std::uniform_int_distribution<int>(0, 0x3FF)(inputs_));
        return held_[side];
    }

    void watch_offer() {
        Start start;
        start.match_id = new_watch_id();
        start.header = {"watch", "v1", "00000000000000aa",       "test", "HOST", "GUEST",
                        "FI",    "SE", g_.host->format_id() != 0};
        start.start = host_->settings;
        snapper_.reset();
        feed_.restart(start, wire_.clock);
        watchers_[0] = std::make_unique<Watcher>(*g_.early, false, start.match_id);
    }

    void host_tick() {
        if (host_done_) return;
        host_->poll(wire_.clock);
        if (host_->phase == 1 && !feed_.on) watch_offer();
        if (snapper_.job && o_.wait_for_snapshots) {
            while (!snapper_.job->done.load()) std::this_thread::yield();
        } else if (snapper_.job) {
            // The frame's real time, while the job still reads the session's slot.
            const double until = real_ms() + 2 * host_->options.frame_ms;
            while (snapper_.job->copying.load() && real_ms() < until) std::this_thread::yield();
        }
        snapper_.poll(*host_);
        if (host_->phase != 1) return;
        if (host_->advance(input(0)) && feed_.on && !feed_.gave_up && !match_over_) {
            feed_.take_inputs(*host_);
            auto m = marks_taken_ < 0 ? feed_.marks.begin() : feed_.marks.upper_bound(uint32_t(marks_taken_));
            for (; m != feed_.marks.end(); ++m) {
                result_.mark_frames.push_back(m->first);
                marks_taken_ = m->first;
            }
            snapper_.step(*host_, *g_.host, feed_.start.match_id, wire_.clock);
            const uint32_t f = feed_.recorded();
            feed_.scores = {uint8_t(f / 6000), uint8_t(f / 9000), uint8_t(f / 1000 % 3), uint8_t(f / 1500 % 3), 0};
        }
        if (!match_over_ && feed_.on && host_->confirmed_frames() >= o_.frames) {
            feed_.take_inputs(*host_);
            end_frame_ = feed_.recorded();
            match_over_ = true;
            feed_.scores[4] |= 1;  // the last push of an ended match
            feed_.period = 0;
        }
        if (match_over_) {
            if (const std::vector<uint8_t>* s = final_state(*host_, end_frame_)) {
                host_final_ = state_quarter_hash(*g_.host, *s);
                host_done_ = true;
                snapper_.reset();  // the session is torn down
            }
        }
        if (o_.late != 0 && !watchers_[1] && feed_.on && host_->frames >= o_.late)
            watchers_[1] = std::make_unique<Watcher>(*g_.late, true, feed_.start.match_id);
    }

    void guest_tick() {
        if (host_done_) return;
        guest_->poll(wire_.clock + 3.25);
        if (guest_->phase == 1) guest_->advance(input(1));
    }

    void host_lobby() {
        if (!feed_.on) return;
        Push push;
        while (feed_.next_push(wire_.clock, push)) {
            const double sent = wire_.clock;
            request<Relay::PushAnswer>(
                push_timeout, [this, message = push.message] { return relay_.take_push(message, wire_.clock); },
                [this, push, sent](bool arrived, const Relay::PushAnswer& a) {
                    if (arrived) snapper_.note_base_rtt(wire_.clock - sent, wire_.clock);
                    const bool ok = arrived && a.ok;
                    const uint32_t has = a.has < 0 ? 0xFFFFFFFF : uint32_t(std::min<int64_t>(a.has, 1000000000));
                    feed_.pushed(push, ok, has, std::clamp(a.watchers, 0, 10000000), wire_.clock);
                    if (!ok) return;
                    if (!match_over_) feed_.period = std::clamp(a.every, 200.0, 30000.0);
                    if (a.snap) snapper_.ask(wire_.clock);
                });
        }
        while (pieces_in_flight_ < 2 && !feed_.gave_up) {
            Piece piece;
            if (!snapper_.next_piece(wire_.clock, piece)) break;
            ++pieces_in_flight_;
            const double sent = wire_.clock;
            const bool refused = std::uniform_real_distribution<double>(0, 1)(net_) < o_.piece_refused;
            request<int>(
                piece_timeout,
                [this, piece, refused] {
                    return refused ? 500
                                   : relay_.take_piece(piece.match_id, piece.frame, piece.index, piece.count,
                                                       piece.bytes, wire_.clock);
                },
                [this, piece, sent](bool arrived, const int& status) {
                    --pieces_in_flight_;
                    snapper_.piece_sent(piece, arrived && status == 200, wire_.clock - sent, wire_.clock);
                });
        }
    }

    // --- the watchers --------------------------------------------------------------------------
    void watcher_tick(Watcher& w) {
        Viewer& v = w.viewer;
        const double now = wire_.clock;
        if (w.late && v.started && v.header.snap) snap_flow(w);
        const std::string wanted = v.next_request(now);
        // A late watcher waits for its snapshot before it asks for frames.
        const bool waiting =
            w.late && (w.snap_state == 0 || w.snap_state == 1 || w.snap_state == 2 || w.snap_state == 4);
        if (wanted == "start") {
            v.asked(now);
            request<std::vector<uint8_t>>(
                start_timeout,
                [this, &w] {
                    std::vector<uint8_t> bytes;
                    relay_.start_for(w.followed, bytes);
                    return bytes;
                },
                [this, &w](bool arrived, const std::vector<uint8_t>& bytes) {
                    Start start;
                    if (arrived && read_start(bytes.data(), bytes.data() + bytes.size(), start))
                        w.viewer.load_start(start);
                    w.viewer.reply_handled(wire_.clock);
                });
        } else if (wanted == "frames" && !(waiting && v.header.snap)) {
            v.asked(now);
            const uint32_t from = v.frames_held();
            request<std::vector<uint8_t>>(
                frames_timeout,
                [this, &w, from] {
                    std::vector<uint8_t> bytes;
                    relay_.frames_for(w.followed, from, bytes);
                    return bytes;
                },
                [this, &w](bool arrived, const std::vector<uint8_t>& bytes) {
                    WatchFrames m;
                    if (arrived && read_frames(bytes.data(), bytes.data() + bytes.size(), m))
                        w.viewer.take_frames(m, wire_.clock);
                    w.viewer.reply_handled(wire_.clock);
                });
        }

        v.clock = now;
        bool shown = false;
        v.play(&shown, w.caught_up && v.state != 2 ? 10 : 40);
        if (shown) w.caught_up = true;
        if (v.state == 3 && w.caught_up) {
            const double lag = v.lag();
            w.lag_sum += lag;
            ++w.lag_samples;
            w.result.most_lag = std::max(w.result.most_lag, lag);
        }
    }

    void snap_flow(Watcher& w) {
        const double now = wire_.clock;
        if (w.viewer.state >= 5) return;
        if (w.snap_state == 4 && now >= w.snap_again) w.snap_state = 0;
        if (w.snap_state != 0) return;
        if (w.snap_asked == 0) w.snap_asked = now;
        w.snap_state = 1;
        request<Relay::SnapInfo>(
            query_timeout, [this, &w] { return relay_.snap_query(w.followed, wire_.clock); },
            [this, &w](bool arrived, const Relay::SnapInfo& info) {
                const double t = wire_.clock;
                if (!arrived) {
                    // No answer: ask again in a second, as long as the patience lasts.
                    if (t - w.snap_asked < snapshot_patience) {
                        w.snap_state = 4;
                        w.snap_again = t + 1000;
                    } else {
                        w.snap_state = 3;
                        w.result.snapshot_note = "the lobby never answered about a snapshot";
                    }
                    return;
                }
                const bool worth = info.frame >= 0 && int64_t(w.viewer.played) + snapshot_worth < info.frame;
                if (info.pending && !w.caught_up && t - w.snap_asked < snapshot_patience) {
                    w.snap_state = 4;
                    w.snap_again = t + 1000;
                } else if (worth) {
                    download(w, uint32_t(info.frame));
                } else {
                    w.snap_state = 3;
                    w.result.snapshot_note = info.pending ? "the snapshot never came" : "no snapshot needed";
                }
            });
    }

    void download(Watcher& w, uint32_t frame) {
        w.snap_state = 2;
        request<std::vector<uint8_t>>(
            snapshot_timeout,
            [this, &w, frame] {
                std::vector<uint8_t> bytes;
                relay_.snapshot_for(w.followed, frame, bytes);
                return bytes;
            },
            [this, &w](bool arrived, const std::vector<uint8_t>& bytes) {
                w.snap_state = 3;
                Snapshot s;
                const qznet::StateBounds bounds = w.viewer.game->state_bounds();
                if (!arrived || !read_snapshot(bytes.data(), bytes.data() + bytes.size(), s, bounds.min, bounds.max)) {
                    w.result.snapshot_note = "the snapshot couldn't be had";
                    return;
                }
                if (w.viewer.load_snapshot(s))
                    w.result.snapshot_bytes = bytes.size();
                else
                    w.result.snapshot_note = "the host's snapshot wasn't taken (" + w.viewer.text + ")";
            });
    }

    // The watcher's figures, and its state at the match's last frame against the host's.
    void settle(Watcher& w) {
        Viewer& v = w.viewer;
        w.result.present = true;
        if (v.state == 5 && host_done_ && v.played == end_frame_) {
            std::vector<uint8_t> state;
            v.game->save(state);
            w.result.final_equal = state_quarter_hash(*v.game, state) == host_final_;
        }
    }

    bool finished() const {
        if (!host_done_ || !relay_.ended) return false;
        for (const auto& w : watchers_)
            if (w && !(w->viewer.state == 5 || w->viewer.state == 6 || w->viewer.state == 7)) return false;
        return true;
    }

    WatchSimResult finish_result() {
        result_.match_frames = uint32_t(relay_.inputs.size() / 2);
        result_.seconds = wire_.clock / 1000;
        for (int i = 0; i < 2; ++i) {
            if (!watchers_[i]) continue;
            Watcher& w = *watchers_[i];
            const Viewer& v = w.viewer;
            settle(w);
            WatcherResult& r = w.result;
            r.state = v.state;
            r.text = v.text;
            r.matched = v.matched;
            r.snapshot_frame = v.snapshot_frame;
            r.played = v.played;
            r.mean_lag = w.lag_samples > 0 ? w.lag_sum / double(w.lag_samples) : 0;
            r.stalls = v.stalls;
            r.skipped = v.skipped;
            r.fell_behind = v.fell_behind;
            r.frames_run = v.frames_run;
            r.unseen = v.unseen;
            for (uint32_t f : result_.mark_frames)
                if (f >= v.snapshot_frame && uint64_t(f) + 5 <= end_frame_) ++r.expected;
            results_copy(i, r);
        }
        result_.snapshots_made = snapper_.made;
        result_.snapshots_sent = snapper_.sent;
        result_.snapshots_dropped = snapper_.dropped;
        result_.snapshot_frame = snapper_.last_frame;
        result_.snapshot_raw = snapper_.raw_bytes;
        result_.snapshot_message = snapper_.message_bytes;
        result_.copy_ms = snapper_.copy_ms;
        result_.pack_ms = snapper_.pack_ms;
        result_.send_ms = snapper_.send_ms;
        result_.stall_ms = snapper_.stall_ms;
        result_.pushes = feed_.pushes;
        result_.bytes_pushed = feed_.bytes_pushed;
        result_.relay_pushes = relay_.pushes;
        return result_;
    }

    void results_copy(int i, const WatcherResult& r) { result_.watchers[i] = r; }

    WatchSimOptions o_;
    WatchSimGames& g_;
    Wire wire_;
    std::mt19937_64 net_;
    std::mt19937 inputs_;
    uint16_t held_[2] = {};
    std::unique_ptr<Session> host_, guest_;
    Relay relay_;
    Feed feed_;
    Snapper snapper_;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> events_;
    uint64_t order_ = 0;
    int pieces_in_flight_ = 0;
    std::unique_ptr<Watcher> watchers_[2];
    int64_t marks_taken_ = -1;
    bool match_over_ = false;
    bool host_done_ = false;
    uint32_t end_frame_ = 0;
    uint64_t host_final_ = 0;
    WatchSimResult result_;
};

const char* state_name(int32_t state) {
    static const char* const names[] = {"nothing loaded", "start loaded", "catching up", "real time",
                                        "ran dry",        "over",         "failed",      "start refused"};
    return state >= 0 && state <= 7 ? names[state] : "?";
}

}  // namespace

WatchSimGames WatchFakeGames::games() {
    WatchSimGames g;
    g.host = &host;
    g.guest = &guest;
    g.early = &early;
    g.late = &late;
    g.blob = {'Q', 'Z', '3', 'B', 1, 2, 3};
    return g;
}

WatchSimResult run_watch_sim(const WatchSimOptions& options, WatchSimGames& games) {
    Sim sim(options, games);
    return sim.run();
}

std::vector<std::string> describe(const WatchSimResult& r) {
    std::vector<std::string> lines;
    char line[512];
    for (int i = 0; i < 2; ++i) {
        const WatcherResult& w = r.watchers[i];
        if (!w.present) continue;
        std::string from = i == 0 ? "from the start" : "late";
        if (w.snapshot_frame != 0) {
            std::snprintf(line, sizeof line, "late, from the snapshot at frame %u (%.2f MB)", w.snapshot_frame,
                          double(w.snapshot_bytes) / 1e6);
            from = line;
        } else if (i == 1) {
            from += " (" + w.snapshot_note + ")";
        }
        std::snprintf(line, sizeof line,
                      "%s: %s%s%s, %u of %u marks matched, final state %s, lag %.2f s (at most %.2f s), "
                      "%" PRIu64 " stalls, %" PRIu64 " frames skipped, %" PRIu64 " of %" PRIu64 " frames unseen",
                      from.c_str(), state_name(w.state), w.text.empty() ? "" : ": ", w.text.c_str(), w.matched,
                      w.expected, w.final_equal ? "equal" : "NOT equal", w.mean_lag, w.most_lag, w.stalls, w.skipped,
                      w.unseen, w.frames_run);
        lines.push_back(line);
    }
    std::snprintf(line, sizeof line,
                  "snapshots: %d made, %d sent, %d dropped; the last at frame %u, %.2f MB, %.3f MB packed, copied "
                  "in %.1f ms, packed in %.1f ms, sent in %.2f s; the match waited %.2f ms for them",
                  r.snapshots_made, r.snapshots_sent, r.snapshots_dropped, r.snapshot_frame,
                  double(r.snapshot_raw) / 1e6, double(r.snapshot_message) / 1e6, r.copy_ms, r.pack_ms,
                  r.send_ms / 1000, r.stall_ms);
    lines.push_back(line);
    std::snprintf(line, sizeof line, "feed: %u frames, %zu marks, %" PRIu64 " pushes (%.2f MB), %.0f s simulated",
                  r.match_frames, r.mark_frames.size(), r.pushes, double(r.bytes_pushed) / 1e6, r.seconds);
    lines.push_back(line);
    return lines;
}

}  // namespace qz3test
