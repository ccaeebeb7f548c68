// Every state keeps the resume property with random operands: a run sliced anywhere makes
// the same accesses at the same cycles and ends in the same record as a run in one slice.
#include <gtest/gtest.h>

#include "m68000/m68000_states.h"
#include "tests/m68000/harness.h"

namespace m68ktest {
namespace {

constexpr unsigned shards = 8;
constexpr int trials_per_state = 12;

class ResumeProperty : public ::testing::TestWithParam<unsigned> {};

TEST_P(ResumeProperty, every_state_resumes_after_any_access) {
    machine m;
    std::mt19937 rng(0x68000 + GetParam());
    m.bus.fill_random(rng);
    unsigned tested = 0;
    for (unsigned state = GetParam(); state < m68000_record::state_count; state += shards) {
        // The halted state spends every slice and never reaches a boundary.
        if (state == m68000_record::halted_state) continue;
        ++tested;
        for (int trial = 0; trial < trials_per_state; ++trial) {
            randomise(m, rng, m68000_record::exec_state(state));
            expect_resumable(m, "state " + std::to_string(state) + " " + m68000_states::name(state) + ", trial " +
                                    std::to_string(trial));
            if (HasFailure()) return;
        }
    }
    RecordProperty("states", int(tested));
}

INSTANTIATE_TEST_SUITE_P(Shards, ResumeProperty, ::testing::Range(0u, shards));

}  // namespace
}  // namespace m68ktest
