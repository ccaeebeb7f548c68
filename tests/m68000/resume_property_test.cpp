// Every state keeps the resume property with random operands: a run sliced anywhere makes
// the same accesses at the same cycles and ends in the same record as a run in one slice.
#include <gtest/gtest.h>

#include "m68000/m68000_states.h"
#include "tests/m68000/harness.h"

namespace m68ktest {
namespace {

constexpr unsigned shards = 8;
constexpr int trials_per_state = 12;

// An instruction can leave the supervisor stack pointer odd (MOVEA to A7, a MOVEM load, UNLK);
// an exception after it then faults on its own frame again and again and never reaches a
// boundary. Such a draw says nothing about the instruction, so it is drawn again.
bool leaves_an_odd_stack_for_an_exception(machine& m)
{
    const m68000_record start = m.cpu;
    m.bus.start_journal();
    const run_result whole = run_whole(m, 4000);
    m.bus.roll_back();
    static_cast<m68000_record&>(m.cpu) = start;
    return !whole.boundary && (whole.record.regs[16] & 1) != 0;
}

class ResumeProperty : public ::testing::TestWithParam<unsigned> {};

TEST_P(ResumeProperty, every_state_resumes_after_any_access)
{
    machine m;
    std::mt19937 rng(0x68000 + GetParam());
    m.bus.fill_random(rng);
    unsigned tested = 0;
    for (unsigned state = GetParam(); state < m68000_record::state_count; state += shards) {
        // The halted state spends every slice and never reaches a boundary.
        if (state == m68000_record::halted_state)
            continue;
        ++tested;
        for (int trial = 0; trial < trials_per_state; ++trial) {
            randomise(m, rng, m68000_record::exec_state(state));
            for (int draw = 0; draw < 8 && leaves_an_odd_stack_for_an_exception(m); ++draw)
                randomise(m, rng, m68000_record::exec_state(state));
            expect_resumable(m, "state " + std::to_string(state) + " " + m68000_states::name(state) +
                                    ", trial " + std::to_string(trial));
            if (HasFailure())
                return;
        }
    }
    RecordProperty("states", int(tested));
}

INSTANTIATE_TEST_SUITE_P(Shards, ResumeProperty, ::testing::Range(0u, shards));

}  // namespace
}  // namespace m68ktest
