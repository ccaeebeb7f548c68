// The online and Zavid 2 test drivers: environment variables that start an online activity on
// pass 60, leave a room at a given pass, play as a simple opponent, and tell the story of a
// Zavid 2 room in screenshots, optionally following a timed schedule of menu and room actions.
// Everything is off unless its variable is set.
#pragma once

#include <cstdint>

struct PassContext;

// The pass's online tests, in the test step near the start of the pass.
void online_test_pass(PassContext& pass);
// The test opponent: the local input word of one online frame, changed as the variables ask.
uint16_t online_test_word(PassContext& pass, uint16_t word);
