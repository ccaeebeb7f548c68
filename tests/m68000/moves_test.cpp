// MOVE.B, MOVEQ, MOVE.W and MOVEA.W: every form's bus sequence and cycles, the byte lanes and the
// A7 step, the flags and where they are set, the registers shared by source and destination, the
// address errors, and the points at which each destination samples the interrupt state.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"
#include "tests/m68000/instruction_rows.h"
#include "tests/m68000/move_forms.h"

namespace m68ktest {
namespace {

// Every MOVE.B, MOVE.W and MOVEA.W form and MOVEQ, with operands that fault nowhere.
const form_row byte_and_word_forms[] = {
    {233, "p", 4}, {234, "r p", 8}, {235, "r p", 8},
    {236, "i2 r p", 10}, {237, "p r p", 12}, {238, "i2 p r p", 14},
    {239, "p r p", 12}, {240, "p p r p", 16}, {241, "p r p", 12},
    {242, "i2 p r p", 14}, {243, "p p", 8}, {244, "w p", 8},
    {245, "r w p", 12}, {246, "r w p", 12}, {247, "i2 r w p", 14},
    {248, "p r w p", 16}, {249, "i2 p r w p", 18}, {250, "p r w p", 16},
    {251, "p p r w p", 20}, {252, "p r w p", 16}, {253, "i2 p r w p", 18},
    {254, "p w p", 12}, {255, "w p", 8}, {256, "r w p", 12},
    {257, "r w p", 12}, {258, "i2 r w p", 14}, {259, "p r w p", 16},
    {260, "i2 p r w p", 18}, {261, "p r w p", 16}, {262, "p p r w p", 20},
    {263, "p r w p", 16}, {264, "i2 p r w p", 18}, {265, "p w p", 12},
    {266, "p w", 8}, {267, "r p w", 12}, {268, "r p w", 12},
    {269, "i2 r p w", 14}, {270, "p r p w", 16}, {271, "i2 p r p w", 18},
    {272, "p r p w", 16}, {273, "p p r p w", 20}, {274, "p r p w", 16},
    {275, "i2 p r p w", 18}, {276, "p p w", 12}, {277, "p w p", 12},
    {278, "r p w p", 16}, {279, "r p w p", 16}, {280, "i2 r p w p", 18},
    {281, "p r p w p", 20}, {282, "i2 p r p w p", 22}, {283, "p r p w p", 20},
    {284, "p p r p w p", 24}, {285, "p r p w p", 20}, {286, "i2 p r p w p", 22},
    {287, "p p w p", 16}, {288, "i2 p w p", 14}, {289, "r i2 p w p", 18},
    {290, "r i2 p w p", 18}, {291, "i2 r i2 p w p", 20}, {292, "p r i2 p w p", 22},
    {293, "i2 p r i2 p w p", 24}, {294, "p r i2 p w p", 22}, {295, "p p r i2 p w p", 26},
    {296, "p r i2 p w p", 22}, {297, "i2 p r i2 p w p", 24}, {298, "p i2 p w p", 18},
    {299, "p w p", 12}, {300, "r p w p", 16}, {301, "r p w p", 16},
    {302, "i2 r p w p", 18}, {303, "p r p w p", 20}, {304, "i2 p r p w p", 22},
    {305, "p r p w p", 20}, {306, "p p r p w p", 24}, {307, "p r p w p", 20},
    {308, "i2 p r p w p", 22}, {309, "p p w p", 16}, {310, "p p w p", 16},
    {311, "r p w p p", 20}, {312, "r p w p p", 20}, {313, "i2 r p w p p", 22},
    {314, "p r p w p p", 24}, {315, "i2 p r p w p p", 26}, {316, "p r p w p p", 24},
    {317, "p p r p w p p", 28}, {318, "p r p w p p", 24}, {319, "i2 p r p w p p", 26},
    {320, "p p p w p", 20}, {429, "p", 4}, {430, "p", 4},
    {431, "r p", 8}, {432, "r p", 8}, {433, "i2 r p", 10},
    {434, "p r p", 12}, {435, "i2 p r p", 14}, {436, "p r p", 12},
    {437, "p p r p", 16}, {438, "p p p", 12}, {439, "i2 p p p", 14},
    {440, "p p", 8}, {441, "p", 4}, {442, "p", 4},
    {443, "r p", 8}, {444, "r p", 8}, {445, "i2 r p", 10},
    {446, "p r p", 12}, {447, "i2 p r p", 14}, {448, "p r p", 12},
    {449, "p p r p", 16}, {450, "p p p", 12}, {451, "i2 p p p", 14},
    {452, "p p", 8}, {453, "w p", 8}, {454, "w p", 8},
    {455, "r w p", 12}, {456, "r w p", 12}, {457, "i2 r w p", 14},
    {458, "p r w p", 16}, {459, "i2 p r w p", 18}, {460, "p r w p", 16},
    {461, "p p r w p", 20}, {462, "p p w p", 16}, {463, "i2 p p w p", 18},
    {464, "p w p", 12}, {465, "w p", 8}, {466, "w p", 8},
    {467, "r w p", 12}, {468, "r w p", 12}, {469, "i2 r w p", 14},
    {470, "p r w p", 16}, {471, "i2 p r w p", 18}, {472, "p r w p", 16},
    {473, "p p r w p", 20}, {474, "p p w p", 16}, {475, "i2 p p w p", 18},
    {476, "p w p", 12}, {477, "p w", 8}, {478, "p w", 8},
    {479, "r p w", 12}, {480, "r p w", 12}, {481, "i2 r p w", 14},
    {482, "p r p w", 16}, {483, "i2 p r p w", 18}, {484, "p r p w", 16},
    {485, "p p r p w", 20}, {486, "p p p w", 16}, {487, "i2 p p p w", 18},
    {488, "p p w", 12}, {489, "p w p", 12}, {490, "p w p", 12},
    {491, "r p w p", 16}, {492, "r p w p", 16}, {493, "i2 r p w p", 18},
    {494, "p r p w p", 20}, {495, "i2 p r p w p", 22}, {496, "p r p w p", 20},
    {497, "p p r p w p", 24}, {498, "p p p w p", 20}, {499, "i2 p p p w p", 22},
    {500, "p p w p", 16}, {501, "i2 p w p", 14}, {502, "i2 p w p", 14},
    {503, "r i2 p w p", 18}, {504, "r i2 p w p", 18}, {505, "i2 r i2 p w p", 20},
    {506, "p r i2 p w p", 22}, {507, "i2 p r i2 p w p", 24}, {508, "p r i2 p w p", 22},
    {509, "p p r i2 p w p", 26}, {510, "p p i2 p w p", 22}, {511, "i2 p p i2 p w p", 24},
    {512, "p i2 p w p", 18}, {513, "p w p", 12}, {514, "p w p", 12},
    {515, "r p w p", 16}, {516, "r p w p", 16}, {517, "i2 r p w p", 18},
    {518, "p r p w p", 20}, {519, "i2 p r p w p", 22}, {520, "p r p w p", 20},
    {521, "p p r p w p", 24}, {522, "p p p w p", 20}, {523, "i2 p p p w p", 22},
    {524, "p p w p", 16}, {525, "p p w p", 16}, {526, "p p w p", 16},
    {527, "r p w p p", 20}, {528, "r p w p p", 20}, {529, "i2 r p w p p", 22},
    {530, "p r p w p p", 24}, {531, "i2 p r p w p p", 26}, {532, "p r p w p p", 24},
    {533, "p p r p w p p", 28}, {534, "p p p w p p", 24}, {535, "i2 p p p w p p", 26},
    {536, "p p p w p", 20}, {1013, "p", 4},
};

TEST(Moves, every_form_makes_its_bus_sequence_in_its_cycles)
{
    expect_forms(byte_and_word_forms);
}

TEST(Moves, bytes_take_their_lane_and_step_a7_by_two)
{
    const traced_row rows[] = {
        {"move.b D1,D2 keeps bits 8-31 and X, sets N", 0x2713, {0x1401},
         {{d1, 0x11111180}, {d2, 0xaabbccdd}}, {},
         {"r program 001004 ffff 0000"}, {{d2, 0xaabbcc80}}, 0x2718},
        {"move.b (A7)+,D0 steps the supervisor stack pointer by 2", 0x2700, {0x101f},
         {{ssp, 0x2000}, {usp, 0x7000}}, {{0x2000, 0xab12}},
         {"r data 002000 ff00 ab12", "r program 001004 ffff 0000"}, {{d0, 0xab}, {ssp, 0x2002}, {usp, 0x7000}}, 0x2708},
        {"move.b D0,-(A7) in user mode: the prefetch, then the write", 0x0000, {0x1f00},
         {{d0, 0x5a}, {usp, 0x3000}}, {},
         {"r program 001004 ffff 0000", "w data 002ffe ff00 5a5a"}, {{usp, 0x2ffe}}, 0x0000},
        {"move.b D0,-(A3) takes the lower lane", 0x0000, {0x1700},
         {{d0, 0x80}, {a3, 0x3000}}, {},
         {"r program 001004 ffff 0000", "w data 002ffe 00ff 8080"}, {{a3, 0x2fff}}, 0x0008},
        {"move.b D0,(A7)+ steps by 2", 0x2700, {0x1ec0},
         {{ssp, 0x3000}}, {},
         {"w data 003000 ff00 0000", "r program 001004 ffff 0000"}, {{ssp, 0x3002}}, 0x2704},
        {"move.b D0,(A3)+ steps by 1", 0x2700, {0x16c0},
         {{a3, 0x3000}}, {},
         {"w data 003000 ff00 0000", "r program 001004 ffff 0000"}, {{a3, 0x3001}}, 0x2704},
        {"move.b (A1)+,(A1)+ from an odd address", 0x2700, {0x12d9},
         {{a1, 0x2001}}, {{0x2000, 0x0042}},
         {"r data 002000 00ff 0042", "w data 002002 ff00 4242", "r program 001004 ffff 0000"}, {{a1, 0x2003}}, 0x2700},
        {"move.b (A1)+,-(A1) puts the byte back", 0x2700, {0x1319},
         {{a1, 0x2000}}, {{0x2000, 0x9900}},
         {"r data 002000 ff00 9900", "r program 001004 ffff 0000", "w data 002000 ff00 9999"}, {{a1, 0x2000}}, 0x2708},
        {"move.b -(A0),-(A0)", 0x2700, {0x1120},
         {{a0, 0x1802}}, {{0x1800, 0x0017}},
         {"r data 001800 00ff 0017", "r program 001004 ffff 0000", "w data 001800 ff00 1717"}, {{a0, 0x1800}}, 0x2700},
        {"move.b -(A7),-(A7)", 0x2700, {0x1f27},
         {{ssp, 0x1804}}, {{0x1802, 0x3300}},
         {"r data 001802 ff00 3300", "r program 001004 ffff 0000", "w data 001800 ff00 3333"}, {{ssp, 0x1800}}, 0x2700},
        {"move.b #imm,D2 ignores the upper byte of its word", 0x2700, {0x143c, 0x12ab},
         {{d2, 0}}, {},
         {"r program 001004 ffff 4e71", "r program 001006 ffff 0000"}, {{d2, 0xab}}, 0x2708},
        {"move.b (xxx).W,D2 sign-extends the address", 0x2700, {0x1438, 0x8010},
         {}, {},
         {"r program 001004 ffff 4e71", "r data ff8010 ff00 0000", "r program 001006 ffff 0000"}, {}, 0x2704},
        {"move.b (d8,A0,D3.W),D2 with a negative index word", 0x2700, {0x1430, 0x3080},
         {{a0, 0x5000}, {d3, 0x1234fffe}}, {{0x4f7e, 0x6600}},
         {"r program 001004 ffff 4e71", "r data 004f7e ff00 6600", "r program 001006 ffff 0000"}, {{d2, 0x66}}, 0x2700},
        {"move.b (d8,A0,D3.L),D2 adds the whole register", 0x2700, {0x1430, 0x3880},
         {{a0, 0x5000}, {d3, 0x00010002}}, {},
         {"r program 001004 ffff 4e71", "r data 014f82 ff00 0000", "r program 001006 ffff 0000"}, {}, 0x2704},
        {"move.b (d16,PC),D2 reads the program space", 0x2700, {0x143a, 0x0010},
         {}, {{0x1012, 0x00c3}},
         {"r program 001004 ffff 4e71", "r program 001012 ff00 00c3", "r program 001006 ffff 0000"}, {}, 0x2704},
        {"move.b D0,(0x8000).W", 0x2700, {0x11c0, 0x8000},
         {{d0, 0x01}}, {},
         {"r program 001004 ffff 4e71", "w data ff8000 ff00 0101", "r program 001006 ffff 0000"}, {}, 0x2700},
        {"move.b D0,(xxx).L keeps only 24 address bits", 0x2700, {0x13c0, 0xff00, 0x2001},
         {{d0, 0x02}}, {},
         {"r program 001004 ffff 2001", "r program 001006 ffff 4e71", "w data 002000 00ff 0202",
          "r program 001008 ffff 0000"}, {}, 0x2700},
        {"move.b (A1),(xxx).L writes before the next opcode", 0x2700, {0x13d1, 0x0000, 0x3001},
         {{a1, 0x2000}}, {{0x2000, 0x7700}},
         {"r data 002000 ff00 7700", "r program 001004 ffff 3001", "w data 003000 00ff 7777",
          "r program 001006 ffff 4e71", "r program 001008 ffff 0000"}, {}, 0x2700},
    };
    for (const traced_row& row : rows)
        run_traced(row);
}

TEST(Moves, words_through_the_same_register_see_the_source_step)
{
    const traced_row rows[] = {
        {"move.w (A2)+,(A2)+", 0x2700, {0x34da}, {{a2, 0x2000}}, {{0x2000, 0x1234}},
         {"r data 002000 ffff 1234", "w data 002002 ffff 1234", "r program 001004 ffff 0000"}, {{a2, 0x2004}}, 0x2700},
        {"move.w -(A2),(A2)+", 0x2700, {0x34e2}, {{a2, 0x2000}}, {{0x1ffe, 0x8001}},
         {"r data 001ffe ffff 8001", "w data 001ffe ffff 8001", "r program 001004 ffff 0000"}, {{a2, 0x2000}}, 0x2708},
        {"move.w A3,-(A3) writes the register's old low word", 0x2700, {0x370b}, {{a3, 0x12342000}}, {},
         {"r program 001004 ffff 0000", "w data 341ffe ffff 2000"}, {{a3, 0x12341ffe}}, 0x2700},
        {"move.w (A3)+,(16,A3)", 0x2700, {0x375b, 0x0010}, {{a3, 0x2000}}, {{0x2000, 0x0000}},
         {"r data 002000 ffff 0000", "r program 001004 ffff 4e71", "w data 002012 ffff 0000",
          "r program 001006 ffff 0000"}, {{a3, 0x2002}}, 0x2704},
        {"move.w -(A2),(0,A2,A2.W): the base and the index both stepped", 0x2700, {0x35a2, 0xa000}, {{a2, 0x2000}},
         {{0x1ffe, 0x4444}},
         {"r data 001ffe ffff 4444", "r program 001004 ffff 4e71", "w data 003ffc ffff 4444", "r program 001006 ffff 0000"},
         {{a2, 0x1ffe}}, 0x2700},
        {"movea.w (A1)+,A1 keeps the word loaded, sign-extended", 0x271f, {0x3259}, {{a1, 0x2000}}, {{0x2000, 0x8000}},
         {"r data 002000 ffff 8000", "r program 001004 ffff 0000"}, {{a1, 0xffff8000}}, 0x271f},
        {"movea.w D0,A7 loads the active stack pointer", 0x0000, {0x3e40}, {{d0, 0x00017fff}, {ssp, 0x8000}}, {},
         {"r program 001004 ffff 0000"}, {{usp, 0x7fff}, {ssp, 0x8000}}, 0x0000},
    };
    for (const traced_row& row : rows)
        run_traced(row);
}

struct flag_row {
    uint16_t sr;
    uint16_t opcode;  // a move of the immediate into D0
    uint16_t immediate;
    uint32_t d0_after;
    uint16_t sr_after;
};

TEST(Moves, flags_come_from_the_value_moved_and_keep_x)
{
    const flag_row rows[] = {
        {0x271f, 0x303c, 0x8000, 0xabcd8000, 0x2718},  // move.w: N; V and C cleared, X kept
        {0x271f, 0x303c, 0x0000, 0xabcd0000, 0x2714},
        {0x2700, 0x303c, 0x7fff, 0xabcd7fff, 0x2700},
        {0x2703, 0x103c, 0xab00, 0xabcd1200, 0x2704},  // move.b: only the low byte counts
        {0x2710, 0x103c, 0x0080, 0xabcd1280, 0x2718},
    };
    for (const flag_row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.opcode << " #" << row.immediate);
        machine m;
        set_sr(m.cpu, row.sr);
        m.cpu.regs[0] = 0xabcd1234;
        place_instruction(m, 0x1000, {row.opcode, row.immediate, nop});
        run_whole(m);
        EXPECT_EQ(m.cpu.regs[0], row.d0_after);
        EXPECT_EQ(m.cpu.sr, row.sr_after);
    }
}

TEST(Moves, moveq_loads_the_sign_extended_constant)
{
    const struct {
        uint16_t opcode;
        unsigned reg;
        uint32_t value;
        uint16_t sr_after;
    } rows[] = {
        {0x7eff, 7, 0xffffffff, 0x2718},
        {0x7000, 0, 0x00000000, 0x2714},
        {0x727f, 1, 0x0000007f, 0x2710},
        {0x7480, 2, 0xffffff80, 0x2718},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.opcode);
        machine m;
        set_sr(m.cpu, 0x271f);
        m.cpu.regs[row.reg] = 0x12345678;
        place_instruction(m, 0x1000, {row.opcode, nop});
        const run_result r = run_whole(m);
        EXPECT_EQ(r.cycles, 4u);
        EXPECT_EQ(m.cpu.regs[row.reg], row.value);
        EXPECT_EQ(m.cpu.sr, row.sr_after);
        EXPECT_EQ(m.cpu.alu_flags, row.sr_after & 0x1f);
    }
}

