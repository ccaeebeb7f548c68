// Floating point: rounding modes, the NaN order, the single-precision cut, FPRF, fctiw
// saturation, compares and the FPSCR moves. Registers are given as the double's bits.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/cpu/harness.h"

namespace ppctest {
namespace {

constexpr uint64_t qnan_a = 0x7FF8000000000001, qnan_b = 0x7FF8000000000002, qnan_c = 0x7FF8000000000003;
constexpr uint64_t snan = 0x7FF4000000000123, snan_quieted = 0x7FFC000000000123;
constexpr uint64_t default_nan = 0xFFF8000000000000;
constexpr uint64_t plus_inf = 0x7FF0000000000000;

class FloatingPoint : public ::testing::Test {
protected:
    Harness harness;
};

const uint64_t one = bits(1.0), two = bits(2.0), three = bits(3.0);

TEST_F(FloatingPoint, rounding_modes_apply_to_each_operation) {
    const uint64_t tiny30 = bits(std::ldexp(1.0, -30)), tiny60 = bits(std::ldexp(1.0, -60));
    const uint64_t above_one = bits(1.0 + std::ldexp(1.0, -52));
    run_cases(
        harness,
        {
            {"fadds f1,f2,f3", {{"f2", one}, {"f3", tiny30}}, {{"f1", one}, {"fpscr", 0x4000}}},
            {"fadds f1,f2,f3",
             {{"f2", one}, {"f3", tiny30}, {"fpscr", 2}},
             {{"f1", 0x3FF0000020000000}, {"fpscr", 0x4002}}},
            {"fadd f1,f2,f3", {{"f2", one}, {"f3", tiny60}, {"fpscr", 1}}, {{"f1", one}, {"fpscr", 0x4001}}},
            {"fadd f1,f2,f3", {{"f2", one}, {"f3", tiny60}, {"fpscr", 2}}, {{"f1", 0x3FF0000000000001}}},
            {"fadd f1,f2,f3",
             {{"f2", bits(-1.0)}, {"f3", bits(-std::ldexp(1.0, -60))}, {"fpscr", 3}},
             {{"f1", 0xBFF0000000000001}, {"fpscr", 0x8003}}},
            {"fadd f1,f2,f3",
             {{"f2", bits(-1.0)}, {"f3", bits(-std::ldexp(1.0, -60))}, {"fpscr", 1}},
             {{"f1", 0xBFF0000000000000}}},
            {"fmul f1,f2,f4", {{"f2", above_one}, {"f4", above_one}}, {{"f1", 0x3FF0000000000002}}},
            {"fmul f1,f2,f4", {{"f2", above_one}, {"f4", above_one}, {"fpscr", 2}}, {{"f1", 0x3FF0000000000003}}},
            {"fdiv f1,f2,f3", {{"f2", one}, {"f3", three}}, {{"f1", 0x3FD5555555555555}}},
            {"fdiv f1,f2,f3", {{"f2", one}, {"f3", three}, {"fpscr", 2}}, {{"f1", 0x3FD5555555555556}}},
            {"fsqrt f1,f3", {{"f3", two}}, {{"f1", 0x3FF6A09E667F3BCD}}},
            {"fsqrt f1,f3", {{"f3", two}, {"fpscr", 3}}, {{"f1", 0x3FF6A09E667F3BCC}}},
            // The product and the sum are rounded separately: 1 - 2^-60 rounds to 1 before the
            // subtraction.
            {"fmadd f1,f2,f4,f3",
             {{"f2", bits(1.0 + std::ldexp(1.0, -30))}, {"f4", bits(1.0 - std::ldexp(1.0, -30))}, {"f3", bits(-1.0)}},
             {{"f1", 0}, {"fpscr", 0x2000}}},
            {"fmadds f1,f2,f4,f3",
             {{"f2", one}, {"f4", one}, {"f3", tiny30}, {"fpscr", 2}},
             {{"f1", 0x3FF0000020000000}}},
            {"fmadds f1,f2,f4,f3", {{"f2", one}, {"f4", one}, {"f3", tiny30}}, {{"f1", one}}},
        });
    // The host is back in round-to-nearest after each instruction.
    EXPECT_EQ(1.0 + std::ldexp(1.0, -60), 1.0);
}

TEST_F(FloatingPoint, nan_results_take_the_first_nan_operand_in_the_guest_order) {
    run_cases(
        harness,
        {
            {"fadd f1,f2,f3", {{"f2", qnan_a}, {"f3", qnan_b}}, {{"f1", qnan_b}, {"fpscr", 0x11000}}},
            {"fadd f1,f2,f3", {{"f2", qnan_a}, {"f3", qnan_b}, {"fpscr", 1}}, {{"f1", qnan_a}, {"fpscr", 0x11001}}},
            {"fadds f1,f2,f3", {{"f2", qnan_a}, {"f3", qnan_b}, {"fpscr", 2}}, {{"f1", 0x7FF8000000000000}}},
            {"fsub f1,f2,f3", {{"f2", qnan_a}, {"f3", qnan_b}}, {{"f1", qnan_a}}},
            {"fsub f1,f2,f3", {{"f2", qnan_a}, {"f3", qnan_b}, {"fpscr", 3}}, {{"f1", qnan_a}}},
            {"fmul f1,f2,f4", {{"f2", qnan_a}, {"f4", qnan_c}}, {{"f1", qnan_c}}},
            {"fmul f1,f2,f4", {{"f2", qnan_a}, {"f4", qnan_c}, {"fpscr", 1}}, {{"f1", qnan_a}}},
            {"fdiv f1,f2,f3", {{"f2", qnan_a}, {"f3", qnan_b}}, {{"f1", qnan_a}}},
            {"fdiv f1,f2,f3", {{"f2", 0}, {"f3", 0}}, {{"f1", default_nan}, {"fpscr", 0x11000}}},
            {"fadd f1,f2,f3", {{"f2", plus_inf}, {"f3", 0xFFF0000000000000}}, {{"f1", default_nan}}},
            // An SNaN operand sets FX alone, and comes out quieted.
            {"fadd f1,f2,f3", {{"f2", qnan_a}, {"f3", snan}}, {{"f1", snan_quieted}, {"fpscr", 0x80011000}}},
            {"fmuls f1,f2,f4", {{"f2", snan}, {"f4", two}}, {{"f1", 0x7FFC000000000000}, {"fpscr", 0x80011000}}},
            // Multiply-add: the product's NaN first, then frB.
            {"fmadd f1,f2,f4,f3", {{"f2", one}, {"f4", qnan_c}, {"f3", qnan_b}}, {{"f1", qnan_c}}},
            {"fmadd f1,f2,f4,f3", {{"f2", two}, {"f4", three}, {"f3", qnan_b}}, {{"f1", qnan_b}}},
            {"fnmadd f1,f2,f4,f3", {{"f2", two}, {"f4", three}, {"f3", qnan_b}}, {{"f1", qnan_b}}},
            {"fnmsub f1,f2,f4,f3", {{"f2", qnan_a}, {"f4", three}, {"f3", one}}, {{"f1", qnan_a}}},
            {"fsqrt f1,f3", {{"f3", bits(-1.0)}}, {{"f1", default_nan}, {"fpscr", 0x11000}}},
            {"frsqrte f1,f3", {{"f3", bits(-4.0)}}, {{"f1", default_nan}}},
            {"frsqrte f1,f3", {{"f3", qnan_b}}, {{"f1", qnan_b}}},
            // A NaN cut to single precision keeps only the payload a single can hold.
            {"fadds f1,f2,f3", {{"f2", 0x7FF80000F2345678}, {"f3", one}}, {{"f1", 0x7FF80000E0000000}}},
        });
}

TEST_F(FloatingPoint, arithmetic_results) {
    run_cases(
        harness,
        {
            {"fnmadd f1,f2,f4,f3", {{"f2", two}, {"f4", three}, {"f3", one}}, {{"f1", bits(-7.0)}, {"fpscr", 0x8000}}},
            {"fmsub f1,f2,f4,f3", {{"f2", two}, {"f4", three}, {"f3", one}}, {{"f1", bits(5.0)}}},
            {"fnmsub f1,f2,f4,f3", {{"f2", two}, {"f4", three}, {"f3", one}}, {{"f1", bits(-5.0)}}},
            {"fnmsubs f1,f2,f4,f3", {{"f2", two}, {"f4", three}, {"f3", one}}, {{"f1", bits(-5.0)}}},
            {"fmsubs f1,f2,f4,f3", {{"f2", bits(1.1)}, {"f4", one}, {"f3", 0}}, {{"f1", bits(double(1.1f))}}},
            {"fnmadds f1,f2,f4,f3", {{"f2", two}, {"f4", three}, {"f3", one}}, {{"f1", bits(-7.0)}}},
            {"fsubs f1,f2,f3", {{"f2", bits(1.1)}, {"f3", 0}}, {{"f1", bits(double(1.1f))}}},
            {"fdivs f1,f2,f3", {{"f2", one}, {"f3", three}}, {{"f1", 0x3FD5555560000000}}},
            {"fsqrts f1,f3", {{"f3", two}}, {{"f1", 0x3FF6A09E60000000}}},
            // fres and frsqrte are exact, not estimates.
            {"fres f1,f3", {{"f3", three}}, {{"f1", 0x3FD5555560000000}}},
            {"fres f1,f3", {{"f3", 0}}, {{"f1", plus_inf}, {"fpscr", 0x5000}}},
            {"frsqrte f1,f3", {{"f3", bits(4.0)}}, {{"f1", bits(0.5)}}},
            {"fadds f1,f2,f3", {{"f2", bits(3e38)}, {"f3", bits(3e38)}}, {{"f1", plus_inf}, {"fpscr", 0x5000}}},
            {"fadd. f1,f2,f3", {{"f2", one}, {"f3", one}, {"fpscr", 0x80000000}}, {{"f1", two}, {"cr1", 8}}},
        });
}

TEST_F(FloatingPoint, fprf_follows_the_class_of_the_result) {
    struct Row {
        uint64_t a, b, fprf;
    };
    const Row rows[] = {
        {one, 0, 0x4000},      {bits(-1.0), 0, 0x8000},
        {1, 0, 0x14000},       {0x8000000000000001, 0, 0x18000},
        {0, 0, 0x2000},        {0x8000000000000000, 0x8000000000000000, 0x12000},
        {plus_inf, 0, 0x5000}, {0xFFF0000000000000, 0, 0x9000},
        {qnan_a, 0, 0x11000},
    };
    std::vector<Case> cases;
    for (const Row& row : rows)
        cases.push_back({"fadd f1,f2,f3",
                         {{"f2", row.a}, {"f3", row.b}, {"fpscr", 0x8001F003}},
                         {{"fpscr", 0x80000003 | row.fprf}}});
    run_cases(harness, cases);
}

TEST_F(FloatingPoint, frsp_rounds_to_nearest_whatever_the_mode) {
    run_cases(
        harness,
        {
            {"frsp f1,f3", {{"f3", bits(1.0 + std::ldexp(1.0, -30))}, {"fpscr", 2}}, {{"f1", one}, {"fpscr", 0x4002}}},
            {"frsp f1,f3", {{"f3", snan}}, {{"f1", 0x7FFC000000000000}, {"fpscr", 0x80011000}}},
            {"frsp f1,f3", {{"f3", bits(1e300)}}, {{"f1", plus_inf}, {"fpscr", 0x5000}}},
            {"frsp. f1,f3", {{"f3", one}, {"fpscr", 0x80000000}}, {{"cr1", 8}}},
        });
}

TEST_F(FloatingPoint, fctiw_rounds_and_saturates) {
    struct Row {
        const char* text;
        double value;
        uint32_t rn;
        uint64_t result;
    };
    const Row rows[] = {
        {"fctiwz f1,f3", -1.5, 0, 0x00000000FFFFFFFF},
        {"fctiwz f1,f3", 3e9, 0, 0x000000007FFFFFFF},
        {"fctiwz f1,f3", -3e9, 0, 0xFFFFFFFF80000000},
        // 2^63 and beyond saturate by their sign like everything outside 32 bits.
        {"fctiwz f1,f3", 9223372036854775808.0, 0, 0x000000007FFFFFFF},
        {"fctiwz f1,f3", 1e19, 0, 0x000000007FFFFFFF},
        {"fctiwz f1,f3", INFINITY, 0, 0x000000007FFFFFFF},
        {"fctiw f1,f3", 1e300, 0, 0x000000007FFFFFFF},
        {"fctiw f1,f3", INFINITY, 3, 0x000000007FFFFFFF},
        {"fctiwz f1,f3", -9223372036854775808.0, 0, 0xFFFFFFFF80000000},
        {"fctiwz f1,f3", -1e19, 0, 0xFFFFFFFF80000000},
        {"fctiw f1,f3", -INFINITY, 2, 0xFFFFFFFF80000000},
        {"fctiwz f1,f3", 2147483647.9, 0, 0x000000007FFFFFFF},
        {"fctiwz f1,f3", -2147483648.9, 0, 0x0000000080000000},
        {"fctiwz f1,f3", 2.7, 2, 2},
        {"fctiw f1,f3", 2.5, 0, 2},
        {"fctiw f1,f3", 3.5, 0, 4},
        {"fctiw f1,f3", -2.5, 0, 0xFFFFFFFE},
        {"fctiw f1,f3", 2.7, 1, 2},
        {"fctiw f1,f3", 2.1, 2, 3},
        {"fctiw f1,f3", -2.1, 3, 0xFFFFFFFD},
        {"fctiw f1,f3", 2147483647.5, 0, 0x000000007FFFFFFF},
    };
    std::vector<Case> cases;
    for (const Row& row : rows)
        cases.push_back(
            {row.text, {{"f3", bits(row.value)}, {"fpscr", row.rn}}, {{"f1", row.result}, {"fpscr", row.rn}}});
    // A NaN saturates low; an SNaN sets FX; FPRF is left alone.
    cases.push_back({"fctiwz f1,f3", {{"f3", qnan_a}}, {{"f1", 0xFFFFFFFF80000000}}});
    cases.push_back(
        {"fctiw f1,f3", {{"f3", snan}, {"fpscr", 0x4000}}, {{"f1", 0xFFFFFFFF80000000}, {"fpscr", 0x80004000}}});
    cases.push_back({"fctiw. f1,f3", {{"f3", snan}}, {{"cr1", 8}}});
    run_cases(harness, cases);
}

TEST_F(FloatingPoint, compares_set_the_field_and_fprf) {
    run_cases(harness,
              {
                  {"fcmpu cr2,f2,f3", {{"f2", one}, {"f3", two}, {"fpscr", 0x11000}}, {{"cr2", 8}, {"fpscr", 0x8000}}},
                  {"fcmpu cr2,f2,f3", {{"f2", two}, {"f3", one}}, {{"cr2", 4}, {"fpscr", 0x4000}}},
                  {"fcmpu cr2,f2,f3", {{"f2", one}, {"f3", one}}, {{"cr2", 2}, {"fpscr", 0x2000}}},
                  {"fcmpu cr2,f2,f3", {{"f2", 0}, {"f3", 0x8000000000000000}}, {{"cr2", 2}}},
                  // Quiet NaNs alone set no exception bit.
                  {"fcmpu cr2,f2,f3", {{"f2", one}, {"f3", qnan_a}}, {{"cr2", 1}, {"fpscr", 0x1000}}},
                  {"fcmpo cr2,f2,f3", {{"f2", qnan_a}, {"f3", one}}, {{"cr2", 1}, {"fpscr", 0x1000}}},
                  {"fcmpu cr2,f2,f3", {{"f2", snan}, {"f3", one}}, {{"cr2", 1}, {"fpscr", 0x81001000}}},
                  {"fcmpo cr2,f2,f3", {{"f2", snan}, {"f3", one}}, {{"fpscr", 0x81081000}}},
                  {"fcmpo cr2,f2,f3", {{"f2", snan}, {"f3", one}, {"fpscr", 0x40000000}}, {{"fpscr", 0xC1001000}}},
                  {"fcmpo cr2,f2,f3", {{"f2", snan}, {"f3", qnan_a}, {"fpscr", 0x40000000}}, {{"fpscr", 0xC1081000}}},
              });
}

TEST_F(FloatingPoint, select_and_sign_moves) {
    const Regs choices = {{"f4", bits(4.0)}, {"f3", bits(3.0)}};
    auto with = [&](Regs regs) {
        regs.insert(regs.end(), choices.begin(), choices.end());
        return regs;
    };
    run_cases(
        harness,
        {
            {"fsel f1,f2,f4,f3", with({{"f2", bits(-1.0)}}), {{"f1", bits(3.0)}}},
            {"fsel f1,f2,f4,f3", with({{"f2", 0}}), {{"f1", bits(4.0)}}},
            {"fsel f1,f2,f4,f3", with({{"f2", 0x8000000000000000}}), {{"f1", bits(4.0)}}},
            {"fsel f1,f2,f4,f3", with({{"f2", qnan_a}, {"fpscr", 0x4000}}), {{"f1", bits(3.0)}, {"fpscr", 0x4000}}},
            {"fneg f1,f3", {{"f3", qnan_a}}, {{"f1", 0xFFF8000000000001}, {"fpscr", 0}}},
            {"fabs f1,f3", {{"f3", bits(-2.0)}}, {{"f1", two}}},
            {"fnabs f1,f3", {{"f3", two}}, {{"f1", bits(-2.0)}}},
            {"fmr f1,f3", {{"f3", snan}}, {{"f1", snan}, {"fpscr", 0}}},
            {"fneg. f1,f3", {{"f3", one}, {"fpscr", 0x80000000}}, {{"f1", bits(-1.0)}, {"cr1", 8}}},
        });
}

TEST_F(FloatingPoint, fpscr_moves) {
    run_cases(harness, {
                           {"mffs f1", {{"fpscr", 0x12345678}}, {{"f1", 0x12345678}}},
                           {"mffs. f1", {{"fpscr", 0x12345678}}, {{"cr1", 1}}},
                           {"mtfsb1 31", {}, {{"fpscr", 1}}},
                           {"mtfsb1 1", {}, {{"fpscr", 0}}},
                           {"mtfsb1 2", {}, {{"fpscr", 0}}},
                           {"mtfsb0 0", {{"fpscr", 0x80000000}}, {{"fpscr", 0}}},
                           {"mtfsb0 1", {{"fpscr", 0x40000000}}, {{"fpscr", 0x40000000}}},
                           {"mtfsb1. 0", {}, {{"fpscr", 0x80000000}, {"cr1", 8}}},
                           {"mtfsf 0xFF,f1", {{"f1", 0xFFFFFFFF}}, {{"fpscr", 0x9FFFFFFF}}},
                           {"mtfsf 0x01,f1", {{"f1", 3}, {"fpscr", 0x80000000}}, {{"fpscr", 0x80000003}}},
                           {"mtfsf 0xFF,f1", {{"f1", 0}, {"fpscr", 0x60000000}}, {{"fpscr", 0x60000000}}},
                           {"mtfsfi 7,3", {}, {{"fpscr", 3}}},
                           {"mtfsfi 0,15", {}, {{"fpscr", 0xF0000000}}},
                           {"mtfsfi. 1,15", {}, {{"fpscr", 0x0F000000}, {"cr1", 0}}},
                           {"mcrfs cr2,1", {{"fpscr", 0xFF0F0700}}, {{"cr2", 0xF}, {"fpscr", 0xF00F0700}}},
                           {"mcrfs cr2,5", {{"fpscr", 0xFF0F0700}}, {{"cr2", 7}, {"fpscr", 0xFF0F0000}}},
                           {"mcrfs cr2,0", {{"fpscr", 0xFF0F0700}}, {{"cr2", 0xF}, {"fpscr", 0x6F0F0700}}},
                           {"mcrfs cr2,3", {{"fpscr", 0xFF0F0700}}, {{"cr2", 0xF}, {"fpscr", 0xFF070700}}},
                       });
}

TEST_F(FloatingPoint, unknown_extended_opcodes_are_invalid) {
    run_cases(harness, {
                           {".long 0xFC221864", {}, {{"error", 1}}},  // fdiv with a nonzero frC field
                           {".long 0xEC221834", {}, {{"error", 1}}},  // opcode 59, extended 26
                           {".long 0xFC00005E", {}, {{"error", 1}}},  // fctiwz with a nonzero frC field
                       });
}

}  // namespace
}  // namespace ppctest
