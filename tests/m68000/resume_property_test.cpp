// Every built state keeps the resume property with random operands: a run sliced anywhere makes
// the same accesses at the same cycles and ends in the same record as a run in one slice.
#include <gtest/gtest.h>

#include "m68000/m68000_states.h"
#include "tests/m68000/harness.h"

namespace m68ktest {
namespace {

constexpr unsigned shards = 8;
constexpr int trials_per_state = 12;

// An instruction may leave the active stack pointer odd (ADDA to A7 with an odd operand). An
// exception that follows it then faults on its own frame again and again and never reaches a
// boundary, so such a situation is drawn again.
void randomise_ending_at_a_boundary(machine& m, std::mt19937& rng, m68000_record::exec_state state)
{
    for (int draw = 0; draw < 16; ++draw) {
        randomise(m, rng, state);
        const m68000_record start = m.cpu;
        m.bus.start_journal();
        const run_result probe = run_instruction(m, {5000}, 5000);
        const bool stack_odd = (m.cpu.regs[m.cpu.sp_index] & 1) != 0;
        m.bus.roll_back();
        static_cast<m68000_record&>(m.cpu) = start;
        if (probe.boundary || !stack_odd)
            return;
    }
}

class ResumeProperty : public ::testing::TestWithParam<unsigned> {};

TEST_P(ResumeProperty, every_built_state_resumes_after_any_access)
{
    machine m;
    std::mt19937 rng(0x68000 + GetParam());
    m.bus.fill_random(rng);
    unsigned tested = 0;
    for (unsigned state = GetParam(); state < m68000_record::state_count; state += shards) {
        // The halted state spends every slice and never reaches a boundary.
        if (state == m68000_record::halted_state || !is_built(m.cpu, state))
            continue;
        ++tested;
        for (int trial = 0; trial < trials_per_state; ++trial) {
            randomise_ending_at_a_boundary(m, rng, m68000_record::exec_state(state));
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
