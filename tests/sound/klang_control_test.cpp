// The common registers against a recording host: timer requests and expiry, interrupt
// priorities and acknowledges, the MIDI FIFOs, DMA, and the serial link between two chips.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "tests/sound/klang_voice.h"

namespace {

using namespace klangtest;

constexpr snd::klang_attoseconds second = 1000000000000000000ull;

// Levels: timer A 5, timers B and C 6, MIDI 3, software 7, DMA 2.
void set_levels(ChipRig& rig) {
    rig.write(0x424, 0x0040 | 0x0008 | 0x0020);           // bit 0 of each level
    rig.write(0x426, 0x0080 | 0x0008 | 0x0020 | 0x0010);  // bit 1
    rig.write(0x428, 0x0040 | 0x0080 | 0x0020);           // bit 2
}

TEST(KlangTimers, a_write_requests_its_delay_in_attoseconds) {
    struct Row {
        int count, prescale;
        uint64_t samples;  // ((255 - count) << prescale) + 1
    };
    const Row rows[] = {{0xFE, 0, 2}, {0x00, 0, 256}, {0x80, 3, 1017}, {0x00, 7, 32641}};
    for (int timer = 0; timer < 3; ++timer) {
        for (const Row& row : rows) {
            ChipRig rig;
            rig.write(0x418 + 2 * uint32_t(timer), uint16_t(row.prescale << 8 | row.count));
            ASSERT_EQ(rig.host.timer_requests.size(), 1u);
            const TimerRequest& r = rig.host.timer_requests[0];
            EXPECT_EQ(r.timer, timer);
            EXPECT_EQ(r.period, 0u) << "one-shot";
            // 512 ticks of the 22,579,200 Hz clock per sample, rounded down per tick.
            const snd::klang_attoseconds exact = snd::klang_attoseconds(row.samples) * 512 * second / 22579200;
            EXPECT_LE(r.delay, exact);
            EXPECT_GE(r.delay + snd::klang_attoseconds(row.samples) * 512, exact);
            // The sound board rounds it up to 68000 cycles: 256 a sample.
            EXPECT_EQ(uint64_t((r.delay * 11289600 + second - 1) / second), row.samples * 256);
            EXPECT_EQ(rig.chip->timer_counter[timer], uint32_t(row.count << 8) & 0xFFFF);
        }
    }
    ChipRig rig;
    rig.write(0x418, 0x00FF);
    EXPECT_TRUE(rig.host.timer_requests.empty()) << "a count of 0xFF starts nothing";
}

TEST(KlangTimers, expiry_raises_the_timer_until_its_register_is_written_again) {
    ChipRig rig;
    set_levels(rig);
    rig.write(0x41E, 0x0040);
    rig.write(0x418, 0x00FE);
    rig.host.interrupts.clear();
    rig.chip->timer_expired(0);
    EXPECT_EQ(rig.read(0x420) & 0x40, 0x40);
    EXPECT_EQ(rig.read(0x418), 0x00FF);
    EXPECT_EQ(rig.chip->main_irq_pending & 0x40, 0x40);
    EXPECT_EQ(rig.host.interrupts, (std::vector<InterruptSignal>{{5, 1}}));

    rig.host.interrupts.clear();
    rig.write(0x422, 0x0040);
    EXPECT_EQ(rig.host.interrupts.front(), (InterruptSignal{5, 0}));
    EXPECT_EQ(rig.read(0x420) & 0x40, 0x40) << "pending again at once";

    rig.write(0x418, 0x0010);  // restarting the timer ends that
    rig.write(0x422, 0x0040);
    EXPECT_EQ(rig.read(0x420) & 0x40, 0);
}

TEST(KlangInterrupts, the_highest_priority_source_is_signalled_first) {
    ChipRig rig;
    set_levels(rig);
    rig.write(0x418, 0x0010);  // timer A running, so an acknowledge really clears it
    rig.write(0x41E, 0x0048);  // timer A and MIDI input
    rig.host.interrupts.clear();
    rig.chip->midi_in(0x42);
    EXPECT_EQ(rig.host.interrupts.back(), (InterruptSignal{3, 1}));
    rig.chip->timer_expired(0);
    EXPECT_EQ(rig.host.interrupts.back(), (InterruptSignal{5, 1})) << "timer A before MIDI";
    rig.host.interrupts.clear();
    rig.write(0x422, 0x0040);
    EXPECT_EQ(rig.host.interrupts, (std::vector<InterruptSignal>{{5, 0}, {3, 1}}));

    // Software interrupt: only bit 5 of the pending register can be written, and it outranks all.
    rig.write(0x41E, 0x0068);
    rig.host.interrupts.clear();
    const uint16_t before = rig.read(0x420);
    rig.write(0x420, 0xFFFF);
    EXPECT_EQ(rig.read(0x420), before | 0x020);
    EXPECT_EQ(rig.host.interrupts, (std::vector<InterruptSignal>{{7, 1}}));

    // Nothing pending and nothing in the FIFO: an enable write signals nothing at all.
    ChipRig idle;
    idle.write(0x41E, 0x01F8);
    EXPECT_TRUE(idle.host.interrupts.empty());
}

TEST(KlangMidi, bytes_are_read_back_in_order_and_the_last_read_releases_the_interrupt) {
    ChipRig rig;
    set_levels(rig);
    rig.write(0x41E, 0x0008);
    for (uint8_t b : {0x10, 0x20, 0x30}) EXPECT_TRUE(rig.chip->midi_in(b));
    EXPECT_EQ(rig.read(0x420) & 0x08, 0x08);
    EXPECT_EQ(rig.read(0x404) & 0xFF, 0x10);
    EXPECT_EQ(rig.read(0x404) & 0xFF, 0x20);
    rig.host.interrupts.clear();
    EXPECT_EQ(rig.read(0x404) & 0xFF, 0x30);
    EXPECT_EQ(rig.read(0x420) & 0x08, 0);
    EXPECT_EQ(rig.host.interrupts, (std::vector<InterruptSignal>{{3, 0}}));
}

TEST(KlangMidi, a_full_fifo_refuses_bytes_instead_of_losing_them) {
    ChipRig rig;
    EXPECT_EQ(rig.chip->midi_in_space(), 31);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 31; ++i) EXPECT_TRUE(rig.chip->midi_in(uint8_t(i)));
    EXPECT_EQ(rig.chip->midi_in_space(), 0);
    EXPECT_FALSE(rig.chip->midi_in(0xEE));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "klang: MIDI input full, command byte ee refused\n");
    // Every byte taken is still there, in order; a host that offers only what fits loses none.
    for (int i = 0; i < 31; ++i) EXPECT_EQ(rig.read(0x404) & 0xFF, i);
    EXPECT_EQ(rig.chip->midi_in_space(), 31);
    for (int round = 0; round < 100; ++round) {  // the indexes wrap many times
        EXPECT_TRUE(rig.chip->midi_in(uint8_t(round)));
        EXPECT_EQ(rig.read(0x404) & 0xFF, round);
    }
}

