// The dudodiiler's rules one by one: discovery, the known set, spin loops and their skip, write
// tracking, entering and the missed entries, the statistics line, the switches, and the cases
// where native code meets the rest of the machine (a store into compiled code, an interrupt
// raised inside a bus store, the decrementer passing zero inside a block, a branch out of the
// program ranges, floating point off the native path).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cpu/ppc_instructions.h"
#include "cpu/ppc_memory.h"
#include "cpu/ppcrec/rec.h"
#include "cpu/ppcrec/runtime.h"
#include "tests/cpu/assembler.h"
#include "tests/cpu/harness.h"
#include "tests/cpu/random_program.h"
#include "tests/cpu/twin.h"
#include "tests/support/files.h"

namespace ppctest {
namespace {

constexpr uint32_t start = 0x1000;

std::vector<uint32_t> assembled(const std::vector<std::string>& lines) {
    std::vector<uint32_t> words;
    std::string error;
    EXPECT_TRUE(assemble(lines, words, error)) << error;
    return words;
}

// An image with the words at `at`, zero elsewhere.
std::vector<uint32_t> image_with(uint32_t at, const std::vector<uint32_t>& words, uint32_t size = 0x2000) {
    std::vector<uint32_t> image(size / 4, 0);
    std::copy(words.begin(), words.end(), image.begin() + at / 4);
    return image;
}

// --- discovery and the known set ---------------------------------------------------------------

TEST(Discovery, walks_from_the_entries_and_the_vectors_and_stops_where_the_rules_say) {
    // At 0x1800 (above the last vector, 0x1400): a call, a conditional branch, an unconditional return, code after it
    // that only the bc reaches, and an unknown word that ends the walk.
    constexpr uint32_t at = 0x1800;
    std::vector<uint32_t> code = assembled({
        "bl 0x10",           // 1800 -> 1810, goes on
        "beq 0x10",          // 1804 -> 1814, goes on
        "blr",               // 1808 stops
        ".long 0x7C000001",  // 180C unreached
        "nop",               // 1810 (bl target)
        "nop",               // 1814 (beq target)
        ".long 0",           // 1818 unknown: the walk stops before it
        "nop",               // 181C never reached
    });
    std::vector<uint32_t> image = image_with(at, code);
    image[0x500 / 4] = encoding::rfi;  // a vector with code

    struct Row {
        const char* name;
        std::vector<uint32_t> entries;
        std::vector<uint32_t> expected;
    };
    const std::vector<uint32_t> found = {0x500, 0x1800, 0x1804, 0x1808, 0x1810, 0x1814};
    const Row rows[] = {
        {"the program's entry", {at}, found},
        {"no entries: the vectors alone", {}, {0x500}},
        {"an unaligned entry is ignored", {at + 2}, {0x500}},
        {"an entry beyond the image is ignored", {0x2000, 0xFFF00100}, {0x500}},
        {"an entry at the unknown word finds nothing more", {0x1818}, {0x500}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ppcrec::Rec::discover(image, 0, 0x2000, row.entries), row.expected) << row.name;

    // A lowest address hides the vectors and everything below it.
    EXPECT_EQ(ppcrec::Rec::discover(image, 0x1804, 0x2000, std::vector<uint32_t>{at, 0x1804}),
              (std::vector<uint32_t>{0x1804, 0x1808, 0x1814}));
}

TEST(Discovery, an_empty_entry_list_still_compiles_the_vectors) {
    Side side;
    std::vector<uint32_t> image = image_with(0, {}, 0x2000);
    image[0x900 / 4] = encoding::rfi;
    std::memcpy(side.bus.ram.data(), image.data(), image.size() * 4);
    ppcrec::Rec rec;
    ppcrec::Stats stats;
    ASSERT_TRUE(rec.compile(side.cpu, image, nullptr, 0, &stats));
    EXPECT_EQ(stats.instructions, 1u);
    EXPECT_NE(rec.entry_of(0x900), nullptr);
    EXPECT_EQ(rec.compiled_range, 0x2000u);
}

TEST(KnownSet, holds_the_interpreters_instructions_and_nothing_else) {
    EXPECT_TRUE(ppcrec::is_known(encode("add r3,r4,r5")));
    EXPECT_FALSE(ppcrec::is_known(0));
    EXPECT_FALSE(ppcrec::is_known(0x7C00026C));  // eciwx, which the core does not implement
    EXPECT_TRUE(ppcrec::needs_no_pc(encode("add r3,r4,r5")));
    EXPECT_FALSE(ppcrec::needs_no_pc(encode("lwz r3,0(r4)")));
    EXPECT_FALSE(ppcrec::needs_no_pc(encode("mfspr r3,272")));
}

// --- spin loops ------------------------------------------------------------------------------

TEST(SpinLoops, are_loads_and_compares_closed_by_a_branch_that_leaves_ctr_alone) {
    struct Row {
        const char* name;
        std::vector<std::string> loop;
        int length;  // 0: not a spin loop
    };
    const Row rows[] = {
        {"lwz, cmpwi, bc on CR0", {"1: lwz r3,0(r4)", "cmpwi r3,0", "beq 1b"}, 3},
        {"the load writes its own base", {"1: lwz r4,0(r4)", "cmpwi r4,0", "beq 1b"}, 0},
        {"the closing branch counts CTR down", {"1: lwz r3,0(r4)", "cmpwi r3,0", "bdnz 1b"}, 0},
        {"byte and half loads, two compares",
         {"1: lbz r3,1(r4)", "lha r5,2(r6)", "cmplw cr1,r3,r5", "cmpw r5,r3", "bne cr1,1b"},
         5},
        {"an add inside", {"1: lwz r3,0(r4)", "addi r3,r3,1", "cmpwi r3,0", "beq 1b"}, 0},
        {"more than 64 bytes",
         {"1: lwz r3,0(r4)", "lwz r3,0(r4)", "lwz r3,0(r4)", "lwz r3,0(r4)", "lwz r3,0(r4)", "lwz r3,0(r4)",
          "lwz r3,0(r4)", "lwz r3,0(r4)", "lwz r3,0(r4)", "lwz r3,0(r4)", "lwz r3,0(r4)", "lwz r3,0(r4)",
          "lwz r3,0(r4)", "lwz r3,0(r4)", "lwz r3,0(r4)", "lwz r3,0(r4)", "cmpwi r3,0", "beq 1b"},
         0},
    };
    for (const Row& row : rows) {
        Side side;
        std::vector<uint32_t> words = assembled(row.loop);
        words.push_back(encoding::b(start + 4 * uint32_t(words.size()), start + 4 * uint32_t(words.size())));
        std::vector<uint32_t> image = image_with(start, words);
        ppcrec::Rec rec;
        ::setenv("QZ3_REC_SPINS", "1", 1);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(rec.compile(side.cpu, image, &start, 1, nullptr));
        std::string printed = testing::internal::GetCapturedStderr();
        ::unsetenv("QZ3_REC_SPINS");
        if (row.length == 0) {
            EXPECT_TRUE(rec.spin_loops().empty()) << row.name;
            EXPECT_EQ(printed, "") << row.name;
            continue;
        }
        ASSERT_EQ(rec.spin_loops().size(), 1u) << row.name;
        EXPECT_EQ(rec.spin_loops()[0]->start, start) << row.name;
        EXPECT_EQ(rec.spin_loops()[0]->length, uint32_t(row.length)) << row.name;
        char line[64];
        std::snprintf(line, sizeof line, "spin %05X-%05X (%d)\n", start, start + 4 * (row.length - 1), row.length);
        EXPECT_EQ(printed, line) << row.name;
    }
}

TEST(SpinLoops, skip_whole_iterations_up_to_the_run_end_or_before_the_decrementer_event) {
    struct Row {
        const char* name;
        int32_t cycles_left;
        int32_t dec_event;
        uint32_t base;  // r4
        int32_t left_after;
    };
    const Row rows[] = {
        {"no event: 33 iterations, one cycle left", 100, ppc::no_decrementer_event, 0x1000, 1},
        {"the event at 50: 16 iterations", 100, 50, 0x1000, 52},
        {"the event already behind", 100, 200, 0x1000, 1},
        {"a loop as long as the cycles left", 3, ppc::no_decrementer_event, 0x1000, 3},
        {"a base above RAM is never skipped", 100, ppc::no_decrementer_event, 0x800000, 100},
        {"an unaligned load is never skipped", 100, ppc::no_decrementer_event, 0x1002, 100},
    };
    ppcrec::SpinLoop loop;
    loop.start = start;
    loop.length = 3;
    loop.loads = {{4, 0, 4}};
    for (const Row& row : rows) {
        ppc::Cpu cpu;
        cpu.cycles_left = row.cycles_left;
        cpu.dec_event = row.dec_event;
        cpu.gpr[4] = row.base;
        ppcrec::spin_skip(&cpu, &loop);
        EXPECT_EQ(cpu.cycles_left, row.left_after) << row.name;
    }
}

// A polling loop waiting for the decrementer's handler: natively its iterations are skipped,
// so it costs little, and it leaves at the same instruction and cycle as on the interpreter.
TEST(SpinLoops, a_skipped_polling_loop_ends_as_on_the_interpreter) {
    Twin twin;
    twin.restart();
    for (auto& [address, words] : exception_handlers()) twin.place(address, words);
    // The decrementer's handler counts and sets the decrementer again.
    twin.place(0x900, assembled({"addi r16,r16,1", "stw r16,0x20(0)", "li r17,400", "mtdec r17", "rfi"}));
    std::vector<uint32_t> program = assembled({
        "li r16,0",
        "li r3,400",
        "mtdec r3",
        "li r3,0",
        "ori r3,r3,0x8000",
        "mtmsr r3",  // EE on
        "1: lwz r5,0x20(0)",
        "cmpwi r5,3",
        "blt 1b",  // until the third decrementer interrupt
        "li r3,600",
        "mtdec r3",
        "1: lwz r5,0x20(0)",
        "cmpwi r5,3",
        "beq 1b",  // (the count goes on)
        "addi r6,r6,1",
        "b .",
    });
    twin.place(start, program);
    twin.set([](ppc::Cpu& cpu) { cpu.pc = cpu.next_pc = start; });
    ASSERT_TRUE(twin.compile(start + 4 * uint32_t(program.size()), {start}));
    twin.watch(0, 0x2000);
    ASSERT_EQ(twin.rec().spin_loops().size(), 2u);
    for (int slice = 0; slice < 40; ++slice) ASSERT_EQ(twin.run(2706), "") << "slice " << slice;
    EXPECT_EQ(twin.native().cpu.gpr[6], 1u);
    EXPECT_GT(twin.rec().counts.native_cycles, 100000u);
}

// --- write tracking and entering ---------------------------------------------------------------

class Tracking : public ::testing::Test {
protected:
    Side side;
    ppcrec::Rec rec;
    std::vector<uint32_t> code = {encoding::nop, encoding::nop, encoding::b(start + 8, start)};

    void SetUp() override {
        std::memcpy(side.bus.ram.data() + start, code.data(), code.size() * 4);
        std::vector<uint32_t> image = image_with(start, code);
        ASSERT_TRUE(rec.compile(side.cpu, image, &start, 1, nullptr));
        side.cpu.rec = &rec;
    }
    void store(uint32_t address, uint32_t value) {
        side.cpu.pc = 0x3000;
        side.cpu.store32(address, value);
    }
};

TEST_F(Tracking, a_changed_compiled_word_makes_the_code_stale_and_its_old_value_current_again) {
    EXPECT_EQ(rec.modified_count(), 0u);
    store(start + 4, encoding::nop);  // the same value
    EXPECT_EQ(rec.modified_count(), 0u);
    store(start + 4, 0x38600001);  // li r3,1
    EXPECT_EQ(rec.modified_count(), 1u);
    EXPECT_TRUE(rec.is_modified(start + 4));
    side.cpu.next_pc = start;
    side.cpu.cycles_left = 100;
    EXPECT_FALSE(rec.enter(side.cpu));
    EXPECT_EQ(rec.counts.declined_stale, 1u);
    store(start + 4, encoding::nop);  // back as compiled
    EXPECT_EQ(rec.modified_count(), 0u);
    EXPECT_TRUE(rec.enter(side.cpu));
    // Byte and bus stores count too: the board and this machine's bus report RAM writes.
    side.cpu.store8(start + 3, 0x12);
    EXPECT_EQ(rec.modified_count(), 1u);
    side.bus.write32(start + 2, 0x60000000);  // unaligned: through the bus
    EXPECT_EQ(rec.modified_count(), 2u);
}

TEST_F(Tracking, revalidate_compares_every_compiled_word_after_a_bulk_change) {
    std::vector<uint8_t> saved = side.bus.ram;
    std::memset(side.bus.ram.data(), 0, 0x2000);  // a reset, or a state of an earlier boot
    rec.revalidate();
    EXPECT_EQ(rec.modified_count(), 3u);
    side.bus.ram = saved;  // a state load puts the program back
    rec.revalidate();
    EXPECT_EQ(rec.modified_count(), 0u);
    // A word outside the compiled code never counts.
    side.bus.ram[0x1800] = 0x55;
    rec.revalidate();
    EXPECT_EQ(rec.modified_count(), 0u);
}

TEST_F(Tracking, missed_entries_are_recorded_once_each_up_to_the_limit) {
    side.cpu.cycles_left = 100;
    for (int repeat = 0; repeat < 2; ++repeat) {
        for (uint32_t k = 0; k < ppcrec::Rec::missed_limit + 1; ++k) {
            side.cpu.next_pc = 4 * k;  // below the program: never compiled
            EXPECT_FALSE(rec.enter(side.cpu));
        }
    }
    ASSERT_EQ(rec.missed_entries.size(), ppcrec::Rec::missed_limit);
    EXPECT_EQ(rec.missed_entries.back(), 4 * (ppcrec::Rec::missed_limit - 1));
    EXPECT_EQ(rec.counts.missed, 2 * (ppcrec::Rec::missed_limit + 1));
    side.cpu.next_pc = 0x2000;
    EXPECT_FALSE(rec.enter(side.cpu));
    EXPECT_EQ(rec.counts.declined_range, 1u);
}

// Code that only a computed branch reaches runs on the interpreter until the next compilation,
// which takes it in from the missed entries; an address whose RAM differs from the image, or
// that holds no instruction, stays out.
TEST(FoundEntries, code_reached_through_bcctr_is_compiled_the_next_time) {
    Side side;
    const uint32_t target = start + 0x180, rewritten = start + 0x280, empty = start + 0x380;          // off the vectors
    std::vector<uint32_t> code = {encoding::d(14, 3, 0, target), encoding::mtspr(9, 3), 0x4E800420};  // bctr
    std::vector<uint32_t> image = image_with(start, code);
    image[target / 4] = encoding::d(14, 4, 4, 1);  // addi r4,r4,1
    image[target / 4 + 1] = encoding::b(target + 4, target);
    image[rewritten / 4] = encoding::nop;
    std::memcpy(side.bus.ram.data(), image.data(), image.size() * 4);
    const uint32_t other = encoding::d(14, 5, 5, 1);
    std::memcpy(side.bus.ram.data() + rewritten, &other, 4);

    ppcrec::Rec rec;
    ASSERT_TRUE(rec.compile(side.cpu, image, &start, 1, nullptr));
    side.cpu.rec = &rec;
    EXPECT_EQ(rec.entry_of(target), nullptr);
    side.cpu.pc = side.cpu.next_pc = start;
    side.cpu.run(1000);
    // Both words of the loop were offered, each once.
    const std::vector<uint32_t> loop = {target, target + 4};
    EXPECT_EQ(rec.missed_entries, loop);
    rec.missed_entries.push_back(rewritten);
    rec.missed_entries.push_back(empty);
    EXPECT_EQ(rec.targets_to_compile(), 2u);

    uint64_t native_before = rec.counts.native_cycles;
    ASSERT_TRUE(rec.compile(side.cpu, image, &start, 1, nullptr));
    EXPECT_NE(rec.entry_of(target), nullptr);
    EXPECT_NE(rec.entry_of(target + 4), nullptr);
    EXPECT_EQ(rec.entry_of(rewritten), nullptr);
    EXPECT_EQ(rec.entry_of(empty), nullptr);
    EXPECT_EQ(rec.found_entries(), loop);
    EXPECT_TRUE(rec.missed_entries.empty());
    EXPECT_EQ(rec.targets_to_compile(), 0u);
    uint32_t r4 = side.cpu.gpr[4];
    side.cpu.run(1000);
    EXPECT_GT(rec.counts.native_cycles - native_before, 900u);
    EXPECT_EQ(side.cpu.gpr[4], r4 + 500);

    // Kept for later compilations, whatever entries they are given, while RAM holds that code.
    ASSERT_TRUE(rec.compile(side.cpu, image, &start, 1, nullptr));
    EXPECT_NE(rec.entry_of(target), nullptr);
    std::memset(side.bus.ram.data() + target, 0, 8);
    ASSERT_TRUE(rec.compile(side.cpu, image, &start, 1, nullptr));
    EXPECT_EQ(rec.entry_of(target), nullptr);
    EXPECT_TRUE(rec.found_entries().empty());
}

TEST_F(Tracking, a_block_is_entered_only_when_it_runs_whole_before_the_next_event) {
    struct Row {
        const char* name;
        uint32_t at;
        int32_t cycles_left;
        int32_t dec_event;
        bool entered;
    };
    // The block at 0x1000 is three instructions long; entered at 0x1008 it has one.
    const Row rows[] = {
        {"enough cycles", start, 10, ppc::no_decrementer_event, true},
        {"the run ends inside", start, 3, ppc::no_decrementer_event, false},
        {"one more than the block", start, 4, ppc::no_decrementer_event, true},
        {"the decrementer event inside", start, 10, 8, false},
        {"the decrementer event just past it", start, 10, 6, true},
        {"inside the block, its rest fits", start + 8, 2, ppc::no_decrementer_event, true},
    };
    for (const Row& row : rows) {
        side.cpu.next_pc = row.at;
        side.cpu.cycles_left = row.cycles_left;
        side.cpu.dec_event = row.dec_event;
        EXPECT_EQ(rec.enter(side.cpu), row.entered) << row.name;
    }
}

TEST(Statistics, the_line_the_host_prints) {
    ppcrec::Stats stats{164000, 120000, 20 * 1024 * 1024 + 512, 263.6};
    EXPECT_EQ(ppcrec::stats_line(stats),
              "dudodiiled 164000 instructions (120000 native) to 20480 KB of native code in 264 ms\n");
}

TEST(Profile, counts_the_interpreter_calls_of_native_code_by_opcode) {
    ::setenv("QZ3_REC_PROFILE", "1", 1);
    ppcrec::init_env();
    Side side;
    std::vector<uint32_t> program = assembled({"mfsprg r3,0", "mfsprg r3,1", "mulhw r4,r5,r6", "b .-12"});
    std::memcpy(side.bus.ram.data() + start, program.data(), program.size() * 4);
    ppcrec::Rec rec;
    ASSERT_TRUE(rec.compile(side.cpu, image_with(start, program), &start, 1, nullptr));
    side.cpu.rec = &rec;
    side.cpu.pc = side.cpu.next_pc = start;
    side.cpu.run(4001);
    testing::internal::CaptureStderr();
    ppcrec::print_profile();
    std::string printed = testing::internal::GetCapturedStderr();
    ::unsetenv("QZ3_REC_PROFILE");
    ppcrec::init_env();
    // Each iteration's first instruction after an exit may be the interpreter's own, so the
    // counts are about 2000 and 1000: the larger first.
    ASSERT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2) << printed;
    EXPECT_EQ(printed.substr(0, 15), "opcode 31/ 339 ") << printed;
    EXPECT_EQ(printed.substr(printed.find('\n') + 1, 15), "opcode 31/  75 ") << printed;
}

// --- the cases where native code meets the rest of the machine ------------------------------

struct Directed {
    const char* name;
    std::vector<std::string> program;
    std::function<void(ppc::Cpu&)> setup;
    std::function<void(const ppc::Cpu& cpu, const std::vector<uint8_t>& ram)> check;
    uint32_t at = start;              // where the program lies
    std::vector<uint32_t> data = {};  // at data_area, host-order words
};

void run_directed(const Directed& row) {
    Twin twin;
    twin.restart();
    for (auto& [address, words] : exception_handlers()) twin.place(address, words);
    std::vector<uint32_t> program = assembled(row.program);
    twin.place(row.at, program);
    twin.place(data_area, row.data);
    twin.set([&](ppc::Cpu& cpu) {
        cpu.pc = cpu.next_pc = row.at;
        if (row.setup) row.setup(cpu);
    });
    ASSERT_TRUE(twin.compile(row.at + 4 * uint32_t(program.size()), {row.at}));
    twin.watch(0, 0x2000);
    twin.watch(data_area, data_area + 0x100);
    twin.watch(0x7FFF00, ppc::ram_size);
    for (int32_t budget : {7, 300, 1, 2000, 5000})
        ASSERT_EQ(twin.run(budget), "") << row.name << ", slice of " << budget;
    EXPECT_GT(twin.rec().counts.native_cycles, 0u) << row.name;
    row.check(twin.native().cpu, twin.native().bus.ram);
}

uint32_t ram_word(const std::vector<uint8_t>& ram, uint32_t address) {
    uint32_t word;
    std::memcpy(&word, &ram[address], 4);
    return word;
}

TEST(Directed, native_code_meets_the_machine_as_the_interpreter_does) {
    const Directed rows[] = {
        {"a store into a compiled word of the same block: the new word runs",
         {"lis r4,0x3860", "ori r4,r4,2",  // li r3,2
          "li r5,0x1010", "stw r4,0(r5)", "li r3,1", "addi r6,r6,1", "b ."},
         nullptr,
         [](const ppc::Cpu& cpu, const std::vector<uint8_t>&) {
             EXPECT_EQ(cpu.gpr[3], 2u);
             EXPECT_EQ(cpu.gpr[6], 1u);
         }},
        {"a bus store raises the external interrupt: taken inside the store",
         {"lis r9,0xF000", "li r10,1", "stw r10,0(r9)", "addi r6,r6,1", "b ."},
         [](ppc::Cpu& cpu) { cpu.msr = ppc::msr_ee; },
         [](const ppc::Cpu& cpu, const std::vector<uint8_t>&) {
             EXPECT_EQ(cpu.gpr[16], 1u);  // the handler ran once and lowered the line
             EXPECT_EQ(cpu.srr0, start + 12);
             EXPECT_EQ(cpu.gpr[6], 1u);
             EXPECT_EQ(cpu.pending, 0u);
         }},
        {"the decrementer passes zero inside a long block",
         {"li r3,7",      "mtdec r3",     "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1",
          "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1",
          "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1",
          "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1",
          "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1",
          "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1", "addi r6,r6,1",
          "addi r6,r6,1", "b .-4"},
         [](ppc::Cpu& cpu) { cpu.msr = ppc::msr_ee; },
         [](const ppc::Cpu& cpu, const std::vector<uint8_t>& ram) {
             EXPECT_EQ(cpu.gpr[16], 1u);
             EXPECT_EQ(ram_word(ram, spin_word), 1u);
         }},
        {"the decrementer passes zero with interrupts off: only the pending bit",
         {"li r3,3", "mtdec r3", "1: addi r6,r6,1", "addi r7,r7,1", "addi r8,r8,1", "b 1b"},
         nullptr,
         [](const ppc::Cpu& cpu, const std::vector<uint8_t>&) { EXPECT_EQ(cpu.pending, ppc::pending_decrementer); }},
        {"an interpreter call reads the registers that the block holds and its writes are seen after it",
         {"1: addi r5,r5,1", "addi r6,r5,2", "add r7,r6,r5", "mtsprg 0,r6", "mfsprg r5,0", "add r7,r5,r7",
          "addi r5,r5,1", "add r8,r5,r7", "add r8,r8,r6", "b 1b"},
         nullptr,
         [](const ppc::Cpu& cpu, const std::vector<uint8_t>&) { EXPECT_GT(cpu.sprg[0], 100u); }},
        {"a bus load in the middle of a block keeps the registers held around it",
         {"lis r9,0xF000", "1: addi r5,r5,3", "addi r6,r6,5", "add r8,r5,r6", "lwz r7,4(r9)", "add r8,r8,r7",
          "add r5,r8,r5", "addi r6,r6,1", "add r10,r5,r6", "b 1b"},
         nullptr,
         [](const ppc::Cpu& cpu, const std::vector<uint8_t>&) { EXPECT_EQ(cpu.gpr[7], 0xFFFFFFFFu); }},
        {"a branch out of the program ranges latches the error",
         {"addi r6,r6,1", "b .+0x1000000"},
         nullptr,
         [](const ppc::Cpu& cpu, const std::vector<uint8_t>&) {
             EXPECT_STREQ(cpu.error_text, "PC out of bounds: 01001004 at PC 00001004");
         }},
        {"a return to an address outside the ranges latches the error",
         {"lis r3,0x80", "mtlr r3", "addi r6,r6,1", "blr"},
         nullptr,
         [](const ppc::Cpu& cpu, const std::vector<uint8_t>&) {
             EXPECT_STREQ(cpu.error_text, "PC out of bounds: 00800000 at PC 0000100C");
         }},
        {"a conditional branch out of the ranges latches nothing while not taken",
         {"1: addi r6,r6,1", "cmpwi r6,0", "beq .+0x400", "b 1b"},
         nullptr,
         [](const ppc::Cpu& cpu, const std::vector<uint8_t>&) { EXPECT_EQ(cpu.error, 0); },
         0x7FFF00},
        {"and latches the error when taken",
         {"1: addi r6,r6,1", "cmpwi r6,100", "beq .+0x400", "b 1b"},
         nullptr,
         [](const ppc::Cpu& cpu, const std::vector<uint8_t>&) {
             EXPECT_STREQ(cpu.error_text, "PC out of bounds: 00800308 at PC 007FFF08");
         },
         0x7FFF00},
        {"floating point in another rounding mode and with NaNs",
         {"lis r3,0x10", "1: lfd f1,0(r3)", "lfd f2,8(r3)", "lfd f3,16(r3)", "fadd f4,f1,f2", "fmul f5,f3,f1",
          "fdiv f6,f4,f4", "fsub f7,f1,f1", "fmadds f8,f1,f2,f4", "fcmpu cr1,f3,f1", "mtfsfi 7,1", "fadd f9,f1,f2",
          "fadds f10,f4,f2", "mtfsfi 7,0", "fadd f11,f1,f2", "stfd f11,24(r3)", "b 1b"},
         nullptr,
         [](const ppc::Cpu& cpu, const std::vector<uint8_t>&) {
             EXPECT_EQ(bits(cpu.fpr[4]), 0x3FF0000000400000ull);   // 1 + 2^-30
             EXPECT_EQ(bits(cpu.fpr[5]), 0x7FF8000000000001ull);   // the signalling NaN, quieted
             EXPECT_EQ(bits(cpu.fpr[6]), 0x3FF0000000000000ull);   // 1
             EXPECT_EQ(bits(cpu.fpr[10]), 0x3FF0000000000000ull);  // rounded toward zero to single
             EXPECT_EQ(cpu.cr[1], 1);                              // unordered
             EXPECT_EQ(cpu.fpscr & 0x81000000u, 0x81000000u);      // FX and VXSNAN
         },
         start,
         {0x3FF00000, 0, 0x3E100000, 0, 0x7FF00000, 1}},
    };
    for (const Directed& row : rows) run_directed(row);
}

}  // namespace
}  // namespace ppctest
