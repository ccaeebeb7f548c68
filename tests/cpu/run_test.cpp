// The run loop: budgets, the start-of-run checks, errors ending a run, fetches outside the
// program ranges, the trace, and the offer of each address to the dudodiiler.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/cpu/assembler.h"
#include "tests/cpu/harness.h"

namespace ppctest {
namespace {

class Run : public ::testing::Test {
protected:
    Harness harness;
};

TEST_F(Run, budgets_of_zero_or_less_run_nothing_but_check_interrupts) {
    ppc::Cpu& cpu = harness.cpu();
    for (int32_t budget : {0, -5}) {
        harness.restart();
        harness.place({encode("li r3,1")});
        cpu.msr = 0x8040;
        cpu.pending = ppc::pending_external;
        EXPECT_EQ(cpu.run(budget), 0u);
        EXPECT_EQ(cpu.gpr[3], 0u);
        EXPECT_EQ(cpu.next_pc, 0xFFF00500u);
        EXPECT_EQ(cpu.total_cycles, 0u);
        EXPECT_EQ(cpu.cycles_left, 0);
        EXPECT_EQ(cpu.run_budget, 0);
    }
}

TEST_F(Run, a_pending_interrupt_is_taken_before_the_first_instruction) {
    ppc::Cpu& cpu = harness.cpu();
    harness.place({encode("li r3,1")});
    std::memcpy(&harness.bus().rom[0x700900], &harness.bus().ram[0x1000], 4);
    cpu.msr = 0x8040;
    cpu.pending = ppc::pending_decrementer;
    EXPECT_EQ(cpu.run(1), 1u);
    EXPECT_EQ(cpu.srr0, 0x1000u);
    EXPECT_EQ(cpu.next_pc, 0xFFF00904u);  // the one instruction ran in the handler
    EXPECT_EQ(cpu.gpr[3], 1u);
    EXPECT_EQ(cpu.pending, 0u);
}

TEST_F(Run, an_error_ends_the_run_after_the_failing_instruction) {
    ppc::Cpu& cpu = harness.cpu();
    harness.place(encode_all({"nop", "nop", ".long 0", "nop"}));
    EXPECT_EQ(cpu.run(100), 3u);
    EXPECT_STREQ(cpu.error_text, "invalid instruction 00000000 at PC 00001008");
    EXPECT_EQ(cpu.total_cycles, 3u);
    EXPECT_EQ(cpu.next_pc, 0x100Cu);
    // A latched error stops every later run before its first instruction.
    EXPECT_EQ(cpu.run(100), 0u);
    EXPECT_EQ(cpu.total_cycles, 3u);
}

TEST_F(Run, fetching_outside_the_program_ranges_latches_pc_out_of_bounds) {
    ppc::Cpu& cpu = harness.cpu();
    // A run that starts outside.
    harness.restart();
    cpu.next_pc = 0x800000;
    EXPECT_EQ(cpu.run(10), 0u);
    EXPECT_STREQ(cpu.error_text, "PC out of bounds: 00800000 at PC 00001000");

    // Sequential flow off the end of RAM.
    harness.restart();
    harness.place({encode("nop")}, 0x7FFFFC);
    cpu.pc = cpu.next_pc = 0x7FFFFC;
    EXPECT_EQ(cpu.run(10), 1u);
    EXPECT_STREQ(cpu.error_text, "PC out of bounds: 00800000 at PC 007FFFFC");

    // The low two bits of an instruction address are not there: no fetch runs past RAM.
    harness.restart();
    harness.place({encode("li r3,9")}, 0x7FFFFC);
    cpu.pc = cpu.next_pc = 0x7FFFFE;
    EXPECT_EQ(cpu.run(1), 1u);
    EXPECT_EQ(cpu.gpr[3], 9u);
}

TEST_F(Run, after_reset_the_first_instruction_comes_from_rom_offset_0x700100) {
    ppc::Cpu& cpu = harness.cpu();
    harness.restart();
    uint32_t word = encode("li r3,7");
    std::memcpy(&harness.bus().rom[0x700100], &word, 4);
    cpu.reset();
    EXPECT_EQ(cpu.run(1), 1u);
    EXPECT_EQ(cpu.gpr[3], 7u);
    EXPECT_EQ(cpu.pc, 0xFFF00100u);
}

TEST_F(Run, trace_prints_the_registers_at_its_address) {
    ppc::Cpu& cpu = harness.cpu();
    harness.place(encode_all({"li r3,3", "li r4,4", "li r5,5"}));
    cpu.trace_address = 0x1004;
    cpu.lr = 0x1234;
    ::testing::internal::CaptureStderr();
    cpu.run(3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "pc 00001004 r3 00000003 r4 00000000 r5 00000000 r6 00000000 r7 00000000 r8 00000000 LR 00001234\n");
}

// A dudodiiler over 0-0x2000 that "runs" the instruction at the next address itself when it is
// at 0x1008 or above: it counts in r20 and moves on by one instruction and one cycle.
class CountingDudodiiler : public ppc::Dudodiiler {
public:
    CountingDudodiiler() {
        flags.assign(0x2000 / 4, 1);
        compiled_range = 0x2000;
        compiled_flags = flags.data();
    }
    bool enter(ppc::Cpu& cpu) override {
        offered.push_back(cpu.next_pc);
        if (cpu.next_pc < 0x1008) return false;
        cpu.pc = cpu.next_pc;
        cpu.next_pc += 4;
        cpu.gpr[20] += 1;
        cpu.cycles_left -= 1;
        return true;
    }
    void note_write(uint32_t) override {}
    void revalidate() override {}

    std::vector<uint8_t> flags;
    std::vector<uint32_t> offered;
};

TEST_F(Run, each_address_is_offered_to_the_dudodiiler_first) {
    ppc::Cpu& cpu = harness.cpu();
    CountingDudodiiler rec;
    harness.place(encode_all({"addi r3,r3,1", "addi r3,r3,1", "addi r3,r3,1", "addi r3,r3,1"}));
    cpu.rec = &rec;
    EXPECT_EQ(cpu.run(4), 4u);
    EXPECT_EQ(cpu.gpr[3], 2u);   // interpreted: 0x1000 and 0x1004
    EXPECT_EQ(cpu.gpr[20], 2u);  // "native": 0x1008 and 0x100C
    EXPECT_EQ(rec.offered, (std::vector<uint32_t>{0x1000, 0x1004, 0x1008, 0x100C}));
    EXPECT_EQ(cpu.total_cycles, 4u);

    // Past the compiled range nothing is offered.
    harness.restart();
    cpu.rec = &rec;
    rec.offered.clear();
    harness.place({encode("b .")}, 0x3000);
    cpu.pc = cpu.next_pc = 0x3000;
    cpu.run(10);
    EXPECT_TRUE(rec.offered.empty());
}

}  // namespace
}  // namespace ppctest
