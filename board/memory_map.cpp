// The guest address decode: main RAM first, then one jump on the top byte; for the I/O prefixes
// 0xF0 and 0xFE (the same devices) the next byte, the unit, selects the device. Every offset is
// masked to its memory's size, so no access reaches outside a buffer. An address or a width that
// no device answers reads all ones and ignores writes.
#include <atomic>
#include <cstring>

#include "board/byte_order.h"
#include "board/tarsus.h"
#include "cpu/ppc_memory.h"

namespace tk {
namespace {

constexpr uint32_t tile_ram_base = 0xF1000000;
constexpr uint32_t tile_regs_base = 0xF1180000;
constexpr uint32_t bank_window_base = 0xFF000000;
constexpr uint32_t rom_offset_mask = 0x7FFFFF;
constexpr uint32_t backup_mask = 0x1FFFF;
constexpr uint32_t security_mask = 0x1FFFF;

uint32_t host_word(const uint8_t* memory, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, memory + offset, 4);
    return v;
}

uint16_t host_half(const uint8_t* memory, uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, memory + offset, 2);
    return v;
}

void store_word(uint8_t* memory, uint32_t offset, uint32_t value) { std::memcpy(memory + offset, &value, 4); }
void store_half(uint8_t* memory, uint32_t offset, uint16_t value) { std::memcpy(memory + offset, &value, 2); }

uint32_t prefix_of(uint32_t address) { return address >> 24; }
uint32_t unit_of(uint32_t address) { return (address >> 16) & 0xFF; }

bool in_tile_ram(uint32_t address) { return address - tile_ram_base < tile_ram_size; }
bool in_tile_regs(uint32_t address) { return address - tile_regs_base < tile_register_count * 4; }

}  // namespace

void Tarsus::note_ram_write(uint32_t address) {
    uint32_t word = address & ~3u;
    if (cpu.rec != nullptr && cpu.rec->holds_code(word)) cpu.rec->note_write(word);
}

// The line worker's peeks load the window relaxed while this thread moves it.
void Tarsus::set_rom_bank(uint8_t value) {
    rom_bank = value;
    std::atomic_ref<const uint8_t*>(bank_window)
        .store(banked_rom.data() + size_t((~value) & 0xF) * 0x800000, std::memory_order_relaxed);
}

// --- the 53C810 window --------------------------------------------------------------------------

bool Tarsus::scsi_at(uint32_t prefix) const {
    return prefix == 0xC1 || prefix == 0xF9 || (prefix == 0xC0 && scsi.pci_base == 0xC0);
}

uint8_t Tarsus::read_scsi8(uint32_t address) {
    uint32_t r = address & 0xFF;
    return r < Scsi53C810::register_count ? scsi.read_register(r) : 0;
}

void Tarsus::write_scsi8(uint32_t address, uint8_t value) {
    uint32_t r = address & 0xFF;
    if (r < Scsi53C810::register_count) scsi.write_register(r, value);
}

// --- unit 0x10: ROM bank, JTAG pins, interrupt controller ----------------------------------------

uint8_t Tarsus::read_control8(uint32_t offset) {
    switch (offset & 0x3F) {
    case 8: return rom_bank;
    case 16: return jtag.tdo ? 0x20 : 0x00;
    case 20: return uint8_t(irq.enable);
    case 24: return uint8_t(irq.pending);
    default: return 0xFF;
    }
}

void Tarsus::write_control8(uint32_t offset, uint8_t value) {
    switch (offset & 0x3F) {
    case 8: set_rom_bank(value); break;
    case 12: jtag.write_pins((value & 0x40) != 0, (value & 0x04) != 0, (value & 0x20) != 0, (value & 0x80) != 0); break;
    case 20: irq.enable = value; break;  // takes effect at the next raise or lower
    case 24: irq.lower(value); break;
    default: break;
    }
}

void Tarsus::write_sound_link(uint32_t address, uint8_t value) {
    switch (address & 0xF) {
    case 0:
        sound_queue.push_back(value);
        irq.lower(irq_sound);
        break;
    case 4:
        sound_control = value;
        if (!(value & 0x20)) irq.lower(irq_sound);
        break;
    default: break;
    }
}

