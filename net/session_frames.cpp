#include <algorithm>
#include <chrono>
#include <cmath>

#include "net/session.h"
#include "net/state_hash.h"

namespace qznet {
namespace {

constexpr size_t lead_samples = 60;
constexpr int32_t skew_cooldown_frames = 20;
constexpr uint32_t input_window_extra = 26;  // inputs taken this far past frames + max_rollback
constexpr size_t max_hashes = 64;
constexpr double rtt_sample_limit_ms = 5000;
constexpr uint64_t quarter_seed = 0x9e3779b97f4a7c15ull;
constexpr uint64_t quarter_prime = 0x100000001b3ull;

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ms_since(int64_t start_ns) { return double(steady_ns() - start_ns) / 1e6; }

double mean(const std::deque<int32_t>& values) {
    if (values.empty()) return 0;
    double sum = 0;
    for (int32_t v : values) sum += v;
    return sum / double(values.size());
}

void keep_newest(std::map<uint32_t, uint64_t>& hashes) {
    while (hashes.size() > max_hashes) hashes.erase(hashes.begin());
}

}  // namespace

uint32_t Session::confirmed_frames() const { return std::min<uint32_t>(frames, uint32_t(remote_inputs.size())); }

const std::vector<uint8_t>* Session::newest_confirmed_state(uint32_t& frame) const {
    const std::vector<uint8_t>* best = nullptr;
    const uint32_t confirmed = confirmed_frames();
    for (size_t i = 0; i < ring.size(); ++i) {
        const uint32_t f = ring_frame[i];
        if (f == no_frame || f > confirmed || f > rollback_target || frames - f >= slot_count()) continue;
        if (best == nullptr || f > frame) {
            best = &ring[i];
            frame = f;
        }
    }
    return best;
}

bool Session::advance(uint16_t input) {
    if (phase != 1) return false;
    const int64_t t0 = steady_ns();

    if (auto_delay_on) auto_delay = std::max(auto_delay, automatic_delay());
    const int32_t delay = auto_delay_on ? std::max(auto_delay, options.input_delay) : options.input_delay;
    while (uint64_t(frames) + uint64_t(std::max(delay, 0)) >= local_inputs.size()) local_inputs.push_back(input);

    send_inputs();

    if (rollback_target < frames) {
        const uint32_t f = rollback_target;
        rollback_target = no_frame;
        const int64_t rerun_start = steady_ns();
        if (frames - f >= slot_count() || ring_frame[slot_of(f)] != f || !game->load(ring[slot_of(f)])) {
            end(broken, "The game couldn't go back to a frame (rollback).");
            return false;
        }
        for (uint32_t m = f; m < frames; ++m) {
            if (m > f) {
                const uint32_t slot = slot_of(m);
                // Only states that may still be needed are saved again: frames whose peer input
                // is still a guess, and the frames the hash check wants.
                if (m >= remote_inputs.size() || m == next_hash_frame || (hashing && hash_frame == m)) {
                    game->save(ring[slot]);
                    ring_frame[slot] = m;
                } else {
                    ring_frame[slot] = no_frame;
                }
            }
            run_frame(m, true);
        }
        const double elapsed = ms_since(rerun_start);
        const int32_t depth = int32_t(frames - f);
        rerun_ms += elapsed;
        const double per_frame = elapsed / depth;
        rerun_cost = rerun_cost > 0 ? 0.9 * rerun_cost + 0.1 * per_frame : per_frame;
        last_depth = depth;
        ++rollbacks;
        rerun_frames += uint64_t(depth);
        depths.push_back({now, depth});
    }

    while (!depths.empty() && now - depths.front().time > 1000) depths.pop_front();
    max_depth = 0;
    for (const Depth& d : depths) max_depth = std::max(max_depth, d.depth);

    check_hashes(true);
    if (phase != 1) return false;

    const uint64_t known = remote_inputs.size();
    if (auto_delay_on && frames >= known) {
        ++holds_waiting;
        return false;
    }
    if (frames >= known + uint64_t(options.max_rollback)) {
        ++holds_ahead;
        if (hold_frame != int32_t(frames)) {
            hold_frame = int32_t(frames);
            hold_since = t0;
        }
        return false;
    }

    if (got_inputs) {
        const double behind = (now - peer_frames_at + 0.5 * rtt) / options.frame_ms + double(peer_frames);
        const int32_t lead = int32_t(std::round(std::clamp(double(frames) - behind, -120.0, 120.0)));
        own_leads.push_back(lead);
        peer_leads.push_back(peer_lead);
        while (own_leads.size() > lead_samples) own_leads.pop_front();
        while (peer_leads.size() > lead_samples) peer_leads.pop_front();
        skew = (mean(own_leads) - mean(peer_leads)) * 0.5;
        skew_frames = int32_t(std::round(skew));
        if (skew_cooldown > 0) {
            --skew_cooldown;
        } else {
            const double threshold = options.hold_threshold_on ? options.hold_threshold : 1.0;
            if (skew >= threshold) {
                ++holds_skew;
                skew_cooldown = skew_cooldown_frames;
                return false;
            }
        }
    }

    const uint32_t frame = frames;
    const uint32_t slot = slot_of(frame);
    const int64_t save_start = steady_ns();
    game->save(ring[slot]);
    ring_frame[slot] = frame;
    const double saving = ms_since(save_start);
    const int64_t run_start = steady_ns();
    run_frame(frame, false);
    const double running = ms_since(run_start);
    save_ms += saving;
    run_ms += running;
    const double cost = saving + running;
    frame_cost = frame_cost > 0 ? 0.98 * frame_cost + 0.02 * cost : cost;
    ++advanced;

    max_advance_ms = std::max(max_advance_ms, ms_since(t0));
    if (hold_frame == int32_t(frame)) {
        held_ms += double(t0 - hold_since) / 1e6;
        hold_frame = -1;
    }
    frames = frame + 1;
    return true;
}

void Session::run_frame(uint32_t frame, bool replaying) {
    const uint16_t local = frame < local_inputs.size() ? local_inputs[frame] : 0;
    uint16_t remote = 0;
    if (frame < remote_inputs.size())
        remote = remote_inputs[frame];
    else if (!remote_inputs.empty())
        remote = remote_inputs.back();  // the prediction: the newest input repeats
    // The host is player 1.
    uint16_t pair[2];
    pair[host ? 0 : 1] = local;
    pair[host ? 1 : 0] = remote;
    if (used_remote.size() <= frame) used_remote.resize(size_t(frame) + 1, 0);
    used_remote[frame] = remote;
    game->step(pair, replaying);
}

void Session::store_remote_inputs(uint32_t first, const uint16_t* inputs, uint32_t count) {
    const uint64_t limit = uint64_t(frames) + uint64_t(options.max_rollback) + input_window_extra;
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t i = uint64_t(first) + k;
        if (i >= limit) break;
        if (i < remote_inputs.size()) continue;
        if (i > remote_inputs.size()) break;  // a gap: the peer sends these again
        remote_inputs.push_back(inputs[k]);
        if (i < frames && inputs[k] != used_remote[i]) rollback_target = std::min(rollback_target, uint32_t(i));
    }
}

