// The MPC105 bridge's PCI configuration mechanism: its own configuration space and the fields of
// the last configuration address. How the bus reaches it, and the devices it answers for, are the
// board's (pci.cpp).
#pragma once

#include <cstdint>

#include "board/save_state.h"

namespace tk {

struct PciBridge {
    uint8_t config[256] = {};  // the bridge's configuration space, big-endian bytes
    // The last configuration address.
    uint32_t bus = 0;
    uint32_t device = 0;
    uint32_t function = 0;
    uint32_t register_offset = 0;  // byte offset into the addressed device's space

    // The space's power-on contents and the address fields 0.
    void reset();

    bool operator==(const PciBridge&) const = default;
};

// Its part of the "board" section.
template <typename IO, RecordOf<PciBridge> P>
void transfer_state(IO& io, P& pci) {
    io.fields(pci.config);
    io.field(pci.bus);
    io.field(pci.device);
    io.field(pci.function);
    io.field(pci.register_offset);
}

}  // namespace tk
