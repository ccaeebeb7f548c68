// The 68000's processor record: every field that the run loop and the instruction handlers work
// on, in one plain struct that can be copied and compared (a save state, or a test comparing two
// runs). The device (m68000_device.h) derives from it.
#pragma once

#include <cstdint>
#include <vector>

class m68000_bus;
class m68000_device;

// A handler: an operation of the device without arguments or result; each execution state has
// two, the full handler that starts it and the partial handler that resumes it.
using m68000_handler = void (m68000_device::*)();

struct m68000_record {
    using u8 = uint8_t;
    using u16 = uint16_t;
    using u32 = uint32_t;
    using i8 = int8_t;
    using i16 = int16_t;
    using i32 = int32_t;
    using exec_state = u16;

    // The bus and the space id that one kind of access goes to.
    struct space_binding {
        m68000_bus* bus = nullptr;  // not owned
        i32 space = 0;
        bool operator==(const space_binding&) const = default;
    };

    // Execution states 0-9: the exception sequences. 10-1534 are the instruction forms.
    static constexpr exec_state reset_state = 0;
    static constexpr exec_state bus_error_state = 1;
    static constexpr exec_state address_error_state = 2;
    static constexpr exec_state halted_state = 3;
    static constexpr exec_state interrupt_state = 4;
    static constexpr exec_state trace_state = 5;
    static constexpr exec_state illegal_state = 6;
    static constexpr exec_state privilege_state = 7;
    static constexpr exec_state line_a_state = 8;
    static constexpr exec_state line_f_state = 9;
    static constexpr unsigned state_count = 1535;

    bool interrupt_mixer = true;                       // the seven inputs are separate level lines
    std::vector<u16> opcode_states;                    // execution state of every opcode
    const m68000_handler* full_handlers = nullptr;     // 1,535 entries, by state
    const m68000_handler* partial_handlers = nullptr;  // 1,535 entries, by state
    space_binding data_space;
    space_binding program_space;
    space_binding cpu_space;
    u32 regs[17] = {};            // D0-D7, A0-A6, A7 as the user stack pointer, supervisor SP
    u32 instruction_address = 0;  // the instruction being executed
    u32 pc = 0;                   // at a boundary: the address of the word in irc
    u32 next_address = 0;         // next instruction-stream fetch; also parks addresses
    u32 temp_address = 0;
    u32 bus_address = 0;  // full address of the access in progress
    u32 data_temp = 0;
    u32 vector_address = 0;  // vector number x 4 of an acknowledged interrupt
    i32 sp_index = 15;       // 15 or 16: the regs entry that is A7
    i32 cycles = 0;          // left in the running slice
    i32 cycles_owed = 0;     // overspent by the previous slice
    i32 condition = 0;       // result of the last micro-test
    u32 register_index = 0;
    u16 alu_flags = 0;  // flags of the last ALU pass, in sr's bit positions
    u16 sr = 0;         // T.S..III...XNZVC; bits outside 0xa71f are always 0
    u16 popped_sr = 0;
    u16 data_in = 0;     // word of the last completed read
    u16 data_out = 0;    // word of the write in progress
    u16 bus_result = 0;  // what the last read call returned; survives a slice end
    u16 irc = 0;         // the prefetched word
    u16 ir = 0;
    u16 next_opcode = 0;      // selects the next execution state
    u16 opcode_constant = 0;  // predecode_constant of next_opcode
    u16 alu_result = 0;
    u16 alu_extra = 0;
    u16 alu_operand = 0;
    u16 word_temp = 0;
    u16 opcode = 0;        // the instruction being executed
    u16 access_type = 0;   // status word of the access in progress
    u16 fault_status = 0;  // low five bits of an error frame's first word
    u8 byte_temp = 0;
    u32 input_lines = 0;        // bit n: interrupt input n asserted
    u32 nmi_pending = 0;        // a level-7 edge not yet acknowledged
    u32 interrupt_level = 0;    // highest asserted level
    u32 pending_interrupt = 0;  // 0, or level << 24 | 4
    bool nmi_via_line_32 = false;
    bool skip_acknowledge = false;
    exec_state state = 0;
    u16 resume_step = 0;    // 0, or where the partial handler of state continues
    u32 pending_state = 0;  // 0, 5 (trace) or a copy of pending_interrupt
    i32 post_run_mode = 0;
    i32 post_run_cycles = 0;

    // Diagnostics: faults of the handler machinery itself, never of the guest program.
    exec_state not_built_state = 0;  // a state reached whose handlers are not built (0: none)
    u32 unknown_resume_steps = 0;    // partial handlers entered with a step they never store

    bool operator==(const m68000_record&) const = default;
};
