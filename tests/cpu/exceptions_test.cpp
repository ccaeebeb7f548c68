// Entering exceptions, the interrupt order, MSR writes, and the instructions that enter and
// leave exceptions.
#include <gtest/gtest.h>

#include "tests/cpu/assembler.h"
#include "tests/cpu/harness.h"

namespace ppctest {
namespace {

class Exceptions : public ::testing::Test {
protected:
    Harness harness;
};

// EE, FP, ME, IP, IR, DR and RI set: SRR1 keeps them, the handler runs with ME and IP alone.
constexpr uint32_t msr_busy = 0xB072;

TEST_F(Exceptions, each_type_saves_srr0_srr1_and_enters_its_vector) {
    struct Row {
        int type;
        uint32_t vector;
        uint32_t srr0;
        uint32_t srr1;
    };
    const Row rows[] = {
        {ppc::exception_external, 0xFFF00500, 0x1004, msr_busy},
        {ppc::exception_decrementer, 0xFFF00900, 0x1004, msr_busy},
        {ppc::exception_program, 0xFFF00700, 0x1000, msr_busy | 0x20000},  // the trapping instruction
        {ppc::exception_system_call, 0xFFF00C00, 0x1004, msr_busy},
        {ppc::exception_system_management, 0xFFF01400, 0x1004, msr_busy},
        {ppc::exception_data_storage, 0xFFF00300, 0x1004, msr_busy},
        {ppc::exception_instruction_storage, 0xFFF00400, 0x1004, msr_busy},
        {9, 0xFFF00000, 0x1004, msr_busy},
    };
    for (const Row& row : rows) {
        ppc::Cpu& cpu = harness.cpu();
        harness.restart();
        cpu.pc = 0x1000;
        cpu.next_pc = 0x1004;
        cpu.msr = msr_busy;
        cpu.raise_exception(row.type);
        EXPECT_EQ(cpu.next_pc, row.vector) << "type " << row.type;
        EXPECT_EQ(cpu.srr0, row.srr0) << "type " << row.type;
        EXPECT_EQ(cpu.srr1, row.srr1) << "type " << row.type;
        EXPECT_EQ(cpu.msr, 0x1040u) << "type " << row.type;
        EXPECT_EQ(cpu.error, 0) << "type " << row.type;
    }
    // Without IP the vectors are in low memory; the bits outside 0xFF73 stay out of SRR1.
    harness.restart();
    harness.cpu().msr = 0x00FE8100;
    harness.cpu().raise_exception(ppc::exception_system_call);
    EXPECT_EQ(harness.cpu().next_pc, 0xC00u);
    EXPECT_EQ(harness.cpu().srr1, 0x8100u);
    EXPECT_EQ(harness.cpu().msr, 0x00FA0000u);
}

TEST_F(Exceptions, interrupts_wait_for_ee_and_clear_only_their_own_bits) {
    ppc::Cpu& cpu = harness.cpu();
    for (int type : {ppc::exception_external, ppc::exception_decrementer, ppc::exception_system_management}) {
        harness.restart();
        cpu.msr = 0x40;
        cpu.pending = 7;
        cpu.raise_exception(type);
        EXPECT_EQ(cpu.next_pc, Harness::code_address) << "type " << type;
        EXPECT_EQ(cpu.pending, 7u) << "type " << type;
    }
    struct Row {
        uint32_t pending_before;
        uint32_t vector;
        uint32_t pending_after;
    };
    // External first (a level: it stays pending), then decrementer, then system management.
    const Row rows[] = {
        {7, 0xFFF00500, 7},
        {6, 0xFFF00900, 4},
        {4, 0xFFF01400, 0},
        {0, Harness::code_address, 0},
    };
    for (const Row& row : rows) {
        harness.restart();
        cpu.msr = 0x8040;
        cpu.pending = row.pending_before;
        cpu.check_interrupts();
        EXPECT_EQ(cpu.next_pc, row.vector) << "pending " << row.pending_before;
        EXPECT_EQ(cpu.pending, row.pending_after) << "pending " << row.pending_before;
    }
    harness.restart();
    cpu.msr = 0x8040;
    cpu.pending = 4;
    cpu.raise_exception(ppc::exception_data_storage);
    EXPECT_EQ(cpu.pending, 0u);
}

TEST_F(Exceptions, external_line_then_mtmsr_setting_ee) {
    ppc::Cpu& cpu = harness.cpu();
    harness.restart();
    harness.place({encode("mtmsr r3"), encode("nop")});
    cpu.set_external_interrupt(true);
    EXPECT_EQ(cpu.pending, 1u);
    EXPECT_EQ(cpu.next_pc, Harness::code_address);
    harness.set({{"r3", 0x8040}});
    cpu.run(1);
    EXPECT_EQ(cpu.next_pc, 0xFFF00500u);
    EXPECT_EQ(cpu.srr0, 0x1004u);
    EXPECT_EQ(cpu.srr1, 0x8040u);
    EXPECT_EQ(cpu.pending, 1u);
    cpu.set_external_interrupt(false);
    EXPECT_EQ(cpu.pending, 0u);

    // With EE already set the line is taken at once.
    harness.restart();
    cpu.msr = 0x8000;
    cpu.set_external_interrupt(true);
    EXPECT_EQ(cpu.next_pc, 0x500u);
}

TEST_F(Exceptions, little_endian_modes_latch_an_error) {
    ppc::Cpu& cpu = harness.cpu();
    harness.restart();
    cpu.set_msr(0x8001);
    EXPECT_STREQ(cpu.error_text, "little-endian mode, MSR 00008001 at PC 00001000");
    EXPECT_EQ(cpu.msr, 0x8001u);  // stored all the same

    harness.restart();
    cpu.set_msr(0x10000);
    EXPECT_STREQ(cpu.error_text, "little-endian mode, MSR 00010000 at PC 00001000");

    // An exception taken with ILE set enters little-endian mode.
    harness.restart();
    cpu.msr = 0x18040;
    cpu.raise_exception(ppc::exception_system_call);
    EXPECT_EQ(cpu.msr, 0x10041u);
    EXPECT_STREQ(cpu.error_text, "little-endian mode, MSR 00010041 at PC 00001000");
}

TEST_F(Exceptions, sc_and_traps) {
    run_cases(harness,
              {
                  {"sc", {{"msr", 0x8040}}, {{"pc", 0xFFF00C00}, {"srr0", 0x1004}, {"srr1", 0x8040}, {"msr", 0x40}}},
                  {"tw 31,r0,r0", {}, {{"pc", 0xFFF00700}, {"srr0", 0x1000}, {"srr1", 0x20040}}},
                  {"twi 4,r3,5", {{"r3", 5}}, {{"pc", 0xFFF00700}}},
                  {"twi 4,r3,5", {{"r3", 6}}, {{"pc", 0x1004}}},
                  {"tw 16,r3,r4", {{"r3", 0xFFFFFFFF}, {"r4", 1}}, {{"pc", 0xFFF00700}}},  // signed less
                  {"tw 2,r3,r4", {{"r3", 0xFFFFFFFF}, {"r4", 1}}, {{"pc", 0x1004}}},       // unsigned less: no
                  {"tw 1,r3,r4", {{"r3", 0xFFFFFFFF}, {"r4", 1}}, {{"pc", 0xFFF00700}}},   // unsigned greater
                  {"tw 8,r3,r4", {{"r3", 1}, {"r4", 0xFFFFFFFF}}, {{"pc", 0xFFF00700}}},   // signed greater
                  {"tw 2,r3,r4", {{"r3", 1}, {"r4", 0xFFFFFFFF}}, {{"pc", 0xFFF00700}}},   // unsigned less
                  {"tw 27,r3,r4", {{"r3", 3}, {"r4", 3}}, {{"pc", 0x1004}}},               // all but equal
                  {"twi 0,r3,0", {}, {{"pc", 0x1004}}},
              });
}

TEST_F(Exceptions, rfi_restores_msr_takes_what_is_pending_and_checks_the_target) {
    run_cases(harness, {
                           {"rfi", {{"srr0", 0x2003}, {"srr1", 0x8040}}, {{"pc", 0x2000}, {"msr", 0x8040}}},
                           {"rfi", {{"srr0", 0xFFF00200}, {"srr1", 0x40}}, {{"pc", 0xFFF00200}, {"msr", 0x40}}},
                           {"rfi", {{"srr0", 0x900000}, {"srr1", 0x40}}, {{"pc", 0x900000}, {"error", 1}}},
                           {"rfi", {{"srr0", 0x2000}, {"srr1", 0x8041}}, {{"msr", 0x8041}, {"error", 1}}},
                       });
    ppc::Cpu& cpu = harness.cpu();
    harness.restart();
    cpu.srr0 = 0x2000;
    cpu.srr1 = 0x8040;
    cpu.pending = 1;
    harness.execute(encode("rfi"));
    EXPECT_EQ(cpu.next_pc, 0xFFF00500u);
    EXPECT_EQ(cpu.srr0, 0x2000u);  // the interrupt returns where rfi was going
    EXPECT_EQ(cpu.msr, 0x40u);

    harness.restart();
    cpu.srr0 = 0x900000;
    cpu.srr1 = 0x40;
    harness.execute(encode("rfi"));
    EXPECT_STREQ(cpu.error_text, "PC out of bounds: 00900000 at PC 00001000");
}

}  // namespace
}  // namespace ppctest
