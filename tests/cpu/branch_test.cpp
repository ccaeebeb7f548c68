// Branches: the BO conditions, CTR, LR, absolute and relative targets, and targets outside
// the program ranges. The instruction runs at 0x1000; "pc" is the next instruction address.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/cpu/assembler.h"
#include "tests/cpu/harness.h"

namespace ppctest {
namespace {

class Branch : public ::testing::Test {
protected:
    Harness harness;
};

constexpr uint64_t taken = 0x1100, not_taken = 0x1004;
constexpr uint64_t eq = 0x20000000;  // CR0 EQ, bit 2

TEST_F(Branch, bc_conditions_on_ctr_and_cr) {
    run_cases(harness, {
                           {"bc 20,0,.+0x100", {{"ctr", 5}}, {{"pc", taken}, {"ctr", 5}}},
                           {"bc 16,0,.+0x100", {{"ctr", 2}}, {{"pc", taken}, {"ctr", 1}}},
                           {"bc 16,0,.+0x100", {{"ctr", 1}}, {{"pc", not_taken}, {"ctr", 0}}},
                           {"bc 16,0,.+0x100", {{"ctr", 0}}, {{"pc", taken}, {"ctr", 0xFFFFFFFF}}},
                           {"bc 18,0,.+0x100", {{"ctr", 1}}, {{"pc", taken}, {"ctr", 0}}},
                           {"bc 18,0,.+0x100", {{"ctr", 2}}, {{"pc", not_taken}, {"ctr", 1}}},
                           {"bc 12,2,.+0x100", {{"cr", eq}, {"ctr", 0}}, {{"pc", taken}, {"ctr", 0}}},
                           {"bc 12,2,.+0x100", {{"cr", 0}}, {{"pc", not_taken}}},
                           {"bc 4,2,.+0x100", {{"cr", eq}}, {{"pc", not_taken}}},
                           {"bc 4,2,.+0x100", {{"cr", 0}}, {{"pc", taken}}},
                           {"bc 8,2,.+0x100", {{"cr", eq}, {"ctr", 2}}, {{"pc", taken}, {"ctr", 1}}},
                           {"bc 8,2,.+0x100", {{"cr", eq}, {"ctr", 1}}, {{"pc", not_taken}, {"ctr", 0}}},
                           {"bc 8,2,.+0x100", {{"cr", 0}, {"ctr", 2}}, {{"pc", not_taken}, {"ctr", 1}}},
                           {"bc 0,2,.+0x100", {{"cr", 0}, {"ctr", 2}}, {{"pc", taken}, {"ctr", 1}}},
                           {"bc 10,2,.+0x100", {{"cr", eq}, {"ctr", 1}}, {{"pc", taken}, {"ctr", 0}}},
                           {"bc 12,30,.-8", {{"cr", 2}}, {{"pc", 0xFF8}}},  // CR7 EQ, backwards
                           {"bc 20,0,.-0x1000", {}, {{"pc", 0}}},
                           // LK writes LR whether or not the branch is taken.
                           {"bcl 20,0,.+0x100", {}, {{"pc", taken}, {"lr", 0x1004}}},
                           {"bcl 12,2,.+0x100", {{"cr", 0}}, {{"pc", not_taken}, {"lr", 0x1004}}},
                           {"bca 20,0,0x100", {}, {{"pc", 0x100}}},
                           {"bca 20,0,-256", {}, {{"pc", 0xFFFFFF00}}},
                       });
}

TEST_F(Branch, b_relative_and_absolute) {
    run_cases(harness, {
                           {"b .+0x2000", {}, {{"pc", 0x3000}}},
                           {"bl .-0x1000", {}, {{"pc", 0}, {"lr", 0x1004}}},
                           {"ba 0x4000", {}, {{"pc", 0x4000}}},
                           {"bla 0x1FFFFFC", {}, {{"pc", 0x1FFFFFC}, {"lr", 0x1004}, {"error", 1}}},
                           {"ba -0x100000", {}, {{"pc", 0xFFF00000}}},
                       });
    harness.restart();
    harness.execute(encode("ba 0x1FFFFFC"));
    EXPECT_STREQ(harness.cpu().error_text, "PC out of bounds: 01FFFFFC at PC 00001000");
}

TEST_F(Branch, bclr_and_bcctr) {
    run_cases(harness, {
                           {"bclr 20,0", {{"lr", 0x2003}}, {{"pc", 0x2000}, {"lr", 0x2003}}},
                           // The target is read before LK replaces LR.
                           {"bclrl 20,0", {{"lr", 0x3000}}, {{"pc", 0x3000}, {"lr", 0x1004}}},
                           {"bclr 12,2", {{"lr", 0x3000}, {"cr", 0}}, {{"pc", not_taken}}},
                           {"bclr 16,0", {{"lr", 0x3000}, {"ctr", 2}}, {{"pc", 0x3000}, {"ctr", 1}}},
                           {"bclr 20,0", {{"lr", 0x900000}}, {{"pc", 0x900000}, {"error", 1}}},
                           {"bcctr 20,0", {{"ctr", 0x2002}}, {{"pc", 0x2000}}},
                           {"bcctrl 20,0", {{"ctr", 0x2000}}, {{"pc", 0x2000}, {"lr", 0x1004}}},
                           {"bcctr 12,2", {{"ctr", 0x2000}, {"cr", eq}}, {{"pc", 0x2000}}},
                           // bcctr with BO 4 clear decrements CTR and branches to the decremented value.
                           {".long 0x4E000420", {{"ctr", 0x3001}}, {{"pc", 0x3000}, {"ctr", 0x3000}}},
                           {".long 0x4E000420", {{"ctr", 1}}, {{"pc", not_taken}, {"ctr", 0}}},
                           {"bcctr 20,0", {{"ctr", 0xFF7FFFFC}}, {{"error", 1}}},
                       });
}

// A relative target outside both ranges latches the error with the target, whether or not it
// links; an untaken branch to it is harmless.
TEST_F(Branch, relative_target_outside_the_program_ranges) {
    struct Row {
        std::string text;
        uint64_t cr;
        bool fails;
    };
    const Row rows[] = {
        {"bcl 20,0,.+0x100", 0, true},
        {"b .+0x100", 0, true},
        {"bc 12,2,.+0x100", 0, false},
        {"bc 12,2,.+0x100", eq, true},
    };
    for (const Row& row : rows) {
        harness.restart();
        harness.cpu().pc = harness.cpu().next_pc = 0x7FFFF0;
        harness.set({{"cr", row.cr}});
        harness.place({encode(row.text)}, 0x7FFFF0);
        harness.cpu().run(1);
        const char* expected = row.fails ? "PC out of bounds: 008000F0 at PC 007FFFF0" : "";
        EXPECT_STREQ(harness.cpu().error_text, expected) << row.text;
    }
}

}  // namespace
}  // namespace ppctest
