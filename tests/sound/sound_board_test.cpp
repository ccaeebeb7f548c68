// The sound board around a 68000 that runs a program of few instructions (sound_board_idle.s) or
// nothing at all: reset, the address map and the bank register, the chips' callbacks and the
// slot category hook, timers and slices, the mix and the limiter, and command bytes that wait
// for room in chip 0's FIFO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/sound/sound_board_rig.h"

namespace {

using namespace boardtest;
using klangtest::Voice;

constexpr uint32_t wave = 0x20000;  // where the tests put their waveforms in sound RAM

// A chip timer delay of `ticks` of the 22,579,200 Hz chip clock, converted as the chip does.
snd::klang_attoseconds chip_delay(uint64_t ticks) {
    const snd::klang_attoseconds second = 1000000000000000000ull;
    return snd::klang_attoseconds(ticks / snd::SoundBoard::chip_clock) * second +
           snd::klang_attoseconds(ticks % snd::SoundBoard::chip_clock) * (second / snd::SoundBoard::chip_clock);
}

// A direct slot looping a constant, so that the chip's output is that constant from the first
// sample on. The chip's master volume is written unless it is negative.
void play_constant(BoardRig& rig, int chip, int16_t value, int pan = 0, int volume = 15) {
    const uint32_t base = chip == 0 ? chip0 : chip1;
    klangtest::put_constant(rig.board.ram[chip], wave, 64, value);
    Voice v;
    v.start = wave;
    v.direct = true;
    v.pan = pan;
    if (volume >= 0) rig.write(base + 0x400, uint16_t(volume));
    rig.play(base, 0, v);
}

TEST(SoundBoardReset, loads_the_reset_vectors_and_starts_from_a_clean_board) {
    BoardRig rig;
    for (uint32_t k = 0; k < 16; ++k) put_rom_word(rig.program, 2 * k, uint16_t(0x1111 * (k + 1)));
    rig.board.set_gains(0.5f, 0.25f);
    rig.boot();
    rig.board.master_gain = 3.0;
    rig.board.limiter_gain = 0.5;
    rig.board.run_count = 5;

    // Everything a reset throws away, dirtied.
    for (std::vector<uint16_t>& ram : rig.board.ram) std::fill(ram.begin(), ram.end(), uint16_t(0xA5A5));
    rig.write(0x400000, 0x0010);
    rig.board.timers[3] = {true, 99, 7};
    for (int i = 0; i < 40; ++i) rig.board.midi_in(uint8_t(i));
    rig.board.cpu->regs[0] = 0x1234;
    rig.board.chips[1]->slots[4].active = true;
    rig.board.reset();

    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(rig.read(2 * k), uint16_t(0x1111 * (k + 1))) << "vector word " << k;
    EXPECT_EQ(rig.read(16), 0) << "only the first 16 bytes are vectors";
    EXPECT_EQ(std::count(rig.board.ram[0].begin() + 8, rig.board.ram[0].end(), 0),
              int(snd::SoundBoard::ram_bytes / 2 - 8));
    EXPECT_EQ(std::count(rig.board.ram[1].begin(), rig.board.ram[1].end(), 0), int(snd::SoundBoard::ram_bytes / 2));
    EXPECT_EQ(rig.board.bank, 0);
    EXPECT_EQ(rig.board.cycles, 0u);
    EXPECT_EQ(rig.board.sample_fraction, 0.0);
    for (const snd::SoundBoard::Timer& t : rig.board.timers) EXPECT_EQ(t, snd::SoundBoard::Timer{});
    EXPECT_TRUE(rig.board.held_commands.empty());
    EXPECT_EQ(rig.board.chips[0]->midi_in_space(), snd::klang_device::midi_in_capacity);
    EXPECT_EQ(rig.board.cpu->regs[0], 0u) << "a new 68000";
    EXPECT_EQ(rig.board.cpu->state, m68000_record::reset_state);
    EXPECT_FALSE(rig.board.chips[1]->slots[4].active) << "new chips";

    // What a reset keeps.
    EXPECT_EQ(rig.board.master_gain, 3.0);
    EXPECT_EQ(rig.board.limiter_gain, 0.5);
    EXPECT_EQ(rig.board.run_count, 5);
    EXPECT_EQ(rig.board.program_rom, &rig.program);
    for (const std::unique_ptr<snd::klang_device>& chip : rig.board.chips) {
        EXPECT_EQ(chip->gains[0], 0.5f);
        EXPECT_EQ(chip->gains[1], 0.25f);
    }
}

TEST(SoundBoardReset, a_program_rom_shorter_than_its_vectors_reads_0_past_its_end) {
    BoardRig rig;
    rig.program = {0x34, 0x12, 0x78, 0x56, 0x9A};  // the fifth byte has no partner
    rig.boot();
    EXPECT_EQ(rig.read(0), 0x1234);
    EXPECT_EQ(rig.read(2), 0x5678);
    EXPECT_EQ(rig.read(4), 0);

    BoardRig none;
    none.board.reset();  // no ROMs at all
    EXPECT_EQ(none.read(0), 0);
}

// ROMs with recognisable words: the program ROM is 8 KB and one byte, the sample ROM 16 MB.
struct MappedRig : BoardRig {
    MappedRig() {
        program.assign(0x2001, 0);
        put_rom_word(program, 0x1234, 0xBEEF);
        program[0x2000] = 0xAB;  // a word whose second byte lies past the end
        samples.assign(16 << 20, 0);
        put_rom_word(samples, 0x000010, 0x1111);
        put_rom_word(samples, 0x700010, 0x5555);
        put_rom_word(samples, 0x800010, 0x2222);
        put_rom_word(samples, 0xFFFFFE, 0x3333);
        boot();
        board.ram[0][0x1000 / 2] = 0x1357;
        board.ram[1][0x1000 / 2] = 0x2468;
    }
};

TEST(SoundBoardBus, reads_follow_the_address_map) {
    MappedRig rig;
    rig.write(chip0 + 0x44, 0x0123);  // slot 2's loop start
    rig.write(chip1 + 0x44, 0x0456);
    struct Case {
        const char* what;
        int32_t space;
        uint32_t address;
        uint16_t expected;
    };
    const Case cases[] = {
        {"chip 0 RAM", 0, 0x001000, 0x1357},
        {"chip 1 RAM", 0, 0x201000, 0x2468},
        {"program space reads the same map", 1, 0x001000, 0x1357},
        {"chip 0 register", 0, 0x100044, 0x0123},
        {"chip 0 register, the window 4 KB higher", 0, 0x101044, 0x0123},
        {"chip 0 register, the window at the top of the region", 0, 0x1FF044, 0x0123},
        {"chip 1 register", 0, 0x300044, 0x0456},
        {"program ROM", 0, 0x601234, 0xBEEF},
        {"program ROM, odd address", 0, 0x601235, 0xBEEF},
        {"program ROM, its second copy", 0, 0x681234, 0xBEEF},
        {"program ROM, a word cut off at its end", 0, 0x602000, 0},
        {"program ROM, past its end", 0, 0x603000, 0},
        {"sample ROM, lower half", 0, 0x800010, 0x1111},
        {"sample ROM, region 15", 0, 0xF00010, 0x5555},
        {"bank register", 0, 0x400000, 0},
        {"region 5", 0, 0x500000, 0},
        {"region 7", 0, 0x700000, 0},
        {"interrupt acknowledge, level 1", 2, 0xFFFFF2, 25},
        {"interrupt acknowledge, level 5", 2, 0xFFFFFA, 29},
        {"interrupt acknowledge, level 7", 2, 0xFFFFFE, 31},
    };
    for (const Case& c : cases) EXPECT_EQ(rig.board.bus->read_word(c.space, c.address, 0xFFFF), c.expected) << c.what;
}

TEST(SoundBoardBus, writes_merge_under_the_mask_and_skip_rom_and_unmapped_regions) {
    struct Case {
        const char* what;
        uint32_t address;
        uint16_t data;
        uint16_t mask;
        uint16_t expected;  // read back at the address
    };
    const Case cases[] = {
        {"chip 0 RAM, word", 0x002000, 0xABCD, 0xFFFF, 0xABCD},
        {"chip 0 RAM, odd byte", 0x002000, 0xCDCD, 0x00FF, 0x12CD},
        {"chip 0 RAM, even byte", 0x002000, 0xCDCD, 0xFF00, 0xCD34},
        {"chip 1 RAM, odd byte", 0x202000, 0xCDCD, 0x00FF, 0x12CD},
        {"program ROM", 0x601234, 0x0000, 0xFFFF, 0xBEEF},
        {"sample ROM", 0x800010, 0x0000, 0xFFFF, 0x1111},
        {"region 5", 0x500000, 0x1234, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        MappedRig rig;
        rig.board.ram[0][0x2000 / 2] = 0x1234;
        rig.board.ram[1][0x2000 / 2] = 0x1234;
        rig.write(c.address, c.data, c.mask);
        EXPECT_EQ(rig.read(c.address), c.expected) << c.what;
    }
}

TEST(SoundBoardBus, the_bank_register_takes_the_odd_byte_lane_at_0x400000_only) {
    struct Case {
        const char* what;
        uint32_t address;
        uint16_t data;
        uint16_t mask;
        uint8_t bank;
        uint16_t window;  // the word at 0x800010 afterwards
    };
    const Case cases[] = {
        {"word write", 0x400000, 0x0010, 0xFFFF, 0x10, 0x2222},
        {"byte write to the odd byte", 0x400000, 0x1010, 0x00FF, 0x10, 0x2222},
        {"byte write to 0x400000 itself", 0x400000, 0x1010, 0xFF00, 0x00, 0x1111},
        {"word write to 0x400002", 0x400002, 0x0010, 0xFFFF, 0x00, 0x1111},
        {"bit 3 alone keeps the lower half", 0x400000, 0x0008, 0xFFFF, 0x08, 0x1111},
        {"the whole byte is kept", 0x400000, 0x00FF, 0xFFFF, 0xFF, 0x2222},
    };
    for (const Case& c : cases) {
        MappedRig rig;
        rig.write(c.address, c.data, c.mask);
        EXPECT_EQ(rig.board.bank, c.bank) << c.what;
        EXPECT_EQ(rig.read(0x800010), c.window) << c.what;
    }
    MappedRig rig;
    rig.write(0x400000, 0x0010);
    EXPECT_EQ(rig.read(0xFFFFFE), 0x3333) << "the last word of the upper half";
}

TEST(SoundBoardBus, read_memory_has_no_side_effects) {
    MappedRig rig;
    rig.board.midi_in(0x42);
    rig.write(chip0 + 0x408, 0x2800);  // the monitor: a read would rewrite this word
    snd::SoundBoard::Bus& bus = *rig.board.bus;
    EXPECT_EQ(bus.read_memory(0x100404), 0);
    EXPECT_EQ(bus.read_memory(0x100408), 0);
    EXPECT_EQ(bus.read_memory(0x001000), 0x1357);
    EXPECT_EQ(bus.read_memory(0x681234), 0xBEEF);
    EXPECT_EQ(rig.board.chips[0]->midi_in_space(), snd::klang_device::midi_in_capacity - 1);
    EXPECT_EQ(rig.board.chips[0]->common_reg(0x408), 0x2800);
    EXPECT_EQ(rig.read(0x100404) & 0xFF, 0x42) << "a real read pops the byte";
}

TEST(SoundBoardGains, set_gains_reaches_the_chips_now_or_at_the_next_reset) {
    BoardRig rig;
    rig.board.set_gains(0.25f, 0.5f);  // no chips yet: only stored
    EXPECT_EQ(rig.board.gains[0], 0.25f);
    EXPECT_EQ(rig.board.gains[1], 0.5f);
    rig.boot();
    for (const std::unique_ptr<snd::klang_device>& chip : rig.board.chips) {
        EXPECT_EQ(chip->gains[0], 0.25f);
        EXPECT_EQ(chip->gains[1], 0.5f);
        EXPECT_TRUE(chip->routing);
    }
    rig.board.set_gains(1.0f, 1.0f);
    for (const std::unique_ptr<snd::klang_device>& chip : rig.board.chips) EXPECT_FALSE(chip->routing);
}

TEST(SoundBoardCategories, the_sound_programs_slot_record_marks_effects_at_key_on) {
    struct Case {
        const char* what;
        int chip, slot;
        uint16_t word0, word1, word2;
        bool effects;
    };
    const Case cases[] = {
        {"chip 0, priority 15", 0, 3, 16, 96, 0x000F, true},
        {"chip 0, priority 14", 0, 3, 16, 96, 0x000E, false},
        {"priority compared unsigned", 0, 3, 16, 96, 0x0080, true},
        {"only the low byte of word 2 counts", 0, 3, 16, 96, 0x7F05, false},
        {"chip 0 wants 16", 0, 3, 48, 96, 0x0014, false},
        {"chip 1 wants 48", 1, 3, 48, 96, 0x0014, true},
        {"chip 1, 16", 1, 3, 16, 96, 0x0014, false},
        {"word 1 is 32 x the slot", 0, 3, 16, 64, 0x0014, false},
        {"the last slot", 0, 31, 16, 992, 0x00FF, true},
    };
    for (const Case& c : cases) {
        BoardRig rig;
        rig.boot();
        std::vector<uint16_t>& ram = rig.board.ram[c.chip];
        const uint32_t record = (0x400 + 32 * uint32_t(c.slot)) / 2;
        ram[record] = c.word0;
        ram[record + 1] = c.word1;
        ram[record + 2] = c.word2;
        EXPECT_EQ(rig.board.slot_is_effects(c.chip, c.slot), c.effects) << c.what;
        rig.play(c.chip == 0 ? chip0 : chip1, c.slot, Voice{});
        EXPECT_EQ(rig.board.chips[c.chip]->category[c.slot], c.effects ? 1 : 0) << c.what << ", at key on";
    }
}

TEST(SoundBoardTimers, chip_requests_become_board_times) {
    const snd::klang_attoseconds one_sample = chip_delay(512);
    struct Case {
        const char* what;
        int chip, timer;
        uint64_t now;
        snd::klang_attoseconds delay, period;
        int index;
        uint64_t due, cycles_period;
    };
    const Case cases[] = {
        {"timer A falls on a sample boundary", 0, 0, 1000, one_sample, 0, 0, 1024, 0},
        {"a serial bit clock does not", 0, 3, 1000, one_sample, 0, 3, 1256, 0},
        {"chip 1's timer B, periodic", 1, 1, 1000, one_sample, 2 * one_sample, 6, 1024, 512},
        {"chip 1's transmit clock", 1, 4, 0, chip_delay(361), chip_delay(361), 9, 181, 181},
        {"never before the next cycle", 0, 2, 1000, 1, 0, 2, 1001, 0},
        {"on a boundary already", 0, 0, 1024, one_sample, 0, 0, 1280, 0},
    };
    for (const Case& c : cases) {
        BoardRig rig;
        rig.boot();
        rig.board.cycles = c.now;
        rig.board.set_timer(c.chip, c.timer, c.delay, c.period);
        const snd::SoundBoard::Timer& t = rig.board.timers[c.index];
        EXPECT_TRUE(t.armed) << c.what;
        EXPECT_EQ(t.due, c.due) << c.what;
        EXPECT_EQ(t.period, c.cycles_period) << c.what;
        // A delay of 0 disarms and leaves the rest.
        rig.board.set_timer(c.chip, c.timer, 0, 0);
        EXPECT_FALSE(t.armed) << c.what;
        EXPECT_EQ(t.due, c.due) << c.what;
    }
}

// The 68000 of the board, recording every slice it is given.
class SliceRecorder : public m68000_device {
public:
    explicit SliceRecorder(snd::SoundBoard& owner)
        : m68000_device(owner.bus.get(), snd::SoundBoard::cpu_clock), board(owner) {}
    void run() override {
        slices.push_back({board.cycles, cycles_requested});
        m68000_device::run();
    }
    struct Slice {
        uint64_t start;
        int32_t length;
    };
    snd::SoundBoard& board;
    std::vector<Slice> slices;
};

SliceRecorder& record_slices(BoardRig& rig) {
    auto recorder = std::make_unique<SliceRecorder>(rig.board);
    SliceRecorder& r = *recorder;
    rig.board.cpu = std::move(recorder);
    rig.board.cpu->start();
    rig.board.cpu->reset();
    return r;
}

TEST(SoundBoardRun, no_time_runs_no_slice_and_appends_nothing) {
    BoardRig rig;
    rig.boot("sound_board_idle.bin");
    SliceRecorder& recorder = record_slices(rig);
    std::vector<int16_t> out = {7};
    rig.board.run(0.0, out);
    EXPECT_EQ(out, std::vector<int16_t>{7});
    EXPECT_TRUE(recorder.slices.empty());
    EXPECT_EQ(rig.board.cycles, 0u);
    EXPECT_EQ(rig.board.run_count, 1);
}

TEST(SoundBoardRun, a_board_never_reset_has_nothing_to_run) {
    snd::SoundBoard board;
    std::vector<int16_t> out;
    testing::internal::CaptureStderr();
    board.run(frame_seconds, out);
    board.run(frame_seconds, out);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(board.run_count, 2);
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1) << "said once at most";
}

TEST(SoundBoardRun, slices_end_at_sample_boundaries_and_at_timers) {
    BoardRig rig;
    rig.boot("sound_board_idle.bin");
    SliceRecorder& recorder = record_slices(rig);
    // The transmit bit clock (a period of 181 cycles) for one MIDI output byte, and timer A.
    rig.write(chip0 + 0x406, 0x0055);
    rig.write(chip0 + 0x418, 0x00FE);
    std::vector<uint64_t> bit_times;
    std::vector<int> bits;
    rig.board.chips[0]->host.serial_out = [&](int bit) {
        bit_times.push_back(rig.board.cycles);
        bits.push_back(bit);
    };
    std::vector<int16_t> out;
    rig.board.run(frame_seconds, out);

    // Ten bits, one every two ticks from the first, each at its exact cycle.
    EXPECT_EQ(bits, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
    ASSERT_EQ(bit_times.size(), 10u);
    for (size_t k = 0; k < bit_times.size(); ++k) EXPECT_EQ(bit_times[k], 181 * (2 * k + 1)) << "bit " << k;
    EXPECT_FALSE(rig.board.timers[4].armed) << "the clock stops when the byte is out";
    EXPECT_FALSE(rig.board.timers[0].armed) << "timer A was one-shot";
    EXPECT_TRUE(rig.board.chips[0]->common_reg(0x420) & 0x40) << "timer A expired";

    uint64_t expected_start = 0;
    for (const SliceRecorder::Slice& s : recorder.slices) {
        ASSERT_EQ(s.start, expected_start);
        ASSERT_GT(s.length, 0);
        const uint64_t end = s.start + uint64_t(s.length);
        EXPECT_EQ((end - 1) / 256, s.start / 256) << "a slice crosses a sample boundary at " << s.start;
        const bool at_tick = end % 181 == 0 && end <= 181 * 19;
        EXPECT_TRUE(end % 256 == 0 || at_tick) << "a slice ends at " << end;
        expected_start = end;
    }
    EXPECT_EQ(expected_start, 766u * 256);
    EXPECT_EQ(rig.board.cycles, 766u * 256);
    EXPECT_EQ(out.size(), 2u * 767) << "the first run makes the current sample too";
}

TEST(SoundBoardRun, board_frames_yield_766_or_767_frames_and_keep_the_long_run_rate) {
    BoardRig rig;
    rig.boot("sound_board_idle.bin");
    std::vector<int16_t> out;
    uint64_t total = 0;
    for (uint64_t k = 1; k <= 1000; ++k) {
        out.clear();
        rig.board.run(frame_seconds, out);
        const uint64_t frames = out.size() / 2;
        total += frames;
        // 0.017384 s x 44,100 = 766.6344 samples a frame.
        ASSERT_EQ(total, k * 7666344 / 10000 + 1) << "after run " << k;
        ASSERT_TRUE(frames == 766 || frames == 767 || (k == 1 && frames == 767)) << "run " << k;
    }
    EXPECT_EQ(total, 766635u);
    EXPECT_EQ(rig.board.chips[0]->output.size(), 0u);
    EXPECT_EQ(rig.board.cpu->not_built_state, 0);
}

TEST(SoundBoardRun, a_timer_interrupt_from_chip_0_reaches_the_68000_at_its_due_time) {
    BoardRig rig;
    rig.boot("sound_board_idle.bin");
    rig.copy_vectors();
    // Timer A at level 3 on both chips; only chip 0 is wired to the 68000.
    for (uint32_t base : {chip0, chip1}) {
        rig.write(base + 0x424, 0x0040);
        rig.write(base + 0x426, 0x0040);
        rig.write(base + 0x41E, 0x0040);
        rig.write(base + 0x418, 0x00FE);
    }
    std::vector<int32_t> lines;
    std::vector<uint64_t> taken, dues;
    rig.board.cpu->acknowledge_hook = [&](int32_t line, uint32_t) {
        lines.push_back(line);
        taken.push_back(rig.board.now());
    };
    // The handler (the program's RTE) stands in for a driver: acknowledge, start again.
    const uint32_t handler = rig.vector(27);
    dues.push_back(rig.board.timers[0].due);
    rig.board.cpu->instruction_hook = [&](uint32_t address) {
        if (address != handler) return;
        rig.write(chip0 + 0x418, 0x00FE);
        rig.write(chip0 + 0x422, 0x0040);
        dues.push_back(rig.board.timers[0].due);
    };
    rig.run_frames(1);

    ASSERT_GE(lines.size(), 300u) << "one interrupt every two samples";
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], 3);
        EXPECT_GE(taken[i], dues[i]);
        EXPECT_LT(taken[i], dues[i] + 64) << "interrupt " << i;
    }
    EXPECT_EQ(rig.board.cpu->not_built_state, 0);
}

