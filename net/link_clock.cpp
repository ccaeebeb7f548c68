#include "net/link_clock.h"

#include <atomic>
#include <chrono>

namespace qznet {
namespace {

std::atomic<double (*)()> replacement{nullptr};

}  // namespace

double link_clock_ms() {
    if (double (*clock)() = replacement.load(std::memory_order_relaxed)) return clock();
    return double(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                   .count()) /
           1e6;
}

void set_link_clock_for_tests(double (*clock)()) { replacement.store(clock); }

}  // namespace qznet
