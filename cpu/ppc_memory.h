// The CPU's data accesses: the fast paths to main RAM, inline for the instruction handlers,
// and the bus for everything else (unaligned accesses and every other address).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "cpu/ppc_cpu.h"

namespace ppc {

inline uint32_t host_u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint8_t Cpu::load8(uint32_t address) {
    if (address < ram_size) return ram[address ^ 3];
    return bus->read8(address);
}

inline uint16_t Cpu::load16(uint32_t address) {
    if ((address & 0xFF800001) == 0) {
        uint16_t v;
        std::memcpy(&v, ram + (address ^ 2), 2);
        return v;
    }
    return bus->read16(address);
}

inline uint32_t Cpu::load32(uint32_t address) {
    if ((address & 0xFF800003) == 0) return host_u32(ram + address);
    return bus->read32(address);
}

inline uint64_t Cpu::load64(uint32_t address) {
    if (address <= 0x7FFFF7 && (address & 3) == 0)
        return (uint64_t(host_u32(ram + address)) << 32) | host_u32(ram + address + 4);
    return bus->read64(address);
}

// Main RAM holds each guest word as one host-order word. The tile generator's line worker reads
// it while the CPU's thread stores into it, so every store is a relaxed atomic store of the whole
// aligned word, a plain move on the hosts we build for; a narrower store merges into the word it
// loads (this thread is the only writer), so a reader never sees a torn or mixed-width access.
inline void store_ram_word(uint8_t* ram, uint32_t address, uint32_t value) {
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(ram + (address & ~3u)))
        .store(value, std::memory_order_relaxed);
}

inline void store_ram_part(uint8_t* ram, uint32_t address, uint32_t value, uint32_t bytes) {
    std::atomic_ref<uint32_t> word(*reinterpret_cast<uint32_t*>(ram + (address & ~3u)));
    const uint32_t shift = 8 * (4 - bytes - (address & 3));
    const uint32_t mask = ((1u << (8 * bytes)) - 1) << shift;
    word.store((word.load(std::memory_order_relaxed) & ~mask) | ((value << shift) & mask), std::memory_order_relaxed);
}

// After a fast-path store: the dudodiiler must hear of writes into compiled words. Stores
// through the bus are reported by the board.
inline void report_to_dudodiiler(Dudodiiler* rec, uint32_t address) {
    if (rec != nullptr && rec->holds_code(address)) rec->note_write(address);
}

inline void Cpu::store8(uint32_t address, uint8_t value) {
    if ((address & ~3u) == store_watch) report_store(8, address, value);
    if (address < ram_size) {
        store_ram_part(ram, address, value, 1);
        report_to_dudodiiler(rec, address);
    } else {
        bus->write8(address, value);
    }
}

inline void Cpu::store16(uint32_t address, uint16_t value) {
    if ((address & ~3u) == store_watch) report_store(16, address, value);
    if ((address & 0xFF800001) == 0) {
        store_ram_part(ram, address, value, 2);
        report_to_dudodiiler(rec, address);
    } else {
        bus->write16(address, value);
    }
}

inline void Cpu::store32(uint32_t address, uint32_t value) {
    if ((address & ~3u) == store_watch) report_store(32, address, value);
    if ((address & 0xFF800003) == 0) {
        store_ram_word(ram, address, value);
        report_to_dudodiiler(rec, address);
    } else {
        bus->write32(address, value);
    }
}

// 64-bit stores are not watched.
inline void Cpu::store64(uint32_t address, uint64_t value) {
    if (address <= 0x7FFFF7 && (address & 3) == 0) {
        store_ram_word(ram, address, uint32_t(value >> 32));
        store_ram_word(ram, address + 4, uint32_t(value));
        report_to_dudodiiler(rec, address);
        report_to_dudodiiler(rec, address + 4);
    } else {
        bus->write64(address, value);
    }
}

}  // namespace ppc