void Session::send_inputs() {
    std::vector<uint8_t> out = put_header(uint8_t(Msg::inputs), session_id);
    put_u32(out, uint32_t(remote_inputs.size()));
    put_u32(out, frames);
    const int32_t lead = got_inputs && !own_leads.empty() ? std::clamp(own_leads.back(), -100, 100) : 0;
    put_u8(out, uint8_t(int8_t(lead)));
    put_u8(out, flags);
    put_u32(out, uint32_t(int64_t(now)));
    put_u32(out, got_inputs ? peer_time : 0);
    put_u16(out, uint16_t(std::clamp(now - peer_inputs_at, 0.0, 60000.0)));
    if (own_hashes.empty()) {
        put_u32(out, no_frame);
        put_u64(out, 0);
    } else {
        put_u32(out, own_hashes.rbegin()->first);
        put_u64(out, own_hashes.rbegin()->second);
    }
    const uint32_t first = std::min<uint32_t>(uint32_t(local_inputs.size()), peer_has);
    const uint32_t count = std::min<uint32_t>(uint32_t(local_inputs.size()) - first, max_inputs_carried);
    put_u32(out, first);
    put_u8(out, uint8_t(count));
    for (uint32_t k = 0; k < count; ++k) put_u16(out, local_inputs[first + k]);
    put_u8(out, allowance_out);
    send(out);
}

