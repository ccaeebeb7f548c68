#include "app/online_tests.h"

#include "app/pass_context.h"

// Placeholder until the test drivers land.
void online_test_pass(PassContext&) {}
uint16_t online_test_word(PassContext&, uint16_t word) { return word; }
