// The sound board's 68000: a cycle-counted interpreter of generated handler pairs. Every
// instruction form and every exception sequence is an execution state with a full handler, which
// starts it, and a partial handler, which resumes it after the bus access at which the previous
// slice ran out. Every bus access is one 16-bit access of 4 cycles. The processor knows its board
// only through an m68000_bus.
//
//   the record                  m68000/m68000_record.h
//   the bus interface           m68000/m68000_bus.h
//   life cycle                  m68000/m68000_device.cpp
//   decoding                    m68000/m68000_decode.cpp, entries in m68000/m68000_states.cpp
//   the run loop                m68000/m68000_run.cpp
//   interrupt inputs            m68000/m68000_interrupts.cpp
//   shared handler operations   m68000/m68000_handler_support.cpp
//   the handler pairs           generated from m68000/descriptions/ (see m68000/README.md)
#pragma once

#include <cstdint>

#include "m68000/cpu_device.h"
#include "m68000/m68000_bus.h"
#include "m68000/m68000_record.h"

class m68000_device : public cpu_device, public m68000_record {
public:
    using handler = m68000_handler;

    // An opcode matches when opcode AND mask equals value.
    struct decode_entry {
        u16 value;
        u16 mask;
        exec_state state;
    };

    // Life cycle. The bus is not owned.
    m68000_device(m68000_bus* bus, u32 clock);
    ~m68000_device() override;
    void start() override;
    void reset() override;
    int32_t min_cycles() const override { return 1; }
    int32_t max_cycles() const override { return 158; }

    // The run loop.
    void run() override;
    void request_post_run(i32 mode);

    // Interrupt inputs: lines 1-6 are levels, 7 and 32 both drive level 7; state 1 asserts.
    void set_input_line(i32 line, i32 state) override;

    // Decoding. The entries end with one whose mask is 0.
    static const decode_entry decode_entries[];
    void build_decode_table();
    void predecode_constant();

    // Operations the handlers share.
    void select_stack_pointer() { sp_index = (sr & 0x2000) ? 16 : 15; }
    void update_interrupt_state();
    void acknowledge_interrupt();
    void load_vector_address();
    u16 read_word_24(const space_binding& binding, u32 address, u16 mask);

    // Helpers of the generated handlers, also for the descriptions' code.
    // Registers as opcode fields name them (the low three bits of n); A7 is the active stack
    // pointer.
    u32& data_register(unsigned n) { return regs[n & 7]; }
    u32& address_register(unsigned n) { return (n & 7) == 7 ? regs[sp_index] : regs[8 + (n & 7)]; }
    // The index of a brief extension word: register in bits 12-15 (15 is the active stack
    // pointer), all 32 bits when bit 11 is set, else its low word sign-extended.
    u32 index_value(u16 extension) const;
    // N and Z of a word or of a byte, in sr's bit positions.
    static u16 nz_flags(u16 word) { return u16((word & 0x8000 ? 0x08 : 0) | (word == 0 ? 0x04 : 0)); }
    static u16 nz_flags_byte(u8 byte) { return u16((byte & 0x80 ? 0x08 : 0) | (byte == 0 ? 0x04 : 0)); }
    // A plain pass of a word through the ALU: X from sr, N and Z of the word.
    void alu_pass(u16 word) {
        alu_result = word;
        alu_flags = u16((sr & 0x10) | nz_flags(word));
    }
    // The interrupt state is sampled into pending_state unless a trace is pending.
    void sample_interrupt() {
        if (pending_state != trace_state) pending_state = pending_interrupt;
    }
    // The end of every instruction after its last bus access: the constant of the next opcode,
    // the next state, and the trace request when T is set.
    void end_instruction() {
        predecode_constant();
        state = pending_state != 0 ? exec_state(pending_state) : opcode_states[next_opcode];
        if (sr & 0x8000) pending_state = trace_state;
    }
    // Bus calls at bus_address, and the exits after an access.
    u16 byte_lane() const { return (bus_address & 1) ? 0x00ff : 0xff00; }
    u16 read_bus(const space_binding& binding, u16 mask) {
        return binding.bus->read_word(binding.space, bus_address & 0xfffffe, mask);
    }
    // The byte of a byte read, in the low half.
    u16 read_byte_bus(const space_binding& binding) {
        const u16 word = read_bus(binding, byte_lane());
        return (bus_address & 1) ? word : u16(word >> 8);
    }
    void write_bus(u16 mask) { data_space.bus->write_word(bus_address & 0xfffffe, data_out, mask); }
    bool out_of_cycles_exit(u16 step) {
        if (cycles > 0) return false;
        resume_step = retry_access ? u16(step - 1) : step;
        if (retry_access) cycles += 4;
        retry_access = false;
        return true;
    }
    bool odd_address_exit() {
        if (!(bus_address & 1)) return false;
        cycles -= 4;
        if (state <= address_error_state)
            double_fault();
        else
            state = address_error_state;
        resume_step = 0;
        return true;
    }
    // An address error inside the reset, bus error or address error sequence: the processor
    // halts until the next reset.
    void double_fault();
    void unknown_resume_step(u16 step);

    // The handler pairs, by state.
    static const handler full_handler_table[state_count];
    static const handler partial_handler_table[state_count];
#define M68000_SEQUENCE(number, stem) \
    void stem##_full();               \
    void stem##_partial();
#define M68000_FORM(number, stem, value, mask) M68000_SEQUENCE(number, stem)
#include "m68000/m68000_states.inc"
#undef M68000_FORM
#undef M68000_SEQUENCE
    // The pair of every state whose handlers are not built yet: it latches the failure.
    void not_built_full();
    void not_built_partial();
};

inline void m68000_device::predecode_constant() {
    switch (next_opcode >> 12) {
    case 0x4: opcode_constant = 128; break;
    case 0x5:
    case 0xe: opcode_constant = ((next_opcode >> 9) & 7) ? (next_opcode >> 9) & 7 : 8; break;
    case 0x6:
    case 0x7: opcode_constant = u16(i16(i8(next_opcode & 0xff))); break;
    case 0x8:
    case 0xc: opcode_constant = 15; break;
    default: opcode_constant = 0; break;
    }
}

inline m68000_device::u32 m68000_device::index_value(u16 extension) const {
    const unsigned n = extension >> 12;
    const u32 value = n == 15 ? regs[sp_index] : regs[n];
    return (extension & 0x0800) ? value : u32(i32(i16(value & 0xffff)));
}