// The word at 0x3000 is 0x8000; the registers not named are 0.
TEST(Moves, a_word_fault_pushes_what_the_form_has_done_so_far)
{
    const fault_row rows[] = {
        {"move.w (A0),D1 reads an odd address", {0x3210}, {{a0, 0x3001}, {d1, 0x11112222}},
         8, 0x1002, 0x3001, 0x15, 0x3210, 0x2700, {{a0, 0x3001}, {d1, 0x11112222}}},
        {"move.w (A0)+,D1 has stepped A0", {0x3218}, {{a0, 0x3001}}, 8, 0x1002, 0x3001, 0x15, 0x3218, 0x2700, {{a0, 0x3003}}},
        {"move.w -(A0),D1 has stepped A0 and moved pc", {0x3220}, {{a0, 0x3003}},
         10, 0x1004, 0x3001, 0x15, 0x3220, 0x2700, {{a0, 0x3001}}},
        {"move.w (A0),(A1) writes with the new flags", {0x3290}, {{a0, 0x3000}, {a1, 0x4001}},
         12, 0x1004, 0x4001, 0x05, 0x3290, 0x2708, {}},
        {"move.w (A0),(A1)+ has not stepped A1", {0x32d0}, {{a0, 0x3000}, {a1, 0x4001}},
         12, 0x1004, 0x4001, 0x05, 0x32d0, 0x2708, {{a1, 0x4001}}},
        {"move.w D0,-(A1) has fetched, stepped A1 and taken the next opcode", {0x3300}, {{a1, 0x4001}},
         12, 0x1004, 0x3fff, 0x05, nop, 0x2704, {{a1, 0x3fff}}},
        {"move.w D0,(0x1235).W", {0x31c0, 0x1235}, {}, 12, 0x1004, 0x1235, 0x05, 0x31c0, 0x2704, {}},
        {"move.w (A0),(0x12345679).L faults before the next opcode", {0x33d0, 0x1234, 0x5679}, {{a0, 0x3000}},
         16, 0x1004, 0x12345679, 0x05, 0x33d0, 0x2708, {}},
        {"move.w (A1),(1,A2)", {0x3551, 0x0001}, {{a1, 0x3000}, {a2, 0x4000}},
         16, 0x1004, 0x4001, 0x05, 0x3551, 0x2708, {}},
        {"move.w D1,(1,A2) sets the flags after the next opcode", {0x3541, 0x0001}, {{d1, 0x8000}, {a2, 0x4000}},
         12, 0x1004, 0x4001, 0x05, 0x3541, 0x2708, {}},
        {"move.w D1,(1,A2,D3.W)", {0x3581, 0x3001}, {{a2, 0x4000}, {d3, 0x10000}}, 14, 0x1004, 0x4001, 0x05, 0x3581, 0x2704, {}},
        {"movea.w (A0),A1 leaves A1", {0x3250}, {{a0, 0x3001}, {a1, 0x5555}}, 8, 0x1002, 0x3001, 0x15, 0x3250, 0x2700,
         {{a1, 0x5555}}},
    };
    for (const fault_row& row : rows)
        run_fault(row);
}

