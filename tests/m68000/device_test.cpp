// The device itself: start and reset, the decode table, predecode_constant, the interrupt mixer,
// the run loop with its owed cycles, and the protocol's exits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "m68000/m68000_states.h"
#include "tests/m68000/harness.h"

namespace m68ktest {
namespace {

TEST(Device, start_and_reset_leave_the_reset_sequence_to_run) {
    machine m;
    EXPECT_EQ(m.cpu.state, 0);
    EXPECT_EQ(m.cpu.resume_step, 0);
    EXPECT_EQ(m.cpu.sp_index, 15);
    for (uint32_t r : m.cpu.regs) EXPECT_EQ(r, 0u);
    EXPECT_EQ(m.cpu.sr, 0);
    EXPECT_EQ(m.cpu.clock, 11289600u);
    EXPECT_EQ(m.cpu.cycle_counter, &m.cpu.cycles);
    ASSERT_EQ(m.cpu.state_entries.size(), 3u);
    const struct {
        int32_t id;
        const char* name;
        const void* value;
        int32_t size;
    } expected[] = {
        {-2, "CURPC", &m.cpu.instruction_address, 4},
        {-1, "PC", &m.cpu.pc, 4},
        {1, "SR", &m.cpu.sr, 2},
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m.cpu.state_entries[i].id, expected[i].id);
        EXPECT_EQ(m.cpu.state_entries[i].name, expected[i].name);
        EXPECT_EQ(m.cpu.state_entries[i].value, expected[i].value);
        EXPECT_EQ(m.cpu.state_entries[i].size, expected[i].size);
    }
    EXPECT_EQ(m.cpu.max_cycles(), 158);
}

TEST(Decode, counts_of_the_opcode_table) {
    machine m;
    ASSERT_EQ(m.cpu.opcode_states.size(), 0x10000u);
    unsigned illegal = 0, line_a = 0, line_f = 0;
    std::vector<unsigned> per_state(m68000_record::state_count, 0);
    for (uint16_t state : m.cpu.opcode_states) {
        illegal += state == m68000_record::illegal_state;
        line_a += state == m68000_record::line_a_state;
        line_f += state == m68000_record::line_f_state;
        ++per_state[state];
    }
    EXPECT_EQ(illegal, 11529u);
    EXPECT_EQ(line_a, 4096u);
    EXPECT_EQ(line_f, 4096u);
    EXPECT_EQ(0x10000u - illegal - line_a - line_f, 45815u);
    // Every form owns at least one opcode.
    for (unsigned state = 10; state < m68000_record::state_count; ++state)
        EXPECT_GT(per_state[state], 0u) << m68000_states::name(state);
}

TEST(Decode, entries_ascend_and_number_the_states) {
    const m68000_device::decode_entry* e = m68000_device::decode_entries;
    unsigned shared_values = 0;
    for (unsigned k = 0; k < m68000_states::form_count; ++k) {
        EXPECT_EQ(e[k].state, k + 10);
        EXPECT_EQ(e[k].value & ~e[k].mask, 0) << "entry " << k;
        if (k > 0) {
            EXPECT_GE(e[k].value, e[k - 1].value) << "entry " << k;
            if (e[k].value == e[k - 1].value) {
                // Only the branches share a value, the word form first.
                ++shared_values;
                EXPECT_EQ(e[k].value & 0xf0ff, 0x6000);
                EXPECT_EQ(e[k - 1].mask, 0xffff);
                EXPECT_EQ(e[k].mask, 0xff00);
            }
        }
        const uint16_t mask = e[k].mask;
        EXPECT_TRUE(mask == 0xf1f8 || mask == 0xfff8 || mask == 0xf1ff || mask == 0xffff || mask == 0xff00 ||
                    mask == 0xfff0 || mask == 0xf100 || mask == 0xf000)
            << std::hex << mask;
    }
    EXPECT_EQ(shared_values, 16u);
    EXPECT_EQ(e[1525].value, 0xa000);
    EXPECT_EQ(e[1526].value, 0xf000);
    EXPECT_EQ(e[1527].mask, 0);
}

TEST(Decode, opcodes_and_their_states) {
    machine m;
    const struct {
        uint16_t opcode;
        unsigned state;
    } rows[] = {
        {0x6000, 981},                                                               // BRA with a word displacement
        {0x6001, 982}, {0x60ff, 982},  {0x6f00, 1011}, {0x6fff, 1012}, {0x4afc, 6},  // ILLEGAL is in no entry
        {0xa123, 8},   {0xf000, 9},    {0xffff, 9},    {0x4e71, 765},  {0x4e40, 759}, {0x4e4f, 759},
        {0x4e72, 766}, {0x4e73, 767},  {0x4e76, 769},  {0x4e70, 764},  {0x003c, 18},  {0x007c, 27},
        {0x023c, 83},  {0x027c, 92},   {0x0a3c, 191},  {0x0a7c, 200},  {0x4180, 569}, {0x4f81, 569},
        {0x41bc, 579}, {0x4dbc, 579},  {0x40c0, 561},  {0x40f9, 568},  {0x44fc, 645}, {0x46fc, 680},
        {0x4e67, 762}, {0x4e6f, 763},  {0x7000, 1013}, {0x7e80, 1013}, {0x7100, 6},  // MOVEQ needs bit 8 clear
        {0x0000, 10},  {0xe7f9, 1534}, {0x4e74, 6},    {0x4e7f, 6},
    };
    for (const auto& row : rows) EXPECT_EQ(m.cpu.opcode_states[row.opcode], row.state) << std::hex << row.opcode;
}

TEST(Decode, predecode_constant_by_line) {
    machine m;
    const struct {
        uint16_t opcode;
        uint16_t constant;
    } rows[] = {
        {0x4e71, 128},    {0x5000, 8},      {0x5200, 1},      {0x5e00, 7},      {0xe000, 8}, {0xe200, 1},
        {0x60fe, 0xfffe}, {0x6080, 0xff80}, {0x607f, 0x007f}, {0x7080, 0xff80}, {0x7001, 1}, {0x8000, 15},
        {0xc000, 15},     {0x0000, 0},      {0x1000, 0},      {0x9000, 0},      {0xa000, 0}, {0xf000, 0},
    };
    for (const auto& row : rows) {
        m.cpu.next_opcode = row.opcode;
        m.cpu.predecode_constant();
        EXPECT_EQ(m.cpu.opcode_constant, row.constant) << std::hex << row.opcode;
    }
}

struct line_change {
    int32_t line, state;
};
struct mixer_row {
    const char* what;
    uint16_t sr;
    std::vector<line_change> changes;
    uint32_t level, nmi_pending, pending;
    bool via_32;
};

TEST(InterruptMixer, levels_edges_and_pending_interrupts) {
    const uint32_t i7 = 7u << 24 | 4;
    const mixer_row rows[] = {
        {"level 7 twice is one edge", 0x2700, {{7, 1}, {7, 1}}, 7, 1, i7, false},
        {"line 32 after line 7 is no new edge", 0x2700, {{7, 1}, {32, 1}}, 7, 1, i7, true},
        {"lines 3 and 5", 0x2000, {{3, 1}, {5, 1}}, 5, 0, 5u << 24 | 4, false},
        {"clearing 5 leaves 3", 0x2000, {{3, 1}, {5, 1}, {5, 0}}, 3, 0, 3u << 24 | 4, false},
        {"clearing 3 leaves 0", 0x2000, {{3, 1}, {5, 1}, {5, 0}, {3, 0}}, 0, 0, 0, false},
        {"mask 4 holds level 4", 0x2400, {{4, 1}}, 4, 0, 0, false},
        {"mask 4 admits level 5", 0x2400, {{5, 1}}, 5, 0, 5u << 24 | 4, false},
        {"lines 9, 31 and 33 change nothing", 0x2000, {{9, 1}, {31, 1}, {33, 1}}, 0, 0, 0, false},
        {"state 2 clears", 0x2000, {{3, 1}, {3, 2}}, 0, 0, 0, false},
        {"line 0 never raises the level", 0x2000, {{0, 1}}, 0, 0, 0, false},
        {"a pending edge stays when level 7 drops", 0x2700, {{7, 1}, {7, 0}}, 0, 1, i7, false},
        {"lines below 7 keep a held level 7", 0x2000, {{7, 1}, {2, 1}}, 7, 1, i7, false},
    };
    for (const mixer_row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        set_sr(m.cpu, row.sr);
        for (const line_change& c : row.changes) m.cpu.set_input_line(c.line, c.state);
        EXPECT_EQ(m.cpu.interrupt_level, row.level);
        EXPECT_EQ(m.cpu.nmi_pending, row.nmi_pending);
        EXPECT_EQ(m.cpu.pending_interrupt, row.pending);
        EXPECT_EQ(m.cpu.nmi_via_line_32, row.via_32);
    }
}

TEST(InterruptMixer, level_7_interrupts_again_after_a_new_edge) {
    machine m;
    set_sr(m.cpu, 0x2700);
    m.cpu.set_input_line(7, 1);
    m.cpu.pending_state = 7u << 24 | 4;
    m.cpu.acknowledge_interrupt();
    EXPECT_EQ(m.cpu.nmi_pending, 0u);
    EXPECT_EQ(m.cpu.pending_interrupt, 0u);  // held under mask 7
    m.cpu.set_input_line(7, 1);
    EXPECT_EQ(m.cpu.pending_interrupt, 0u);
    m.cpu.set_input_line(7, 0);
    m.cpu.set_input_line(7, 1);
    EXPECT_EQ(m.cpu.nmi_pending, 1u);
    EXPECT_EQ(m.cpu.pending_interrupt, 7u << 24 | 4);
}

TEST(InterruptMixer, encoded_lines_without_the_mixer) {
    machine m;
    m.cpu.interrupt_mixer = false;
    set_sr(m.cpu, 0x2000);
    m.cpu.set_input_line(0, 1);
    m.cpu.set_input_line(2, 1);
    EXPECT_EQ(m.cpu.interrupt_level, 5u);
    EXPECT_EQ(m.cpu.pending_interrupt, 5u << 24 | 4);
    m.cpu.set_input_line(1, 1);
    EXPECT_EQ(m.cpu.interrupt_level, 7u);
    EXPECT_EQ(m.cpu.nmi_pending, 1u);
    m.cpu.set_input_line(4, 1);  // not a line of the encoded inputs
    EXPECT_EQ(m.cpu.input_lines, 7u);
}

// A machine at a NOP at 0x1000 with NOPs after it, in supervisor mode.
machine& nops(machine& m) {
    for (uint32_t a = 0x1000; a < 0x1100; a += 2) m.bus.set_word(a, nop);
    set_sr(m.cpu, 0x2700);
    set_boundary(m.cpu, 0x1000, nop, nop);
    return m;
}

void run_slice(m68000_device& cpu, int32_t length) {
    cpu.cycles_requested = length;
    cpu.cycles = length;
    cpu.run();
}

TEST(RunLoop, a_one_cycle_slice_owes_the_rest_of_the_access) {
    machine m;
    nops(m);
    run_slice(m.cpu, 1);
    EXPECT_EQ(m.bus.log.size(), 1u);
    EXPECT_EQ(m.cpu.cycles, 0);
    EXPECT_EQ(m.cpu.cycles_owed, 3);
    EXPECT_EQ(m.cpu.resume_step, 2);
    // The next slice runs with 7: the NOP ends without another access, two more NOPs start.
    run_slice(m.cpu, 10);
    EXPECT_EQ(m.bus.log.size(), 3u);
    EXPECT_EQ(m.cpu.cycles_owed, 1);
    EXPECT_EQ(m.cpu.resume_step, 2);
}

TEST(RunLoop, a_slice_shorter_than_the_debt_only_pays_it_off) {
    machine m;
    nops(m);
    m.cpu.cycles_owed = 5;
    run_slice(m.cpu, 3);
    EXPECT_EQ(m.cpu.cycles_owed, 2);
    EXPECT_EQ(m.cpu.cycles, 0);
    EXPECT_TRUE(m.bus.log.empty());
}

TEST(RunLoop, a_nop_with_two_cycles_left_ends_in_the_next_slice) {
    machine m;
    nops(m);
    run_slice(m.cpu, 2);
    EXPECT_EQ(m.bus.log.size(), 1u);
    EXPECT_EQ(m.cpu.cycles_owed, 2);
    EXPECT_EQ(m.cpu.resume_step, 2);
    run_slice(m.cpu, 2);  // pays the debt; the partial handler has not run yet
    EXPECT_EQ(m.cpu.resume_step, 2);
    run_slice(m.cpu, 1);
    ASSERT_EQ(m.bus.log.size(), 2u);  // the NOP ended without an access; the next one began
    EXPECT_EQ(m.bus.log[1].address, 0x1006u);
}

TEST(RunLoop, the_hook_sees_instructions_and_refusals_but_not_sequences) {
    machine m;
    set_sr(m.cpu, 0x2000);
    m.bus.set_long(0x10, 0x2000);  // illegal instruction vector
    m.bus.set_long(0x64, 0x3000);  // level 1 autovector
    m.bus.set_long(0, 0);
    for (uint32_t a : {0x2000u, 0x2002u, 0x3000u, 0x3002u}) m.bus.set_word(a, nop);
    m.bus.set_word(0x1000, 0x4afc);
    m.bus.set_word(0x1002, nop);
    set_boundary(m.cpu, 0x1000, 0x4afc, nop);
    std::vector<uint32_t> seen;
    m.cpu.instruction_hook = [&](uint32_t address) {
        seen.push_back(address);
        if (address == 0x2000) m.cpu.set_input_line(1, 1);
    };
    run_slice(m.cpu, 34 + 4 + 44 + 2);
    // The illegal opcode, the NOP of its handler, then the interrupt handler's NOP: the
    // interrupt sequence itself does not call the hook.
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x1000, 0x2000, 0x3000}));
}

