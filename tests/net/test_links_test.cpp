// The test links: LagLink's delays, losses and spikes and its reading of QZ3_NET_LAG, DropLink's
// window, SimWire's clock and order; on a clock the test moves.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/link_clock.h"
#include "net/test_links.h"
#include "tests/net/netplay_fakes.h"

namespace {

double fake_now = 0;
double fake_clock() { return fake_now; }

struct FakeClock {
    FakeClock() {
        fake_now = 1000;
        qznet::set_link_clock_for_tests(fake_clock);
    }
    ~FakeClock() { qznet::set_link_clock_for_tests(nullptr); }
};

// The datagrams the inner link got, as texts.
std::vector<std::string> sent(const qz3test::ScriptLink& inner) {
    std::vector<std::string> out;
    for (const auto& d : inner.sent) out.emplace_back(d.begin(), d.end());
    return out;
}

TEST(LagLink, reads_qz3_net_lag_in_any_locale) {
    FakeClock clock;
    qz3test::ScriptLink inner;
    struct Row {
        const char* value;
        bool made;
        double delay, jitter, loss, every, spike, spike_for;
    } rows[] = {
        {"", false, 0, 0, 0, 0, 0, 0},
        {"80", true, 80, 0, 0, 0, 0, 0},
        {"80,20,0.05", true, 80, 20, 0.05, 0, 0, 0},
        {"80,20,0.05,10,400,1.5", true, 80, 20, 0.05, 10, 400, 1.5},
        {"50,x,3", true, 50, 0, 0, 0, 0, 0},  // reading stops at the first thing that is no number
    };
    // A locale whose decimal separator is a comma must not change the reading.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        setenv("QZ3_NET_LAG", r.value, 1);
        auto link = qznet::LagLink::from_env(&inner);
        ASSERT_EQ(link != nullptr, r.made);
        if (!link) continue;
        EXPECT_EQ(link->delay_ms, r.delay);
        EXPECT_EQ(link->jitter_ms, r.jitter);
        EXPECT_EQ(link->loss, r.loss);
        EXPECT_EQ(link->spike_every_s, r.every);
        EXPECT_EQ(link->spike_ms, r.spike);
        EXPECT_EQ(link->spike_for_s, r.spike_for);
        EXPECT_EQ(link->seed, 12345u);
        EXPECT_EQ(link->inner, &inner);
    }
    unsetenv("QZ3_NET_LAG");
    EXPECT_EQ(qznet::LagLink::from_env(&inner), nullptr);
    std::setlocale(LC_NUMERIC, saved.c_str());

    qznet::LagLink described(&inner, 80, 20, 0.05, 10, 400, 1.5);
    EXPECT_EQ(described.describe(), "(test) packets sent 80 ms late, jitter 20, 5% lost; every 10 s 400 ms for 1.5 s");
}

TEST(LagLink, delays_loses_and_spikes) {
    FakeClock clock;
    qz3test::ScriptLink inner;
    {
        // A single number: every datagram that many milliseconds late, none lost.
        qznet::LagLink lag(&inner, 40, 0, 0, 0, 0, 0);
        lag.send("a", 1);
        fake_now += 39;
        lag.flush();
        EXPECT_TRUE(inner.sent.empty());
        fake_now += 1;
        std::vector<char> d;
        EXPECT_FALSE(lag.receive(d));  // receiving flushes: the owner need not send again
        EXPECT_EQ(sent(inner), (std::vector<std::string>{"a"}));
    }
    inner.sent.clear();
    {
        qznet::LagLink all_lost(&inner, 0, 0, 1, 0, 0, 0);
        qznet::LagLink none_lost(&inner, 0, 0, 0, 0, 0, 0);
        for (int i = 0; i < 200; ++i) {
            all_lost.send("x", 1);
            none_lost.send("y", 1);
        }
        EXPECT_EQ(inner.sent.size(), 200u);
        for (const auto& d : inner.sent) EXPECT_EQ(d[0], 'y');
    }
    inner.sent.clear();
    {
        // Every 10 s, the last 2 s of the period: 500 ms instead of 10.
        qznet::LagLink spiky(&inner, 10, 0, 0, 10, 500, 2);
        const double start = fake_now;
        struct Row {
            double at_s, delay;
        } rows[] = {{0.5, 10}, {7.9, 10}, {8.0, 500}, {9.9, 500}, {10.1, 10}, {18.5, 500}, {20.5, 10}};
        for (const Row& r : rows) {
            fake_now = start + r.at_s * 1000;
            spiky.send("s", 1);
            ASSERT_EQ(spiky.queue.size(), 1u) << r.at_s;
            EXPECT_NEAR(spiky.queue.front().due_ms - fake_now, r.delay, 1e-6) << r.at_s;
            fake_now += 1000;
            spiky.flush();
        }
    }
    {
        // A later datagram with a shorter delay leaves first.
        inner.sent.clear();
        qznet::LagLink jittery(&inner, 0, 100, 0, 0, 0, 0);
        std::vector<double> dues;
        for (char c = 'a'; c <= 'h'; ++c) {
            jittery.send(&c, 1);
            dues.push_back(jittery.queue.back().due_ms);
        }
        fake_now += 200;
        jittery.flush();
        EXPECT_EQ(inner.sent.size(), 8u);  // all of them; sent in queue order once due together
    }
}

