// Which rows of the table translate natively, and which of their words; and every instruction of
// the table, translated on its own: random instances with random operands, each run natively as
// a block of its own and on the interpreter, must leave the same record, RAM and bus accesses.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "cpu/ppc_instructions.h"
#include "cpu/ppcrec/rec.h"
#include "tests/cpu/assembler.h"
#include "tests/cpu/random_program.h"
#include "tests/cpu/single_nan_patterns.h"
#include "tests/cpu/twin.h"

namespace ppctest {
namespace {

constexpr uint32_t code_start = 0x1000;

// Fills the fields of a row at random; memory instructions get a base register from r24-r27
// and an offset register from r20-r23 so that they reach RAM, its end, the device and ROM.
uint32_t instance(std::mt19937& random, const ppc::Instruction& row) {
    uint32_t word = (uint32_t(row.primary) << 26) | (random() & 0x03FFFFFF);
    switch (row.form) {
    case ppc::Form::primary: break;
    case ppc::Form::x: word = (word & ~0x7FEu) | (uint32_t(row.extended) << 1); break;
    case ppc::Form::xo: word = (word & ~0x3FEu) | (uint32_t(row.extended) << 1); break;
    case ppc::Form::a: word = (word & ~0x3Eu) | (uint32_t(row.extended) << 1); break;
    }
    if (row.flags & (ppc::flag::load | ppc::flag::store)) {
        word = (word & ~(31u << 16)) | ((24 + random() % 4) << 16);
        if (row.primary == 31)
            word = (word & ~(31u << 11)) | ((20 + random() % 4) << 11);
        else
            word = (word & ~0xFFFFu) | (uint32_t(int32_t(random() % 256) - 128) & 0xFFFF);
    }
    return word;
}

bool runnable(const ppc::Instruction& row) {
    // Branches leave the one-instruction program; rfi and mtmsr need a sane SRR1 or value.
    if (row.flags & ppc::flag::branch) return false;
    if (row.primary == 31 && (row.extended == 146 || row.extended == 533 || row.extended == 661)) return false;
    return true;
}

// A row missing here has stopped translating (or a new one has started): either way the native
// share of a game changes.
TEST(Translate, these_rows_translate_natively) {
    const std::set<std::string> expected = {
        // integer
        "mulli", "addi", "addis", "addic", "addic.", "add", "subf", "neg", "mullw", "cmpi", "cmpli", "cmp", "cmpl",
        "ori", "oris", "xori", "xoris", "andi.", "andis.", "and", "andc", "nand", "or", "orc", "nor", "xor", "eqv",
        "rlwimi", "rlwinm", "rlwnm", "slw", "srw", "srawi", "extsh", "extsb",
        // condition register, LR and CTR, and what changes nothing the core models
        "crand", "crandc", "crnand", "cror", "crorc", "crnor", "crxor", "creqv", "mfspr", "mtspr", "isync", "sync",
        "eieio", "dcbst", "dcbf", "dcbt", "dcbtst", "dcbi", "dcba", "dcbz", "icbi", "tlbie", "tlbia", "tlbsync",
        // branches
        "b", "bc", "bclr", "bcctr",
        // loads and stores
        "lwz", "lwzu", "lwzx", "lwzux", "lbz", "lbzu", "lbzx", "lbzux", "lhz", "lhzu", "lhzx", "lhzux", "lha", "lhau",
        "lhax", "lhaux", "lwbrx", "lhbrx", "stw", "stwu", "stwx", "stwux", "stb", "stbu", "stbx", "stbux", "sth",
        "sthu", "sthx", "sthux", "stwbrx", "sthbrx", "lfs", "lfsu", "lfsx", "lfsux", "lfd", "lfdu", "lfdx", "lfdux",
        "stfs", "stfsu", "stfsx", "stfsux", "stfiwx", "stfd", "stfdu", "stfdx", "stfdux",
        // floating point
        "fadd", "fsub", "fmul", "fdiv", "fmadd", "fmsub", "fnmadd", "fnmsub", "fadds", "fsubs", "fmuls", "fdivs",
        "fmadds", "fmsubs", "fnmadds", "fnmsubs", "fmr", "fneg", "fabs", "fnabs", "fcmpu"};
    std::set<std::string> native;
    for (const ppc::Instruction& row : ppc::instruction_table())
        if (ppcrec::has_native_form(row)) native.insert(row.name);
    EXPECT_EQ(native, expected);
}

// Some words of a native row are interpreter calls: the OE forms, special registers other than
// LR and CTR, the floating-point recording forms, branches out of the program ranges.
TEST(Translate, some_words_of_a_native_row_are_interpreter_calls) {
    struct Row {
        std::string text;
        bool native;
        uint32_t at = code_start;
    };
    const Row rows[] = {
        {"add r3,r4,r5", true},
        {"add. r3,r4,r5", true},
        {"addo r3,r4,r5", false},
        {"mullwo. r3,r4,r5", false},
        {"mflr r3", true},
        {"mtctr r3", true},
        {"mfspr r3,272", false},  // SPRG0
        {"mtspr 26,r3", false},   // SRR0
        {"fadd f1,f2,f3", true},
        {"fadd. f1,f2,f3", false},
        {"fmr f1,f2", true},
        {"fmr. f1,f2", false},
        {"fcmpu cr1,f1,f2", true},
        {"ba 0x100", true},
        {"b .+0x1000000", false},
        {"beq .+8", true},
        {"bne .+0x2000", false, 0x7FF000},  // beyond the end of RAM
        {"bnea 0x100", true},
        {"mulhw r3,r4,r5", false},  // a row with no native form at all
    };
    std::vector<std::string> texts;
    for (const Row& row : rows) texts.push_back(row.text);
    std::vector<uint32_t> words = encode_all(texts);
    Side side;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        // The word, then a native b . entered on its own.
        std::vector<uint32_t> image((row.at + 8) / 4, 0);
        image[row.at / 4] = words[i];
        image[row.at / 4 + 1] = encoding::b(row.at + 4, row.at + 4);
        const uint32_t entries[] = {row.at, row.at + 4};
        ppcrec::Rec rec;
        ppcrec::Stats stats;
        ASSERT_TRUE(rec.compile(side.cpu, image, entries, 2, &stats)) << row.text;
        EXPECT_EQ(stats.instructions, 2u) << row.text;
        EXPECT_EQ(stats.native, row.native ? 2u : 1u) << row.text;
    }
}

TEST(Translate, every_instruction_alone_agrees_with_the_interpreter) {
    Twin twin;
    std::mt19937 random(2024);
    ProgramShape shape;
    shape.start = code_start;
    shape.length = 2;
    int failures = 0;
    for (const ppc::Instruction& row : ppc::instruction_table()) {
        if (!runnable(row)) continue;
        std::vector<uint32_t> data = random_data(random);
        for (int k = 0; k < 100 && failures < 10; ++k) {
            uint32_t word = instance(random, row);
            twin.restart();
            for (auto& [address, words] : exception_handlers()) twin.place(address, words);
            twin.place(code_start, {word, encoding::b(code_start + 4, code_start + 4)});
            twin.place(data_area, data);
            random_state(random, shape, twin.interpreted().cpu);
            ppc::Cpu copy = twin.interpreted().cpu;
            copy.attach(&twin.native().bus, twin.native().bus.ram.data(), twin.native().bus.rom.data());
            twin.native().cpu = copy;
            ASSERT_TRUE(twin.compile(code_start + 8, {code_start}));
            twin.watch(0, 0x120000);
            twin.watch(0x7F0000, ppc::ram_size);
            std::string difference = twin.run(3);
            if (!difference.empty()) {
                ADD_FAILURE() << ppc::instruction_name(word) << " " << std::hex << word << ": " << difference;
                ++failures;
            }
        }
    }
}

// The native lfs and stfs move a NaN's bits as the interpreter does: a single copied through a
// floating register comes back whole, and the register holds its exact widening.
TEST(Translate, native_single_loads_and_stores_keep_nan_bits) {
    Side side;
    const uint32_t program[] = {encoding::d(48, 1, 4, 0),       // lfs f1,0(r4)
                                encoding::d(52, 1, 4, 4),       // stfs f1,4(r4)
                                encoding::x(31, 1, 4, 5, 663),  // stfsx f1,r4,r5
                                encoding::b(code_start + 12, code_start + 12)};
    std::vector<uint32_t> image(code_start / 4 + std::size(program));
    std::copy(std::begin(program), std::end(program), image.begin() + code_start / 4);
    for (const SinglePattern& p : single_patterns) {
        side.restart();
        std::memcpy(side.bus.ram.data() + code_start, program, sizeof program);
        ppcrec::Rec rec;
        const uint32_t entry = code_start;
        ASSERT_TRUE(rec.compile(side.cpu, image, &entry, 1, nullptr));
        side.cpu.rec = &rec;
        side.cpu.gpr[4] = 0x2000;
        side.cpu.gpr[5] = 8;
        std::memcpy(side.bus.ram.data() + 0x2000, &p.single, 4);
        side.cpu.pc = side.cpu.next_pc = code_start;
        side.cpu.run(40);
        uint32_t copied, indexed;
        std::memcpy(&copied, side.bus.ram.data() + 0x2004, 4);
        std::memcpy(&indexed, side.bus.ram.data() + 0x2008, 4);
        EXPECT_EQ(std::bit_cast<uint64_t>(side.cpu.fpr[1]), p.widened) << std::hex << p.single;
        EXPECT_EQ(copied, p.single) << std::hex << p.single;
        EXPECT_EQ(indexed, p.single) << std::hex << p.single;
        EXPECT_GE(rec.counts.native_cycles, 30u) << "the loads and stores ran on the interpreter";
    }
}

}  // namespace
}  // namespace ppctest