TEST(Protocol, an_odd_word_access_costs_8_cycles_makes_no_bus_cycle_and_enters_the_address_error) {
    struct Row {
        const char* what;
        uint16_t opcode;
    };
    const Row rows[] = {
        {"read: chk (a0),d0", 0x4190},
        {"write: move.w d0,(a0)", 0x3080},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        machine m;
        set_sr(m.cpu, 0x2700);
        m.cpu.regs[8] = 0x3001;
        m.bus.set_word(0x3000, 0x1234);
        place_instruction(m, 0x1000, {row.opcode, nop});
        run_slice(m.cpu, 8);
        EXPECT_EQ(access_lines(m.bus.log), std::vector<std::string>{});
        EXPECT_EQ(m.bus.word(0x3000), 0x1234);
        EXPECT_EQ(m.cpu.state, 2);
        EXPECT_EQ(m.cpu.bus_address, 0x3001u);
        EXPECT_EQ(m.cpu.cycles_owed, 0);
    }
}

TEST(Protocol, a_slice_ending_at_the_odd_access_raises_the_error_on_resume) {
    machine m;
    set_sr(m.cpu, 0x2700);
    m.cpu.regs[8] = 0x3001;
    place_instruction(m, 0x1000, {0x4190, nop});
    run_slice(m.cpu, 4);
    EXPECT_EQ(m.cpu.state, 570);
    EXPECT_EQ(m.cpu.resume_step, 2);
    // The partial handler charges the 4 cycles of the error before anything else.
    run_slice(m.cpu, 4);
    EXPECT_EQ(m.cpu.state, 2);
    EXPECT_EQ(m.cpu.resume_step, 0);
    EXPECT_TRUE(m.bus.log.empty());
}

