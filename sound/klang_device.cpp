#include "sound/klang_device.h"

#include <cstdlib>

namespace snd {

namespace {

bool env_flag(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '1';
}

}  // namespace

klang_device::klang_device(uint32_t clock_hz, uint16_t* ram_words, uint32_t ram_bytes, const callbacks& callbacks_in)
    : clock(clock_hz), ram(ram_words), ram_size(ram_bytes), host(callbacks_in) {
    dsp_alt = env_flag("QZ3_KLANG_DSP_ALT");
    mslc_latch = env_flag("QZ3_KLANG_MSLC_LATCH");
    dsp.init(ram, ram_size, dsp_alt);
    // The tables draw the LFO noise from noise_state, so they come after its seeding.
    init_tables();
    init_lfo_tables();
    for (int i = 0; i < slot_count; ++i) {
        slots[i].number = i;
        slots[i].active = false;
        slots[i].eg_state = 3;
    }
    for (uint32_t& counter : timer_counter) counter = 0xFFFF;
    common_reg(0x420) = 0;
    stack_entry = &sound_stack[0];
}

uint16_t klang_device::bus_read(uint32_t index) {
    catch_up();
    return read_register(index * 2);
}

void klang_device::bus_write(uint32_t index, uint16_t data, uint16_t mask) {
    catch_up();
    const uint16_t old = read_register(index * 2);
    write_register(index * 2, uint16_t((old & ~mask) | (data & mask)));
}

void klang_device::catch_up() {
    if (generating || !host.sample_clock || (host.clock_is_zero && host.clock_is_zero())) return;
    const int64_t count = int64_t(host.sample_clock() - samples_generated + 1);
    if (count <= 0) return;
    generating = true;
    generate_and_monitor(count);
    generating = false;
    samples_generated += uint64_t(count);
}

void klang_device::generate_and_monitor(int64_t count) {
    generate(count);
    monitor_latched = monitor_value(monitor_slot);
}

uint16_t klang_device::read_register(uint32_t address) {
    address &= 0xFFE;
    if (address < 0x400) return slots[address / 0x20].regs[(address & 0x1F) / 2];
    if (address < 0x430) {
        control_read(address - 0x400);
        return common_reg(address);
    }
    if (address < 0x600) return 0;
    if (address < 0x700) return uint16_t(sound_stack[(address - 0x600) / 2]);
    return dsp.read(address);
}

void klang_device::write_register(uint32_t address, uint16_t value) {
    address &= 0xFFE;
    if (address < 0x400) {
        const int index = int(address / 0x20);
        slots[index].regs[(address & 0x1F) / 2] = value;
        slot_write(index, address & 0x1F);
    } else if (address < 0x430) {
        uint16_t& word = common_reg(address);
        // These two only ever gain bit 5 from a write.
        if (address == 0x420 || address == 0x42E)
            word = uint16_t(word | (value & 0x20));
        else
            word = value;
        write_control(address - 0x400);
    } else if (address < 0x600) {
        // nothing there
    } else if (address < 0x700) {
        sound_stack[(address - 0x600) / 2] = int16_t(value);
    } else {
        dsp.write(address, value);
    }
}

void klang_device::slot_write(int slot_index, uint32_t offset) {
    slot& s = slots[slot_index];
    switch (offset) {
    case 0x00:
        if (s.regs[0] & 0x1000) {
            for (slot& other : slots) {
                if (other.regs[0] & 0x0800) {
                    if (other.eg_state == 3) slot_key_on(other);
                } else {
                    other.eg_state = 3;
                }
            }
            s.regs[0] &= uint16_t(~0x1000);
        }
        break;
    case 0x0A:
        s.release_step = decay_table[2 * (s.regs[5] & 0x1F)];
        s.decay_level = 31 - ((s.regs[5] >> 5) & 0x1F);
        break;
    case 0x10: s.step = pitch_step(s.regs[8]); break;
    case 0x12: lfo_setup(s); break;
    default: break;
    }
}

void klang_device::slot_key_on(slot& s) {
    category[s.number] = category_hook ? uint8_t(category_hook(s.number) & 1) : 0;
    const uint16_t* r = s.regs;
    if (key_on_observer) {
        key_on record;
        record.time = samples_generated;
        record.slot = s.number;
        record.start_address = ((r[0] & 0xF) << 16) | r[1];
        record.loop_start = r[2];
        record.loop_end = r[3];
        record.eight_bit = (r[0] >> 4) & 1;
        record.loop_mode = (r[0] >> 5) & 3;
        record.total_level = r[6] & 0xFF;
        record.direct_send_level = (r[11] >> 13) & 7;
        record.direct_pan = (r[11] >> 8) & 0x1F;
        record.dsp_input_select = (r[10] >> 3) & 0xF;
        record.dsp_input_level = r[10] & 7;
        record.direct = (r[6] >> 8) & 1;
        record.octave = int32_t(uint32_t(r[8]) << 17) >> 28;
        record.frequency_number = r[8] & 0x3FF;
        record.attack_rate = r[4] & 0x1F;
        record.decay1_rate = (r[4] >> 6) & 0x1F;
        record.decay2_rate = (r[4] >> 11) & 0x1F;
        record.release_rate = r[5] & 0x1F;
        record.decay_level = (r[5] >> 5) & 0x1F;
        record.hold = (r[4] >> 5) & 1;
        record.key_rate_scaling = (r[5] >> 10) & 0xF;
        record.loop_start_link = (r[5] >> 14) & 1;
        key_on_observer(record);
    }
    s.active = true;
    s.position = 0;
    s.next_position = 4096;
    s.step = pitch_step(r[8]);
    eg_setup(s);
    s.backwards = false;
    lfo_setup(s);
}

uint16_t klang_device::monitor_value(int slot_index) const {
    const slot& s = slots[slot_index & 31];
    return uint16_t(((s.position >> 24) & 0xF) << 7 | (s.eg_state & 3) << 5 | ((31 - (s.eg_level >> 21)) & 31));
}

}  // namespace snd
