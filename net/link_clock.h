// The clock of the lobby-arranged link, its relay client and the test links: steady-clock
// milliseconds as a double. Tests put a clock of their own in its place to step the timers.
#pragma once

namespace qznet {

double link_clock_ms();
// Null puts the steady clock back. Not for use while links run on other threads.
void set_link_clock_for_tests(double (*clock)());

}  // namespace qznet
