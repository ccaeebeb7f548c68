// Scan lines and frames. A frame is split in two halves so that the host can run the first on
// one thread and finish the frame elsewhere; the first half begins with the prologue that
// services the vertical blank the previous frame raised.
#include <atomic>
#include <cstdio>

#include "board/tarsus.h"

namespace tk {
namespace {

constexpr int vblank_service_lines = 40;
constexpr int32_t service_slice = 1000;  // cycles
constexpr int sound_injection_rounds = 129;
constexpr uint32_t debug_mode_bit = 0x200000;

}  // namespace

int32_t Tarsus::cycles_per_line() const {
    // Single precision and truncation, as the board's own timing table was made.
    uint32_t frame_cycles = uint32_t(float(cpu.bus_clock) / frame_rate);
    return int32_t(frame_cycles / lines_per_frame);
}

void Tarsus::run_lines(int first, int last) {
    if (!loaded()) return;
    int32_t line_cycles = cycles_per_line();
    for (int line = first; line < last; ++line) {
        // toggle_line holds the register as stored; only a word that reads as a line number
        // in host order ever matches.
        if (uint32_t(line) == toggle_line) {
            chip3d.status = !chip3d.status;
            fifo_pending = false;
            tile_flag = false;
        }
        if (line == vblank_line) irq.raise(irq_vblank);
        if (on_line) on_line(line);
        cpu.run(line_cycles);
        if (on_slice) on_slice();
    }
}

void Tarsus::begin_frame() {
    if (!loaded()) return;
    device_work_left = device_work_per_frame;
    device_work_warned = false;

    if (debug_mode && desc != nullptr && desc->debug_word_at != 0) {
        uint32_t word = read32(desc->debug_word_at);
        write32(desc->debug_word_at, word | debug_mode_bit);
    }
    if (cpu.bus_clock != 0) {
        uint32_t multiplier = uint32_t(cpu.bus_multiplier), clock = uint32_t(cpu.bus_clock);
        cpu.tb_divider = int32_t(multiplier * clock * 2 / clock);
    }

    if (frame_done) {
        chip3d.status_seen = chip3d.status;
        apply_deferred_writes();
        if (fifo_pending) process_fifo();

        int32_t budget = vblank_service_lines * cycles_per_line();
        while ((irq.enable & irq_vblank) && (irq.pending & irq_vblank)) {
            if (budget <= service_slice) break;
            cpu.run(service_slice);
            if (on_slice) on_slice();
            budget -= service_slice;
        }
        // The rounds may use more than the budget.
        for (int round = 0; round < sound_injection_rounds && (sound_control & 0x20) && (irq.enable & irq_sound);
             ++round) {
            irq.raise(irq_sound);
            cpu.run(service_slice);
            if (on_slice) on_slice();
            budget -= service_slice;
        }
        if (budget > 0) cpu.run(budget);
        if (on_slice) on_slice();
        irq.raise(irq_prologue);
    }

    toggle_line = tile_regs[2];
    run_lines(0, first_half_lines);
}

void Tarsus::end_frame() {
    if (!loaded()) return;
    run_lines(first_half_lines, vblank_line + 1);
    // The line worker loads the counter relaxed while this thread counts.
    std::atomic_ref<uint64_t>(frame_count).store(frame_count + 1, std::memory_order_relaxed);
    frame_done = true;
}

void Tarsus::run_frame() {
    begin_frame();
    end_frame();
}

uint64_t Tarsus::grant_device_work(uint64_t wanted) {
    if (wanted <= device_work_left) {
        device_work_left -= wanted;
        return wanted;
    }
    uint64_t granted = device_work_left;
    device_work_left = 0;
    if (!device_work_warned) {
        device_work_warned = true;
        std::fprintf(stderr,
                     "board: frame %llu: the devices' copies and texture decodes passed their budget "
                     "for a frame; the rest of this frame's was dropped\n",
                     static_cast<unsigned long long>(frame_count));
    }
    return granted;
}

}  // namespace tk
