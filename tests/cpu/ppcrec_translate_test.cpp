// Every instruction of the table, translated on its own: random instances with random operands,
// each run natively as a block of its own and on the interpreter, must leave the same record,
// RAM and bus accesses.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "cpu/ppc_instructions.h"
#include "cpu/ppcrec/rec.h"
#include "tests/cpu/random_program.h"
#include "tests/cpu/twin.h"

namespace ppctest {
namespace {

constexpr uint32_t start = 0x1000;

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

TEST(Translate, every_instruction_alone_agrees_with_the_interpreter) {
    Twin twin;
    std::mt19937 random(2024);
    ProgramShape shape;
    shape.start = start;
    shape.length = 2;
    int failures = 0;
    for (const ppc::Instruction& row : ppc::instruction_table()) {
        if (!runnable(row)) continue;
        std::vector<uint32_t> data = random_data(random);
        for (int k = 0; k < 100 && failures < 10; ++k) {
            uint32_t word = instance(random, row);
            twin.restart();
            for (auto& [address, words] : exception_handlers()) twin.place(address, words);
            twin.place(start, {word, encoding::b(start + 4, start + 4)});
            twin.place(data_area, data);
            random_state(random, shape, twin.interpreted().cpu);
            ppc::Cpu copy = twin.interpreted().cpu;
            copy.attach(&twin.native().bus, twin.native().bus.ram.data(), twin.native().bus.rom.data());
            twin.native().cpu = copy;
            ASSERT_TRUE(twin.compile(start + 8, {start}));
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

}  // namespace
}  // namespace ppctest
