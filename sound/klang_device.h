// One KLANG sound chip: 32 sample-playing slots with envelopes and LFOs, a 4 KB register
// window, the sound stack through which slots modulate each other, the effects DSP, three
// timers, interrupts, MIDI FIFOs, DMA and a serial link. The chip has no clock of its own: it is
// joined to its host only through `callbacks`, and generates lazily, up to the host's current
// output sample, whenever the host touches its registers (`catch_up`).
//
// Implemented in:
//   klang_device.cpp   construction, the register window, slot registers, key on, the monitor,
//                      catch_up
//   klang_tables.cpp   the envelope, level, rate and LFO tables
//   klang_voice.cpp    one slot's step: pitch, LFOs, sample fetch, loops, envelope
//   klang_generate.cpp output samples: slot mixing, music and effects gains, the compressor
//   klang_control.cpp  common registers: volume, timers, interrupts, MIDI, DMA, serial link
//   klang_dsp.h/.cpp   the effects DSP
//   klang_dsp_native.cpp  the DSP's program as native code
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sound/klang_dsp.h"

namespace snd {

// Timer delays travel between chip and host as attoseconds.
using klang_attoseconds = unsigned __int128;

class klang_device {
public:
    struct callbacks {
        // state: 0 released, 1 asserted, 2 the DMA's assertion, which has no pending bit.
        std::function<void(int level, int state)> interrupt;
        std::function<void(int bit)> serial_out;
        // Timer 0-2 are timers A-C, 3 and 4 the serial receive and transmit bit clocks. A delay
        // of 0 stops the timer; a period of 0 makes it one-shot.
        std::function<void(int timer, klang_attoseconds delay, klang_attoseconds period)> set_timer;
        std::function<uint64_t()> sample_clock;  // the host's current output sample
        std::function<bool()> clock_is_zero;     // the host's time has not left 0
    };

    // What the key-on observer sees: the slot's register fields at the moment of key on.
    struct key_on {
        uint64_t time;  // samples_generated
        int slot;
        int start_address;
        int loop_start;
        int loop_end;
        int eight_bit;
        int loop_mode;
        int total_level;
        int direct_send_level;
        int direct_pan;
        int dsp_input_select;
        int dsp_input_level;
        int direct;
        int octave;
        int frequency_number;
        int attack_rate;
        int decay1_rate;
        int decay2_rate;
        int release_rate;
        int decay_level;
        int hold;
        int key_rate_scaling;
        int loop_start_link;
    };

    struct slot {
        uint16_t regs[16];       // the slot's register words as last written
        bool backwards;          // playing backwards in a reverse or alternating loop
        bool active;             // sounding
        uint32_t position;       // samples, 20.12 fixed point
        uint32_t next_position;  // position + 4,096: the interpolation neighbour
        uint32_t step;           // position increment per output sample
        int32_t eg_level;        // level in bits 16-25, 0 to 0x3FF0000
        int32_t eg_state;        // 0 attack, 1 decay 1, 2 decay 2, 3 release
        int32_t attack_step;
        int32_t decay1_step;
        int32_t decay2_step;
        int32_t release_step;
        int32_t decay_level;  // 31 minus the register's decay level
        bool hold;
        uint16_t plfo_phase;
        int32_t plfo_step;
        const int32_t* plfo_wave;  // null while the pitch LFO is not in use
        const int32_t* plfo_depth;
        uint16_t alfo_phase;
        int32_t alfo_step;
        const int32_t* alfo_wave;  // null while the amplitude LFO is not in use
        const int32_t* alfo_depth;
        int32_t number;
    };

    static constexpr int slot_count = 32;
    static constexpr int midi_fifo_size = 32;
    // The FIFO tells full from empty by its indexes alone, so it holds one byte less than its size.
    static constexpr int midi_in_capacity = midi_fifo_size - 1;

    klang_device(uint32_t clock, uint16_t* ram_words, uint32_t ram_bytes, const callbacks& host);
    klang_device(const klang_device&) = delete;
    klang_device& operator=(const klang_device&) = delete;

    // --- the host's side (klang_device.cpp, klang_generate.cpp, klang_control.cpp)
    uint16_t bus_read(uint32_t index);  // catches up first
    void bus_write(uint32_t index, uint16_t data, uint16_t mask);
    void catch_up();
    void set_gain(int index, float value);
    // Takes one byte into the MIDI input FIFO. A full FIFO refuses the byte (false) and logs it:
    // the host offers at most midi_in_space() bytes and keeps the rest for later.
    bool midi_in(uint8_t byte);
    int midi_in_space() const;
    void timer_expired(int timer);
    void serial_in(int level);

    // --- the register window without catching up (klang_device.cpp); the DMA uses these
    uint16_t read_register(uint32_t address);
    void write_register(uint32_t address, uint16_t value);

    // --- slots and key on (klang_device.cpp)
    void slot_write(int slot_index, uint32_t offset);
    void slot_key_on(slot& s);
    uint16_t monitor_value(int slot_index) const;
    void generate_and_monitor(int64_t count);

