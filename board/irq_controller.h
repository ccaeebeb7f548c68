// The board's interrupt controller: eight maskable sources and one that is not, driving the
// CPU's external interrupt input as a level.
#pragma once

#include <cstdint>

#include "board/save_state.h"

namespace ppc {
struct Cpu;
}

namespace tk {

// Sources by bit: 0x02 vertical blank (line 383); 0x0D the frame prologue's end; 0x40 the sound
// board's request; 0x100 the 53C810 and the 3D-chipset DMA. Bits 0-7 are masked by `enable`;
// bit 8 lies outside the mask and drives the input whatever `enable` holds.
struct IrqController {
    ppc::Cpu* cpu = nullptr;  // null until the board loads; the input is then not driven
    uint32_t enable = 0;      // only bits 0-7 are ever written
    uint32_t pending = 0;

    // Sets bits and drives the input high when a pending source is enabled or unmasked.
    void raise(uint32_t bits);
    // Clears bits and drives the input low when nothing enabled or unmasked stays pending.
    // Neither changes the input in the other case, so a new `enable` takes effect only at the
    // next raise or lower.
    void lower(uint32_t bits);

    bool operator==(const IrqController& other) const { return enable == other.enable && pending == other.pending; }
};

// Its part of the "board" section; `cpu` is not saved.
template <typename IO, RecordOf<IrqController> C>
void transfer_state(IO& io, C& irq) {
    io.field(irq.enable);
    io.field(irq.pending);
}

}  // namespace tk
