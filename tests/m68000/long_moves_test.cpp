// MOVE.L and MOVEA.L: every form's bus sequence and cycles, the flags merged in two halves and
// what an address error in between pushes, the registers shared by source and destination, the
// trace check of some destinations, and the interrupt sample points.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"
#include "tests/m68000/instruction_rows.h"
#include "tests/m68000/move_forms.h"

namespace m68ktest {
namespace {

// Every MOVE.L and MOVEA.L form, with operands that fault nowhere.
const form_row long_forms[] = {
    {321, "p", 4}, {322, "p", 4}, {323, "r r p", 12},
    {324, "r r p", 12}, {325, "i2 r r p", 14}, {326, "p r r p", 16},
    {327, "i2 p r r p", 18}, {328, "p r r p", 16}, {329, "p p r r p", 20},
    {330, "p p p p", 16}, {331, "i2 p p p p", 18}, {332, "p p p", 12},
    {333, "p", 4}, {334, "p", 4}, {335, "r r p", 12},
    {336, "r r p", 12}, {337, "i2 r r p", 14}, {338, "p r r p", 16},
    {339, "i2 p r r p", 18}, {340, "p r r p", 16}, {341, "p p r r p", 20},
    {342, "p p p p", 16}, {343, "i2 p p p p", 18}, {344, "p p p", 12},
    {345, "w w p", 12}, {346, "w w p", 12}, {347, "r r w w p", 20},
    {348, "r r w w p", 20}, {349, "i2 r r w w p", 22}, {350, "p r r w w p", 24},
    {351, "i2 p r r w w p", 26}, {352, "p r r w w p", 24}, {353, "p p r r w w p", 28},
    {354, "p p p w w p", 24}, {355, "i2 p p p w w p", 26}, {356, "p p w w p", 20},
    {357, "w w p", 12}, {358, "w w p", 12}, {359, "r r w w p", 20},
    {360, "r r w w p", 20}, {361, "i2 r r w w p", 22}, {362, "p r r w w p", 24},
    {363, "i2 p r r w w p", 26}, {364, "p r r w w p", 24}, {365, "p p r r w w p", 28},
    {366, "p p p w w p", 24}, {367, "i2 p p p w w p", 26}, {368, "p p w w p", 20},
    {369, "p w w", 12}, {370, "p w w", 12}, {371, "r r p w w", 20},
    {372, "r r p w w", 20}, {373, "i2 r r p w w", 22}, {374, "p r r p w w", 24},
    {375, "i2 p r r p w w", 26}, {376, "p r r p w w", 24}, {377, "p p r r p w w", 28},
    {378, "p p p p w w", 24}, {379, "i2 p p p p w w", 26}, {380, "p p p w w", 20},
    {381, "p w w p", 16}, {382, "p w w p", 16}, {383, "r r p w w p", 24},
    {384, "r r p w w p", 24}, {385, "i2 r r p w w p", 26}, {386, "p r r p w w p", 28},
    {387, "i2 p r r p w w p", 30}, {388, "p r r p w w p", 28}, {389, "p p r r p w w p", 32},
    {390, "p p p p w w p", 28}, {391, "i2 p p p p w w p", 30}, {392, "p p p w w p", 24},
    {393, "i2 p w w p", 18}, {394, "i2 p w w p", 18}, {395, "r r i2 p w w p", 26},
    {396, "r r i2 p w w p", 26}, {397, "i2 r r i2 p w w p", 28}, {398, "p r r i2 p w w p", 30},
    {399, "i2 p r r i2 p w w p", 32}, {400, "p r r i2 p w w p", 30}, {401, "p p r r i2 p w w p", 34},
    {402, "p p p i2 p w w p", 30}, {403, "i2 p p p i2 p w w p", 32}, {404, "p p i2 p w w p", 26},
    {405, "p w w p", 16}, {406, "p w w p", 16}, {407, "r r p w w p", 24},
    {408, "r r p w w p", 24}, {409, "i2 r r p w w p", 26}, {410, "p r r p w w p", 28},
    {411, "i2 p r r p w w p", 30}, {412, "p r r p w w p", 28}, {413, "p p r r p w w p", 32},
    {414, "p p p p w w p", 28}, {415, "i2 p p p p w w p", 30}, {416, "p p p w w p", 24},
    {417, "p p w w p", 20}, {418, "p p w w p", 20}, {419, "r r p w w p p", 28},
    {420, "r r p w w p p", 28}, {421, "i2 r r p w w p p", 30}, {422, "p r r p w w p p", 32},
    {423, "i2 p r r p w w p p", 34}, {424, "p r r p w w p p", 32}, {425, "p p r r p w w p p", 36},
    {426, "p p p p w w p p", 32}, {427, "i2 p p p p w w p p", 34}, {428, "p p p p w w p", 28},
};

TEST(LongMoves, every_form_makes_its_bus_sequence_in_its_cycles)
{
    expect_forms(long_forms);
}

TEST(LongMoves, the_flags_are_those_of_the_long)
{
    const struct {
        uint32_t value;
        uint16_t sr_after;  // from 0x2713: X kept, V and C cleared
    } rows[] = {
        {0x00008000, 0x2710}, {0x00010000, 0x2710}, {0x00000000, 0x2714}, {0x80000000, 0x2718}, {0xffff0000, 0x2718},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.value);
        machine m;
        place_at_0x1000(m, 0x2713, {0x2401}, {{d1, row.value}}, {});  // move.l D1,D2
        const run_result r = run_whole(m);
        EXPECT_EQ(r.cycles, 4u);
        EXPECT_EQ(m.cpu.regs[d2], row.value);
        EXPECT_EQ(m.cpu.sr, row.sr_after);
        EXPECT_EQ(m.cpu.alu_flags, row.sr_after & 0x1f);

        // MOVEA.L writes no flag, and leaves V clear in alu_flags.
        machine n;
        place_at_0x1000(n, 0x2713, {0x2241}, {{d1, row.value}}, {});  // movea.l D1,A1
        run_whole(n);
        EXPECT_EQ(n.cpu.regs[a1], row.value);
        EXPECT_EQ(n.cpu.sr, 0x2713);
        EXPECT_EQ(n.cpu.alu_flags, row.sr_after & 0x1f);
    }
}

// The word at 0x3000 is 0x8000, the one after it 0.
TEST(LongMoves, a_fault_pushes_the_flags_merged_so_far)
{
    const fault_row rows[] = {
        {"move.l (A0)+,D0 before the step", {0x2018}, {{a0, 0x3001}}, 8, 0x1002, 0x3001, 0x15, 0x2018, 0x271f,
         {{a0, 0x3001}, {d0, 0}}, 0x271f},
        {"move.l -(A0),D0 after the step", {0x2020}, {{a0, 0x3005}}, 10, 0x1002, 0x3001, 0x15, 0x2020, 0x271f,
         {{a0, 0x3001}}, 0x271f},
        {"move.l (0x3001).L,D0 with pc at the next opcode", {0x2039, 0x0000, 0x3001}, {}, 16, 0x1006, 0x3001, 0x15,
         0x2039, 0x271f, {}, 0x271f},
        {"move.l (d16,PC),D0 in the program space", {0x203a, 0x1fff}, {}, 12, 0x1002, 0x3001, 0x16, 0x203a, 0x271f, {},
         0x271f},
        {"move.l D0,(A1): nothing merged yet", {0x2280}, {{d0, 0x8000}, {a1, 0x4001}}, 8, 0x1004, 0x4001, 0x05, 0x2280,
         0x271f, {}, 0x271f},
        {"move.l (A0),(A1): the low word's flags", {0x2290}, {{a0, 0x3000}, {a1, 0x4001}}, 16, 0x1004, 0x4001, 0x05,
         0x2290, 0x2714, {}, 0x271f},
        {"move.l D1,(A3)+ leaves A3", {0x26c1}, {{a3, 0x2001}}, 8, 0x1004, 0x2001, 0x05, 0x26c1, 0x2700, {{a3, 0x2001}}},
        {"move.l D1,-(A3): after the prefetch, with the long's flags", {0x2701}, {{d1, 0x12340000}, {a3, 0x2001}}, 12,
         0x1004, 0x1fff, 0x05, 0x2701, 0x2710, {{a3, 0x2001}}, 0x271f},
        {"move.l D0,(17,A1): only the high word merged", {0x2340, 0x0011}, {{d0, 0x8000}, {a1, 0x4000}}, 12, 0x1004,
         0x4011, 0x05, 0x2340, 0x2717, {}, 0x271f},
        {"move.l (A0),(17,A1): the long's flags", {0x2350, 0x0011}, {{a0, 0x3000}, {a1, 0x4000}}, 20, 0x1004, 0x4011,
         0x05, 0x2350, 0x2718, {}, 0x271f},
        {"move.l D0,(1,A1,D2.W)", {0x2380, 0x2001}, {{d0, 0x80000000}, {a1, 0x4000}}, 14, 0x1004, 0x4001, 0x05, 0x2380,
         0x271b, {}, 0x271f},
        {"move.l (A0),(1,A1,D2.W)", {0x2390, 0x2001}, {{a0, 0x3000}, {a1, 0x4000}}, 22, 0x1004, 0x4001, 0x05, 0x2390,
         0x2718, {}, 0x271f},
        {"move.l D0,(0x4011).W", {0x21c0, 0x4011}, {{d0, 0x8000}}, 12, 0x1004, 0x4011, 0x05, 0x21c0, 0x2710, {}, 0x271f},
        {"move.l D1,(0x12345).L with pc at the next opcode", {0x23c1, 0x0001, 0x2345}, {{d1, 0x11111111}}, 16, 0x1006,
         0x12345, 0x05, 0x23c1, 0x2710, {}, 0x271f},
        {"move.l (A0),(0x12345).L with pc at the low address word", {0x23d0, 0x0001, 0x2345}, {{a0, 0x3000}}, 20, 0x1004,
         0x12345, 0x05, 0x23d0, 0x2714, {}, 0x271f},
    };
    for (const fault_row& row : rows)
        run_fault(row);
}

TEST(LongMoves, registers_shared_by_source_and_destination)
{
    const traced_row rows[] = {
        {"move.l (A3)+,(A3)+", 0x2700, {0x26db}, {{a3, 0x2000}}, {{0x2000, 0x1234}, {0x2002, 0x5678}},
         {"r data 002000 ffff 1234", "r data 002002 ffff 5678", "w data 002004 ffff 1234", "w data 002006 ffff 5678",
          "r program 001004 ffff 0000"},
         {{a3, 0x2008}}, 0x2700},
        {"move.l -(A3),(A3)+ puts the long back", 0x2700, {0x26e3}, {{a3, 0x2000}}, {{0x1ffc, 0xaaaa}, {0x1ffe, 0x5555}},
         {"r data 001ffc ffff aaaa", "r data 001ffe ffff 5555", "w data 001ffc ffff aaaa", "w data 001ffe ffff 5555",
          "r program 001004 ffff 0000"},
         {{a3, 0x2000}}, 0x2708},
        {"move.l A7,(A7)+ stores the stack pointer from before", 0x2700, {0x2ecf}, {{ssp, 0x10000}}, {},
         {"w data 010000 ffff 0001", "w data 010002 ffff 0000", "r program 001004 ffff 0000"},
         {{ssp, 0x10004}, {usp, 0}}, 0x2700},
        {"move.l A7,-(A7) pushes the stack pointer from before, low word first", 0x2700, {0x2f0f}, {{ssp, 0x10000}}, {},
         {"r program 001004 ffff 0000", "w data 00fffe ffff 0000", "w data 00fffc ffff 0001"},
         {{ssp, 0xfffc}}, 0x2700},
        {"move.l (A3)+,-(A3)", 0x2700, {0x271b}, {{a3, 0x2000}}, {{0x2000, 0x0001}, {0x2002, 0x0002}},
         {"r data 002000 ffff 0001", "r data 002002 ffff 0002", "r program 001004 ffff 0000", "w data 002002 ffff 0002",
          "w data 002000 ffff 0001"},
         {{a3, 0x2000}}, 0x2700},
        {"move.l -(A3),-(A3)", 0x2700, {0x2723}, {{a3, 0x2000}}, {},
         {"r data 001ffc ffff 0000", "r data 001ffe ffff 0000", "r program 001004 ffff 0000", "w data 001ffa ffff 0000",
          "w data 001ff8 ffff 0000"},
         {{a3, 0x1ff8}}, 0x2704},
        {"move.l (A0)+,(8,A0)", 0x2700, {0x2158, 0x0008}, {{a0, 0x2000}}, {},
         {"r data 002000 ffff 0000", "r data 002002 ffff 0000", "r program 001004 ffff 4e71", "w data 00200c ffff 0000",
          "w data 00200e ffff 0000", "r program 001006 ffff 0000"},
         {{a0, 0x2004}}, 0x2704},
        {"move.l (A0)+,(0,A0,A0.L): the base and the index both stepped", 0x2700, {0x2198, 0x8800}, {{a0, 0x2000}}, {},
         {"r data 002000 ffff 0000", "r data 002002 ffff 0000", "r program 001004 ffff 4e71", "w data 004008 ffff 0000",
          "w data 00400a ffff 0000", "r program 001006 ffff 0000"},
         {{a0, 0x2004}}, 0x2704},
        {"movea.l (A3)+,A3 keeps the long loaded", 0x2700, {0x265b}, {{a3, 0x2000}}, {{0x2000, 0x1234}, {0x2002, 0x5678}},
         {"r data 002000 ffff 1234", "r data 002002 ffff 5678", "r program 001004 ffff 0000"}, {{a3, 0x12345678}}, 0x2700},
        {"move.l #imm,D0", 0x2700, {0x203c, 0x1234, 0x5678},
         {}, {}, {"r program 001004 ffff 5678", "r program 001006 ffff 4e71", "r program 001008 ffff 0000"},
         {{d0, 0x12345678}}, 0x2700},
        {"move.l (xxx).W,D0 sign-extends the address", 0x2700, {0x2038, 0x8000}, {}, {{0xff8000, 0xabcd}},
         {"r program 001004 ffff 4e71", "r data ff8000 ffff abcd", "r data ff8002 ffff 0000", "r program 001006 ffff 0000"},
         {{d0, 0xabcd0000}}, 0x2708},
        {"move.l D1,(0xfffe).W wraps to address 0", 0x2700, {0x21c1, 0xfffe}, {{d1, 0x11112222}}, {},
         {"r program 001004 ffff 4e71", "w data fffffe ffff 1111", "w data 000000 ffff 2222", "r program 001006 ffff 0000"},
         {}, 0x2700},
    };
    for (const traced_row& row : rows)
        run_traced(row);
}

struct trace_row {
    const char* what;
    std::vector<uint16_t> words;
    int32_t cycles;
    m68000_record::exec_state next;  // with an interrupt of level 1 pending
    uint32_t pending_after;
};

// T is set and no trace is pending yet, as after an instruction that has just set T. Some
// destinations look at T before the next opcode and go to the trace first; the others take the
// interrupt sampled at their end and leave the trace for after it.
TEST(LongMoves, some_destinations_trace_before_a_pending_interrupt)
{
    const uint32_t interrupt = 1u << 24 | m68000_record::interrupt_state;
    const trace_row rows[] = {
        {"move.l D0,D1", {0x2200}, 4, m68000_record::interrupt_state, 5},
        {"move.l (A0),(4,A1)", {0x2350, 0x0004}, 24, m68000_record::trace_state, 5},
        {"move.l D0,(4,A1)", {0x2340, 0x0004}, 16, m68000_record::interrupt_state, 5},
        {"move.l (A0),(0,A1,D2.W)", {0x2390, 0x2000}, 26, m68000_record::trace_state, 5},
        {"move.l D0,(0x4010).W", {0x21c0, 0x4010}, 16, m68000_record::trace_state, 5},
        {"move.l D0,(0x4010).L", {0x23c0, 0x0000, 0x4010}, 20, m68000_record::trace_state, 5},
        {"move.l (A0),(0x4010).L", {0x23d0, 0x0000, 0x4010}, 28, m68000_record::interrupt_state, 5},
    };
    for (const trace_row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        place_at_0x1000(m, 0xa000, row.words, {{a0, 0x3000}, {a1, 0x3800}}, {});
        m.cpu.pending_state = 0;
        m.cpu.set_input_line(1, 1);
        EXPECT_EQ(state_after(m, row.cycles), row.next);
        EXPECT_EQ(m.cpu.resume_step, 0);
        EXPECT_EQ(m.cpu.pending_state, row.pending_after);
        EXPECT_EQ(m.cpu.pending_interrupt, interrupt);
    }
}

TEST(LongMoves, each_destination_samples_the_interrupt_state_at_its_point)
{
    const sample_row rows[] = {
        {"move.l D0,(A1): during the second write", {0x2280}, 1, true},
        {"move.l D0,(A1)+: during the second write", {0x22c0}, 1, true},
        {"move.l D0,-(A1): during the low word, before the sample", {0x2300}, 1, true},
        {"move.l D0,-(A1): during the high word, the last access", {0x2300}, 2, false},
        {"move.l D0,(16,A1): during the final prefetch", {0x2340, 0x0010}, 3, false},
        {"move.l (A1),(xxx).L: during the next opcode, after the writes", {0x23d1, 0x0000, 0x2000}, 5, true},
    };
    for (const sample_row& row : rows)
        run_sample(row);
}

}  // namespace
}  // namespace m68ktest
