// MOVEP: every other byte of memory, in one byte lane, most significant first.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"
#include "tests/m68000/instruction_rows.h"

namespace m68ktest {
namespace {

TEST(Movep, moves_bytes_through_one_lane_without_flags) {
    const traced_row rows[] = {
        {"movep.w D1,(1,A2): the lower lane",
         0x271f,
         {0x038a, 0x0001},
         {{d1, 0xaabb1234}, {a2, 0x3000}},
         {{0x3000, 0xeeee}, {0x3002, 0xeeee}},
         {"r program 001004 ffff 4e71", "w data 003000 00ff 1212", "w data 003002 00ff 3434",
          "r program 001006 ffff 0000"},
         {{a2, 0x3000}},
         0x271f,
         {{0x3000, 0xee12}, {0x3002, 0xee34}}},
        {"movep.l D1,(0,A2): the upper lane, four bytes",
         0x2700,
         {0x03ca, 0x0000},
         {{d1, 0x12345678}, {a2, 0x3000}},
         {{0x3000, 0xeeee}, {0x3006, 0xeeee}},
         {"r program 001004 ffff 4e71", "w data 003000 ff00 1212", "w data 003002 ff00 3434", "w data 003004 ff00 5656",
          "w data 003006 ff00 7878", "r program 001006 ffff 0000"},
         {},
         0x2700,
         {{0x3000, 0x12ee}, {0x3006, 0x78ee}}},
        {"movep.w (-2,A7),D1 replaces only the low word",
         0x2700,
         {0x030f, 0xfffe},
         {{d1, 0xaabbccdd}},
         {{0x7ffe, 0x8011}, {0x8000, 0x0022}},
         {"r program 001004 ffff 4e71", "r data 007ffe ff00 8011", "r data 008000 ff00 0022",
          "r program 001006 ffff 0000"},
         {{d1, 0xaabb8000}, {ssp, 0x8000}},
         0x2700},
        {"movep.l (1,A2),D1",
         0x2700,
         {0x034a, 0x0001},
         {{a2, 0x3000}},
         {{0x3000, 0x0012}, {0x3002, 0x0034}, {0x3004, 0x0056}, {0x3006, 0x0078}},
         {"r program 001004 ffff 4e71", "r data 003000 00ff 0012", "r data 003002 00ff 0034", "r data 003004 00ff 0056",
          "r data 003006 00ff 0078", "r program 001006 ffff 0000"},
         {{d1, 0x12345678}, {a2, 0x3000}},
         0x2700},
    };
    for (const traced_row& row : rows) run_traced(row);
}

TEST(Movep, cycles_and_the_interrupt_sample_after_the_last_byte) {
    const struct {
        uint16_t opcode;
        const char* sequence;
        uint64_t cycles;
    } forms[] = {
        {0x0309, "p r r p", 16}, {0x0349, "p r r r r p", 24}, {0x0389, "p w w p", 16}, {0x03c9, "p w w w w p", 24}};
    for (const auto& form : forms) {
        machine m;
        place_at_0x1000(m, 0x2700, {form.opcode, 0x0010}, {{a1, 0x3000}}, {});
        const run_result r = run_whole(m);
        EXPECT_EQ(bus_sequence(r), form.sequence);
        EXPECT_EQ(r.cycles, form.cycles);
    }
    const sample_row rows[] = {
        {"movep.l D1,(16,A1): during the last byte", {0x03c9, 0x0010}, 4, true},
        {"movep.l D1,(16,A1): during the final prefetch", {0x03c9, 0x0010}, 5, false},
        {"movep.w (16,A1),D1: during the last byte", {0x0309, 0x0010}, 2, true},
    };
    for (const sample_row& row : rows) run_sample(row);
}

TEST(Movep, a_slice_between_the_bytes_of_a_pair_keeps_the_first_in_data_in) {
    machine m;
    place_at_0x1000(m, 0x2700, {0x0309, 0x0000}, {{a1, 0x3000}, {d1, 0xffffffff}},
                    {{0x3000, 0xab00}, {0x3002, 0xcd00}});
    m.cpu.cycles_requested = m.cpu.cycles = 8;  // the next opcode and the first byte
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[d1], 0xffffffffu);
    m.cpu.cycles_requested = m.cpu.cycles = 8;
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[d1], 0xffffabcdu);
}

}  // namespace
}  // namespace m68ktest
