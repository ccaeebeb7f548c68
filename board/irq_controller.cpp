// The interrupt controller.
#include "board/irq_controller.h"

#include "cpu/ppc_cpu.h"

namespace tk {

namespace {
constexpr uint32_t unmasked = 0xFF;  // pending bits above this are not masked
}

void IrqController::raise(uint32_t bits) {
    pending |= bits;
    if (cpu != nullptr && ((pending & enable) != 0 || pending > unmasked)) cpu->set_external_interrupt(true);
}

void IrqController::lower(uint32_t bits) {
    pending &= ~bits;
    if (cpu != nullptr && (pending & enable) == 0 && pending <= unmasked) cpu->set_external_interrupt(false);
}

}  // namespace tk
