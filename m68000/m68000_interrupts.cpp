// The interrupt inputs: seven level lines mixed into one level, level 7 taken on its rising edge.
#include "m68000/m68000_device.h"

namespace {

// The highest of levels 1-6 among the asserted lines.
uint32_t highest_level(uint32_t lines) {
    for (uint32_t level = 6; level >= 1; --level)
        if (lines & (1u << level)) return level;
    return 0;
}

}  // namespace

void m68000_device::set_input_line(i32 line, i32 line_state) {
    const bool asserted = line_state == 1;

    if (!interrupt_mixer) {
        // Three encoded priority lines.
        if (line < 0 || line > 3) return;
        const u32 before = interrupt_level;
        if (asserted)
            input_lines |= 1u << line;
        else
            input_lines &= ~(1u << line);
        interrupt_level = input_lines & 7;
        if (interrupt_level == 7 && before != 7) {
            nmi_pending = 1;
            pending_interrupt = 7u << 24 | interrupt_state;
        } else {
            update_interrupt_state();
        }
        return;
    }

    if (line == 7 || line == 32) {
        nmi_via_line_32 = line == 32;
        if (asserted) {
            const bool rising = interrupt_level != 7;
            input_lines |= 0x80;
            interrupt_level = 7;
            if (rising) {
                nmi_pending = 1;
                pending_interrupt = 7u << 24 | interrupt_state;
            } else {
                // A held level 7 interrupts once per edge.
                update_interrupt_state();
            }
        } else {
            input_lines &= ~0x80u;
            interrupt_level = highest_level(input_lines);
            update_interrupt_state();
        }
        return;
    }

    if (line < 0 || line > 6) return;
    if (asserted)
        input_lines |= 1u << line;
    else
        input_lines &= ~(1u << line);
    // Line 0 is recorded but never raises the level.
    if (!(input_lines & 0x80)) interrupt_level = highest_level(input_lines);
    update_interrupt_state();
}
