#include "net/spectate_snapper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "net/spectate_messages.h"

namespace qznet::watch {
namespace {

constexpr size_t copy_slice = 0x100000;
constexpr int snapshot_level = 1;

double clock_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double Snapper::piece_time(uint64_t length) const { return rate > 0 ? double(length) * 1000.0 / rate : 0.0; }

void Snapper::step(const Session& session, Game& game, uint64_t feed_match_id, double now) {
    if (phase == 1) {
        if (!job || !job->done.load()) return;
        copy_ms = job->copy_ms;
        pack_ms = job->pack_ms;
        raw_bytes = job->raw_bytes;
        message = std::move(job->message);
        job.reset();
        if (message.empty()) {
            ++dropped;
            phase = 0;
            return;
        }
        phase = 2;
        next_index = acked = fails = 0;
        resend.clear();
        ++made;
        message_bytes = message.size();
        avg_round = -1.0;
        last_frame = frame;
        next_piece_at = send_start = now;
        return;
    }
    if (phase == 2) {
        if (now - job_start > give_up) finish(false);
        return;
    }

    if (!wanted || now - last_job < min_gap) return;
    if (feed_match_id == 0 || game.format_id() == 0) return;
    uint32_t state_frame = 0;
    const std::vector<uint8_t>* state = session.newest_confirmed_state(state_frame);
    if (state == nullptr || state->empty() || state->size() > max_state_bytes) return;
    const uint64_t slots = session.ring.size();
    // The slot must not be due for reuse within the next two frames.
    if (uint64_t(state_frame) + slots < uint64_t(session.frames) + 2) return;

    frame = state_frame;
    ring_slots = uint32_t(slots);
    wanted = false;
    match_id = feed_match_id;
    last_job = job_start = now;

    std::vector<uint8_t> extra;
    game.snapshot_extra(state_frame, extra);
    if (extra.size() > max_extra_bytes) extra.clear();
    const uint64_t offset = game.hash_offset();
    const uint32_t format = game.format_id();

    job = std::make_shared<Job>();
    job->hold = hold_copy;
    phase = 1;
    std::thread(run_job, job, state->data(), state->size(), offset, format, state_frame, feed_match_id,
                std::move(extra))
        .detach();
}

void Snapper::run_job(std::shared_ptr<Job> job, const uint8_t* state, size_t length, uint64_t hash_offset,
                      uint32_t format_id, uint32_t frame, uint64_t match_id, std::vector<uint8_t> extra) {
    const double t0 = clock_ms();
    // Left uninitialised: every byte is copied over before it is read, and a cancelled job
    // touches only the pages it copied.
    // The job runs on a detached thread: a failed allocation drops this snapshot (an empty
    // message, counted as dropped) and the match goes on.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
    if (!copy) {
        std::fprintf(stderr, "watching: no memory for a snapshot's copy of %zu bytes: this one dropped\n", length);
        job->copying.exchange(false);
        job->done.exchange(true);
        return;
    }
    for (size_t at = 0; at < length; at += copy_slice) {
        if (job->cancel.load()) {
            job->copying.exchange(false);
            job->done.exchange(true);
            return;
        }
        std::memcpy(copy.get() + at, state + at, std::min(copy_slice, length - at));
        while (job->hold && !job->cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    job->copy_ms = clock_ms() - t0;
    job->copying.exchange(false);  // the session's slot is no longer read

    const double t1 = clock_ms();
    const uint64_t hash = quarter_hash(copy.get(), length, hash_offset);
    job->raw_bytes = uint64_t(length) + extra.size();
    if (!job->cancel.load()) {
        try {
            job->message = deflate(match_id, frame, format_id, hash, copy.get(), length, extra.data(), extra.size(),
                                   snapshot_level);
        } catch (const std::bad_alloc&) {
            job->message.clear();
            std::fprintf(stderr, "watching: no memory to pack a snapshot of %zu bytes: this one dropped\n", length);
        }
    }
    job->pack_ms = clock_ms() - t1;
    copy.reset();
    extra = {};
    job->done.exchange(true);
}

void Snapper::poll(const Session& session) {
    if (!job || !job->copying.load() || uint64_t(session.frames) < uint64_t(frame) + ring_slots) return;
    const double t0 = clock_ms();
    cancel_job();
    phase = 0;
    wanted = true;  // the request stands
    last_job = -1e18;
    stall_ms += clock_ms() - t0;
}

void Snapper::cancel_job() {
    if (!job) return;
    job->cancel.exchange(true);
    while (job->copying.load()) std::this_thread::sleep_for(std::chrono::nanoseconds(0));
    job.reset();
}

bool Snapper::next_piece(double now, Piece& out) {
    if (phase != 2) return false;
    const int32_t allowed = avg_round < 0 ? 1 : std::max(1, window);
    if (in_flight >= allowed || now < next_piece_at) return false;
    if (now - job_start > give_up) {
        finish(false);
        return false;
    }
    const uint64_t size = message.size();
    const uint64_t pieces = (size + piece_bytes - 1) / piece_bytes;
    uint32_t index = 0;
    if (!resend.empty()) {
        index = resend.back();
        resend.pop_back();
    } else if (next_index < pieces) {
        index = next_index++;
    } else {
        return false;
    }
    const uint64_t from = std::min<uint64_t>(size, uint64_t(index) * piece_bytes);
    const uint64_t to = std::min<uint64_t>(size, uint64_t(index + 1) * piece_bytes);
    out.index = index;
    out.count = uint32_t(pieces);
    out.frame = frame;
    out.match_id = match_id;
    out.bytes.assign(message.begin() + ptrdiff_t(from), message.begin() + ptrdiff_t(to));
    ++in_flight;
    last_piece_at = now;
    next_piece_at = now + std::max(2 * std::max(avg_round, 0.0), std::max(piece_time(to - from), piece_gap));
    return true;
}

void Snapper::piece_sent(const Piece& piece, bool ok, double round_ms, double now) {
    if (in_flight > 0) --in_flight;
    if (phase != 2 || piece.frame != frame || piece.match_id != match_id) return;
    if (!ok) {
        ++fails;
        if (fails > 3) {
            finish(false);
            return;
        }
        resend.push_back(piece.index);
        next_piece_at = std::max(next_piece_at, now + double(fails) * 1000.0);
        return;
    }
    fails = 0;
    ++acked;
    if (acked >= piece.count) {
        ++sent;
        phase = 0;
        send_ms = now - send_start;
        message = {};
        return;
    }
    const double r = round_ms - std::min(round_ms, base_rtt);
    avg_round = avg_round < 0 ? r : std::max(0.75 * avg_round + 0.25 * r, r);
    next_piece_at = std::max(next_piece_at, last_piece_at + 2 * avg_round);

    const double per_piece = std::max(
        {round_ms / double(std::max(1, window)), 2 * avg_round, std::max(piece_time(piece.bytes.size()), piece_gap)});
    const int64_t left = std::max<int64_t>(0, int64_t(piece.count) - int64_t(acked) - int64_t(in_flight) - 1);
    const double end = std::max(now, next_piece_at) + per_piece * double(left) + round_ms;
    if (end - job_start > give_up) finish(true);
}

void Snapper::finish(bool too_slow_now) {
    ++dropped;
    if (too_slow_now) ++too_slow;
    phase = 0;
    resend.clear();
    message = {};
}

void Snapper::reset() {
    cancel_job();
    wanted = false;
    phase = 0;
    in_flight = 0;
    resend.clear();
    message = {};
}

void Snapper::ask(double now) {
    if (!wanted) asked_at = now;
    wanted = true;
}

void Snapper::note_base_rtt(double rtt, double now) {
    if (rtt < 0) return;
    if (base_rtt > rtt || now - base_rtt_at > 10000) {
        base_rtt = rtt;
        base_rtt_at = now;
    }
}

}  // namespace qznet::watch