TEST(SoundBoardMix, chips_are_scaled_by_their_volume_and_the_master_gain) {
    struct Case {
        const char* what;
        int volume0, volume1;  // -1: never written
        int pan0;
        double master;
        int16_t left, right;
    };
    // Each chip plays half scale (a direct slot of 16,384).
    const Case cases[] = {
        {"chip 1 at volume 0", 15, 0, 0, 1.0, 16384, 16384},
        {"chip 1 never given a volume", 15, -1, 0, 1.0, 16384, 16384},
        {"both never given a volume", -1, -1, 0, 1.0, 0, 0},
        {"both at full volume", 15, 15, 0, 1.0, 32767, 32767},
        {"both at half the master gain", 15, 15, 0, 0.5, 16384, 16384},
        {"chip 1 at volume 5", 15, 5, 0, 1.0, 21845, 21845},
        {"a quarter of the master gain", 15, 15, 0, 0.25, 8192, 8192},
        {"chip 0 to the left", 15, 0, 0x1F, 1.0, 16384, 0},
        {"silent master", 15, 15, 0, 0.0, 0, 0},
    };
    for (const Case& c : cases) {
        BoardRig rig;
        rig.boot("sound_board_idle.bin");
        play_constant(rig, 0, 16384, c.pan0, c.volume0);
        play_constant(rig, 1, 16384, 0, c.volume1);
        rig.board.master_gain = c.master;
        const std::vector<int16_t> out = rig.run_frames(1);
        ASSERT_EQ(out.size(), 2u * 767);
        EXPECT_EQ(out[100], c.left) << c.what;
        EXPECT_EQ(out[101], c.right) << c.what;
        EXPECT_EQ(rig.board.limiter_gain, 1.0) << c.what;
    }
}

