#include "net/spectate_viewer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qznet::watch {
namespace {

constexpr double arrival_window_ms = 10000.0;
constexpr uint32_t most_watchers = 1000000;
constexpr double start_retry_ms = 2000.0;
constexpr double lead_rest_ms = 3000.0;  // without a stall this long the lead sinks again
constexpr double lead_sink = 0.003;

double clock_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool Viewer::load_start(const Start& start) {
    if (final_state()) return false;
    match_id = start.match_id;
    header = start.header;
    start_bytes = start.start;
    inputs.clear();
    marks.clear();
    checking = false;
    played = 0;
    if (!game->start(start_bytes)) {
        state = 7;
        text = "The match's start couldn't be loaded.";
        return false;
    }
    started = true;
    state = 1;
    return true;
}

bool Viewer::load_snapshot(const Snapshot& snapshot) {
    if (!started || snapshot.match_id != match_id || final_state()) return false;
    if (played >= snapshot.frame || snapshot.frame > max_frame) {
        text = "behind";
        return false;
    }
    const uint32_t format = game->format_id();
    if (format == 0 || format != snapshot.format_id) {
        text = "another format";
        return false;
    }
    const StateBounds bounds = game->state_bounds();
    if (snapshot.state.size() < bounds.min || snapshot.state.size() > bounds.max) {
        text = "its state's length isn't this build's";
        return false;
    }
    const uint64_t offset = game->hash_offset();
    if (quarter_hash(snapshot.state.data(), snapshot.state.size(), offset) != snapshot.hash) {
        text = "its hash isn't its state's";
        return false;
    }
    if (!game->load_at(snapshot.state, snapshot.extra, snapshot.frame)) {
        state = 6;
        text = "The match's snapshot couldn't be loaded.";
        return false;
    }
    std::vector<uint8_t> back;
    game->save(back);
    if (quarter_hash(back.data(), back.size(), game->hash_offset()) != snapshot.hash) {
        state = 6;
        text = "The match's snapshot wasn't taken whole.";
        return false;
    }
    if (inputs.size() < 2 * size_t(snapshot.frame)) inputs.resize(2 * size_t(snapshot.frame), 0);
    played = snapshot_frame = snapshot.frame;
    checking = false;
    marks.erase(marks.begin(), marks.lower_bound(snapshot.frame));
    if (state < 2) state = 2;
    return true;
}

bool Viewer::take_frames(const WatchFrames& message, double now) {
    if (!started) return false;
    if (message.match_id != match_id) {
        if (message.match_id != 0 && !final_state()) {
            state = 5;
            text = "next";
        }
        return false;
    }
    got_frames = true;
    lobby_frames = std::max(lobby_frames, message.lobby_frames);
    match_state = message.state;
    watchers = std::min(message.watchers, most_watchers);
    scores = message.frames.scores;

    const Frames& f = message.frames;
    const uint64_t have = frames_held();
    const uint64_t first = f.first;
    const uint64_t n = f.inputs.size() / 2;
    const uint64_t end = first + n;
    bool appended = false;
    if (first <= have && have < end) {
        inputs.insert(inputs.end(), f.inputs.begin() + ptrdiff_t(2 * (have - first)),
                      f.inputs.begin() + ptrdiff_t(2 * n));
        appended = true;
    }
    if (appended && now >= 0 && end >= message.lobby_frames) {
        arrivals.push_back({now, now - double(end) * options.frame_ms});
        while (!arrivals.empty() && arrivals.front().time < now - arrival_window_ms) arrivals.pop_front();
        last_arrival = now;
    }
    for (const HashMark& mark : f.marks)
        if (mark.frame >= played && mark.frame <= end) marks[mark.frame] = mark.hash;
    while (!marks.empty() && marks.begin()->first < played && !(checking && marks.begin()->first == check_frame_at))
        marks.erase(marks.begin());
    if (state == 1) state = 2;
    return true;
}

void Viewer::asked(double now) {
    in_flight = true;
    got_frames = false;
    request_at = now;
    frames_at_request = frames_held();
}

void Viewer::reply_handled(double now) {
    in_flight = false;
    reply_at = now;
    if (frames_held() > frames_at_request)
        poll_interval = 0;  // ask again at once
    else if (got_frames || poll_interval < options.idle_poll)
        poll_interval = options.idle_poll;
    else
        poll_interval = std::min(std::max(options.idle_poll, options.most_poll), 2 * poll_interval);
}

std::string Viewer::next_request(double now) {
    if (in_flight || state == 6 || state == 7) return {};
    if (!started) return now - request_at >= start_retry_ms ? "start" : "";
    if (streaming) return {};
    const double since = now - reply_at;
    if (frames_held() < lobby_frames) return since >= poll_interval ? "frames" : "";
    if (match_state == 2 && reply_at > request_at - 1 && state == 5) return {};
    return since >= std::max(poll_interval, options.idle_poll) ? "frames" : "";
}

double Viewer::lag() const {
    if (!started) return 0;
    const int64_t behind = std::max<int64_t>(0, int64_t(std::max(lobby_frames, frames_held())) - int64_t(played));
    double ms = double(behind) * options.frame_ms;
    if (last_arrival >= 0) ms += std::max(0.0, clock - last_arrival);
    return ms / 1000.0;
}

int Viewer::play(bool* shown, double budget_ms) {
    if (shown != nullptr) *shown = false;
    if (!started || state < 2 || state > 4) return 0;

    double jitter = 0;
    if (arrivals.size() > 3) {
        double low = arrivals.front().lateness;
        for (const Arrival& a : arrivals) low = std::min(low, a.lateness);
        std::vector<double> spreads;
        spreads.reserve(arrivals.size());
        for (const Arrival& a : arrivals) spreads.push_back(a.lateness - low);
        std::sort(spreads.begin(), spreads.end(), std::greater<double>());
        jitter = spreads.size() >= 50 ? spreads[1] : spreads[0];
    }
    const double target = std::min(options.most_lead, std::max(options.least_lead, jitter + options.frame_ms));
    if (target > lead)
        lead = target;
    else if (clock - last_stall > lead_rest_ms)
        lead -= (lead - target) * lead_sink;

    const int64_t f_lead = int64_t(std::ceil(lead / options.frame_ms));
    const int64_t g_lead = int64_t(std::ceil(options.catch_up_lead / options.frame_ms));
    const int64_t received = frames_held();
    auto available = [&] { return std::max<int64_t>(received, lobby_frames) - int64_t(played); };
    int i = 0;

    bool fast = false;
    if (available() > f_lead + g_lead) {
        if ((state == 3 || state == 4) && passes > 0) ++fell_behind;
        fast = true;
    } else if (available() > f_lead && (state == 2 || passes == 0)) {
        fast = true;
    }
    if (fast) {
        state = 2;
        const double t0 = clock_ms();
        if (budget_ms < 0) budget_ms = options.budget_ms;
        if (hold) hold(true);
        while (available() > f_lead && int64_t(played) + 1 < received && i < options.burst_frames) {
            if (state != 2) {
                if (hold) hold(false);
                return i;
            }
            play_one(false);
            ++i;
            if (clock_ms() - t0 > budget_ms) break;
        }
        if (hold) hold(false);
        if (!(state == 2 && (available() <= f_lead || int64_t(played) + 1 >= received))) return i;
    }

    if (int64_t(played) < received) {
        const int64_t diff = received - int64_t(played);
        if (!(state == 3 || diff >= f_lead || match_state == 2)) return i;  // let the lead build up first
        ++passes;
        state = 3;
        int64_t v = 2;
        if (f_lead > 8) {
            if (diff < f_lead / 3 && match_state != 2 && passes % 3 == 0) return i;
            v = f_lead <= 11 ? 2 : f_lead / 4;
        } else {
            if (diff == 1 && match_state != 2 && passes % 3 == 0) return i;
        }
        if (diff > f_lead + v && passes % 4 == 0 && int64_t(played) + 1 < received) {
            play_one(false);
            ++skipped;
            ++i;
            if (state != 3) return i;
        }
        play_one(true);
        ++i;
        if (shown != nullptr) *shown = state == 3;
        return i;
    }

    if (match_state == 2 && played >= lobby_frames) {
        state = 5;
        text = "over";
        return i;
    }
    if (state == 3) {
        ++stalls;
        last_stall = clock;
        lead = std::min(lead + 2 * options.frame_ms, options.most_lead);
    }
    state = 4;
    return i;
}

bool Viewer::play_one(bool shown) {
    if (!check_frame(played)) return false;
    const size_t at = 2 * size_t(played);
    const uint16_t pair[2] = {inputs[at], inputs[at + 1]};
    game->step(pair, !shown);
    ++played;
    ++frames_run;
    if (!shown) ++unseen;
    return true;
}

bool Viewer::check_frame(uint32_t f) {
    if (checking) {
        check_hash =
            quarter_step(check_hash, check_state.data(), check_state.size(), game->hash_offset(), check_quarter);
        if (++check_quarter == 4) {
            checking = false;
            const auto mark = marks.find(check_frame_at);
            if (mark != marks.end()) {
                if (mark->second != check_hash) {
                    state = 6;
                    text = "The match went out of step here at frame " + std::to_string(check_frame_at) +
                           " (the players' game and this one differ).";
                    return false;
                }
                ++matched;
            }
        }
    }
    if (!checking && marks.count(f) != 0) {
        checking = true;
        check_hash = quarter_seed;
        check_frame_at = f;
        check_quarter = 0;
        game->save(check_state);
    }
    return true;
}

}  // namespace qznet::watch