TEST(KlangDma, memory_to_registers_and_back) {
    struct Row {
        const char* name;
        bool gate;
        int16_t want0, want1;
    };
    const Row rows[] = {{"copy", false, 0x1111, 0x2222}, {"gate writes zeros", true, 0, 0}};
    for (const Row& row : rows) {
        ChipRig rig;
        set_levels(rig);
        rig.write(0x41E, 0x0010);
        rig.poke_word(0x12340, 0x1111);
        rig.poke_word(0x12342, 0x2222);
        rig.chip->sound_stack[0] = rig.chip->sound_stack[1] = 0x5555;
        rig.write(0x412, 0x2340);
        rig.write(0x414, 0x1000 | 0x600);
        rig.host.interrupts.clear();
        rig.write(0x416, uint16_t(0x1000 | (row.gate ? 0x4000 : 0) | 4));
        EXPECT_EQ(rig.chip->sound_stack[0], row.want0) << row.name;
        EXPECT_EQ(rig.chip->sound_stack[1], row.want1) << row.name;
        EXPECT_EQ(rig.chip->sound_stack[2], 0) << row.name;
        EXPECT_EQ(rig.read(0x416) & 0x1000, 0) << row.name;
        EXPECT_EQ(rig.host.interrupts, (std::vector<InterruptSignal>{{2, 2}})) << row.name;
    }

    // Registers to memory: the sound stack into RAM, the DMA address carried on afterwards.
    ChipRig rig;
    rig.chip->sound_stack[4] = 0x0ABC;
    rig.chip->sound_stack[5] = 0x0DEF;
    rig.write(0x412, 0x0100);
    rig.write(0x414, 0x0608);
    rig.write(0x416, 0x1000 | 0x2000 | 4);
    EXPECT_EQ(rig.ram[0x80], 0x0ABC);
    EXPECT_EQ(rig.ram[0x81], 0x0DEF);
    EXPECT_EQ(rig.chip->dma_address, 0x104u);
    EXPECT_EQ(rig.chip->dma_register, 0x60Cu);
    EXPECT_TRUE(rig.host.interrupts.empty()) << "no DMA interrupt while it is disabled";
}