TEST(SoundBoardLimiter, full_scale_above_unity_gain_is_held_at_minus_1_db) {
    struct Case {
        const char* what;
        double master;
        int16_t value;
        int16_t expected;  // every sample, from the first
    };
    const Case cases[] = {
        {"gain 4, positive", 4.0, 32767, 29196},
        {"gain 4, negative", 4.0, -32768, -29196},
        {"gain 1.01", 1.01, 32767, 29196},
        {"gain 1 clamps", 1.0, 32767, 32767},
        {"gain 1 clamps, negative", 1.0, -32768, -32768},
    };
    for (const Case& c : cases) {
        BoardRig rig;
        rig.boot("sound_board_idle.bin");
        play_constant(rig, 0, c.value);
        play_constant(rig, 1, c.value);
        rig.board.master_gain = c.master;
        const std::vector<int16_t> out = rig.run_frames(3);
        EXPECT_EQ(*std::min_element(out.begin(), out.end()), c.expected) << c.what;
        EXPECT_EQ(*std::max_element(out.begin(), out.end()), c.expected) << c.what;
    }
}

TEST(SoundBoardLimiter, recovers_with_a_time_constant_of_a_tenth_of_a_second) {
    BoardRig rig;
    rig.boot("sound_board_idle.bin");
    play_constant(rig, 0, 32767);
    play_constant(rig, 1, 32767);
    rig.board.master_gain = 4.0;
    rig.run_frames(1);
    const double peak = 2.0 * (32767.0 / 32768.0) * 4.0;
    EXPECT_DOUBLE_EQ(rig.board.limiter_gain, 0.891 / peak);

    // Silence: the gain climbs back towards 1 by 1/4,410 of the distance each sample.
    rig.write(chip0 + 0x400, 0);
    rig.write(chip1 + 0x400, 0);
    const size_t quiet = rig.run_frames(6).size() / 2;
    const double expected = 1.0 - (1.0 - 0.891 / peak) * std::pow(1.0 - 1.0 / 4410.0, double(quiet));
    EXPECT_NEAR(rig.board.limiter_gain, expected, 1e-9);
    EXPECT_GT(rig.board.limiter_gain, 0.6);

    // At unity gain and below the limiter is out of the path and keeps its gain.
    const double kept = rig.board.limiter_gain;
    rig.write(chip0 + 0x400, 0x000F);
    rig.board.master_gain = 1.0;
    const std::vector<int16_t> out = rig.run_frames(1);
    EXPECT_EQ(rig.board.limiter_gain, kept);
    EXPECT_EQ(out[10], 32767);
}

