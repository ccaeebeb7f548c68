// LEA and PEA in every control mode: the address, the accesses and cycles, the pushes, the
// address error of an odd stack, alu_flags and the interrupt sample point.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"
#include "tests/m68000/instruction_rows.h"

namespace m68ktest {
namespace {

struct address_row {
    std::vector<uint16_t> words;  // PEA's; LEA ...,A1 has 0x43c0 in the place of 0x4840
    uint32_t address;
    const char* lea_sequence;
    uint64_t lea_cycles;
    const char* pea_sequence;
    uint64_t pea_cycles;
};

// A0 is 0x3000, D1 4.
TEST(AddressLoads, every_mode_forms_its_address_in_its_cycles) {
    const address_row rows[] = {
        {{0x4850}, 0x3000, "p", 4, "p w w", 12},
        {{0x4868, 0x0010}, 0x3010, "p p", 8, "p p w w", 16},
        {{0x4870, 0x1004}, 0x3008, "i2 p i2 p", 12, "i2 p i2 p w w", 20},
        {{0x4878, 0x8000}, 0xffff8000, "p p", 8, "p w w p", 16},
        {{0x4879, 0x1234, 0x5678}, 0x12345678, "p p p", 12, "p p w w p", 20},
        {{0x487a, 0x0100}, 0x1102, "p p", 8, "p p w w", 16},
        {{0x487b, 0x1004}, 0x100a, "i2 p i2 p", 12, "i2 p i2 p w w", 20},
    };
    for (const address_row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.words[0]);
        const uint32_t next = 0x1000 + 2 * uint32_t(row.words.size());
        for (const bool push : {false, true}) {
            machine m;
            std::vector<uint16_t> words = row.words;
            if (!push) words[0] = uint16_t(words[0] - 0x4840 + 0x43c0);
            place_at_0x1000(m, 0x2700, words, {{a0, 0x3000}, {d1, 4}, {a1, 0xaaaaaaaa}}, {});
            const run_result r = run_whole(m);
            EXPECT_EQ(bus_sequence(r), push ? row.pea_sequence : row.lea_sequence);
            EXPECT_EQ(r.cycles, push ? row.pea_cycles : row.lea_cycles);
            EXPECT_EQ(m.cpu.pc, next + 2);
            EXPECT_EQ(m.cpu.next_opcode, nop);
            if (push) {
                EXPECT_EQ(m.cpu.regs[ssp], 0x7ffcu);
                EXPECT_EQ(m.bus.word(0x7ffc), row.address >> 16);
                EXPECT_EQ(m.bus.word(0x7ffe), row.address & 0xffff);
                EXPECT_EQ(m.cpu.regs[a1], 0xaaaaaaaau);
            } else {
                EXPECT_EQ(m.cpu.regs[a1], row.address);
            }
        }
    }
}

TEST(AddressLoads, registers_are_read_before_they_change) {
    const traced_row rows[] = {
        {"lea (A3),A3", 0x2700, {0x47d3}, {{a3, 0x3001}}, {}, {"r program 001004 ffff 0000"}, {{a3, 0x3001}}, 0x2700},
        {"lea (0,A3,A3.L),A3",
         0x2700,
         {0x47f3, 0xb800},
         {{a3, 0x3000}},
         {},
         {"r program 001004 ffff 4e71", "r program 001006 ffff 0000"},
         {{a3, 0x6000}},
         0x2700},
        {"lea into A7 loads the supervisor stack pointer",
         0x2700,
         {0x4fd0},
         {{a0, 0x5000}, {usp, 0x7000}},
         {},
         {"r program 001004 ffff 0000"},
         {{ssp, 0x5000}, {usp, 0x7000}},
         0x2700},
        {"pea (A7) pushes the stack pointer from before",
         0x2700,
         {0x4857},
         {},
         {},
         {"r program 001004 ffff 0000", "w data 007ffc ffff 0000", "w data 007ffe ffff 8000"},
         {{ssp, 0x7ffc}},
         0x2700},
        {"pea (0xfffe).W",
         0x2700,
         {0x4878, 0xfffe},
         {},
         {},
         {"r program 001004 ffff 4e71", "w data 007ffc ffff ffff", "w data 007ffe ffff fffe",
          "r program 001006 ffff 0000"},
         {{ssp, 0x7ffc}},
         0x2700},
        {"pea (1,A0) at an odd address does not fault",
         0x2700,
         {0x4868, 0x0001},
         {{a0, 0x3000}},
         {},
         {"r program 001004 ffff 4e71", "r program 001006 ffff 0000", "w data 007ffc ffff 0000",
          "w data 007ffe ffff 3001"},
         {{ssp, 0x7ffc}},
         0x2700},
    };
    for (const traced_row& row : rows) run_traced(row);
}

TEST(AddressLoads, lea_absolute_long_writes_the_register_in_halves) {
    machine m;
    place_at_0x1000(m, 0x2700, {0x43f9, 0x1234, 0x5678}, {{a1, 0xaaaabbbb}}, {});
    m.cpu.cycles_requested = m.cpu.cycles = 4;  // the read of the low word
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[a1], 0x1234bbbbu);
    m.cpu.cycles_requested = m.cpu.cycles = 8;
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[a1], 0x12345678u);
}

