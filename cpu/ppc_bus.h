// The guest bus of the PowerPC core: every access that is not a fast access to main RAM.
#pragma once

#include <cstdint>

namespace ppc {

// Addresses are 32-bit guest physical addresses; values are passed and returned zero-extended.
// A 64-bit access is the high word at the address and the low word at the address + 4. The bus
// answers every address (a device-less one reads all ones) and never reports an error. The slot
// order is part of the interface: the reads, the writes, then the destructor.
class Bus {
public:
    virtual uint8_t read8(uint32_t address) = 0;
    virtual uint16_t read16(uint32_t address) = 0;
    virtual uint32_t read32(uint32_t address) = 0;
    virtual uint64_t read64(uint32_t address) = 0;
    virtual void write8(uint32_t address, uint8_t value) = 0;
    virtual void write16(uint32_t address, uint16_t value) = 0;
    virtual void write32(uint32_t address, uint32_t value) = 0;
    virtual void write64(uint32_t address, uint64_t value) = 0;
    virtual ~Bus() = default;
};

}  // namespace ppc
