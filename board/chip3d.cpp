// The 3D chipset's display-list memories. Between the toggle line and the next frame start the
// chipset's status differs from the one seen at the frame start; writes to culling RAM (high)
// and polygon RAM made then wait for the next frame start, so that the scene the host builds
// after the frame sees the lists as they stood at the toggle line.
#include "board/tarsus.h"

namespace tk {
namespace {

constexpr uint32_t words_per_page = page_size / 4;

}  // namespace

void Tarsus::write_culling_ram(uint32_t address, uint32_t value) {
    uint32_t offset = address & 0x3FFFFC;
    culling_ram[offset >> 2] = value;
    regions[region_culling_ram].stamps[offset / page_size] = change_stamp;
}

void Tarsus::write_culling_ram_high(uint32_t address, uint32_t value) {
    if (defer_display_lists()) {
        pending_culling_high.push_back({(address >> 2) & 0x3FFFF, value});
        return;
    }
    culling_ram_high[(address & 0xFFFFC) >> 2] = value;
    regions[region_culling_ram_high].stamps[(address >> 12) & 0xFF] = change_stamp;
}

void Tarsus::write_polygon_ram(uint32_t address, uint32_t value) {
    uint32_t offset = address & 0x3FFFFC;
    if (defer_display_lists()) {
        pending_polygon.push_back({(address >> 2) & 0xFFFFF, value});
        return;
    }
    polygon_ram[offset >> 2] = value;
    regions[region_polygon_ram].stamps[offset / page_size] = change_stamp;
}

// Every index was masked to its memory's size when it was queued.
void Tarsus::apply_deferred_writes() {
    for (const DeferredWrite& w : pending_culling_high) {
        culling_ram_high[w.index] = w.value;
        regions[region_culling_ram_high].stamps[w.index / words_per_page] = change_stamp;
    }
    for (const DeferredWrite& w : pending_polygon) {
        polygon_ram[w.index] = w.value;
        regions[region_polygon_ram].stamps[w.index / words_per_page] = change_stamp;
    }
    pending_culling_high.clear();
    pending_polygon.clear();
}

uint32_t Tarsus::read_chip3d_status(uint32_t address) const {
    uint32_t offset = address & 0x3F;
    if (offset == 0) return chip3d.status ? 0xFFFFFFFF : 0xFFFFFFFD;
    if (offset >= 20 && offset <= 32) return 0;
    return 0xFFFFFFFF;
}

}  // namespace tk