    // --- tables (klang_tables.cpp)
    void init_tables();
    void init_lfo_tables();

    // --- one slot (klang_voice.cpp)
    static uint32_t pitch_step(uint16_t pitch_word);
    void lfo_setup(slot& s);
    void eg_setup(slot& s);
    int32_t eg_step(slot& s);
    int32_t slot_step(slot& s);

    // --- output (klang_generate.cpp)
    void generate(int64_t count);

    // --- common registers (klang_control.cpp)
    void write_control(uint32_t offset);
    void control_read(uint32_t offset);
    void update_interrupts();
    void acknowledge_interrupts();
    void update_levels();
    void start_timer(int timer);
    void run_dma();
    void serial_transmit_start(uint8_t byte);
    void serial_transmit_tick();
    void serial_receive_sample();
    uint16_t midi_read();

    uint16_t& common_reg(uint32_t address) { return common[(address - 0x400) / 2]; }

    // ---- state, in the order the chip's record keeps it
    std::vector<float> output;  // generated samples, left then right
    std::function<void(const key_on&)> key_on_observer;
    std::function<bool(int)> category_hook;  // slot number -> effects
    float gains[2] = {1.0f, 1.0f};           // music, effects
    bool routing = false;                    // either gain differs from 1.0
    float compressor_level = 0.0f;
    float compressor_gain = 1.0f;
    uint8_t category[slot_count] = {};  // 0 music, 1 effects; set at key on
    uint32_t clock = 0;                 // chip clock in Hz, for timer delays
    uint16_t* ram = nullptr;            // sound RAM, host-order words
    uint32_t ram_size = 0;              // bytes
    callbacks host;
    float output_gain = 0.0f;  // master volume / 15
    uint64_t samples_generated = 0;
    bool generating = false;
    uint32_t noise_state = 0x9D14ABD7;
    uint16_t common[24] = {};  // 0x400-0x42E as last written
    slot slots[slot_count] = {};
    int16_t sound_stack[128] = {};
    bool dsp_alt = false;
    bool mslc_latch = false;
    uint8_t stack_pos = 0;  // 0-63

    // interrupt source levels, by source: timer A, timers B and C, MIDI input, software, DMA end
    uint8_t level_timer_a = 0;
    uint8_t level_timer_bc = 0;
    uint8_t level_midi = 0;
    uint8_t level_software = 0;
    uint8_t level_dma = 0;
    uint32_t timer_counter[3] = {};  // 0xFFFF once expired
    uint8_t midi_in_fifo[midi_fifo_size] = {};
    uint8_t midi_in_write = 0;
    uint8_t midi_in_read = 0;
    uint8_t midi_out_fifo[midi_fifo_size] = {};
    uint8_t midi_out_write = 0;
    uint8_t midi_out_read = 0;
    uint32_t dma_address = 0;    // bytes, 20 bits, even
    uint32_t dma_register = 0;   // 12 bits, even
    uint32_t dma_length = 0;     // bytes, 12 bits, even
    bool dma_direction = false;  // true: registers to memory
    bool dma_gate = false;       // transfer zeros
    bool dma_running = false;
    uint16_t main_irq_enable = 0;  // towards the main CPU (not wired here)
    uint16_t main_irq_pending = 0;

    // serial link
    int serial_start_bits = 1;
    int serial_data_bits = 8;
    int serial_rx_stop_bits = 1;
    int serial_tx_stop_bits = 1;
    uint16_t rx_shift = 0x8000;
    int rx_state = 0;  // 0 waiting for a start bit, 1 receiving, 2 complete
    int rx_count = 0;
    int rx_frame_length = 9;
    uint32_t tx_shift = 0;
    int tx_count = 0;
    int tx_frame_length = 0;
    bool tx_idle = true;
    klang_attoseconds rx_period = 16000000000000;  // 16 us
    klang_attoseconds tx_period = 16000000000000;
    int line_level = 1;  // the line idles high
    int rx_toggle = 0;
    int tx_toggle = 0;

    uint8_t monitor_slot = 0;
    uint16_t monitor_latched = 0;

    std::vector<int32_t> envelope_table;  // 1,024
    std::vector<int32_t> left_table;      // 65,536: send << 13 | pan << 8 | total level
    std::vector<int32_t> right_table;
    int32_t attack_table[64] = {};
    int32_t decay_table[64] = {};
    int32_t plfo_wave_table[4][256] = {};
    int32_t alfo_wave_table[4][256] = {};
    // 257 entries: the pitch noise waveform reaches +128, one past the signed range.
    int32_t plfo_depth_table[8][257] = {};
    int32_t alfo_depth_table[8][256] = {};
    float lfo_frequency[32] = {};

    klang_dsp dsp;
    int16_t* stack_entry = nullptr;  // the sound stack word of the slot being generated
};

}  // namespace snd