TEST(AddressLoads, alu_flags_of_pea_and_of_the_index_modes) {
    const struct {
        const char* what;
        std::vector<uint16_t> words;
        uint16_t sr;
        uint16_t alu_flags;  // 0x00ff: left as it was
    } rows[] = {
        {"pea (A0) with A0 = 0x10000: X and Z", {0x4850}, 0x2710, 0x0014},
        {"pea (A0) with X clear", {0x4850}, 0x2700, 0x0004},
        {"pea (16,A0): the address, not the displacement", {0x4868, 0x8000}, 0x2700, 0x0008},
        {"pea (xxx).W leaves them", {0x4878, 0x0000}, 0x2700, 0x00ff},
        {"pea (xxx).L leaves them", {0x4879, 0x0000, 0x0000}, 0x2700, 0x00ff},
        {"lea (-2,A0,D1.W),A1: N of the displacement byte", {0x43f0, 0x10fe}, 0x2710, 0x0008},
        {"lea (0,A0,D1.W),A1: Z", {0x43f0, 0x1000}, 0x2710, 0x0004},
        {"lea (16,A0),A1 leaves them", {0x43e8, 0x0010}, 0x2710, 0x00ff},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        place_at_0x1000(m, row.sr, row.words, {{a0, 0x10000}}, {});
        m.cpu.alu_flags = 0x00ff;
        run_whole(m);
        EXPECT_EQ(m.cpu.alu_flags, row.alu_flags);
    }
}

// In user mode, so that the frame goes to an even stack.
TEST(AddressLoads, pea_faults_on_an_odd_stack_after_its_first_push) {
    const fault_row rows[] = {
        {"pea (A0): pc at the word after the next opcode",
         {0x4850},
         {{a0, 0x3000}, {usp, 0x7001}},
         12,
         0x1004,
         0x6ffd,
         0x01,
         0x4850,
         0x0000,
         {{usp, 0x6ffd}},
         0x0000},
        {"pea (16,A0)",
         {0x4868, 0x0010},
         {{a0, 0x3000}, {usp, 0x7001}},
         16,
         0x1006,
         0x6ffd,
         0x01,
         0x4868,
         0x0000,
         {{usp, 0x6ffd}},
         0x0000},
        {"pea (xxx).W: pc at the next opcode",
         {0x4878, 0x3000},
         {{usp, 0x7001}},
         12,
         0x1004,
         0x6ffd,
         0x01,
         0x4878,
         0x0000,
         {{usp, 0x6ffd}},
         0x0000},
        {"pea (xxx).L",
         {0x4879, 0x0000, 0x3000},
         {{usp, 0x7001}},
         16,
         0x1006,
         0x6ffd,
         0x01,
         0x4879,
         0x0000,
         {{usp, 0x6ffd}},
         0x0000},
    };
    for (const fault_row& row : rows) run_fault(row);
}

TEST(AddressLoads, pea_samples_the_interrupt_state_before_its_last_push) {
    const sample_row rows[] = {
        {"pea (A0): during the first push", {0x4850}, 1, true},
        {"pea (A0): during the second push, its last access", {0x4850}, 2, false},
        {"pea (xxx).W: during the second push", {0x4878, 0x3000}, 2, true},
        {"pea (xxx).W: during the final prefetch", {0x4878, 0x3000}, 3, false},
    };
    for (const sample_row& row : rows) run_sample(row);
}

}  // namespace
}  // namespace m68ktest