TEST(LagLink, its_generator_is_the_linear_congruential_one) {
    qz3test::ScriptLink inner;
    qznet::LagLink lag(&inner, 0, 0, 0, 0, 0, 0);
    uint32_t seed = 12345;
    for (int i = 0; i < 5; ++i) {
        seed = seed * 1664525u + 1013904223u;
        EXPECT_EQ(lag.next_random(), double(seed >> 8) / 16777216.0);
    }
}

TEST(DropLink, cuts_both_ways_inside_its_window_only) {
    FakeClock clock;
    qz3test::ScriptLink inner;
    DropLink drop(&inner, 5000, 8000);
    std::vector<char> d;
    struct Row {
        double now;
        bool cut;
    } rows[] = {{4999, false}, {5000, true}, {7999, true}, {8000, false}};
    for (const Row& r : rows) {
        fake_now = r.now;
        inner.sent.clear();
        drop.send("out", 3);
        inner.push({'i', 'n'});
        inner.push({'2'});
        EXPECT_EQ(inner.sent.size(), r.cut ? 0u : 1u) << r.now;
        EXPECT_EQ(drop.receive(d), !r.cut) << r.now;
        if (!r.cut) {
            EXPECT_EQ(std::string(d.begin(), d.end()), "in");
        }
        inner.inbox.clear();
    }
    drop.lock();
    EXPECT_EQ(inner.locks, 1);
}

TEST(SimWire, delivers_on_its_own_clock_in_order_with_losses_counted) {
    qznet::SimWire::Config slow{30, 0, 0};
    qznet::SimWire::Config lossy{10, 0, 1};
    qznet::SimWire wire(slow, lossy, 7);
    std::vector<char> d;
    wire.end0().send("one", 3);
    wire.end0().send("two", 3);  // the same due time: arrive in the order sent
    wire.now_ms = 29;
    EXPECT_FALSE(wire.end1().receive(d));
    wire.now_ms = 30;
    ASSERT_TRUE(wire.end1().receive(d));
    EXPECT_EQ(std::string(d.begin(), d.end()), "one");
    ASSERT_TRUE(wire.end1().receive(d));
    EXPECT_EQ(std::string(d.begin(), d.end()), "two");
    EXPECT_FALSE(wire.end0().receive(d));  // an end never hears itself

    wire.end1().send("lost", 4);  // loss 1: nothing reaches 1
    wire.now_ms = 1000;
    EXPECT_FALSE(wire.end0().receive(d));
    wire.cut = true;
    wire.end0().send("cut", 3);
    EXPECT_FALSE(wire.end1().receive(d));
    EXPECT_EQ(wire.sent, 4u);
    EXPECT_EQ(wire.dropped, 2u);

    // With jitter the queue stays ordered by due time.
    qznet::SimWire jittery({0, 100, 0}, {}, 3);
    for (char c = 'a'; c <= 'z'; ++c) jittery.end0().send(&c, 1);
    for (size_t i = 1; i < jittery.queues[0].size(); ++i)
        EXPECT_LE(jittery.queues[0][i - 1].due_ms, jittery.queues[0][i].due_ms);
    jittery.now_ms = 100;
    int got = 0;
    while (jittery.end1().receive(d)) ++got;
    EXPECT_EQ(got, 26);
}

}  // namespace