TEST(KlangDma, a_transfer_over_its_own_registers_leaves_them_as_they_were) {
    ChipRig rig;
    // Memory holds words for 0x410-0x418, including an execute of 0x416.
    const uint16_t words[] = {0x7777, 0x0002, 0x0410, 0x100A, 0x0080};
    for (int i = 0; i < 5; ++i) rig.poke_word(0x40 + 2 * uint32_t(i), words[i]);
    rig.write(0x412, 0x0040);
    rig.write(0x414, 0x0410);
    rig.write(0x416, 0x1000 | 10);
    EXPECT_EQ(rig.read(0x410), 0x7777);
    EXPECT_EQ(rig.read(0x412), 0x0040);
    EXPECT_EQ(rig.read(0x414), 0x0410);
    EXPECT_EQ(rig.read(0x416), 10);
    EXPECT_EQ(rig.chip->timer_counter[0], 0x8000u) << "the word after them was written";
}

// Two chips whose serial lines are joined, A's output to B's input, with both chips' timers
// run in time order.
class SerialPair {
public:
    SerialPair() : ram(2, std::vector<uint16_t>(32768)) {
        for (int c = 0; c < 2; ++c) {
            snd::klang_device::callbacks cb;
            cb.set_timer = [this, c](int t, snd::klang_attoseconds delay, snd::klang_attoseconds period) {
                Timer& timer = timers[{c, t}];
                timer.armed = delay != 0;
                timer.due = now + delay;
                timer.period = period;
            };
            cb.serial_out = [this, c](int bit) {
                if (c == 0) {
                    sent.push_back(bit);
                    chips[1]->serial_in(bit);
                }
            };
            cb.sample_clock = [] { return uint64_t(0); };
            chips[c] = std::make_unique<snd::klang_device>(22579200, ram[c].data(), 65536, cb);
        }
    }

    void run(snd::klang_attoseconds span) {
        const snd::klang_attoseconds end = now + span;
        for (;;) {
            auto next = timers.end();
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (it->second.armed && (next == timers.end() || it->second.due < next->second.due)) next = it;
            if (next == timers.end() || next->second.due > end) break;
            now = next->second.due;
            Timer& t = next->second;
            if (t.period)
                t.due += t.period;
            else
                t.armed = false;
            if (next->first.second == 4) ++transmit_ticks;
            chips[next->first.first]->timer_expired(next->first.second);
        }
        now = end;
    }

    struct Timer {
        bool armed = false;
        snd::klang_attoseconds due = 0, period = 0;
    };
    std::vector<std::vector<uint16_t>> ram;
    std::unique_ptr<snd::klang_device> chips[2];
    std::map<std::pair<int, int>, Timer> timers;
    snd::klang_attoseconds now = 0;
    std::vector<int> sent;
    int transmit_ticks = 0;
};

TEST(KlangSerial, a_byte_leaves_lowest_bit_first_one_bit_per_two_ticks) {
    SerialPair link;
    link.chips[0]->write_register(0x406, 0x55);
    const snd::klang_attoseconds bit_clock = 16000000000000;
    link.run(bit_clock * 40);
    EXPECT_EQ(link.sent, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(link.transmit_ticks, 19) << "bits on ticks 1, 3, ... 19, then the clock stops";
    EXPECT_FALSE((link.timers[{0, 4}].armed));
}

TEST(KlangSerial, bytes_sent_by_one_chip_arrive_in_the_others_midi_input) {
    SerialPair link;
    const uint8_t bytes[] = {0x5A, 0xC3, 0x01, 0x80};
    for (uint8_t b : bytes) link.chips[0]->write_register(0x406, b);
    link.run(snd::klang_attoseconds(16000000000000) * 200);
    EXPECT_EQ(link.sent.size(), 40u);
    for (uint8_t b : bytes) EXPECT_EQ(link.chips[1]->read_register(0x404) & 0xFF, b);
    EXPECT_EQ(link.chips[1]->midi_in_space(), 31);
    EXPECT_FALSE((link.timers[{1, 3}].armed)) << "the receive clock stops after each byte";
}

TEST(KlangMainCpu, main_cpu_interrupt_registers) {
    ChipRig rig;
    rig.write(0x42A, 0x00F0);
    EXPECT_EQ(rig.read(0x42A), 0x00F0);
    rig.write(0x42C, 0x0020);
    EXPECT_EQ(rig.read(0x42C), 0x0020);
    rig.chip->timer_expired(0);
    EXPECT_EQ(rig.read(0x42C), 0x0060);
    rig.write(0x42E, 0x0020);
    EXPECT_EQ(rig.read(0x42C), 0x0040);
}

}  // namespace
