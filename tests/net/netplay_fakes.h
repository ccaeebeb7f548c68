// Small stand-ins for the netplay tests: a game that mixes both players' inputs into a state,
// a link whose datagrams the test reads and writes by hand, and a pair of links joined by an
// impaired in-memory wire on a simulated clock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "net/game.h"
#include "net/link.h"
#include "net/match_datagrams.h"
#include "net/state_hash.h"

namespace qz3test {

// A state of `salt` (bytes that differ between the two sides, like a board's save-state header,
// which the hash leaves out), the frame number, and a 64-bit mix of every input so far.
class FakeGame : public qznet::Game {
public:
    explicit FakeGame(uint64_t salt = 0) : salt_(salt) {}

    bool start(const std::vector<uint8_t>& blob) override {
        ++starts;
        settings = blob;
        frame = 0;
        mix = 0x1234;
        return start_ok;
    }
    void save(std::vector<uint8_t>& out) override {
        ++saves;
        out.resize(24);
        std::memcpy(out.data(), &salt_, 8);
        std::memcpy(out.data() + 8, &frame, 4);
        std::memcpy(out.data() + 12, &mix, 8);
        std::memset(out.data() + 20, 0, 4);
    }
    bool load(const std::vector<uint8_t>& state) override {
        ++loads;
        if (!load_ok || state.size() != 24) return false;
        std::memcpy(&frame, state.data() + 8, 4);
        std::memcpy(&mix, state.data() + 12, 8);
        return true;
    }
    void step(const uint16_t inputs[2], bool replaying) override {
        if (replaying) ++replays;
        uint16_t pair[2] = {inputs[0], inputs[1]};
        mix = qznet::state_hash(pair, sizeof pair) ^ (mix * 0x9e3779b97f4a7c15ull + frame);
        played[frame] = {inputs[0], inputs[1]};
        ++frame;
        after[frame] = mix;
    }
    size_t hash_offset() override { return desync_from != 0 && frame >= desync_from ? 9 : 8; }
    void peer_text(const std::string& text) override { peer = text; }

    bool start_ok = true;
    bool load_ok = true;
    uint32_t desync_from = 0;  // from this frame on, one byte more is left out of the hash
    int starts = 0, saves = 0, loads = 0, replays = 0;
    std::vector<uint8_t> settings;
    std::string peer;
    uint32_t frame = 0;
    uint64_t mix = 0;
    struct Pair {
        uint16_t p1, p2;
        bool operator==(const Pair&) const = default;
    };
    std::map<uint32_t, Pair> played;     // the inputs of each frame's latest run
    std::map<uint32_t, uint64_t> after;  // the mix after each frame's latest run

private:
    uint64_t salt_;
};

// Datagrams the session sent, and the ones the test hands it.
class ScriptLink : public qznet::Link {
public:
    void send(const char* data, int length) override { sent.emplace_back(data, data + length); }
    bool receive(std::vector<char>& out) override {
        if (inbox.empty()) return false;
        out = std::move(inbox.front());
        inbox.pop_front();
        return true;
    }
    void lock() override { ++locks; }

    void push(const std::vector<uint8_t>& bytes) { inbox.emplace_back(bytes.begin(), bytes.end()); }
    // The sent datagrams of one type, oldest first; `take` empties the record.
    std::vector<std::vector<char>> of_type(qznet::Msg type) const {
        std::vector<std::vector<char>> out;
        for (const auto& d : sent)
            if (d.size() >= qznet::header_size && uint8_t(d[4]) == uint8_t(type)) out.push_back(d);
        return out;
    }

    std::vector<std::vector<char>> sent;
    std::deque<std::vector<char>> inbox;
    int locks = 0;
};

// Two ends joined by a wire that loses, delays and jitters datagrams (so they reorder), on a
// clock the test moves. Seeded: a run repeats exactly.
struct Wire {
    struct Impairment {
        double loss = 0;       // probability a datagram is lost
        double delay_ms = 0;   // base delay
        double jitter_ms = 0;  // uniform in [-jitter, +jitter] added to it
    };

