// Links that test the rollback session under bad networks. LagLink wraps a link and delays,
// jitters and loses what it sends, with periodic delay spikes (QZ3_NET_LAG); DropLink wraps a
// link and cuts it both ways for a window of time (QZ3_TEST_NET_DROP); SimWire is a pair of
// in-memory ends that deliver to each other by a clock its owner moves. The wrapped link is not
// owned. Times are link_clock_ms milliseconds; no locks.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/link.h"

namespace qznet {

class LagLink final : public Link {
public:
    struct Queued {
        double due_ms;
        std::vector<char> bytes;
    };

    // None when QZ3_NET_LAG is missing or empty; otherwise up to six numbers separated by
    // commas, in the order of the settings below (missing ones 0), read without the locale.
    static std::unique_ptr<LagLink> from_env(Link* inner);

    LagLink(Link* inner, double delay_ms, double jitter_ms, double loss, double spike_every_s, double spike_ms,
            double spike_for_s);

    void send(const char* data, int length) override;
    bool receive(std::vector<char>& out) override;
    void lock() override;

    // The "(test) " line for the log.
    std::string describe() const;
    // [0, 1) from the link's own linear congruential generator.
    double next_random();
    // Hands every due datagram to the inner link.
    void flush();

    Link* inner;
    double delay_ms, jitter_ms, loss, spike_every_s, spike_ms, spike_for_s;
    double start_ms;
    uint32_t seed = 12345;
    std::deque<Queued> queue;  // in the order sent
};

class SimWire {
public:
    struct Config {
        double delay_ms = 30;
        double jitter_ms = 0;
        double loss = 0;
    };

    class End final : public Link {
    public:
        End(SimWire* wire, int side) : wire(wire), side(side) {}
        void send(const char* data, int length) override;
        bool receive(std::vector<char>& out) override;
        void lock() override {}

        SimWire* wire;
        int side;
    };

    SimWire(const Config& direction0, const Config& direction1, uint32_t seed);
    ~SimWire();
    SimWire(const SimWire&) = delete;
    SimWire& operator=(const SimWire&) = delete;

    End& end0() { return *ends[0]; }
    End& end1() { return *ends[1]; }
    // A datagram sent by `side`, carried in direction `side`.
    void push(int side, const char* data, int length);
    // The first due datagram of a direction.
    bool pop(int direction, std::vector<char>& out);

    struct Queued {
        double due_ms;
        std::vector<char> bytes;
    };

    double now_ms = 0;  // moved by the owner only
    uint64_t sent = 0;
    uint64_t dropped = 0;
    Config config[2];
    std::deque<Queued> queues[2];  // ordered by due time; equal times in the order sent
    std::unique_ptr<End> ends[2];
    std::mt19937 generator;
    bool cut = false;

private:
    double draw();
};

}  // namespace qznet

// Cuts the wrapped link both ways while from_ms <= now < until_ms.
class DropLink final : public qznet::Link {
public:
    DropLink(qznet::Link* inner, double from_ms, double until_ms)
        : inner(inner), from_ms(from_ms), until_ms(until_ms) {}

    void send(const char* data, int length) override;
    bool receive(std::vector<char>& out) override;
    void lock() override { inner->lock(); }

    qznet::Link* inner;
    double from_ms, until_ms;

private:
    bool cut_now() const;
};