TEST(Protocol, a_byte_write_at_an_odd_address_is_an_ordinary_access) {
    machine m;
    // The byte lane of a byte access follows bit 0 of the address; the byte is in both halves.
    m.cpu.bus_address = 0x2001;
    m.cpu.data_out = 0x5a5a;
    m.cpu.write_bus(m.cpu.byte_lane());
    m.cpu.bus_address = 0x2000;
    m.cpu.write_bus(m.cpu.byte_lane());
    EXPECT_EQ(m.bus.log[0].mask, 0x00ff);
    EXPECT_EQ(m.bus.log[0].address, 0x2000u);
    EXPECT_EQ(m.bus.log[1].mask, 0xff00);
    EXPECT_EQ(m.bus.word(0x2000), 0x5a5a);
}

TEST(Protocol, a_state_not_built_halts_and_says_so) {
    machine m;
    // MOVEQ's state with the shared pair in its place, as a family not built yet leaves it.
    std::vector<m68000_device::handler> full(m.cpu.full_handlers, m.cpu.full_handlers + m68000_record::state_count);
    std::vector<m68000_device::handler> partial(m.cpu.partial_handlers,
                                                m.cpu.partial_handlers + m68000_record::state_count);
    full[1013] = &m68000_device::not_built_full;
    partial[1013] = &m68000_device::not_built_partial;
    m.cpu.full_handlers = full.data();
    m.cpu.partial_handlers = partial.data();
    set_sr(m.cpu, 0x2700);
    place_instruction(m, 0x1000, {0x7001, nop});  // MOVEQ
    run_slice(m.cpu, 100);
    EXPECT_EQ(m.cpu.not_built_state, 1013);
    EXPECT_EQ(m.cpu.state, m68000_record::halted_state);
    EXPECT_TRUE(m.bus.log.empty());
    run_slice(m.cpu, 100);
    EXPECT_TRUE(m.bus.log.empty());
    EXPECT_EQ(m.cpu.cycles_owed, 0);
}

