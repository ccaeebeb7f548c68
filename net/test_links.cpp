#include "net/test_links.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "net/link_clock.h"

namespace qznet {

std::unique_ptr<LagLink> LagLink::from_env(Link* inner) {
    const char* text = std::getenv("QZ3_NET_LAG");
    if (!text || !*text) return nullptr;
    // Like "%lf,%lf,..." but in the C locale whatever the process's is: reading stops at the
    // first thing that is not a number or a separating comma.
    double values[6] = {};
    const char* p = text;
    const char* end = text + std::char_traits<char>::length(text);
    for (int i = 0; i < 6; ++i) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        if (p < end && *p == '+') ++p;
        const auto [next, error] = std::from_chars(p, end, values[i]);
        if (error != std::errc()) break;
        p = next;
        if (p >= end || *p != ',') break;
        ++p;
    }
    return std::make_unique<LagLink>(inner, values[0], values[1], values[2], values[3], values[4], values[5]);
}

LagLink::LagLink(Link* inner, double delay_ms, double jitter_ms, double loss, double spike_every_s, double spike_ms,
                 double spike_for_s)
    : inner(inner),
      delay_ms(delay_ms),
      jitter_ms(jitter_ms),
      loss(loss),
      spike_every_s(spike_every_s),
      spike_ms(spike_ms),
      spike_for_s(spike_for_s),
      start_ms(link_clock_ms()) {}

double LagLink::next_random() {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) * (1.0 / 16777216.0);
}

void LagLink::send(const char* data, int length) {
    flush();
    if (length < 0) return;
    if (loss > next_random()) return;
    const double now = link_clock_ms();
    double delay = delay_ms + next_random() * jitter_ms;
    if (spike_every_s > 0) {
        const double t = std::fmod((now - start_ms) / 1000, spike_every_s);
        if (t >= spike_every_s - spike_for_s) delay = spike_ms + next_random() * jitter_ms;
    }
    queue.push_back({now + delay, std::vector<char>(data, data + length)});
    flush();
}

void LagLink::flush() {
    const double now = link_clock_ms();
    for (auto q = queue.begin(); q != queue.end();) {
        if (q->due_ms <= now) {
            inner->send(q->bytes.data(), int(q->bytes.size()));
            q = queue.erase(q);
        } else {
            ++q;
        }
    }
}

bool LagLink::receive(std::vector<char>& out) {
    flush();
    return inner->receive(out);
}

void LagLink::lock() { inner->lock(); }

std::string LagLink::describe() const {
    char line[160];
    std::snprintf(line, sizeof line,
                  "(test) packets sent %.0f ms late, jitter %.0f, %.0f%% lost; every %.0f s %.0f ms for %.1f s",
                  delay_ms, jitter_ms, loss * 100, spike_every_s, spike_ms, spike_for_s);
    return line;
}

SimWire::SimWire(const Config& direction0, const Config& direction1, uint32_t seed)
    : config{direction0, direction1}, generator(seed) {
    ends[0] = std::make_unique<End>(this, 0);
    ends[1] = std::make_unique<End>(this, 1);
}

SimWire::~SimWire() = default;

double SimWire::draw() { return std::generate_canonical<double, 53>(generator); }

void SimWire::push(int side, const char* data, int length) {
    ++sent;
    if (cut) {
        ++dropped;
        return;
    }
    const Config& c = config[side & 1];
    if (c.loss > draw()) {
        ++dropped;
        return;
    }
    const double due = now_ms + c.delay_ms + draw() * c.jitter_ms;
    std::deque<Queued>& q = queues[side & 1];
    auto at = q.begin();
    while (at != q.end() && at->due_ms <= due) ++at;
    q.insert(at, {due, std::vector<char>(data, data + std::max(length, 0))});
}

bool SimWire::pop(int direction, std::vector<char>& out) {
    std::deque<Queued>& q = queues[direction & 1];
    if (q.empty() || q.front().due_ms > now_ms) return false;
    out = std::move(q.front().bytes);
    q.pop_front();
    return true;
}

void SimWire::End::send(const char* data, int length) { wire->push(side, data, length); }

bool SimWire::End::receive(std::vector<char>& out) { return wire->pop(side ^ 1, out); }

}  // namespace qznet

bool DropLink::cut_now() const {
    const double now = qznet::link_clock_ms();
    return from_ms <= now && now < until_ms;
}

void DropLink::send(const char* data, int length) {
    if (!cut_now()) inner->send(data, length);
}

bool DropLink::receive(std::vector<char>& out) {
    for (;;) {
        if (!inner->receive(out)) return false;
        if (!cut_now()) return true;
    }
}