TEST(Moves, a_byte_move_at_an_odd_address_faults_at_its_next_program_read)
{
    machine m;
    vectors_to_handlers(m);
    set_sr(m.cpu, 0x2700);
    m.cpu.regs[a0] = 0x2000;
    m.bus.set_word(0x2000, 0x8000);
    // move.b (A0)+,(16,A0) at 0x1001: the byte is read, A0 stepped and the flags set before the
    // read of the next opcode at 0x1005 faults; nothing is written.
    m.bus.set_word(0x1001, 0x1158);
    m.bus.set_word(0x1003, 0x0010);
    set_boundary(m.cpu, 0x1001, 0x1158, 0x0010);
    const run_result r = run_whole(m);
    ASSERT_EQ(m.cpu.pc, handler_address(3) + 2);
    EXPECT_EQ(r.cycles - address_error_sequence_cycles, 12u);
    const address_error_frame frame = read_address_error_frame(m);
    EXPECT_EQ(frame.address, 0x1005u);
    EXPECT_EQ(frame.status & 0x1f, 0x16);
    EXPECT_EQ(frame.pc, 0x1005u);
    EXPECT_EQ(frame.sr, 0x2708);
    EXPECT_EQ(m.cpu.regs[a0], 0x2001u);
    EXPECT_EQ(m.bus.word(0x2010), 0);
}

TEST(Moves, each_destination_samples_the_interrupt_state_at_its_point)
{
    const sample_row rows[] = {
        {"move.b D0,(A1): during the write", {0x1280}, 0, true},
        {"move.b D0,(A1): during the final prefetch", {0x1280}, 1, false},
        {"move.b D0,-(A1): during the prefetch, which comes first", {0x1300}, 0, true},
        {"move.b D0,-(A1): during the write, the last access", {0x1300}, 1, false},
        {"move.w D0,-(A1): during the write", {0x3300}, 1, false},
        {"move.w D0,(16,A1): during the write", {0x3340, 0x0010}, 1, true},
        {"move.w D0,D1: during the final prefetch", {0x3200}, 0, false},
        {"move.b (A1),(xxx).L: during the next opcode, after the write", {0x13d1, 0x0000, 0x2000}, 3, true},
        {"move.b (A1),(xxx).L: during the final prefetch", {0x13d1, 0x0000, 0x2000}, 4, false},
    };
    for (const sample_row& row : rows)
        run_sample(row);
}

}  // namespace
}  // namespace m68ktest
