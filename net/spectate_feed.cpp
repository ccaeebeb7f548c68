#include "net/spectate_feed.h"

#include <algorithm>

namespace qznet::watch {
namespace {

constexpr size_t most_marks_carried = 1000;
constexpr double gap_after_failure = 2000.0;

}  // namespace

void Feed::restart(const Start& match_start, double now) {
    const double kept_period = period, kept_give_up = give_up;
    *this = Feed();
    period = kept_period;
    give_up = kept_give_up;
    start = match_start;
    on = true;
    last_ok = now;
}

void Feed::take_inputs(const Session& session) {
    if (!on || gave_up) return;
    // The host plays side 1.
    const std::vector<uint16_t>& side1 = session.host ? session.local_inputs : session.remote_inputs;
    const std::vector<uint16_t>& side2 = session.host ? session.remote_inputs : session.local_inputs;
    const uint64_t n = std::min<uint64_t>({session.confirmed_frames(), side1.size(), side2.size(), max_frame});
    for (uint64_t f = recorded(); f < n; ++f) {
        inputs.push_back(side1[f]);
        inputs.push_back(side2[f]);
    }
    for (const auto& [g, hash] : session.own_hashes) {
        if (g > n || int64_t(g) <= last_mark) continue;
        marks[g] = hash;
        last_mark = g;
    }
}

bool Feed::next_push(double now, Push& out) {
    if (!on || gave_up || in_flight > 1) return false;
    if (in_flight == 1 && !(start_acked && now - last_push >= 3 * period)) return false;
    if (in_flight == 0 && !start_acked) {
        out = {true, start_message(start), 0, -1};
    } else {
        const double gap = last_failed ? std::min(gap_after_failure, period) : period;
        if (now - last_push < gap) return false;
        const uint32_t have = recorded();
        const uint32_t first = std::min(acked, have);
        const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(first) + max_push_frames, have));
        Frames frames;
        frames.match_id = start.match_id;
        frames.first = first;
        frames.inputs.assign(inputs.begin() + 2 * ptrdiff_t(first), inputs.begin() + 2 * ptrdiff_t(end));
        for (auto m = marks.begin(); m != marks.end() && m->first <= end && frames.marks.size() < most_marks_carried;
             ++m)
            frames.marks.push_back({m->first, m->second});
        frames.scores = scores;
        out = {false, frames_message(frames), end, frames.marks.empty() ? -1 : int64_t(frames.marks.back().frame)};
    }
    bytes_pushed += out.message.size();
    ++pushes;
    ++in_flight;
    last_push = now;
    return true;
}

void Feed::pushed(const Push& push, bool ok, uint32_t has, int32_t watchers_now, double now) {
    in_flight = std::max(0, in_flight - 1);
    last_failed = !ok;
    if (!ok) {
        if (now - last_ok > give_up) gave_up = true;
        return;
    }
    last_ok = now;
    watchers = std::max(watchers_now, 0);
    if (push.is_start) {
        start_acked = true;
        return;
    }
    if (has == 0xFFFFFFFF) {
        // The lobby lost the match or never had it: the start and every frame again.
        start_acked = false;
        acked = 0;
        return;
    }
    acked = std::max(acked, std::min(has, recorded()));
    if (push.last_mark < 0) return;
    const int64_t through = std::min<int64_t>(acked, push.last_mark);
    while (!marks.empty() && int64_t(marks.begin()->first) <= through) marks.erase(marks.begin());
}

}  // namespace qznet::watch
