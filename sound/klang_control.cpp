#include <cstdio>
#include <cstdlib>

#include "sound/klang_device.h"
#include "sound/klang_log.h"

namespace snd {

namespace {

constexpr uint16_t source_midi = 0x008;
constexpr uint16_t source_dma = 0x010;
constexpr uint16_t source_software = 0x020;
constexpr uint16_t source_timer_a = 0x040;
constexpr uint16_t source_timer_b = 0x080;
constexpr uint16_t source_timer_c = 0x100;

}  // namespace

void klang_device::write_control(uint32_t offset) {
    const uint16_t w = common[offset / 2];
    switch (offset) {
    case 0x00: output_gain = float(w & 0xF) / 15.0f; break;
    case 0x02:
        dsp.ring_base = w & 0x3F;
        dsp.ring_length = 8192u << ((w >> 7) & 3);
        break;
    case 0x06: {
        const uint8_t byte = uint8_t(w);
        const uint8_t next = (midi_out_write + 1) % midi_fifo_size;
        if (next == midi_out_read) {
            std::fprintf(stderr, "klang: MIDI output full, byte %02x not sent\n", byte);
            break;
        }
        if (midi_out_write == midi_out_read) serial_transmit_start(byte);
        midi_out_fifo[midi_out_write] = byte;
        midi_out_write = next;
        break;
    }
    case 0x08: monitor_slot = uint8_t(w >> 11); break;
    case 0x12: dma_address = (dma_address & 0xF0000) | (w & 0xFFFE); break;
    case 0x14:
        dma_address = (dma_address & 0xFFFE) | (uint32_t(w >> 12) << 16);
        dma_register = w & 0xFFE;
        break;
    case 0x16:
        dma_length = w & 0xFFE;
        dma_gate = w & 0x4000;
        dma_direction = w & 0x2000;
        if (w & 0x1000) run_dma();
        break;
    case 0x18:
    case 0x1A:
    case 0x1C: start_timer(int(offset - 0x18) / 2); break;
    case 0x1E: update_interrupts(); break;
    case 0x20:
        if (common_reg(0x41E) & common_reg(0x420) & source_software) update_interrupts();
        break;
    case 0x22: acknowledge_interrupts(); break;
    case 0x24:
    case 0x26:
    case 0x28: update_levels(); break;
    case 0x2A: main_irq_enable = w; break;
    case 0x2C:
        if (w & 0x20) main_irq_pending |= 0x20;
        break;
    case 0x2E: main_irq_pending &= uint16_t(~w); break;
    default: break;
    }
}

void klang_device::control_read(uint32_t offset) {
    switch (offset) {
    case 0x04: midi_read(); break;
    case 0x08: common_reg(0x408) = mslc_latch ? monitor_latched : monitor_value(monitor_slot); break;
    case 0x2A: common_reg(0x42A) = main_irq_enable; break;
    case 0x2C: common_reg(0x42C) = main_irq_pending; break;
    default: break;
    }
}

void klang_device::update_levels() {
    auto level = [this](int bit) {
        return uint8_t(((common_reg(0x428) >> bit) & 1) * 4 + ((common_reg(0x426) >> bit) & 1) * 2 +
                       ((common_reg(0x424) >> bit) & 1));
    };
    level_timer_a = level(6);
    level_timer_bc = level(7);
    level_midi = level(3);
    level_software = level(5);
    level_dma = level(4);
}

void klang_device::update_interrupts() {
    uint16_t& pending = common_reg(0x420);
    if (midi_in_write != midi_in_read)
        pending |= source_midi;
    else if (pending == 0)
        return;
    const uint16_t ready = pending & common_reg(0x41E);
    if (!host.interrupt) return;
    if (ready & source_software)
        host.interrupt(level_software, 1);
    else if (ready & source_timer_a)
        host.interrupt(level_timer_a, 1);
    else if (ready & (source_timer_b | source_timer_c))
        host.interrupt(level_timer_bc, 1);
    else if (ready & source_midi)
        host.interrupt(level_midi, 1);
    else
        host.interrupt(0, 0);
}

void klang_device::acknowledge_interrupts() {
    const uint16_t ack = common_reg(0x422);
    common_reg(0x420) &= uint16_t(~ack);
    if (host.interrupt) {
        if (ack & source_timer_a) host.interrupt(level_timer_a, 0);
        if (ack & (source_timer_b | source_timer_c)) host.interrupt(level_timer_bc, 0);
        if (ack & source_software) host.interrupt(level_software, 0);
        if (ack & source_midi) host.interrupt(level_midi, 0);
    }
    update_interrupts();
    // A timer stays pending until its register is written again.
    for (int t = 0; t < 3; ++t)
        if (timer_counter[t] == 0xFFFF) common_reg(0x420) |= uint16_t(source_timer_a << t);
}

void klang_device::start_timer(int timer) {
    const uint16_t w = common_reg(0x418 + 2 * uint32_t(timer));
    const uint32_t count = w & 0xFF;
    const uint32_t prescale = (w >> 8) & 7;
    timer_counter[timer] = (count << 8) & 0xFFFF;
    if (count == 0xFF || clock == 0 || !host.set_timer) return;
    const uint64_t samples = (uint64_t(255 - count) << prescale) + 1;
    const uint64_t ticks = samples * 512;
    const klang_attoseconds second = 1000000000000000000ull;
    const klang_attoseconds delay =
        klang_attoseconds(ticks / clock) * second + klang_attoseconds(ticks % clock) * (second / clock);
    host.set_timer(timer, delay, 0);
}

void klang_device::timer_expired(int timer) {
    switch (timer) {
    case 0:
    case 1:
    case 2: {
        common_reg(0x420) |= uint16_t(source_timer_a << timer);
        uint16_t& w = common_reg(0x418 + 2 * uint32_t(timer));
        w = uint16_t(w | 0xFF);
        timer_counter[timer] = 0xFFFF;
        update_interrupts();
        if (timer == 0) main_irq_pending |= 0x40;
        break;
    }
    case 3:
        rx_toggle ^= 1;
        if (rx_toggle == 0) serial_receive_sample();
        break;
    case 4:
        tx_toggle ^= 1;
        if (tx_toggle == 1) serial_transmit_tick();
        break;
    default: break;
    }
}

int klang_device::midi_in_space() const {
    return midi_in_capacity - ((midi_in_write - midi_in_read) & (midi_fifo_size - 1));
}

bool klang_device::midi_in(uint8_t byte) {
    if (std::getenv("QZ2_SND_LOG")) std::fprintf(stderr, "KLANG MIDI in %02x\n", byte);
    if (midi_in_space() == 0) {
        std::fprintf(stderr, "klang: MIDI input full, command byte %02x refused\n", byte);
        return false;
    }
    midi_in_fifo[midi_in_write] = byte;
    midi_in_write = (midi_in_write + 1) % midi_fifo_size;
    update_interrupts();
    return true;
}

uint16_t klang_device::midi_read() {
    uint16_t& word = common_reg(0x404);
    const uint16_t value = uint16_t((word & 0xFF00) | midi_in_fifo[midi_in_read]);
    sound_log_uint("Read %x from KLANG MIDI\n", value);
    const bool was_empty = midi_in_write == midi_in_read;
    if (!was_empty) midi_in_read = (midi_in_read + 1) % midi_fifo_size;
    if (was_empty || midi_in_write == midi_in_read) {
        if (host.interrupt) host.interrupt(level_midi, 0);
        common_reg(0x420) &= uint16_t(~source_midi);
    }
    word = value;
    return value;
}

void klang_device::run_dma() {
    // A transfer that writes its own execute bit does not start another one inside itself.
    if (dma_running) return;
    dma_running = true;
    if (sound_log_enabled()) {
        sound_log_arg args[5];
        const uint64_t values[5] = {dma_address, dma_register, dma_length, dma_gate, dma_direction};
        for (int i = 0; i < 5; ++i) {
            args[i].kind = i < 3 ? sound_log_arg::unsigned_value : sound_log_arg::signed_value;
            args[i].s = int64_t(values[i]);
            args[i].u = values[i];
        }
        const std::string text = sound_log_format(
            "KLANG: DMA transfer START\nDMEA: %04x DRGA: %04x DTLG: %04x\nDGATE: %d  DDIR: %d\n", args, 5);
        std::fwrite(text.data(), 1, text.size(), stderr);
    }

    uint32_t a = dma_address;
    uint32_t g = dma_register;
    const uint32_t words = dma_length / 2;
    const bool gate = dma_gate;
    if (dma_direction) {
        for (uint32_t k = 0; k < words; ++k) {
            const uint16_t value = gate ? 0 : read_register(g);
            if (a < ram_size) ram[a >> 1] = value;
            a = (a + 2) & 0xFFFFE;
            if (!gate) g = (g + 2) & 0xFFE;
        }
    } else {
        const uint16_t saved[3] = {common_reg(0x412), common_reg(0x414), common_reg(0x416)};
        for (uint32_t k = 0; k < words; ++k) {
            if (gate) {
                write_register(g, 0);
            } else {
                write_register(g, a < ram_size ? ram[a >> 1] : 0);
                a = (a + 2) & 0xFFFFE;
            }
            g = (g + 2) & 0xFFE;
        }
        common_reg(0x412) = saved[0];
        common_reg(0x414) = saved[1];
        common_reg(0x416) = saved[2];
        dma_length = saved[2] & 0xFFE;
        dma_gate = saved[2] & 0x4000;
        dma_direction = saved[2] & 0x2000;
    }
    dma_address = a;
    dma_register = g;
    common_reg(0x416) &= uint16_t(~0x1000);
    dma_running = false;
    if ((common_reg(0x41E) & source_dma) && host.interrupt) host.interrupt(level_dma, 2);
}

void klang_device::serial_transmit_start(uint8_t byte) {
    if (host.set_timer) host.set_timer(4, tx_period, tx_period);
    tx_idle = false;
    tx_count = 0;
    tx_frame_length = 0;
    tx_shift <<= serial_start_bits;
    for (int i = 0; i < serial_data_bits; ++i) tx_shift = (tx_shift << 1) | ((byte >> i) & 1);
    for (int i = 0; i < serial_tx_stop_bits; ++i) tx_shift = (tx_shift << 1) | 1;
    tx_frame_length = serial_start_bits + serial_data_bits + serial_tx_stop_bits;
}

void klang_device::serial_transmit_tick() {
    if (!tx_idle) {
        const int bit = int((tx_shift >> (tx_frame_length - 1 - tx_count)) & 1);
        tx_count += 1;
        if (host.serial_out) host.serial_out(bit);
        if (tx_count >= tx_frame_length) {
            tx_idle = true;
            midi_out_read = (midi_out_read + 1) % midi_fifo_size;
            if (midi_out_read != midi_out_write) serial_transmit_start(midi_out_fifo[midi_out_read]);
        }
    }
    if (tx_idle && host.set_timer) host.set_timer(4, 0, 0);
}

void klang_device::serial_in(int level) {
    const int old = line_level;
    line_level = level ? 1 : 0;
    if (rx_state == 1 || !(old == 1 && line_level == 0)) return;
    // A start bit: the clock's first sample falls in the middle of the first data bit.
    rx_state = 1;
    rx_count = 0;
    if (host.set_timer) host.set_timer(3, 2 * rx_period, rx_period);
}

void klang_device::serial_receive_sample() {
    if (rx_state != 1) return;
    rx_shift = uint16_t((rx_shift >> 1) | (line_level << 15));
    rx_count += 1;
    if (rx_count < rx_frame_length) return;
    if (host.set_timer) host.set_timer(3, 0, 0);
    rx_state = 0;
    midi_in(uint8_t(rx_shift >> (16 - rx_frame_length)));
}

}  // namespace snd