// --- tile RAM and registers ---------------------------------------------------------------------

// The tile line worker reads tile RAM while this thread stores into it, so every store is one
// relaxed atomic store of the whole aligned word; a narrower store merges into the word it loads
// (this thread is the only writer). Accesses arrive aligned to their width.
void Tarsus::write_tile_ram(uint32_t offset, uint32_t value, int bytes) {
    std::atomic_ref<uint32_t> word(*reinterpret_cast<uint32_t*>(tile_ram.data() + (offset & ~3u)));
    const uint32_t shift = 8 * (4 - uint32_t(bytes) - (offset & 3));
    const uint32_t mask = (bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1) << shift;
    const uint32_t merged = (swapped32(word.load(std::memory_order_relaxed)) & ~mask) | ((value << shift) & mask);
    word.store(swapped32(merged), std::memory_order_relaxed);
    regions[region_tile_ram].stamps[(offset & 0x1FFFFF) / page_size] = change_stamp;
}

void Tarsus::write_tile_register(uint32_t address, uint32_t value) {
    uint32_t byte_offset = address & 0xFC;
    tile_regs[byte_offset >> 2] = swapped32(value);
    if (byte_offset == 0x10) irq.lower(value >> 24);  // this register also acknowledges interrupts
}

// --- reads --------------------------------------------------------------------------------------

uint8_t Tarsus::read8(uint32_t address) {
    if (address < ram_size) return ram[address ^ 3];
    uint32_t prefix = prefix_of(address);
    if (scsi_at(prefix)) return read_scsi8(address);
    switch (prefix) {
    case 0xC2: return dma_read8(address);
    case 0xF0:
    case 0xFE:
        switch (unit_of(address)) {
        case 0x04: return port_read(address & 0x3F);
        case 0x08: return (address & 0xF) == 4 ? 0x83 : 0x00;
        case 0x10: return read_control8(address);
        case 0x14:
            switch (address & 3) {
            case 0: return uint8_t(rtc_digit((address >> 2) & 0xF));
            case 1: return 3;
            default: return 0;
            }
        default: return 0xFF;
        }
    case 0xF1:
        if (in_tile_ram(address)) return tile_ram[address - tile_ram_base];
        return 0xFF;
    case 0xFF:
        if (address < ppc::fixed_rom_address) return bank_window[(address & rom_offset_mask) ^ 3];
        return fixed_rom[(address & rom_offset_mask) ^ 3];
    default: return 0xFF;
    }
}

uint16_t Tarsus::read16(uint32_t address) {
    if (address & 1) return uint16_t((read8(address) << 8) | read8(address + 1));
    if (address < ram_size) return host_half(ram.data(), address ^ 2);
    switch (prefix_of(address)) {
    case 0xF0:
    case 0xFE: {
        uint32_t unit = unit_of(address);
        if (unit == 0x0C || unit == 0x0D) return host_half(backup.data(), (address & backup_mask) ^ 2);
        if (unit == 0xC0) return uint16_t(pci_read(16, address));
        return 0xFFFF;
    }
    case 0xF1:
        if (in_tile_ram(address)) {
            uint32_t o = address - tile_ram_base;
            return uint16_t((tile_ram[o] << 8) | tile_ram[o + 1]);
        }
        return 0xFFFF;
    case 0xFF:
        if (address < ppc::fixed_rom_address) return host_half(bank_window, (address & rom_offset_mask) ^ 2);
        return host_half(fixed_rom.data(), (address & rom_offset_mask) ^ 2);
    default: return 0xFFFF;
    }
}

