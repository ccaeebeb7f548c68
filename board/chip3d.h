// The 3D chipset's registers as the board keeps them: the four written at 0x9C000000, the status
// bit that flips at the toggle line of every frame, and two words that the format reserves. The
// display-list memories and their deferred writes are the board's (chip3d.cpp).
#pragma once

#include <cstdint>

#include "board/save_state.h"

namespace tk {

struct Chip3dRegisters {
    uint32_t regs[4] = {};     // byte-swapped from what the CPU wrote; nothing on the board reads them
    uint64_t reserved64 = 0;   // cleared at the full reset, saved and restored; nothing else uses it
    uint32_t reserved32 = 0;   // cleared at every memory reset, saved and restored
    bool status = false;       // flips at the toggle line of every frame
    bool status_seen = false;  // `status` as of the frame start

    bool operator==(const Chip3dRegisters&) const = default;
};

// Its part of the "chip3d" section.
template <typename IO, RecordOf<Chip3dRegisters> R>
void transfer_state(IO& io, R& chip3d) {
    io.fields(chip3d.regs);
    io.field(chip3d.reserved64);
    io.field(chip3d.reserved32);
    io.flag(chip3d.status);
    io.flag(chip3d.status_seen);
}

}  // namespace tk