void Session::on_inputs(Reader& reader) {
    const uint32_t have = reader.u32();
    const uint32_t peer_frame_count = reader.u32();
    const int8_t lead = int8_t(reader.u8());
    const uint8_t peer_flag_byte = reader.u8();
    const uint32_t time = reader.u32();
    const uint32_t echo = reader.u32();
    const uint16_t held = reader.u16();
    const uint32_t hash_frame_in = reader.u32();
    const uint64_t hash_in = reader.u64();
    const uint32_t first = reader.u32();
    if (!reader.ok || reader.left() == 0) return;
    const uint32_t count = reader.u8();
    if (reader.left() < 2 * size_t(count)) return;
    uint16_t inputs[255];
    for (uint32_t k = 0; k < count; ++k) inputs[k] = reader.u16();
    if (reader.left() != 0) {
        const uint8_t allowance = reader.u8();
        peer_allowance = allowance == 255 ? -1 : allowance;
    }

    peer_has = std::max(peer_has, std::min<uint32_t>(have, uint32_t(local_inputs.size())));
    if (peer_frame_count >= peer_frames) {
        peer_frames = peer_frame_count;
        peer_frames_at = now;
        peer_lead = lead;
    }
    peer_flags = peer_flag_byte;
    got_inputs = true;
    peer_time = time;
    peer_inputs_at = now;

    if (echo != 0) {
        const double sample = double(uint32_t(uint32_t(int64_t(now)) - echo)) - double(held);
        if (sample >= 0 && sample < rtt_sample_limit_ms) {
            if (rtt == 0) {
                rtt = sample;
            } else {
                jitter = 0.9 * jitter + 0.1 * std::fabs(sample - rtt);
                rtt = 0.9 * rtt + 0.1 * sample;
            }
            ++rtt_samples;
        }
    }

    if (hash_frame_in != no_frame) {
        peer_hashes[hash_frame_in] = hash_in;
        keep_newest(peer_hashes);
    }

    store_remote_inputs(first, inputs, count);
    check_hashes(false);
}

void Session::check_hashes(bool take) {
    const uint32_t slots = slot_count();
    if (take) {
        if (hashing && frames - hash_frame > slots) hashing = false;  // its state is gone
        if (!hashing) {
            uint32_t c = next_hash_frame;
            const uint64_t known = remote_inputs.size();
            // A frame is hashed once every input before it is final on both sides, it has run,
            // and no rollback is pending before it.
            if (c <= known) {
                bool looking = true;
                while (looking && c < frames && rollback_target >= c) {
                    if (frames - c <= slots) {
                        hashing = true;
                        hash_frame = c;
                        hash_quarter = 0;
                        hash_acc = quarter_seed;
                        next_hash_frame = c + uint32_t(options.hash_interval);
                        break;
                    }
                    if (uint64_t(c) + uint64_t(options.hash_interval) > known) {
                        next_hash_frame = c + uint32_t(options.hash_interval);
                        looking = false;
                    } else {
                        c += uint32_t(options.hash_interval);
                    }
                }
                if (looking && !hashing) next_hash_frame = c;
            }
        }
        if (hashing) {
            // Only as many quarters now as finish the hash before the frame's slot is reused.
            const int32_t left = 4 - hash_quarter;
            const int64_t frames_left = std::max<int64_t>(1, int64_t(hash_frame) + slots - 1 - int64_t(frames));
            const int64_t now_quarters = (left + frames_left - 1) / frames_left;
            const int64_t hash_start = steady_ns();
            for (int64_t q = 0; q < now_quarters && hashing; ++q) {
                const uint32_t slot = slot_of(hash_frame);
                if (ring_frame[slot] != hash_frame) {
                    hashing = false;
                    break;
                }
                const std::vector<uint8_t>& state = ring[slot];
                const uint64_t length = state.size();
                const uint64_t offset = std::min<uint64_t>(game->hash_offset(), length);
                const uint64_t span = length - offset;
                const uint64_t from = offset + uint64_t(hash_quarter) * span / 4;
                const uint64_t to = offset + uint64_t(hash_quarter + 1) * span / 4;
                hash_acc = (state_hash(state.data() + from, size_t(to - from)) ^ hash_acc) * quarter_prime;
                if (++hash_quarter == 4) {
                    hashing = false;
                    own_hashes[hash_frame] = hash_acc;
                    keep_newest(own_hashes);
                }
            }
            hash_ms += ms_since(hash_start);
        }
    }

    for (auto peer = peer_hashes.begin(); peer != peer_hashes.end();) {
        auto own = own_hashes.find(peer->first);
        if (own == own_hashes.end()) {
            ++peer;
            continue;
        }
        if (own->second != peer->second) {
            // The peer may be ahead, waiting for our hash before it can compare: our last inputs
            // carry it (three times, against loss), or it would only see the link go silent.
            for (int i = 0; i < 3; ++i) send_inputs();
            end(broken, "The match went out of step (a desync) at frame " + std::to_string(peer->first) + ".");
            return;
        }
        peer = peer_hashes.erase(peer);
    }
}

void Session::set_auto_delay(bool on) {
    if (on && !auto_delay_on) auto_delay = automatic_delay();
    auto_delay_on = on;
}

int32_t Session::automatic_delay() const {
    const double frames_needed = std::ceil((0.5 * rtt + jitter) / options.frame_ms) + 1;
    return int32_t(std::min(15.0, std::max(0.0, frames_needed)));
}

int32_t Session::seconds_left() const {
    if (!interrupted) return 0;
    return std::max(0, int32_t(std::ceil((options.lost_ms - (now - last_heard)) / 1000)));
}

}  // namespace qznet