uint32_t Tarsus::read32(uint32_t address) {
    if (address & 3) return (uint32_t(read16(address)) << 16) | read16(address + 2);
    if (address < ram_size) return host_word(ram.data(), address);
    uint32_t prefix = prefix_of(address);
    if (scsi_at(prefix)) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < 4; ++i) value = (value << 8) | read_scsi8(address + i);
        return value;
    }
    switch (prefix) {
    case 0x84: return read_chip3d_status(address);
    case 0xC2: return dma_read32(address);
    case 0xF0:
    case 0xFE:
        switch (unit_of(address)) {
        case 0x04: {
            uint32_t value = 0;
            for (uint32_t i = 0; i < 4; ++i) value = (value << 8) | port_read((address + i) & 0x3F);
            return value;
        }
        case 0x0C:
        case 0x0D: return host_word(backup.data(), address & backup_mask);
        case 0x10: {
            uint32_t offset = address & 0x3F;
            if (offset == 8 || offset == 16 || offset == 20 || offset == 24)
                return (uint32_t(read_control8(offset)) << 24) | 0xFFFFFF;
            return 0xFFFFFFFF;
        }
        case 0x14: return (rtc_digit((address >> 2) & 0xF) << 24) | 0x30000;
        case 0x18:
        case 0x19: return host_word(security.data(), address & security_mask);
        case 0x1A:
            switch (address & 0x3F) {
            case 0: return 0;
            case 28: return 0xFFFF0000;
            default: return 0xFFFFFFFF;
            }
        case 0xC0: return pci_read(32, address);
        default: return 0xFFFFFFFF;
        }
    case 0xF1:
        if (in_tile_ram(address)) {
            uint32_t o = address - tile_ram_base;
            return (uint32_t(tile_ram[o]) << 24) | (uint32_t(tile_ram[o + 1]) << 16) |
                   (uint32_t(tile_ram[o + 2]) << 8) | tile_ram[o + 3];
        }
        if (in_tile_regs(address)) return swapped32(tile_regs[(address >> 2) & 0x3F]);
        return 0xFFFFFFFF;
    case 0xFF:
        if (address < ppc::fixed_rom_address) return host_word(bank_window, address & rom_offset_mask);
        return host_word(fixed_rom.data(), address & rom_offset_mask);
    default: return 0xFFFFFFFF;
    }
}

uint64_t Tarsus::read64(uint32_t address) {
    uint64_t high = read32(address);
    return (high << 32) | read32(address + 4);
}

// --- writes -------------------------------------------------------------------------------------

void Tarsus::write8(uint32_t address, uint8_t value) {
    if (address < ram_size) {
        ppc::store_ram_part(ram.data(), address, value, 1);
        note_ram_write(address);
        return;
    }
    uint32_t prefix = prefix_of(address);
    if (scsi_at(prefix)) {
        write_scsi8(address, value);
        return;
    }
    switch (prefix) {
    case 0xC2: dma_write8(address, value); break;
    case 0xF0:
    case 0xFE:
        switch (unit_of(address)) {
        case 0x04: port_write(address & 0x3F, value); break;
        case 0x08: write_sound_link(address, value); break;
        case 0x0C:
        case 0x0D: backup[(address & backup_mask) ^ 3] = value; break;
        case 0x10: write_control8(address, value); break;
        default: break;
        }
        break;
    case 0xF1:
        if (in_tile_ram(address)) write_tile_ram(address - tile_ram_base, value, 1);
        break;
    case 0xF8: pci.config[address & 0xFF] = value; break;
    default: break;
    }
}

void Tarsus::write16(uint32_t address, uint16_t value) {
    if (address & 1) {
        write8(address, uint8_t(value >> 8));
        write8(address + 1, uint8_t(value));
        return;
    }
    if (address < ram_size) {
        ppc::store_ram_part(ram.data(), address, value, 2);
        note_ram_write(address);
        return;
    }
    switch (prefix_of(address)) {
    case 0xF0:
    case 0xFE: {
        uint32_t unit = unit_of(address);
        if (unit == 0x0C || unit == 0x0D)
            store_half(backup.data(), (address & backup_mask) ^ 2, value);
        else if (unit == 0xC0)
            pci_write(16, address, value);
        break;
    }
    case 0xF1:
        if (in_tile_ram(address)) write_tile_ram(address - tile_ram_base, value, 2);
        break;
    case 0xF8:
        pci.config[address & 0xFF] = uint8_t(value >> 8);
        pci.config[(address + 1) & 0xFF] = uint8_t(value);
        break;
    default: break;
    }
}

