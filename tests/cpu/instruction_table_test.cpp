// The instruction table: what it knows, how it decodes, the names it prints and the flags its
// readers rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "cpu/ppc_instructions.h"
#include "tests/cpu/assembler.h"
#include "tests/cpu/harness.h"

namespace ppctest {
namespace {

// The word of a row with every other field zero (and the OE variant for xo rows).
uint32_t word_of(const ppc::Instruction& row, uint32_t extra = 0) {
    uint32_t word = uint32_t(row.primary) << 26;
    if (row.form != ppc::Form::primary) word |= uint32_t(row.extended) << 1;
    return word | extra;
}

TEST(InstructionTable, decodes_the_implemented_primary_opcodes_and_no_others) {
    std::set<uint32_t> primaries;
    for (uint32_t p = 0; p < 64; ++p)
        if (ppc::find_instruction(p << 26) || p == 19 || p == 31 || p == 59 || p == 63) primaries.insert(p);
    const std::set<uint32_t> expected = {3,  7,  8,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24,
                                         25, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                                         43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 59, 63};
    EXPECT_EQ(primaries, expected);
}

TEST(InstructionTable, every_row_decodes_to_itself) {
    for (const ppc::Instruction& row : ppc::instruction_table()) {
        EXPECT_EQ(ppc::find_instruction(word_of(row)), &row) << row.name;
        if (row.form == ppc::Form::xo) {
            EXPECT_EQ(ppc::find_instruction(word_of(row, 0x400)), &row) << row.name;
        }
        if (row.form == ppc::Form::a) {
            EXPECT_EQ(ppc::find_instruction(word_of(row, 31u << 6)), &row) << row.name;
        }
    }
}

TEST(InstructionTable, prints_names_with_their_suffixes) {
    struct Row {
        std::string text;
        std::string name;
    };
    const std::vector<Row> rows = {
        {"add r3,r4,r5", "add"},
        {"addo. r3,r4,r5", "addo."},
        {"subfco r3,r4,r5", "subfco"},
        {"and. r3,r4,r5", "and."},
        {"andi. r3,r4,1", "andi."},
        {"addic. r3,r4,1", "addic."},
        {"stwcx. r3,0,r4", "stwcx."},
        {"b .+8", "b"},
        {"bl .+8", "bl"},
        {"ba 0x100", "ba"},
        {"bla 0x100", "bla"},
        {"bdnz .+8", "bc"},
        {"bcl 20,0,.+8", "bcl"},
        {"blr", "bclr"},
        {"bctrl", "bcctrl"},
        {"fmadds. f1,f2,f3,f4", "fmadds."},
        {"fcmpu cr1,f1,f2", "fcmpu"},
        {"mtfsf. 0xFF,f1", "mtfsf."},
        {"lwz r3,0(r4)", "lwz"},
        {"mftb r3", "mftb"},
        {"isync", "isync"},
        {"rlwinm. r3,r4,1,0,30", "rlwinm."},
        {".long 0x7C832C38", "and"},
        {".long 0", "invalid"},
        {".long 0x7C00026C", "invalid"},  // eciwx
        {".long 0x7C00036C", "invalid"},  // ecowx
        {".long 0x7C0007A4", "invalid"},  // tlbld
    };
    std::vector<std::string> texts;
    for (const Row& row : rows) texts.push_back(row.text);
    std::vector<uint32_t> words = encode_all(texts);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(ppc::instruction_name(words[i]), rows[i].name) << rows[i].text;
}

// The instructions that touch registers only, as the dudodiiler calls them without an
// instruction address.
TEST(InstructionTable, no_pc_rows_are_the_register_only_instructions) {
    const std::set<std::string> expected = {
        "mulli", "subfic", "cmpli", "cmpi",   "addic",  "addic.", "addi",  "addis",  "rlwimi", "rlwinm", "rlwnm",
        "ori",   "oris",   "xori",  "xoris",  "andi.",  "andis.", "mcrf",  "crand",  "crandc", "creqv",  "crnand",
        "crnor", "cror",   "crorc", "crxor",  "cmp",    "cmpl",   "add",   "addc",   "adde",   "addze",  "addme",
        "subf",  "subfc",  "subfe", "subfze", "subfme", "neg",    "mulhw", "mulhwu", "mullw",  "divw",   "divwu",
        "and",   "andc",   "nand",  "nor",    "or",     "orc",    "xor",   "eqv",    "slw",    "srw",    "sraw",
        "srawi", "cntlzw", "extsb", "extsh",  "mfcr",   "mtcrf",  "mcrxr"};
    std::set<std::string> integer_no_pc;
    for (const ppc::Instruction& row : ppc::instruction_table()) {
        bool floating_group = row.primary == 59 || row.primary == 63;
        if (floating_group) {
            EXPECT_TRUE(row.flags & ppc::flag::no_pc) << row.name;
        } else if (row.flags & ppc::flag::no_pc) {
            integer_no_pc.insert(row.name);
        }
    }
    EXPECT_EQ(integer_no_pc, expected);
}

TEST(InstructionTable, branch_rows_are_the_ones_that_end_a_block) {
    std::set<std::string> branches;
    for (const ppc::Instruction& row : ppc::instruction_table())
        if (row.flags & ppc::flag::branch) branches.insert(row.name);
    EXPECT_EQ(branches, (std::set<std::string>{"b", "bc", "bclr", "bcctr", "rfi"}));
}

// The flags the translator relies on say what the interpreter does: the update rows, and only
// they among the loads and stores, write the effective address to rA; the sets_fprf rows, and
// only they among the other floating-point rows, replace FPRF.
TEST(InstructionTable, update_and_fprf_flags_say_what_the_interpreter_writes) {
    Harness harness;
    constexpr uint64_t fprf_never_produced = 0x1F000;
    for (const ppc::Instruction& row : ppc::instruction_table()) {
        harness.restart();
        if (row.flags & (ppc::flag::load | ppc::flag::store)) {
            // rD 30 (lmw and lswi load only r30 and r31), rA 4, and rB 5 or displacement 8.
            bool indexed = row.form != ppc::Form::primary;
            harness.set({{"r4", 0x2000}, {"r5", 0x10}});
            harness.execute(word_of(row, (30u << 21) | (4u << 16) | (indexed ? 5u << 11 : 8u)));
            uint64_t unchanged = 0x2000, effective = indexed ? 0x2010 : 0x2008;
            EXPECT_EQ(harness.get("r4"), (row.flags & ppc::flag::update) ? effective : unchanged) << row.name;
        } else if (row.flags & ppc::flag::floating) {
            // Every register field 0: f0 = 1.0 is each operand, and the FPSCR moves touch other
            // fields than FPRF.
            harness.set({{"f0", bits(1.0)}, {"fpscr", fprf_never_produced}});
            harness.execute(word_of(row));
            bool replaced = (harness.get("fpscr") & 0x1F000) != fprf_never_produced;
            EXPECT_EQ(replaced, (row.flags & ppc::flag::sets_fprf) != 0) << row.name;
        }
    }
}

TEST(InstructionTable, an_unknown_extended_opcode_latches_and_changes_no_register) {
    Harness harness;
    for (uint32_t word : {0x7C00026Cu, 0x7C0007A4u, 0x7C0007E4u, 0x4C000066u, 0x04000000u, 0xFC000010u}) {
        harness.restart();
        ppc::Cpu& cpu = harness.cpu();
        for (int i = 0; i < 32; ++i) cpu.gpr[i] = 0x1000 + i;
        ppc::Cpu before = cpu;
        harness.execute(word);
        char expected[80];
        std::snprintf(expected, sizeof expected, "invalid instruction %08X at PC 00001000", word);
        EXPECT_STREQ(cpu.error_text, expected);
        // Only the bookkeeping of the run moved.
        ppc::Cpu after = cpu;
        after.pc = before.pc;
        after.next_pc = before.next_pc;
        after.error = before.error;
        std::memcpy(after.error_text, before.error_text, sizeof after.error_text);
        after.time_base = before.time_base;
        after.dec = before.dec;
        after.tick_remainder = before.tick_remainder;
        after.total_cycles = before.total_cycles;
        after.dec_event = before.dec_event;
        EXPECT_TRUE(after == before) << std::hex << word;
    }
}

}  // namespace
}  // namespace ppctest
