// MOVEM, registers to memory and memory to registers: the order of the registers and the words,
// the cycles by mode and list, the base register, the extra read, the PC-relative forms, alu_flags
// and the address errors.
#include <gtest/gtest.h>

#include "tests/m68000/harness.h"
#include "tests/m68000/instruction_rows.h"

namespace m68ktest {
namespace {

// The words after MOVEM's opcode and mask for each mode, with A0 = 0x3000: EA 0x3000 but for
// (d16,An) 0x3010, (d8,An,Xn) 0x3004 (D1.W with D1 = 0), (d8,PC,Xn) 0x1014.
struct mode_row {
    uint16_t mode_bits;
    std::vector<uint16_t> extension;
    uint64_t store_cycles;  // with an empty list
    uint64_t load_cycles;
};

const mode_row mode_rows[] = {
    {0x10, {}, 8, 12},         // (A0)
    {0x20, {}, 8, 0},          // -(A0), stores only
    {0x18, {}, 0, 12},         // (A0)+, loads only
    {0x28, {0x0010}, 12, 16},  // (16,A0)
    {0x30, {0x1004}, 14, 18},  // (4,A0,D1.W)
    {0x38, {0x3000}, 12, 16},  // (0x3000).W
    {0x39, {0x0000, 0x3000}, 16, 20},
    {0x3a, {0x1ffc}, 0, 16},  // (d16,PC), loads only: 0x1004 + 0x1ffc
    {0x3b, {0x1010}, 0, 18},  // (d8,PC,Xn): 0x1004 + 0x10
};

TEST(Movem, an_empty_list_costs_the_extension_words_and_the_prefetch) {
    for (const mode_row& row : mode_rows) {
        for (const bool load : {false, true}) {
            const uint64_t cycles = load ? row.load_cycles : row.store_cycles;
            if (cycles == 0) continue;
            for (const uint16_t size : {0x0000, 0x0040}) {
                SCOPED_TRACE(testing::Message() << std::hex << "mode " << row.mode_bits << (load ? " load" : " store")
                                                << (size ? ".l" : ".w"));
                machine m;
                std::vector<uint16_t> words = {uint16_t((load ? 0x4c80 : 0x4880) | size | row.mode_bits), 0x0000};
                words.insert(words.end(), row.extension.begin(), row.extension.end());
                place_at_0x1000(m, 0x2700, words, {{a0, 0x3000}}, {});
                const run_result r = run_whole(m);
                EXPECT_EQ(r.cycles, cycles);
                EXPECT_EQ(m.cpu.regs[a0], 0x3000u);
                EXPECT_EQ(m.cpu.pc, 0x1000 + 2 * words.size() + 2);
                // A load still reads one word at the address; a store writes nothing.
                size_t data = 0;
                for (const bus_access& a : r.log)
                    data += a.address < 0x1000 || a.address > 0x100a;  // outside the instruction stream
                EXPECT_EQ(data, load ? 1u : 0u);
            }
        }
    }
}

TEST(Movem, stores_take_the_lowest_register_to_the_lowest_address) {
    const traced_row rows[] = {
        {"movem.l D0,(A0): high word first",
         0x2700,
         {0x48d0, 0x0001},
         {{d0, 0x12345678}, {a0, 0x3000}},
         {},
         {"r program 001004 ffff 4e71", "w data 003000 ffff 1234", "w data 003002 ffff 5678",
          "r program 001006 ffff 0000"},
         {{a0, 0x3000}},
         0x2700},
        {"movem.l D0,-(A0): low word first, from the top",
         0x2700,
         {0x48e0, 0x8000},
         {{d0, 0x12345678}, {a0, 0x3000}},
         {},
         {"r program 001004 ffff 4e71", "w data 002ffe ffff 5678", "w data 002ffc ffff 1234",
          "r program 001006 ffff 0000"},
         {{a0, 0x2ffc}},
         0x2700},
        {"movem.w A3,-(A3) stores A3 from before",
         0x2700,
         {0x48a3, 0x0010},
         {{a3, 0x3000}},
         {},
         {"r program 001004 ffff 4e71", "w data 002ffe ffff 3000", "r program 001006 ffff 0000"},
         {{a3, 0x2ffe}},
         0x2700},
        {"movem.w D1/A7,(A0) in user mode stores the user stack pointer",
         0x0000,
         {0x4890, 0x8002},
         {{d1, 0x1111}, {usp, 0x7777}, {ssp, 0x8888}, {a0, 0x3000}},
         {},
         {"r program 001004 ffff 4e71", "w data 003000 ffff 1111", "w data 003002 ffff 7777",
          "r program 001006 ffff 0000"},
         {},
         0x0000},
        {"movem.w D2,(4,A0,D1.W) indexes with the low word",
         0x2700,
         {0x48b0, 0x0004, 0x1004},
         {{d1, 0x0001fffc}, {d2, 0xabcd}, {a0, 0x3000}},
         {},
         {"r program 001004 ffff 1004", "r program 001006 ffff 4e71", "w data 003000 ffff abcd",
          "r program 001008 ffff 0000"},
         {},
         0x2700},
        {"movem.w D2,(4,A0,D1.L) indexes with all of it",
         0x2700,
         {0x48b0, 0x0004, 0x1804},
         {{d1, 0x0001fffc}, {d2, 0xabcd}, {a0, 0x3000}},
         {},
         {"r program 001004 ffff 1804", "r program 001006 ffff 4e71", "w data 023000 ffff abcd",
          "r program 001008 ffff 0000"},
         {},
         0x2700},
    };
    for (const traced_row& row : rows) run_traced(row);
}

TEST(Movem, full_lists) {
    // movem.l D0-D7/A0-A6,-(A7): A6 first at the top, D0 last at the bottom.
    machine m;
    place_at_0x1000(m, 0x2700, {0x48e7, 0xfffe}, {}, {});
    for (unsigned r = 0; r < 15; ++r) m.cpu.regs[r] = 0x01010000u * (r + 1) + r;
    run_whole(m);
    EXPECT_EQ(m.cpu.regs[ssp], 0x8000u - 60);
    EXPECT_EQ(m.bus.word(0x7ffc), 0x0f0f);  // A6's high word
    EXPECT_EQ(m.bus.word(0x7ffe), 0x000e);
    EXPECT_EQ(m.bus.word(0x8000 - 60), 0x0101);  // D0's high word
    const run_result stored = [&] {
        machine n;
        place_at_0x1000(n, 0x2700, {0x48e7, 0xfffe}, {}, {});
        return run_whole(n);
    }();
    EXPECT_EQ(stored.cycles, 128u);
    EXPECT_EQ(stored.log[1].address, 0x7ffeu);  // A6's low word goes first

    // movem.w with every register to (A0): the low words, the active stack pointer last.
    machine w;
    place_at_0x1000(w, 0x2700, {0x4890, 0xffff}, {{a0, 0x3000}}, {});
    for (unsigned r = 0; r < 17; ++r) w.cpu.regs[r] = r == a0 ? 0x3000 : 0xffff0000 | r;
    const run_result all = run_whole(w);
    EXPECT_EQ(all.cycles, 72u);
    EXPECT_EQ(w.bus.word(0x3000 + 2 * 8), 0x3000);
    EXPECT_EQ(w.bus.word(0x3000 + 2 * 15), 16);  // the supervisor stack pointer
    EXPECT_EQ(w.cpu.regs[a0], 0x3000u);

    // movem.w (A0) into every register reads 17 words.
    machine l;
    place_at_0x1000(l, 0x2700, {0x4c90, 0xffff}, {{a0, 0x3000}}, {});
    for (uint32_t i = 0; i < 17; ++i) l.bus.set_word(0x3000 + 2 * i, uint16_t(0x8000 + i));
    const run_result loaded = run_whole(l);
    EXPECT_EQ(loaded.cycles, 76u);
    EXPECT_EQ(l.cpu.regs[d0], 0xffff8000u);
    EXPECT_EQ(l.cpu.regs[a0 + 6], 0xffff800eu);
    EXPECT_EQ(l.cpu.regs[ssp], 0xffff800fu);
    EXPECT_EQ(l.cpu.regs[usp], 0u);
}

TEST(Movem, loads_read_one_word_more_than_the_list) {
    const traced_row rows[] = {
        {"movem.w (A0),D0 sign-extends, then reads the extra word",
         0x2700,
         {0x4c90, 0x0001},
         {{a0, 0x3000}},
         {{0x3000, 0x8000}, {0x3002, 0x1111}},
         {"r program 001004 ffff 4e71", "r data 003000 ffff 8000", "r data 003002 ffff 1111",
          "r program 001006 ffff 0000"},
         {{d0, 0xffff8000}},
         0x2700},
        {"movem.l (A0),D0",
         0x2700,
         {0x4cd0, 0x0001},
         {{a0, 0x3000}},
         {{0x3000, 0x1234}, {0x3002, 0x5678}},
         {"r program 001004 ffff 4e71", "r data 003000 ffff 1234", "r data 003002 ffff 5678", "r data 003004 ffff 0000",
          "r program 001006 ffff 0000"},
         {{d0, 0x12345678}},
         0x2700},
        {"movem.l (A1)+,D0/A1: A1 ends past the list",
         0x2700,
         {0x4cd9, 0x0201},
         {{a1, 0x3000}},
         {},
         {"r program 001004 ffff 4e71", "r data 003000 ffff 0000", "r data 003002 ffff 0000", "r data 003004 ffff 0000",
          "r data 003006 ffff 0000", "r data 003008 ffff 0000", "r program 001006 ffff 0000"},
         {{a1, 0x3008}},
         0x2700},
        {"movem.w (A1)+,A1",
         0x2700,
         {0x4c99, 0x0200},
         {{a1, 0x3000}},
         {},
         {"r program 001004 ffff 4e71", "r data 003000 ffff 0000", "r data 003002 ffff 0000",
          "r program 001006 ffff 0000"},
         {{a1, 0x3002}},
         0x2700},
        {"movem.l (8,A2),D0/A2: A2 keeps the loaded long",
         0x2700,
         {0x4cea, 0x0401, 0x0008},
         {{a2, 0x3000}},
         {{0x300c, 0x4444}, {0x300e, 0x5555}},
         {"r program 001004 ffff 0008", "r program 001006 ffff 4e71", "r data 003008 ffff 0000",
          "r data 00300a ffff 0000", "r data 00300c ffff 4444", "r data 00300e ffff 5555", "r data 003010 ffff 0000",
          "r program 001008 ffff 0000"},
         {{a2, 0x44445555}},
         0x2700},
        {"movem.w (d16,PC),D0 reads the program space, based at the extension word",
         0x2700,
         {0x4cba, 0x0001, 0x0100},
         {},
         {{0x1104, 0x0042}},
         {"r program 001004 ffff 0100", "r program 001006 ffff 4e71", "r program 001104 ffff 0042",
          "r program 001106 ffff 0000", "r program 001008 ffff 0000"},
         {{d0, 0x42}},
         0x2700},
    };
    for (const traced_row& row : rows) run_traced(row);
}

TEST(Movem, a_slice_between_the_halves_of_a_long_leaves_the_register_half_loaded) {
    machine m;
    place_at_0x1000(m, 0x2700, {0x4cd0, 0x0001}, {{a0, 0x3000}, {d0, 0xaaaabbbb}},
                    {{0x3000, 0x1234}, {0x3002, 0x5678}});
    m.cpu.cycles_requested = m.cpu.cycles = 12;  // the next opcode, the first word and the second
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[d0], 0x1234bbbbu);
    m.cpu.cycles_requested = m.cpu.cycles = 8;
    m.cpu.run();
    EXPECT_EQ(m.cpu.regs[d0], 0x12345678u);
}

TEST(Movem, the_index_forms_of_the_loads_leave_x_and_n_and_z_of_the_extension_word) {
    const struct {
        uint16_t extension;
        uint16_t alu_flags;
        uint16_t alu_result;
    } rows[] = {{0x0000, 0x0014, 0x0000}, {0x8000, 0x0018, 0x8000}};
    for (const auto& row : rows) {
        machine m;
        place_at_0x1000(m, 0x2710, {0x4cb0, 0x0002, row.extension}, {{a0, 0x3000}}, {});  // movem.w (0,A0,Xn),D1
        run_whole(m);
        EXPECT_EQ(m.cpu.alu_flags, row.alu_flags);
        EXPECT_EQ(m.cpu.alu_result, row.alu_result);
        EXPECT_EQ(m.cpu.sr, 0x2710);
    }
    // The stores leave N and Z of the displacement byte, without X.
    machine s;
    place_at_0x1000(s, 0x2710, {0x48b0, 0x0001, 0x00fc}, {{a0, 0x3000}}, {});  // movem.w D0,(-4,A0,D0.W)
    run_whole(s);
    EXPECT_EQ(s.cpu.alu_flags, 0x0008);
    EXPECT_EQ(s.cpu.alu_result, 0xfffc);
}

TEST(Movem, an_odd_address_faults_at_the_first_data_access) {
    const fault_row rows[] = {
        {"movem.w D0,(A0)", {0x4890, 0x0001}, {{a0, 0x3001}}, 12, 0x1006, 0x3001, 0x05, 0x4890, 0x2700, {{a0, 0x3001}}},
        {"movem.l D0,-(A0): the base is unchanged",
         {0x48e0, 0x8000},
         {{a0, 0x3001}},
         12,
         0x1006,
         0x2fff,
         0x05,
         0x48e0,
         0x2700,
         {{a0, 0x3001}}},
        {"movem.w (A0)+,D0: nothing loaded",
         {0x4c98, 0x0001},
         {{a0, 0x3001}, {d0, 0x5555}},
         12,
         0x1006,
         0x3001,
         0x15,
         0x4c98,
         0x2700,
         {{a0, 0x3001}, {d0, 0x5555}}},
        {"movem.w (A0),D0 with an empty list still reads",
         {0x4c90, 0x0000},
         {{a0, 0x3001}},
         12,
         0x1006,
         0x3001,
         0x15,
         0x4c90,
         0x2700},
        {"movem.w (d16,PC) in the program space",
         {0x4cba, 0x0001, 0x0001},
         {},
         16,
         0x1008,
         0x1005,
         0x16,
         0x4cba,
         0x2700},
    };
    for (const fault_row& row : rows) run_fault(row);
    // A store of nothing accesses nothing.
    machine m;
    place_at_0x1000(m, 0x2700, {0x4890, 0x0000}, {{a0, 0x3001}}, {});
    run_whole(m);
    EXPECT_EQ(m.cpu.pc, 0x1006u);
}

}  // namespace
}  // namespace m68ktest
