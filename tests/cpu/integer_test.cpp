// Integer arithmetic, logic, shifts, rotates, compares and condition-register moves: one
// instruction per row, the registers before and after.
#include <gtest/gtest.h>

#include "tests/cpu/harness.h"

namespace ppctest {
namespace {

constexpr uint64_t so = 0x80000000, ov = 0x40000000, ca = 0x20000000;

class Integer : public ::testing::Test {
protected:
    Harness harness;
};

TEST_F(Integer, add_and_subtract_set_carry_overflow_and_cr0) {
    run_cases(
        harness,
        {
            {"add r3,r4,r5", {{"r4", 1}, {"r5", 2}}, {{"r3", 3}, {"xer", 0}}},
            {"add. r3,r4,r5", {{"r4", 0xFFFFFFFF}, {"r5", 1}}, {{"r3", 0}, {"cr0", 2}, {"xer", 0}}},
            {"add. r3,r4,r5", {{"r4", 0xFFFFFFFB}, {"r5", 1}, {"xer", so}}, {{"r3", 0xFFFFFFFC}, {"cr0", 9}}},
            {"addo r3,r4,r5", {{"r4", 0x7FFFFFFF}, {"r5", 1}}, {{"r3", 0x80000000}, {"xer", so | ov}}},
            // OE clears OV when there is no overflow, but never SO.
            {"addo r3,r4,r5", {{"r4", 1}, {"r5", 1}, {"xer", so | ov}}, {{"r3", 2}, {"xer", so}}},
            {"addo. r3,r4,r5", {{"r4", 0x80000000}, {"r5", 0x80000000}}, {{"r3", 0}, {"xer", so | ov}, {"cr0", 3}}},
            {"addc r3,r4,r5", {{"r4", 0xFFFFFFFF}, {"r5", 2}}, {{"r3", 1}, {"xer", ca}}},
            {"addc r3,r4,r5", {{"r4", 1}, {"r5", 1}, {"xer", ca}}, {{"r3", 2}, {"xer", 0}}},
            {"adde r3,r4,r5", {{"r4", 0xFFFFFFFF}, {"r5", 0}, {"xer", ca}}, {{"r3", 0}, {"xer", ca}}},
            {"adde r3,r4,r5", {{"r4", 1}, {"r5", 2}, {"xer", ca}}, {{"r3", 4}, {"xer", 0}}},
            {"addeo r3,r4,r5", {{"r4", 0x7FFFFFFF}, {"r5", 0}, {"xer", ca}}, {{"r3", 0x80000000}, {"xer", so | ov}}},
            {"addze r3,r4", {{"r4", 0xFFFFFFFF}, {"xer", ca}}, {{"r3", 0}, {"xer", ca}}},
            {"addze r3,r4", {{"r4", 5}}, {{"r3", 5}, {"xer", 0}}},
            {"addme r3,r4", {{"r4", 0}}, {{"r3", 0xFFFFFFFF}, {"xer", 0}}},
            {"addme r3,r4", {{"r4", 0}, {"xer", ca}}, {{"r3", 0}, {"xer", ca}}},
            {"addmeo r3,r4", {{"r4", 0x80000000}}, {{"r3", 0x7FFFFFFF}, {"xer", so | ov | ca}}},
            {"subf r3,r4,r5", {{"r4", 3}, {"r5", 10}}, {{"r3", 7}, {"xer", 0}}},
            {"subf. r3,r4,r5", {{"r4", 10}, {"r5", 3}}, {{"r3", 0xFFFFFFF9}, {"cr0", 8}}},
            {"subfo r3,r4,r5", {{"r4", 1}, {"r5", 0x80000000}}, {{"r3", 0x7FFFFFFF}, {"xer", so | ov}}},
            {"subfc r3,r4,r5", {{"r4", 3}, {"r5", 10}}, {{"r3", 7}, {"xer", ca}}},
            {"subfc r3,r4,r5", {{"r4", 10}, {"r5", 3}, {"xer", ca}}, {{"r3", 0xFFFFFFF9}, {"xer", 0}}},
            {"subfc r3,r4,r5", {{"r4", 5}, {"r5", 5}}, {{"r3", 0}, {"xer", ca}}},
            {"subfe r3,r4,r5", {{"r4", 3}, {"r5", 10}, {"xer", ca}}, {{"r3", 7}, {"xer", ca}}},
            {"subfe r3,r4,r5", {{"r4", 3}, {"r5", 10}}, {{"r3", 6}, {"xer", ca}}},
            {"subfe r3,r4,r5", {{"r4", 10}, {"r5", 3}, {"xer", ca}}, {{"r3", 0xFFFFFFF9}, {"xer", 0}}},
            {"subfze r3,r4", {{"r4", 0}, {"xer", ca}}, {{"r3", 0}, {"xer", ca}}},
            {"subfze r3,r4", {{"r4", 0}}, {{"r3", 0xFFFFFFFF}, {"xer", 0}}},
            {"subfme r3,r4", {{"r4", 0}}, {{"r3", 0xFFFFFFFE}, {"xer", ca}}},
            {"subfme r3,r4", {{"r4", 0xFFFFFFFF}}, {{"r3", 0xFFFFFFFF}, {"xer", 0}}},
            {"neg r3,r4", {{"r4", 5}}, {{"r3", 0xFFFFFFFB}, {"xer", 0}}},
            {"nego r3,r4", {{"r4", 0x80000000}}, {{"r3", 0x80000000}, {"xer", so | ov}}},
            {"nego. r3,r4", {{"r4", 0}}, {{"r3", 0}, {"cr0", 2}, {"xer", 0}}},
        });
}

TEST_F(Integer, immediate_forms) {
    run_cases(harness, {
                           {"addi r3,r4,-1", {{"r4", 0}}, {{"r3", 0xFFFFFFFF}}},
                           {"addi r3,0,5", {{"r0", 100}}, {{"r3", 5}}},  // rA = 0 reads as zero
                           {"addis r3,r4,0x1234", {{"r4", 1}}, {{"r3", 0x12340001}}},
                           {"addis r3,0,-1", {{"r0", 7}}, {{"r3", 0xFFFF0000}}},
                           {"addic r3,r4,1", {{"r4", 0xFFFFFFFF}}, {{"r3", 0}, {"xer", ca}}},
                           {"addic r3,r0,1", {{"r0", 5}}, {{"r3", 6}, {"xer", 0}}},  // addic reads r0 itself
                           {"addic. r3,r4,-1", {{"r4", 0}, {"xer", ca}}, {{"r3", 0xFFFFFFFF}, {"xer", 0}, {"cr0", 8}}},
                           {"addic. r3,r4,-1", {{"r4", 1}, {"xer", so}}, {{"r3", 0}, {"xer", so | ca}, {"cr0", 3}}},
                           {"subfic r3,r4,10", {{"r4", 3}}, {{"r3", 7}, {"xer", ca}}},
                           {"subfic r3,r4,10", {{"r4", 11}, {"xer", ca}}, {{"r3", 0xFFFFFFFF}, {"xer", 0}}},
                           {"subfic r3,r4,0", {{"r4", 0}}, {{"r3", 0}, {"xer", ca}}},
                           {"mulli r3,r4,-3", {{"r4", 7}}, {{"r3", 0xFFFFFFEB}}},
                           {"ori r3,r4,0x8001", {{"r4", 0x10000}}, {{"r3", 0x18001}}},
                           {"oris r3,r4,0x8001", {{"r4", 0x1234}}, {{"r3", 0x80011234}}},
                           {"xori r3,r4,0xFFFF", {{"r4", 0x12345678}}, {{"r3", 0x1234A987}}},
                           {"xoris r3,r4,0xFFFF", {{"r4", 0x12345678}}, {{"r3", 0xEDCB5678}}},
                           {"andi. r3,r4,0xFF", {{"r4", 0x1234}}, {{"r3", 0x34}, {"cr0", 4}}},
                           {"andi. r3,r4,0", {{"r4", 0x1234}, {"xer", so}}, {{"r3", 0}, {"cr0", 3}}},
                           {"andis. r3,r4,0x8000", {{"r4", 0x80001234}}, {{"r3", 0x80000000}, {"cr0", 8}}},
                       });
}

TEST_F(Integer, multiply_and_divide) {
    run_cases(
        harness,
        {
            {"mullw r3,r4,r5", {{"r4", 0x10000}, {"r5", 0x10000}}, {{"r3", 0}, {"xer", 0}}},
            {"mullwo r3,r4,r5", {{"r4", 0x10000}, {"r5", 0x10000}}, {{"r3", 0}, {"xer", so | ov}}},
            {"mullwo r3,r4,r5", {{"r4", 0xFFFFFFFE}, {"r5", 3}, {"xer", so | ov}}, {{"r3", 0xFFFFFFFA}, {"xer", so}}},
            {"mullw. r3,r4,r5", {{"r4", 0x7FFFFFFF}, {"r5", 2}}, {{"r3", 0xFFFFFFFE}, {"cr0", 8}}},
            {"mulhw r3,r4,r5", {{"r4", 0xFFFFFFFE}, {"r5", 3}}, {{"r3", 0xFFFFFFFF}}},
            {"mulhw. r3,r4,r5", {{"r4", 0x40000000}, {"r5", 4}}, {{"r3", 1}, {"cr0", 4}}},
            {"mulhw. r3,r4,r5", {{"r4", 3}, {"r5", 5}}, {{"r3", 0}, {"cr0", 2}}},
            {"mulhw. r3,r4,r5", {{"r4", 0xFFFFFFFF}, {"r5", 1}}, {{"r3", 0xFFFFFFFF}, {"cr0", 8}}},
            {"mulhwu r3,r4,r5", {{"r4", 0xFFFFFFFF}, {"r5", 0xFFFFFFFF}}, {{"r3", 0xFFFFFFFE}}},
            {"mulhwu. r3,r4,r5", {{"r4", 0xFFFFFFFF}, {"r5", 0xFFFFFFFF}}, {{"r3", 0xFFFFFFFE}, {"cr0", 8}}},
            {"mulhwu. r3,r4,r5", {{"r4", 0x80000000}, {"r5", 2}}, {{"r3", 1}, {"cr0", 4}}},
            {"divw r3,r4,r5", {{"r4", 0xFFFFFFF9}, {"r5", 2}}, {{"r3", 0xFFFFFFFD}}},
            {"divw r3,r4,r5", {{"r4", 7}, {"r5", 0}}, {{"r3", 0}, {"xer", 0}}},
            {"divw r3,r4,r5", {{"r4", 0xFFFFFFF9}, {"r5", 0}}, {{"r3", 0xFFFFFFFF}}},
            {"divw r3,r4,r5", {{"r4", 0x80000000}, {"r5", 0}}, {{"r3", 0xFFFFFFFF}}},
            {"divw r3,r4,r5", {{"r4", 0x80000000}, {"r5", 0xFFFFFFFF}}, {{"r3", 0xFFFFFFFF}, {"xer", 0}}},
            {"divwo r3,r4,r5", {{"r4", 7}, {"r5", 0}}, {{"r3", 0}, {"xer", so | ov}}},
            {"divwo. r3,r4,r5",
             {{"r4", 0x80000000}, {"r5", 0xFFFFFFFF}},
             {{"r3", 0xFFFFFFFF}, {"xer", so | ov}, {"cr0", 9}}},
            {"divw. r3,r4,r5", {{"r4", 0xFFFFFFFF}, {"r5", 0}}, {{"r3", 0xFFFFFFFF}, {"cr0", 8}, {"xer", 0}}},
            {"divwo r3,r4,r5", {{"r4", 6}, {"r5", 3}, {"xer", so | ov}}, {{"r3", 2}, {"xer", so}}},
            {"divwu r3,r4,r5", {{"r4", 0xFFFFFFFF}, {"r5", 2}}, {{"r3", 0x7FFFFFFF}}},
            {"divwu. r3,r4,r5", {{"r4", 5}, {"r5", 0}}, {{"r3", 0}, {"cr0", 2}, {"xer", 0}}},
            {"divwuo r3,r4,r5", {{"r4", 5}, {"r5", 0}}, {{"r3", 0}, {"xer", so | ov}}},
        });
}

TEST_F(Integer, logic_and_extension) {
    const Regs in = {{"r4", 0xF0F0F0F0}, {"r5", 0xFF00FF00}};
    run_cases(harness, {
                           {"and r3,r4,r5", in, {{"r3", 0xF000F000}}},
                           {".long 0x7C832C38", in, {{"r3", 0xF000F000}}},  // and under extended opcode 540
                           {"andc r3,r4,r5", in, {{"r3", 0x00F000F0}}},
                           {"or r3,r4,r5", in, {{"r3", 0xFFF0FFF0}}},
                           {"orc r3,r4,r5", in, {{"r3", 0xF0FFF0FF}}},
                           {"xor r3,r4,r5", in, {{"r3", 0x0FF00FF0}}},
                           {"nor r3,r4,r5", in, {{"r3", 0x000F000F}}},
                           {"nand r3,r4,r5", in, {{"r3", 0x0FFF0FFF}}},
                           {"eqv r3,r4,r5", in, {{"r3", 0xF00FF00F}}},
                           {"and. r3,r4,r5", in, {{"r3", 0xF000F000}, {"cr0", 8}}},
                           {"xor. r3,r4,r4", {{"r4", 5}, {"xer", so}}, {{"r3", 0}, {"cr0", 3}}},
                           {"extsb r3,r4", {{"r4", 0x80}}, {{"r3", 0xFFFFFF80}}},
                           {"extsb r3,r4", {{"r4", 0x17F}}, {{"r3", 0x7F}}},
                           {"extsh. r3,r4", {{"r4", 0x8000}}, {{"r3", 0xFFFF8000}, {"cr0", 8}}},
                           {"cntlzw r3,r4", {{"r4", 0}}, {{"r3", 32}}},
                           {"cntlzw r3,r4", {{"r4", 1}}, {{"r3", 31}}},
                           {"cntlzw. r3,r4", {{"r4", 0x80000000}}, {{"r3", 0}, {"cr0", 2}}},
                       });
}

TEST_F(Integer, shifts_take_six_bits_of_the_amount) {
    run_cases(harness,
              {
                  {"slw r3,r4,r5", {{"r4", 1}, {"r5", 31}}, {{"r3", 0x80000000}}},
                  {"slw r3,r4,r5", {{"r4", 1}, {"r5", 32}}, {{"r3", 0}}},
                  {"slw r3,r4,r5", {{"r4", 1}, {"r5", 63}}, {{"r3", 0}}},
                  {"slw r3,r4,r5", {{"r4", 1}, {"r5", 64}}, {{"r3", 1}}},
                  {"srw r3,r4,r5", {{"r4", 0x80000000}, {"r5", 31}}, {{"r3", 1}}},
                  {"srw. r3,r4,r5", {{"r4", 0x80000000}, {"r5", 32}}, {{"r3", 0}, {"cr0", 2}}},
                  {"sraw r3,r4,r5", {{"r4", 0x80000000}, {"r5", 4}}, {{"r3", 0xF8000000}, {"xer", 0}}},
                  {"sraw r3,r4,r5", {{"r4", 0x80000001}, {"r5", 1}}, {{"r3", 0xC0000000}, {"xer", ca}}},
                  {"sraw r3,r4,r5", {{"r4", 0xFFFFFFFF}, {"r5", 32}}, {{"r3", 0xFFFFFFFF}, {"xer", ca}}},
                  {"sraw r3,r4,r5", {{"r4", 0x80000000}, {"r5", 63}}, {{"r3", 0xFFFFFFFF}, {"xer", ca}}},
                  {"sraw r3,r4,r5", {{"r4", 1}, {"r5", 32}, {"xer", ca}}, {{"r3", 0}, {"xer", 0}}},
                  {"sraw r3,r4,r5", {{"r4", 0x7FFFFFFF}, {"r5", 4}}, {{"r3", 0x07FFFFFF}, {"xer", 0}}},
                  {"sraw r3,r4,r5", {{"r4", 0xFFFFFFF8}, {"r5", 0}, {"xer", ca}}, {{"r3", 0xFFFFFFF8}, {"xer", 0}}},
                  {"srawi r3,r4,3", {{"r4", 0xFFFFFFF7}}, {{"r3", 0xFFFFFFFE}, {"xer", ca}}},
                  {"srawi r3,r4,3", {{"r4", 0xFFFFFFF8}}, {{"r3", 0xFFFFFFFF}, {"xer", 0}}},
                  {"srawi. r3,r4,0", {{"r4", 0xFFFFFFFF}, {"xer", ca}}, {{"r3", 0xFFFFFFFF}, {"xer", 0}, {"cr0", 8}}},
              });
}

TEST_F(Integer, rotates_use_the_mask_table_with_wrap_around) {
    const Reg value = {"r4", 0x12345678};
    run_cases(harness, {
                           {"rlwinm r3,r4,8,0,23", {value}, {{"r3", 0x34567800}}},
                           {"rlwinm r3,r4,0,24,7", {value}, {{"r3", 0x12000078}}},  // ME < MB wraps
                           {"rlwinm r3,r4,0,5,4", {value}, {{"r3", 0x12345678}}},   // MB = ME + 1: every bit
                           {"rlwinm r3,r4,4,31,31", {value}, {{"r3", 1}}},
                           {"rlwinm r3,r4,0,16,31", {value}, {{"r3", 0x5678}}},
                           {"rlwinm. r3,r4,0,0,0", {{"r4", 0x80000000}}, {{"r3", 0x80000000}, {"cr0", 8}}},
                           {"rlwimi r3,r4,16,8,15", {{"r3", 0xAABBCCDD}, {"r4", 0x11223344}}, {{"r3", 0xAA44CCDD}}},
                           {"rlwimi. r3,r4,0,0,31", {{"r3", 0xAABBCCDD}, {"r4", 0}}, {{"r3", 0}, {"cr0", 2}}},
                           {"rlwnm r3,r4,r5,0,31", {{"r4", 0x80000001}, {"r5", 33}}, {{"r3", 3}}},
                           {"rlwnm r3,r4,r5,28,3", {{"r4", 0x12345678}, {"r5", 4}}, {{"r3", 0x20000001}}},
                       });
}

TEST_F(Integer, compares_fill_one_field_and_copy_so) {
    run_cases(harness, {
                           {"cmpw r4,r5", {{"r4", 0xFFFFFFFF}, {"r5", 1}}, {{"cr", 0x80000000}}},
                           {"cmplw r4,r5", {{"r4", 0xFFFFFFFF}, {"r5", 1}}, {{"cr", 0x40000000}}},
                           {"cmpw cr7,r4,r5", {{"r4", 5}, {"r5", 5}, {"cr", 0x12345678}}, {{"cr", 0x12345672}}},
                           {"cmpw cr7,r4,r5", {{"r4", 5}, {"r5", 5}, {"xer", so}}, {{"cr7", 3}}},
                           {"cmpwi cr3,r4,-1", {{"r4", 0}}, {{"cr3", 4}}},
                           {"cmplwi cr3,r4,0xFFFF", {{"r4", 0x10000}}, {{"cr3", 4}}},
                           {"cmplwi cr3,r4,0xFFFF", {{"r4", 0xFFFF}}, {{"cr3", 2}}},
                           {"cmpwi r4,0x7FFF", {{"r4", 0x80000000}}, {{"cr0", 8}}},
                       });
}

TEST_F(Integer, condition_register_logic_and_moves) {
    run_cases(harness, {
                           {"crand 0,1,2", {{"cr", 0x60000000}}, {{"cr", 0xE0000000}}},
                           {"crand 0,1,3", {{"cr", 0xE0000000}}, {{"cr", 0x60000000}}},
                           {"cror 31,0,1", {{"cr", 0x40000000}}, {{"cr", 0x40000001}}},
                           {"crxor 5,5,5", {{"cr", 0xFFFFFFFF}}, {{"cr", 0xFBFFFFFF}}},
                           {"creqv 6,6,6", {{"cr", 0}}, {{"cr", 0x02000000}}},
                           {"crnor 0,0,0", {{"cr", 0x80000000}}, {{"cr", 0}}},
                           {"crnand 0,0,1", {{"cr", 0xC0000000}}, {{"cr", 0x40000000}}},
                           {"crandc 0,1,2", {{"cr", 0x40000000}}, {{"cr", 0xC0000000}}},
                           {"crorc 0,2,2", {{"cr", 0}}, {{"cr", 0x80000000}}},
                           {"mcrf cr7,cr0", {{"cr", 0x90000000}}, {{"cr", 0x90000009}}},
                           {"mfcr r3", {{"cr", 0x12345678}}, {{"r3", 0x12345678}}},
                           {"mtcrf 0x81,r4", {{"r4", 0xABCDEF12}}, {{"cr", 0xA0000002}}},
                           {"mtcrf 0xFF,r4", {{"r4", 0xABCDEF12}}, {{"cr", 0xABCDEF12}}},
                           {"mcrxr cr2", {{"xer", 0xE000007F}}, {{"cr", 0x00E00000}, {"xer", 0x7F}}},
                       });
}

}  // namespace
}  // namespace ppctest