// The idle program's interrupt handler is the sound program's stand-in: at its first
// instruction the test drains the MIDI FIFO through the bus, as a driver's handler does.
TEST(SoundBoardCommands, bytes_beyond_the_fifo_wait_on_the_board_and_all_reach_the_program) {
    BoardRig rig;
    rig.boot("sound_board_idle.bin");
    rig.copy_vectors();
    rig.write(chip0 + 0x424, 0x0008);  // the MIDI input at level 1
    rig.write(chip0 + 0x41E, 0x0008);
    std::vector<uint8_t> received;
    int interrupts = 0;
    const uint32_t handler = rig.vector(25);
    rig.board.cpu->instruction_hook = [&](uint32_t address) {
        if (address != handler) return;
        ++interrupts;
        while (rig.read(chip0 + 0x420) & 0x0008) received.push_back(uint8_t(rig.read(chip0 + 0x404)));
    };

    std::vector<uint8_t> sent;
    for (int i = 0; i < 40; ++i) sent.push_back(uint8_t(0x40 + i));
    testing::internal::CaptureStderr();
    for (uint8_t byte : sent) rig.board.midi_in(byte);
    EXPECT_EQ(rig.board.chips[0]->midi_in_space(), 0);
    EXPECT_EQ(rig.board.held_commands.size(), 40u - snd::klang_device::midi_in_capacity);

    rig.run_frames(1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(received, sent);
    EXPECT_EQ(interrupts, 2) << "one for the full FIFO, one for the rest";
    EXPECT_TRUE(rig.board.held_commands.empty());
    EXPECT_EQ(rig.board.chips[0]->midi_in_space(), snd::klang_device::midi_in_capacity);
    EXPECT_NE(log.find("sound: chip 0's MIDI input is full; command bytes wait for the sound program\n"),
              std::string::npos);
    EXPECT_EQ(log.find("klang:"), std::string::npos) << "the chip never refused a byte";

    // A byte before the board exists has nowhere to go.
    snd::SoundBoard fresh;
    testing::internal::CaptureStderr();
    fresh.midi_in(0x12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sound: command byte 12 before the board's first reset, dropped\n");
}

// The idle program never reads its MIDI input: what the host sends waits on the board up to
// its limit, the oldest going first, with a log line at the first drop and at each doubling.
TEST(SoundBoardCommands, a_program_that_never_reads_holds_its_limit_and_drops_the_oldest) {
    BoardRig rig;
    rig.boot("sound_board_idle.bin");
    rig.copy_vectors();
    constexpr size_t limit = snd::SoundBoard::held_limit;
    const size_t fifo = size_t(snd::klang_device::midi_in_capacity);
    auto byte = [](size_t i) { return uint8_t(i % 251); };
    size_t sent = 0;
    testing::internal::CaptureStderr();
    // A few frames of bytes at a time, the board run after each, as the host's sound thread does.
    while (sent < fifo + limit + 1000) {
        for (int k = 0; k < 500; ++k) rig.board.midi_in(byte(sent++));
        rig.run_frames(1);
        ASSERT_LE(rig.board.held_commands.size(), limit) << sent;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const size_t dropped = sent - fifo - limit;
    EXPECT_EQ(rig.board.dropped_commands, dropped);
    ASSERT_EQ(rig.board.held_commands.size(), limit);
    EXPECT_EQ(rig.board.held_commands.front(), byte(fifo + dropped)) << "the oldest went";
    EXPECT_EQ(rig.board.held_commands.back(), byte(sent - 1));
    EXPECT_EQ(rig.board.chips[0]->midi_in_space(), 0) << "the program read nothing";

    const std::string line = "sound: the sound program has not read its commands: 16384 bytes wait, the oldest dropped ";
    int lines = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++lines;
    int doublings = 0;
    for (size_t n = 1; n <= dropped; n *= 2) ++doublings;
    EXPECT_EQ(lines, doublings) << log;
    EXPECT_NE(log.find(line + "(1 so far)\n"), std::string::npos) << log;
    EXPECT_NE(log.find(line + "(512 so far)\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(line + "(3 so far)"), std::string::npos) << log;

    // A reset forgets them with the old program.
    rig.board.reset();
    EXPECT_TRUE(rig.board.held_commands.empty());
    EXPECT_EQ(rig.board.dropped_commands, 0u);
}

}  // namespace
