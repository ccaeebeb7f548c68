// The 3D chipset's DMA engine (dma.h): its register decode and the copy through the bus.
#include "board/byte_order.h"
#include "board/tarsus.h"

namespace tk {
namespace {

constexpr uint32_t max_dma_words = 0x400000;

}  // namespace

uint8_t Tarsus::dma_read8(uint32_t address) const {
    switch (address & 0xFF) {
    case 0x0C: return dma.status;
    case 0x0E: return dma.control;
    default: return 0;
    }
}

uint32_t Tarsus::dma_read32(uint32_t address) const { return (address & 0xFF) == 0x14 ? swapped32(dma.id) : 0; }

void Tarsus::dma_write8(uint32_t address, uint8_t value) {
    switch (address & 0xFF) {
    case 0x0D:
        if (value & 1) {  // acknowledge
            dma.status &= ~1;
            irq.lower(irq_device);
        }
        break;
    case 0x0E: dma.control = value; break;
    default: break;
    }
}

void Tarsus::dma_write32(uint32_t address, uint32_t value) {
    uint32_t v = swapped32(value);
    switch (address & 0xFF) {
    case 0x00: dma.src = v; break;
    case 0x04: dma.dst = v; break;
    case 0x08: dma_start(v); break;
    case 0x10: dma_command(v); break;
    case 0x14: dma.id = 0xFFFFFFFF; break;
    default: break;
    }
}

void Tarsus::dma_start(uint32_t length) {
    if (dma.busy)  // a copy that writes its own start register
        return;
    dma.len = length;
    dma.busy = true;
    uint64_t words = grant_device_work(length < max_dma_words ? length : max_dma_words);
    bool swap = (dma.control & 0x80) != 0;
    for (uint64_t i = 0; i < words; ++i) {
        uint32_t word = read32(dma.src);
        write32(dma.dst, swap ? swapped32(word) : word);
        dma.dst += 4;
        dma.src += 4;
        --dma.len;
    }
    dma.busy = false;
    if (dma.control & 1) {
        dma.status |= 1;
        irq.raise(irq_device);
    }
}

void Tarsus::dma_command(uint32_t value) {
    if (value & 0x20000000) {
        dma.id = 0x16C311DB;
    } else if (value & 0x80000000) {
        uint32_t n = value & 0x3F;
        if (n == 0)
            dma.id = chip3d.status ? 0xFFFFFFFF : 0xFDFFFFFF;
        else if (n >= 20 && n <= 32)
            dma.id = 0;
        else
            dma.id = 0xFFFFFFFF;
    }
}

}  // namespace tk
