// The 68000's life cycle: construction on its bus, start (tables and a cleared record), reset.
#include "m68000/m68000_device.h"

m68000_device::m68000_device(m68000_bus* bus, u32 clock_hz) {
    clock = clock_hz;
    data_space = {bus, 0};
    program_space = {bus, 1};
    cpu_space = {bus, 2};
}

m68000_device::~m68000_device() = default;

void m68000_device::start() {
    build_decode_table();
    full_handlers = full_handler_table;
    partial_handlers = partial_handler_table;

    // Everything of the record but the tables, the bus bindings, the mixer flag and the cycle
    // counter, which the caller sets before each slice.
    m68000_record cleared;
    cleared.interrupt_mixer = interrupt_mixer;
    cleared.opcode_states = std::move(opcode_states);
    cleared.full_handlers = full_handlers;
    cleared.partial_handlers = partial_handlers;
    cleared.data_space = data_space;
    cleared.program_space = program_space;
    cleared.cpu_space = cpu_space;
    cleared.cycles = cycles;
    cleared.sp_index = 0;
    static_cast<m68000_record&>(*this) = std::move(cleared);

    state_entries.push_back({-2, "CURPC", &instruction_address, 4});
    state_entries.push_back({-1, "PC", &pc, 4});
    state_entries.push_back({1, "SR", &sr, 2});
    cycle_counter = &cycles;
}

void m68000_device::reset() {
    select_stack_pointer();
    state = reset_state;
    resume_step = 0;
    cycles_owed = 0;
    post_run_mode = 0;
    post_run_cycles = 0;
    not_built_state = 0;
}