void Tarsus::write32(uint32_t address, uint32_t value) {
    if (address & 3) {
        write16(address, uint16_t(value >> 16));
        write16(address + 2, uint16_t(value));
        return;
    }
    if (address < ram_size) {
        ppc::store_ram_word(ram.data(), address, value);
        note_ram_write(address);
        return;
    }
    uint32_t prefix = prefix_of(address);
    if (scsi_at(prefix)) {
        for (uint32_t i = 0; i < 4; ++i) write_scsi8(address + i, uint8_t(value >> (24 - 8 * i)));
        return;
    }
    uint32_t swapped = swapped32(value);
    switch (prefix) {
    case 0x88: fifo_flush(); break;
    case 0x8C: write_culling_ram(address, swapped); break;
    case 0x8E: write_culling_ram_high(address, swapped); break;
    case 0x90: vrom_load(swapped); break;
    case 0x94: fifo_append(swapped); break;
    case 0x98: write_polygon_ram(address, swapped); break;
    case 0x9C: chip3d.regs[(address >> 2) & 3] = swapped; break;
    case 0xC2: dma_write32(address, value); break;
    case 0xF0:
    case 0xFE:
        switch (unit_of(address)) {
        case 0x04:
            for (uint32_t i = 0; i < 4; ++i) port_write((address + i) & 0x3F, uint8_t(value >> (24 - 8 * i)));
            break;
        case 0x0C:
        case 0x0D: store_word(backup.data(), address & backup_mask, value); break;
        case 0x10:
            for (uint32_t i = 0; i < 4; ++i) write_control8((address & 0x3F) + i, uint8_t(value >> (24 - 8 * i)));
            break;
        case 0x18:
        case 0x19: store_word(security.data(), address & security_mask, value); break;
        case 0x80: pci_set_address(value); break;
        case 0xC0:
            // The configuration data port takes 32-bit writes at 0xCF8-0xCFF only.
            if ((address & 0xFFFFF8) == 0xC00CF8) pci_write(32, address, value);
            break;
        default: break;
        }
        break;
    case 0xF1:
        if (in_tile_ram(address))
            write_tile_ram(address - tile_ram_base, value, 4);
        else if (in_tile_regs(address))
            write_tile_register(address, value);
        break;
    case 0xF8:
        for (uint32_t i = 0; i < 4; ++i) pci.config[(address + i) & 0xFF] = uint8_t(value >> (24 - 8 * i));
        break;
    default: break;
    }
}

void Tarsus::write64(uint32_t address, uint64_t value) {
    write32(address, uint32_t(value >> 32));
    write32(address + 4, uint32_t(value));
}

// --- peeks --------------------------------------------------------------------------------------

// The tile generator's line worker peeks while the CPU may store into the same words, so a peek
// loads the whole aligned host-order word, relaxed, and takes its half: never a torn value.
namespace {
uint16_t peek_half(const uint8_t* memory, uint32_t offset) {
    auto& word = *reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(memory) + (offset & ~3u));
    const uint32_t v = std::atomic_ref<uint32_t>(word).load(std::memory_order_relaxed);
    return uint16_t(offset & 2 ? v : v >> 16);
}
}  // namespace

uint16_t Tarsus::peek16(uint32_t address) const {
    address &= ~1u;
    // A board whose game was never loaded has no memories yet: everything reads 0.
    if (address < ram_size) return ram.size() >= ram_size ? peek_half(ram.data(), address) : 0;
    if (address >= bank_window_base) {
        if (address < ppc::fixed_rom_address) {
            const uint8_t* window = std::atomic_ref<const uint8_t*>(const_cast<const uint8_t*&>(bank_window))
                                        .load(std::memory_order_relaxed);
            return window != nullptr ? peek_half(window, address & rom_offset_mask) : 0;
        }
        return fixed_rom.size() > (address & rom_offset_mask) ? peek_half(fixed_rom.data(), address & rom_offset_mask)
                                                              : 0;
    }
    return 0;
}

uint32_t Tarsus::peek32(uint32_t address) const { return (uint32_t(peek16(address)) << 16) | peek16(address + 2); }

}  // namespace tk
