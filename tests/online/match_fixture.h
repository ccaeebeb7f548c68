// Two boards running the netplay game, each with its own `Online` and the adapter's hooks
// installed as the host installs them, driven pass by pass: `update` with a clock of the test's
// (the real steady clock plus an offset that a test moves to make long silences short), then
// `step` once per pass while the match runs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "board/tarsus.h"
#include "cpu/ppcrec/rec.h"
#include "net/host_settings.h"
#include "net/match_terms.h"
#include "online/online.h"
#include "tests/net/netplay_game/netplay_game.h"
#include "tests/support/sanitizer.h"

namespace match_test {

inline double steady_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct MatchSide {
    tk::Tarsus board;
    ppcrec::Rec rec;
    std::unique_ptr<Online> online;
    std::string error;
    int idle_waits = 0;
    double offset_ms = 0;  // added to the real clock for this side's update
    // Taken off the real clock for this side's update: the time the other side, on the same
    // thread, held it in passes that block (its game start compiling the code), as if the two
    // boards ran on machines of their own.
    double held_ms = 0;
    uint32_t inputs_given = 0;

    explicit MatchSide(const std::string& name) {
        if (!qz3test::load_netplay_game(board, error)) return;
        online = std::make_unique<Online>(board);
        Online& o = *online;
        o.game_id = "qz3";
        o.version = qz3net::netplay_version;
        o.content_hash = qz3net::rom_hash(board);
        o.adapter.wait_idle = [this] { ++idle_waits; };
        o.adapter.reset_av = [] {};
        o.adapter.dudodiile = [this] {
            if (rec.compile(board.cpu, board.code_image(), board.desc->entries, board.desc->entry_count, nullptr))
                board.cpu.rec = &rec;
        };
        settings.name = name;
    }
    bool ok() const { return online != nullptr; }

    // One pass: the update, then a frame when the match runs; true when a frame ran.
    bool pass() {
        online->update(steady_ms() + offset_ms - held_ms);
        if (online->mode == 3 && online->session) {
            const uint16_t input = uint16_t((inputs_given * 37u) & 0x0FF);
            if (online->step(input)) {
                ++inputs_given;
                return true;
            }
        }
        return false;
    }

    OnlineSettings settings;
};

using qz3test::sanitizer_slowdown;

// A pass longer than this blocks: on a loaded machine a game start takes seconds, which the other
// side, waiting on the same thread, would otherwise count as the opponent's silence and end
// the match as lost.
constexpr double blocking_pass_ms = 100;

// One pass on side `a`; a blocking one is kept off `b`'s clock and the wait's deadline.
inline bool pass_beside(MatchSide& a, MatchSide& b, std::chrono::steady_clock::time_point& deadline) {
    const auto start = std::chrono::steady_clock::now();
    const bool ran = a.pass();
    const auto took = std::chrono::steady_clock::now() - start;
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    if (ms > blocking_pass_ms) {
        b.held_ms += ms;
        deadline += took;
    }
    return ran;
}

// Passes on both sides until `done` holds or `timeout_ms` of real time (times the sanitizer's
// slowdown) passed outside the blocking passes.
inline bool run_until(MatchSide& a, MatchSide& b, const std::function<bool()>& done, int timeout_ms = 20000) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(timeout_ms) * sanitizer_slowdown);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        const bool ran = pass_beside(a, b, deadline);
        if (!pass_beside(b, a, deadline) && !ran) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The kinds of the notices queued so far, oldest first, with their lines; the queue is drained.
inline std::vector<Online::Notice> drain(Online& online) {
    std::vector<Online::Notice> out;
    Online::Notice notice;
    while (online.next_notice(notice)) out.push_back(notice);
    return out;
}

}  // namespace match_test
