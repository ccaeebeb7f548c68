// LINK and UNLK: the frame, the stack pointer, A7 as the register, and the address errors.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"
#include "tests/m68000/instruction_rows.h"

namespace m68ktest {
namespace {

TEST(StackFrames, link_and_unlk) {
    const traced_row rows[] = {
        {"link A6,#-8",
         0x2700,
         {0x4e56, 0xfff8},
         {{a6, 0x12345678}, {ssp, 0x2000}},
         {},
         {"r program 001004 ffff 4e71", "w data 001ffc ffff 1234", "w data 001ffe ffff 5678",
          "r program 001006 ffff 0000"},
         {{a6, 0x1ffc}, {ssp, 0x1ff4}},
         0x2700},
        {"link A6,#0",
         0x2700,
         {0x4e56, 0x0000},
         {{ssp, 0x2000}},
         {},
         {"r program 001004 ffff 4e71", "w data 001ffc ffff 0000", "w data 001ffe ffff 0000",
          "r program 001006 ffff 0000"},
         {{a6, 0x1ffc}, {ssp, 0x1ffc}},
         0x2700},
        {"link A6,#16 moves the stack pointer up",
         0x2700,
         {0x4e56, 0x0010},
         {{ssp, 0x2000}},
         {},
         {"r program 001004 ffff 4e71", "w data 001ffc ffff 0000", "w data 001ffe ffff 0000",
          "r program 001006 ffff 0000"},
         {{a6, 0x1ffc}, {ssp, 0x200c}},
         0x2700},
        {"link A7,#-8 pushes the stack pointer from before",
         0x2700,
         {0x4e57, 0xfff8},
         {{ssp, 0x2000}},
         {},
         {"r program 001004 ffff 4e71", "w data 001ffc ffff 0000", "w data 001ffe ffff 2000",
          "r program 001006 ffff 0000"},
         {{ssp, 0x1ff4}},
         0x2700},
        {"link in user mode uses the user stack pointer",
         0x0000,
         {0x4e56, 0xfff8},
         {{usp, 0x3000}, {ssp, 0x2000}},
         {},
         {"r program 001004 ffff 4e71", "w data 002ffc ffff 0000", "w data 002ffe ffff 0000",
          "r program 001006 ffff 0000"},
         {{a6, 0x2ffc}, {usp, 0x2ff4}, {ssp, 0x2000}},
         0x0000},
        {"unlk A6",
         0x2700,
         {0x4e5e},
         {{a6, 0x1ffc}, {ssp, 0x1000}},
         {{0x1ffc, 0x1234}, {0x1ffe, 0x5678}},
         {"r data 001ffc ffff 1234", "r data 001ffe ffff 5678", "r program 001004 ffff 0000"},
         {{a6, 0x12345678}, {ssp, 0x2000}},
         0x2700},
        {"unlk A7 loads the popped long",
         0x2700,
         {0x4e5f},
         {{ssp, 0x1ffc}},
         {{0x1ffc, 0x0000}, {0x1ffe, 0x3000}},
         {"r data 001ffc ffff 0000", "r data 001ffe ffff 3000", "r program 001004 ffff 0000"},
         {{ssp, 0x3000}},
         0x2700},
    };
    for (const traced_row& row : rows) run_traced(row);
}

TEST(StackFrames, link_then_unlk_restore_the_register_and_the_stack) {
    machine m;
    place_at_0x1000(m, 0x2700, {0x4e55, 0xff00, 0x4e5d}, {{a0 + 5, 0xcafef00d}}, {});  // link A5,#-256; unlk A5
    const run_result link = run_whole(m);
    EXPECT_EQ(link.cycles, 16u);
    EXPECT_EQ(m.cpu.regs[ssp], 0x8000u - 4 - 256);
    const run_result unlink = run_whole(m);
    EXPECT_EQ(unlink.cycles, 12u);
    EXPECT_EQ(m.cpu.regs[a0 + 5], 0xcafef00du);
    EXPECT_EQ(m.cpu.regs[ssp], 0x8000u);
}

TEST(StackFrames, link_leaves_x_and_n_and_z_of_the_register_in_alu_flags) {
    const struct {
        uint32_t a6;
        uint16_t sr;
        uint16_t alu_flags;
    } rows[] = {{0x00010000, 0x2710, 0x0014}, {0x00008000, 0x270f, 0x0008}, {0x00000001, 0x2700, 0x0000}};
    for (const auto& row : rows) {
        machine m;
        place_at_0x1000(m, row.sr, {0x4e56, 0x0000}, {{a6, row.a6}}, {});
        run_whole(m);
        EXPECT_EQ(m.cpu.alu_flags, row.alu_flags);
        EXPECT_EQ(m.cpu.sr, row.sr);
    }
}

TEST(StackFrames, faults_at_an_odd_stack_or_frame_pointer) {
    const fault_row rows[] = {
        // In user mode, so that the frame goes to an even stack.
        {"link with an odd stack: An already changed",
         {0x4e56, 0xfff8},
         {{a6, 0x1234}, {usp, 0x3001}},
         12,
         0x1006,
         0x2ffd,
         0x01,
         0x4e56,
         0x0000,
         {{a6, 0x2ffd}, {usp, 0x3001}},
         0x0000},
        {"unlk with an odd An: no register changed",
         {0x4e5e},
         {{a6, 0x3001}},
         8,
         0x1004,
         0x3001,
         0x15,
         0x4e5e,
         0x2700,
         {{a6, 0x3001}}},
    };
    for (const fault_row& row : rows) run_fault(row);
}

}  // namespace
}  // namespace m68ktest
