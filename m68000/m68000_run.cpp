// The run loop: one slice of cycles, owed cycles carried from slice to slice.
#include "m68000/m68000_device.h"

void m68000_device::run() {
    if (cycles - cycles_owed < 0) {
        cycles_owed -= cycles;
        cycles = 0;
    } else {
        cycles -= cycles_owed;
        cycles_owed = 0;
    }

    for (;;) {
        bool first_call = true;
        while (cycles > 0) {
            // Only the first handler of a slice can be a resumed one: a handler that stops
            // mid-state has spent the slice, or (an access to be retried) left it for the next.
            if (resume_step != 0) {
                if (!first_call) break;
                (this->*partial_handlers[state])();
            }
            first_call = false;
            while (cycles > 0 && resume_step == 0) {
                if (state >= illegal_state) {
                    instruction_address = pc - 2;
                    opcode = next_opcode;
                    if (instruction_hook) instruction_hook(instruction_address);
                }
                (this->*full_handlers[state])();
            }
        }
        if (post_run_mode == 0) break;
        cycles = post_run_cycles;
        post_run_cycles = 0;
        if (post_run_mode == 1) {
            state = bus_error_state;
            resume_step = 0;
            cycles -= 10;
        }
        post_run_mode = 0;
    }

    if (cycles < 0) cycles_owed = -cycles;
    cycles = 0;
}

void m68000_device::request_post_run(i32 mode) {
    post_run_cycles = cycles;
    post_run_mode = mode;
    cycles = 0;
}