    explicit Wire(uint64_t seed) : rng(seed) {}

    struct Packet {
        double due;
        uint64_t order;
        std::vector<char> bytes;
    };

    class End : public qznet::Link {
    public:
        End(Wire& wire, int side) : wire_(wire), side_(side) {}
        void send(const char* data, int length) override { wire_.carry(1 - side_, data, length); }
        bool receive(std::vector<char>& out) override { return wire_.take(side_, out); }
        void lock() override {}

    private:
        Wire& wire_;
        int side_;
    };

    void carry(int to, const char* data, int length) {
        ++sent;
        const Impairment& i = impair[to];
        if (std::uniform_real_distribution<double>(0, 1)(rng) < i.loss) {
            ++lost;
            return;
        }
        const double jitter = std::uniform_real_distribution<double>(-i.jitter_ms, i.jitter_ms)(rng);
        inbox[to].push_back(
            {clock + std::max(0.0, i.delay_ms + jitter), order++, std::vector<char>(data, data + length)});
    }
    bool take(int side, std::vector<char>& out) {
        auto& box = inbox[side];
        auto first = box.end();
        for (auto p = box.begin(); p != box.end(); ++p)
            if (p->due <= clock && (first == box.end() || p->due < first->due)) first = p;
        if (first == box.end()) return false;
        out = std::move(first->bytes);
        box.erase(first);
        return true;
    }

    std::mt19937_64 rng;
    double clock = 1000;
    Impairment impair[2];
    std::vector<Packet> inbox[2];
    uint64_t order = 0;
    uint64_t sent = 0, lost = 0;
    End ends[2] = {End(*this, 0), End(*this, 1)};
};

// Datagram builders for scripted peers.
inline std::vector<uint8_t> hello_datagram(uint64_t id, uint16_t protocol, const std::string& game,
                                           const std::string& version, uint64_t rom, const std::string& name,
                                           bool with_delay = true, const std::string& tag = "") {
    std::vector<uint8_t> d = qznet::put_header(uint8_t(qznet::Msg::hello), id);
    qznet::put_u16(d, protocol);
    qznet::put_text(d, game);
    qznet::put_text(d, version);
    qznet::put_u64(d, rom);
    qznet::put_text(d, name);
    if (with_delay) qznet::put_u8(d, 2);
    if (!tag.empty()) qznet::put_text(d, tag);
    return d;
}

struct InputsFields {
    uint32_t have = 0, frames = 0;
    int8_t lead = 0;
    uint32_t time = 0, echo = 0;
    uint16_t held = 0;
    uint32_t hash_frame = qznet::no_frame;
    uint64_t hash = 0;
    uint32_t first = 0;
    std::vector<uint16_t> inputs;
    int allowance = 255;  // -1: no byte
};

inline std::vector<uint8_t> inputs_datagram(uint64_t id, const InputsFields& f) {
    std::vector<uint8_t> d = qznet::put_header(uint8_t(qznet::Msg::inputs), id);
    qznet::put_u32(d, f.have);
    qznet::put_u32(d, f.frames);
    qznet::put_u8(d, uint8_t(f.lead));
    qznet::put_u8(d, 0);
    qznet::put_u32(d, f.time);
    qznet::put_u32(d, f.echo);
    qznet::put_u16(d, f.held);
    qznet::put_u32(d, f.hash_frame);
    qznet::put_u64(d, f.hash);
    qznet::put_u32(d, f.first);
    qznet::put_u8(d, uint8_t(f.inputs.size()));
    for (uint16_t v : f.inputs) qznet::put_u16(d, v);
    if (f.allowance >= 0) qznet::put_u8(d, uint8_t(f.allowance));
    return d;
}

}  // namespace qz3test
