// The MPC105 bridge's PCI configuration mechanism (pci.h): an address register and a data port
// that reach the bridge's own configuration space (device 0) and answer for the 3D chipset
// (device 13), the 53C810 (device 14) and one more device (16). Writing the 53C810's base address
// register places its registers in the address map.
#include "board/tarsus.h"

namespace tk {
namespace {

constexpr uint32_t device_bridge = 0;
constexpr uint32_t device_chip3d = 13;
constexpr uint32_t device_scsi = 14;
constexpr uint32_t device_other = 16;

struct ConfigByte {
    uint8_t index;
    uint8_t value;
};

constexpr ConfigByte bridge_defaults[] = {
    {0x00, 0x57}, {0x01, 0x10}, {0x02, 0x01}, {0x04, 0x06}, {0x06, 0x80}, {0x0A, 0x06}, {0xA9, 0xFF}, {0xAA, 0x10},
    {0xAC, 0x0C}, {0xAE, 0x0C}, {0xAF, 0x06}, {0xBB, 0x04}, {0xF0, 0x02}, {0xF1, 0xFF}, {0xF6, 0x03}, {0xFC, 0x10},
};

}  // namespace

void PciBridge::reset() {
    for (uint8_t& byte : config) byte = 0;
    for (const ConfigByte& b : bridge_defaults) config[b.index] = b.value;
    bus = device = function = register_offset = 0;
}

// The CPU writes the little-endian configuration address word, so its fields arrive swapped.
void Tarsus::pci_set_address(uint32_t value) {
    pci.register_offset = value >> 24;
    pci.function = (value >> 16) & 7;
    pci.device = (value >> 19) & 0x1F;
    pci.bus = (value >> 8) & 0xFF;
}

uint32_t Tarsus::pci_read(int width, uint32_t address) {
    bool id_register = (pci.register_offset & 0xF0) == 0;
    uint32_t s = address & 3;
    if (pci.device == device_bridge) {
        uint32_t first = width == 32 ? pci.register_offset : s + pci.register_offset;
        uint32_t value = 0;
        for (int i = 0; i < width / 8; ++i) value = (value << 8) | pci.config[(first + i) & 0xFF];
        return value;
    }
    // The identification words as the CPU sees them (the chipset's two are byte-swapped).
    uint32_t answer = 0;
    if (id_register) {
        if (pci.device == device_scsi)
            answer = 0x00100100;
        else if (pci.device == device_chip3d)
            answer = 0xDB11C316;
        else if (pci.device == device_other && width == 32)
            answer = 0x182711DB;
    }
    if (width == 32) return answer;
    if (pci.device != device_scsi && pci.device != device_chip3d) return 0;
    return (answer >> ((16 - 8 * s) & 31)) & 0xFFFF;
}

void Tarsus::pci_write(int width, uint32_t address, uint32_t value) {
    if (pci.device == device_scsi) {
        if ((pci.register_offset & 0xF0) == 0x10) scsi.pci_base = uint8_t(value);
        return;
    }
    if (pci.device != device_bridge) return;
    uint32_t first = width == 32 ? pci.register_offset : (address & 2) + pci.register_offset;
    int bytes = width / 8;
    for (int i = 0; i < bytes; ++i) pci.config[(first + i) & 0xFF] = uint8_t(value >> (8 * (bytes - 1 - i)));
}

}  // namespace tk
