#include "tests/net/spectate_relay.h"

#include <algorithm>
#include <cstring>

#include "net/match_datagrams.h"

namespace qz3test {
namespace {

using namespace qznet::watch;

constexpr double piece_silence_ms = 5000;  // a snapshot whose pieces stop this long is asked again

void put_body(std::vector<uint8_t>& out, const Frames& f) {
    const size_t n = f.inputs.size() / 2;
    qznet::put_u32(out, f.first);
    qznet::put_u32(out, uint32_t(n));
    for (size_t i = 0; i < 2 * n; ++i) qznet::put_u16(out, f.inputs[i]);
    qznet::put_u16(out, uint16_t(f.marks.size()));
    for (const HashMark& m : f.marks) {
        qznet::put_u32(out, m.frame);
        qznet::put_u64(out, m.hash);
    }
}

std::vector<uint8_t> head(uint8_t type, uint64_t match) {
    std::vector<uint8_t> out = {'Q', 'Z', 'W', '1', type, 1};
    qznet::put_u64(out, match);
    return out;
}

}  // namespace

std::vector<uint8_t> watch_frames_message(const WatchFrames& m) {
    std::vector<uint8_t> out = head(frames_type, m.match_id);
    qznet::put_u8(out, m.state);
    qznet::put_u32(out, m.lobby_frames);
    qznet::put_u32(out, m.watchers);
    out.insert(out.end(), m.frames.scores.begin(), m.frames.scores.end());
    qznet::put_u32(out, 0xFFFFFFFF);
    put_body(out, m.frames);
    return out;
}

bool read_push(const uint8_t* data, const uint8_t* end, Frames& out) {
    qznet::Reader in(data, size_t(end - data));
    if (in.left() < head_size || std::memcmp(data, "QZW1", 4) != 0 || data[4] != push_type || data[5] != 1)
        return false;
    in.position += 6;
    out.match_id = in.u64();
    out.first = in.u32();
    const uint32_t n = in.u32();
    if (!in.ok || n > max_push_frames || in.left() / 4 < n) return false;
    out.inputs.resize(2 * size_t(n));
    for (uint16_t& w : out.inputs) w = in.u16();
    const uint16_t m = in.u16();
    if (!in.ok || in.left() / 12 < m) return false;
    out.marks.resize(m);
    for (HashMark& mark : out.marks) {
        mark.frame = in.u32();
        mark.hash = in.u64();
    }
    for (uint8_t& s : out.scores) s = in.u8();
    return in.ok && uint64_t(out.first) + n <= max_frame;
}

Relay::PushAnswer Relay::take_push(const std::vector<uint8_t>& message, double now) {
    PushAnswer a;
    a.every = every;
    ++pushes;
    const uint8_t* begin = message.data();
    const uint8_t* end = begin + message.size();
    if (message.size() > 4 && message[4] == start_type) {
        Start start;
        if (!read_start(begin, end, start)) return a;
        if (start.match_id != match_id) {
            // A new match: everything of the old one goes.
            const uint32_t kept_watchers = watchers;
            const double kept_every = every;
            const int64_t kept_flip = flip_frame;
            *this = Relay();
            watchers = kept_watchers;
            every = kept_every;
            flip_frame = kept_flip;
            match_id = start.match_id;
        }
        start_message = message;
        a.ok = true;
    } else {
        Frames push;
        if (!read_push(begin, end, push)) return a;
        if (push.match_id != match_id || start_message.empty()) {
            a.ok = true;
            a.has = -1;  // not a match this lobby knows
            return a;
        }
        const uint64_t have = inputs.size() / 2;
        const uint64_t push_end = uint64_t(push.first) + push.inputs.size() / 2;
        if (push.first <= have && have < push_end)
            inputs.insert(inputs.end(), push.inputs.begin() + ptrdiff_t(2 * (have - push.first)), push.inputs.end());
        for (const HashMark& m : push.marks) marks[m.frame] = m.hash;
        scores = push.scores;
        if ((push.scores[4] & 1) != 0 && inputs.size() / 2 >= push_end) ended = true;
        a.ok = true;
        a.has = int64_t(inputs.size() / 2);
    }
    a.watchers = int32_t(watchers);
    a.snap = snap_wanted && now - last_piece_at > piece_silence_ms;
    return a;
}

int Relay::take_piece(uint64_t match, uint32_t frame, uint32_t index, uint32_t count, const std::vector<uint8_t>& bytes,
                      double now) {
    if (match != match_id || count == 0 || index >= count || bytes.empty()) return 400;
    ++pieces_taken;
    last_piece_at = now;
    if (frame != pieces_frame) {
        pieces.clear();
        pieces_frame = frame;
    }
    pieces[index] = bytes;
    if (pieces.size() == count) {
        // A watcher told of the last one may be fetching it still.
        previous_snapshot = std::move(snapshot);
        previous_snapshot_frame = snapshot_frame;
        snapshot.clear();
        for (auto& [i, piece] : pieces) snapshot.insert(snapshot.end(), piece.begin(), piece.end());
        snapshot_frame = frame;
        snap_wanted = false;
        pieces.clear();
        ++snapshots_joined;
    }
    return 200;
}

bool Relay::start_for(uint64_t match, std::vector<uint8_t>& out) const {
    if (match != match_id || start_message.empty()) return false;
    out = start_message;
    return true;
}

bool Relay::frames_for(uint64_t match, uint32_t from, std::vector<uint8_t>& out) const {
    if (match != match_id || start_message.empty()) return false;
    const uint32_t have = uint32_t(inputs.size() / 2);
    WatchFrames m;
    m.match_id = match_id;
    m.state = ended ? 2 : 1;
    m.lobby_frames = have;
    m.watchers = watchers;
    m.frames.scores = scores;
    m.frames.first = std::min(from, have);
    const uint32_t end = std::min<uint32_t>(m.frames.first + max_watch_frames, have);
    m.frames.inputs.assign(inputs.begin() + 2 * ptrdiff_t(m.frames.first), inputs.begin() + 2 * ptrdiff_t(end));
    if (flip_frame >= int64_t(m.frames.first) && flip_frame < int64_t(end))
        m.frames.inputs[2 * size_t(flip_frame - m.frames.first)] ^= 1;
    const uint32_t low = m.frames.first > max_watch_frames ? m.frames.first - max_watch_frames : 0;
    for (auto i = marks.lower_bound(low); i != marks.end() && i->first <= end; ++i)
        m.frames.marks.push_back({i->first, i->second});
    out = watch_frames_message(m);
    return true;
}

Relay::SnapInfo Relay::snap_query(uint64_t match, double now) {
    (void)now;
    SnapInfo info;
    if (match != match_id) return info;
    if (!snapshot.empty()) {
        info.frame = snapshot_frame;
        return info;
    }
    snap_wanted = true;
    info.pending = true;
    return info;
}

bool Relay::snapshot_for(uint64_t match, uint32_t frame, std::vector<uint8_t>& out) const {
    if (match != match_id || snapshot.empty()) return false;
    if (frame == snapshot_frame)
        out = snapshot;
    else if (frame == previous_snapshot_frame && !previous_snapshot.empty())
        out = previous_snapshot;
    else
        return false;
    return true;
}

}  // namespace qz3test