#ifdef NDEBUG
TEST(Protocol, an_unknown_resume_step_is_cleared_and_counted) {
    machine m;
    nops(m);
    m.cpu.state = 765;
    m.cpu.resume_step = 40;
    run_slice(m.cpu, 4);
    EXPECT_EQ(m.cpu.unknown_resume_steps, 1u);
    // The NOP then ran from its start.
    EXPECT_EQ(m.bus.log.size(), 1u);
    EXPECT_EQ(m.cpu.pc, 0x1004u);
}
#endif

// A bus that asks for its first access to be made again, as a retrying board would.
class retrying_bus : public recording_bus {
public:
    uint16_t read_word(int32_t space, uint32_t address, uint16_t mask) override {
        if (log.empty()) cpu->retry_access = true;
        return recording_bus::read_word(space, address, mask);
    }
    m68000_device* cpu = nullptr;
};

TEST(Protocol, a_retried_access_is_made_again_on_resume) {
    retrying_bus bus;
    m68000_device cpu(&bus, 11289600);
    bus.attach(&cpu);
    bus.cpu = &cpu;
    cpu.start();
    cpu.reset();
    for (uint32_t a = 0x1000; a < 0x1010; a += 2) bus.set_word(a, nop);
    set_sr(cpu, 0x2700);
    set_boundary(cpu, 0x1000, nop, nop);
    run_slice(cpu, 4);
    EXPECT_EQ(cpu.resume_step, 1);
    EXPECT_EQ(cpu.cycles_owed, 0);  // the access's cycles were given back
    EXPECT_FALSE(cpu.retry_access);
    run_slice(cpu, 4);
    ASSERT_EQ(bus.log.size(), 2u);
    EXPECT_EQ(bus.log[0].address, bus.log[1].address);
    EXPECT_EQ(cpu.pc, 0x1004u);
}

}  // namespace
}  // namespace m68ktest
