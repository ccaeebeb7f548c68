// Scan lines, the two halves of a frame, the prologue's services and the interrupt controller.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/board/board_harness.h"

namespace boardtest {
namespace {

constexpr uint64_t line_cycles = 2706;
constexpr uint64_t service_budget = 40 * line_cycles;  // 108,240

// Writes the toggle line as the game does: the tile register holds the word swapped, so the
// CPU writes the line number in little-endian byte order.
void set_toggle_line(tk::Tarsus& board, uint32_t line) { board.write32(0xF1180008, __builtin_bswap32(line)); }

// What the hooks saw during one frame.
struct FrameLog {
    std::vector<uint32_t> pending_at_line;  // by line
    std::vector<bool> status_at_line;
    std::vector<uint64_t> slice_cycles;  // cycles of each slice before line 0 (the prologue)
    uint64_t cycles = 0;
};

FrameLog run_logged_frame(tk::Tarsus& board) {
    FrameLog log;
    log.pending_at_line.assign(384, 0);
    log.status_at_line.assign(384, false);
    uint64_t start = board.cpu.total_cycles, last = start;
    bool in_prologue = true;
    board.on_line = [&](int line) {
        in_prologue = false;
        log.pending_at_line[line] = board.irq.pending;
        log.status_at_line[line] = board.chip3d.status;
    };
    board.on_slice = [&] {
        if (in_prologue) log.slice_cycles.push_back(board.cpu.total_cycles - last);
        last = board.cpu.total_cycles;
    };
    board.run_frame();
    log.cycles = board.cpu.total_cycles - start;
    board.on_line = nullptr;
    board.on_slice = nullptr;
    return log;
}

// Runs a frame's first half and returns the cycles of each slice before line 0; after_slice
// is called after each of them with the count so far.
std::vector<uint64_t> prologue_slices(tk::Tarsus& board, const std::function<void(size_t)>& after_slice) {
    std::vector<uint64_t> cycles;
    uint64_t last = board.cpu.total_cycles;
    bool in_prologue = true;
    board.on_line = [&](int) { in_prologue = false; };
    board.on_slice = [&] {
        if (!in_prologue) return;
        cycles.push_back(board.cpu.total_cycles - last);
        last = board.cpu.total_cycles;
        after_slice(cycles.size());
    };
    board.begin_frame();
    board.on_line = nullptr;
    board.on_slice = nullptr;
    return cycles;
}

TEST(Frames, a_line_is_2706_cycles_and_a_frame_424_lines) {
    auto board = make_board();
    EXPECT_EQ(board->cycles_per_line(), 2706);
    EXPECT_EQ(run_logged_frame(*board).cycles, 384 * line_cycles);  // the first frame has no prologue
    EXPECT_EQ(run_logged_frame(*board).cycles, 424 * line_cycles);
    EXPECT_EQ(board->frame_count, 2u);
}

TEST(Frames, nothing_is_pending_before_line_383_of_the_first_frame) {
    auto board = make_board();
    FrameLog first = run_logged_frame(*board);
    EXPECT_TRUE(first.slice_cycles.empty()) << "the first frame after a reset has no prologue";
    for (int line = 0; line < 383; ++line) ASSERT_EQ(first.pending_at_line[line], 0u) << "line " << line;
    EXPECT_EQ(first.pending_at_line[383], tk::irq_vblank) << "raised before the line's slice";

    FrameLog second = run_logged_frame(*board);
    EXPECT_EQ(second.pending_at_line[0], tk::irq_vblank | tk::irq_prologue) << "the prologue raises 0x0D";
    EXPECT_EQ(second.slice_cycles, (std::vector<uint64_t>{service_budget})) << "nothing enabled: one last slice";
}

TEST(Frames, vertical_blank_service_runs_until_the_game_acknowledges) {
    struct Row {
        const char* what;
        int acknowledge_after;  // slices; -1 never
        int service_slices;
        uint64_t last_slice;
    };
    const Row rows[] = {
        {"never acknowledged: 108 slices, 240 cycles left", -1, 108, 240},
        {"acknowledged after three slices", 3, 3, service_budget - 3000},
        {"acknowledged before the prologue", 0, 0, service_budget},
    };
    for (const Row& row : rows) {
        auto board = make_board();
        board->write8(0xF0100014, tk::irq_vblank);
        board->run_frame();
        ASSERT_EQ(board->irq.pending, tk::irq_vblank);
        if (row.acknowledge_after == 0) board->write8(0xF0100018, tk::irq_vblank);
        std::vector<uint64_t> cycles = prologue_slices(*board, [&](size_t slices) {
            if (int(slices) == row.acknowledge_after) board->write8(0xF0100018, tk::irq_vblank);
        });
        std::vector<uint64_t> expected(row.service_slices, 1000);
        expected.push_back(row.last_slice);
        EXPECT_EQ(cycles, expected) << row.what;
    }
}

TEST(Frames, sound_requests_are_injected_for_at_most_129_rounds) {
    struct Row {
        const char* what;
        int stop_after;  // rounds after which the game clears the request bit; -1 never
        size_t rounds;
    };
    const Row rows[] = {
        {"the game never answers: 129 rounds, the last slice skipped", -1, 129},
        {"the game clears the request after five rounds", 5, 5},
    };
    for (const Row& row : rows) {
        auto board = make_board();
        board->write8(0xF0100014, tk::irq_sound);
        board->write8(0xF0080004, 0x20);
        board->run_frame();
        std::vector<uint64_t> cycles = prologue_slices(*board, [&](size_t slices) {
            if (slices <= row.rounds) {
                EXPECT_TRUE(board->irq.pending & tk::irq_sound) << row.what << ": raised every round";
            }
            if (int(slices) == row.stop_after) board->write8(0xF0080004, 0x00);  // also lowers the request
        });
        std::vector<uint64_t> expected(row.rounds, 1000);
        int64_t left = int64_t(service_budget) - int64_t(row.rounds) * 1000;
        expected.push_back(left > 0 ? uint64_t(left) : 0);
        EXPECT_EQ(cycles, expected) << row.what;
    }
}

TEST(Frames, the_status_toggles_at_the_line_stored_in_tile_register_2) {
    struct Row {
        const char* what;
        uint32_t cpu_value;  // what the game writes to 0xF1180008
        int toggles_at;      // -1: never
    };
    const Row rows[] = {
        {"line 300, written little-endian", 0x2C010000, 300},
        {"line 0", 0x00000000, 0},
        {"line 383", 0x7F010000, 383},
        {"line 384 is never reached", 0x80010000, -1},
        {"300 written big-endian is no line", 0x0000012C, -1},
    };
    for (const Row& row : rows) {
        auto board = make_board();
        board->write32(0xF1180008, row.cpu_value);
        board->fifo_pending = board->tile_flag = true;
        FrameLog log = run_logged_frame(*board);
        int flipped = -1;
        for (int line = 0; line < 384 && flipped < 0; ++line)
            if (log.status_at_line[line]) flipped = line;
        EXPECT_EQ(flipped, row.toggles_at) << row.what;
        EXPECT_EQ(board->chip3d.status, row.toggles_at >= 0) << row.what;
        EXPECT_EQ(board->fifo_pending, row.toggles_at < 0) << row.what << ": cleared at the toggle";
        EXPECT_EQ(board->tile_flag, row.toggles_at < 0) << row.what;
        EXPECT_EQ(board->toggle_line, __builtin_bswap32(row.cpu_value)) << row.what << ": kept as stored";
    }
}

TEST(Frames, run_lines_runs_first_to_last_minus_one) {
    auto board = make_board();
    uint64_t start = board->cpu.total_cycles;
    board->run_lines(5, 5);
    board->run_lines(7, 3);
    EXPECT_EQ(board->cpu.total_cycles, start);
    uint32_t seen = 0;
    board->on_line = [&](int) { seen = board->irq.pending; };
    board->run_lines(383, 384);
    EXPECT_EQ(seen, tk::irq_vblank);
    EXPECT_EQ(board->cpu.total_cycles, start + line_cycles);
}

TEST(Frames, interrupt_controller_drives_the_processor_input) {
    auto board = make_board();
    auto input = [&] { return (board->cpu.pending & ppc::pending_external) != 0; };
    tk::IrqController& irq = board->irq;

    irq.raise(0x02);
    EXPECT_FALSE(input()) << "masked";
    board->write8(0xF0100014, 0x02);
    EXPECT_FALSE(input()) << "a new enable acts only at the next raise or lower";
    irq.raise(0x00);
    EXPECT_TRUE(input());
    board->write8(0xF0100018, 0x02);  // acknowledge
    EXPECT_FALSE(input());
    EXPECT_EQ(irq.pending, 0u);

    board->write8(0xF0100014, 0x00);
    irq.raise(tk::irq_device);
    EXPECT_TRUE(input()) << "bit 8 lies outside the mask";
    irq.lower(0x02);
    EXPECT_TRUE(input()) << "still pending";
    irq.lower(tk::irq_device);
    EXPECT_FALSE(input());

    board->write8(0xF0100014, 0x42);
    irq.raise(0x40);
    board->write32(0xF1180010, 0x40000000);  // tile register 0x10 acknowledges its top byte
    EXPECT_EQ(irq.pending, 0u);
    EXPECT_FALSE(input());
    EXPECT_EQ(board->read32(0xF1180010), 0x40000000u) << "and keeps the value";
}

TEST(Frames, debug_mode_sets_the_games_debug_bit_every_frame) {
    for (bool debug : {false, true}) {
        auto board = make_board();
        set_ram32(*board, blank_debug_word, 0x00000011);
        board->debug_mode = debug;
        board->run_frame();
        EXPECT_EQ(ram32(*board, blank_debug_word), debug ? 0x00200011u : 0x00000011u);
        EXPECT_EQ(board->read8(0xF0040018), debug ? 0x3F : 0x7F);
    }
}

TEST(Frames, the_time_base_divider_is_set_at_every_frame_start) {
    auto board = make_board();
    board->cpu.tb_divider = 1;
    board->begin_frame();
    EXPECT_EQ(board->cpu.tb_divider, 4);
}

// A 16-bit 32 x 32 texture at (x, y) without mip levels, as words the CPU writes to the FIFO.
std::vector<uint32_t> texture_packet(uint32_t x, uint32_t y, uint16_t texel) {
    uint32_t header = 0x01800000 | ((y / 32) << 7) | (x / 32);
    std::vector<uint32_t> words = {0x100C, header};
    for (int i = 0; i < 512; ++i) words.push_back(uint32_t(texel) << 16 | texel);
    return words;
}

void send(tk::Tarsus& board, const std::vector<uint32_t>& words, bool flush) {
    for (uint32_t word : words) board.write32(0x94000000, __builtin_bswap32(word));
    if (flush) board.write32(0x88000000, 0);
}

TEST(Frames, display_list_and_texture_writes_after_the_toggle_wait_for_the_next_frame) {
    auto board = make_board();
    set_toggle_line(*board, 300);
    uint64_t stamp_before = 0;
    board->on_line = [&](int line) {
        if (line != 350) return;
        board->write32(0x8C000010, 0x11000000);  // culling RAM: never waits
        board->write32(0x8E000020, 0x22000000);
        board->write32(0x98000030, 0x33000000);
        send(*board, texture_packet(0, 0, 0x7777), true);
        stamp_before = board->regions[tk::region_polygon_ram].stamps[0];
    };
    board->change_stamp = 5;
    board->run_frame();
    EXPECT_EQ(board->culling_ram[4], 0x11u);
    EXPECT_EQ(board->culling_ram_high[8], 0u) << "invisible until the next frame start";
    EXPECT_EQ(board->polygon_ram[12], 0u);
    EXPECT_EQ(board->pending_culling_high, (std::vector<tk::DeferredWrite>{{8, 0x22}}));
    EXPECT_EQ(board->pending_polygon, (std::vector<tk::DeferredWrite>{{12, 0x33}}));
    EXPECT_EQ(board->texture_ram[0], 0u) << "the flush waits too";
    EXPECT_TRUE(board->fifo_pending);
    EXPECT_EQ(board->fifo_flushes, 1u);

    board->change_stamp = 6;
    bool checked = false;
    board->on_line = [&](int line) {
        if (line != 0) return;
        checked = true;
        EXPECT_EQ(board->culling_ram_high[8], 0x22u);
        EXPECT_EQ(board->polygon_ram[12], 0x33u);
        EXPECT_TRUE(board->pending_culling_high.empty());
        EXPECT_TRUE(board->pending_polygon.empty());
        EXPECT_EQ(board->regions[tk::region_polygon_ram].stamps[0], 6u);
        EXPECT_EQ(board->regions[tk::region_culling_ram_high].stamps[0], 6u);
        EXPECT_EQ(board->texture_ram[0], 0x7777u);
        EXPECT_TRUE(board->texture_fifo.empty());
        // Before the toggle, writes land at once.
        board->write32(0x98000040, 0x44000000);
        EXPECT_EQ(board->polygon_ram[16], 0x44u);
    };
    board->begin_frame();
    EXPECT_TRUE(checked);
    EXPECT_EQ(stamp_before, 0u);
}

TEST(Frames, a_flush_before_the_toggle_is_processed_once) {
    auto board = make_board();
    set_toggle_line(*board, 300);
    board->on_line = [&](int line) {
        if (line == 100) {
            send(*board, texture_packet(0, 0, 0x1111), true);
            EXPECT_EQ(board->texture_ram[0], 0x1111u) << "processed at once";
            send(*board, texture_packet(0, 0, 0x2222), false);  // no flush of its own
        }
    };
    board->run_frame();
    board->on_line = nullptr;
    board->begin_frame();
    EXPECT_EQ(board->texture_ram[0], 0x1111u) << "the toggle cleared the pending flush";
    EXPECT_EQ(board->texture_fifo.size(), 514u);
}

}  // namespace
}  // namespace boardtest
