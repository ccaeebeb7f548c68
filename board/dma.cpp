// The 3D chipset's DMA engine: a word copy through the bus between any two addresses, with an
// optional byte swap and an interrupt at its end, and the chipset's identification register.
#include "board/byte_order.h"
#include "board/tarsus.h"

namespace tk {
namespace {

constexpr uint32_t max_dma_words = 0x400000;

}  // namespace

uint8_t Tarsus::dma_read8(uint32_t address) const {
    switch (address & 0xFF) {
    case 0x0C: return dma_status;
    case 0x0E: return dma_control;
    default: return 0;
    }
}

uint32_t Tarsus::dma_read32(uint32_t address) const { return (address & 0xFF) == 0x14 ? swapped32(dma_id) : 0; }

void Tarsus::dma_write8(uint32_t address, uint8_t value) {
    switch (address & 0xFF) {
    case 0x0D:
        if (value & 1) {  // acknowledge
            dma_status &= ~1;
            irq.lower(irq_device);
        }
        break;
    case 0x0E: dma_control = value; break;
    default: break;
    }
}

void Tarsus::dma_write32(uint32_t address, uint32_t value) {
    uint32_t v = swapped32(value);
    switch (address & 0xFF) {
    case 0x00: dma_src = v; break;
    case 0x04: dma_dst = v; break;
    case 0x08: dma_start(v); break;
    case 0x10: dma_command(v); break;
    case 0x14: dma_id = 0xFFFFFFFF; break;
    default: break;
    }
}

void Tarsus::dma_start(uint32_t length) {
    if (dma_busy)  // a copy that writes its own start register
        return;
    dma_len = length;
    dma_busy = true;
    uint64_t words = grant_device_work(length < max_dma_words ? length : max_dma_words);
    bool swap = (dma_control & 0x80) != 0;
    for (uint64_t i = 0; i < words; ++i) {
        uint32_t word = read32(dma_src);
        write32(dma_dst, swap ? swapped32(word) : word);
        dma_dst += 4;
        dma_src += 4;
        --dma_len;
    }
    dma_busy = false;
    if (dma_control & 1) {
        dma_status |= 1;
        irq.raise(irq_device);
    }
}

void Tarsus::dma_command(uint32_t value) {
    if (value & 0x20000000) {
        dma_id = 0x16C311DB;
    } else if (value & 0x80000000) {
        uint32_t n = value & 0x3F;
        if (n == 0)
            dma_id = chip3d_status ? 0xFFFFFFFF : 0xFDFFFFFF;
        else if (n >= 20 && n <= 32)
            dma_id = 0;
        else
            dma_id = 0xFFFFFFFF;
    }
}

}  // namespace tk
