// The line worker: frames queued from a thread that plays the board give what direct rendering
// gives; the layer control latch, dropped lines, posted jobs and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>

#include "tests/video/tile_scenes.h"
#include "video/layer_pictures.h"
#include "video/tile_gen.h"
#include "video/tile_worker.h"

namespace {

using tiletest::layer_on;

// The registers a line would have: scrolls and offsets that move from line to line.
void line_registers(tk::Tarsus& board, std::mt19937& random, int line) {
    for (int n = 0; n < 4; ++n) tiletest::set_reg(board, 0x60 + 4 * uint32_t(n), layer_on | (random() & 0x01FF83FF));
    tiletest::set_reg(board, 0x40, random() & 0xFFFFFF);
    if (line == 0 || line == 200) tiletest::set_reg(board, 0x20, random() & 0xFF00);
}

// Tile RAM changed between frames, always through the bus, as the game's program does it.
void change_tile_ram(tk::Tarsus& board, std::mt19937& random, int stores) {
    for (int i = 0; i < stores; ++i) {
        uint32_t offset = random() % 0x120000;
        switch (random() % 3) {
        case 0: board.write32(0xF1000000 + (offset & ~3u), random()); break;
        case 1: board.write16(0xF1000000 + (offset & ~1u), uint16_t(random())); break;
        default: board.write8(0xF1000000 + offset, uint8_t(random())); break;
        }
    }
}

TEST(tile_worker, a_thousand_frames_equal_direct_rendering) {
    auto board = tiletest::make_tile_board();
    tiletest::fill_random(*board, 99);
    video::TileGen gen, direct;
    video::TileWorker worker(&gen, board.get());
    std::mt19937 random(5);
    video::LayerPictures pictures, expected;
    int mismatched = 0;
    std::thread board_thread([&] {
        for (int frame = 0; frame < 1000; ++frame) {
            change_tile_ram(*board, random, 2000);
            std::vector<video::LineRegs> regs;
            for (int line = 0; line < 384; ++line) {
                line_registers(*board, random, line);
                regs.push_back(video::LineRegs::of(*board));
                worker.line(uint32_t(line));
            }
            worker.post([&] { gen.copy_layers(pictures.back, pictures.front); });
            worker.sync();
            // Direct: each line with its own registers, the layer control of line 0.
            direct.begin_frame();
            for (int line = 0; line < 384; ++line) {
                regs[size_t(line)].words[8] = regs[0].words[8];
                direct.render_line(*board, uint32_t(line), &regs[size_t(line)]);
            }
            direct.copy_layers(expected.back, expected.front);
            if (pictures.back != expected.back || pictures.front != expected.front ||
                gen.wide_buffer != direct.wide_buffer)
                ++mismatched;
        }
    });
    board_thread.join();
    EXPECT_EQ(mismatched, 0);
}

// The board's thread stores into tile RAM while the worker draws the same frame (clean under
// the thread sanitizer: both sides use whole-word relaxed atomics).
TEST(tile_worker, tile_ram_stores_while_lines_are_drawn) {
    auto board = tiletest::make_tile_board();
    tiletest::fill_random(*board, 3);
    video::TileGen gen;
    video::TileWorker worker(&gen, board.get());
    std::mt19937 random(8);
    std::thread board_thread([&] {
        for (int frame = 0; frame < 20; ++frame) {
            for (int line = 0; line < 384; ++line) {
                change_tile_ram(*board, random, 40);
                worker.line(uint32_t(line));
            }
            worker.sync();
        }
    });
    board_thread.join();
    SUCCEED();
}

// By default the whole frame keeps line 0's layer control (tile_worker_per_line_test.cpp runs
// with QZ3_LAYERS_PER_LINE set).
TEST(tile_worker, layer_control_is_latched_at_line_0) {
    ASSERT_EQ(std::getenv("QZ3_LAYERS_PER_LINE"), nullptr);
    video::TileGen gen;
    auto board = tiletest::layer_moving_to_the_front(gen);
    EXPECT_EQ(gen.back_buffer[300 * 496], 0xFF000000u);
    EXPECT_EQ(gen.front_buffer[300 * 496], 0u);
    EXPECT_EQ(gen.records[300].layer_control, 0u);
    EXPECT_EQ(gen.back_buffer[100 * 496], 0xFF000000u);
}

TEST(tile_worker, lines_past_the_slots_and_past_383_are_dropped) {
    auto board = tiletest::make_tile_board();
    tiletest::set_all_line_masks(*board, 0xFFFF0000);  // layer 0, when on: opaque black
    video::TileGen gen;
    video::TileWorker worker(&gen, board.get());
    for (int line = 0; line < 384; ++line) worker.line(uint32_t(line));
    tiletest::set_reg(*board, 0x60, layer_on);
    worker.line(5);  // a 385th line, the only one with layer 0 on
    worker.line(384);
    worker.line(100000);
    worker.sync();
    EXPECT_TRUE(std::all_of(gen.back_buffer.begin(), gen.back_buffer.end(), [](uint32_t p) { return p == 0; }))
        << "the lines that would draw were dropped";
}

TEST(tile_worker, sync_with_nothing_queued_returns_at_once) {
    auto board = tiletest::make_tile_board();
    video::TileGen gen;
    video::TileWorker worker(&gen, board.get());
    worker.sync();
    EXPECT_FALSE(worker.started());
    worker.line(0);
    EXPECT_TRUE(worker.started());
    worker.sync();
    worker.sync();
}

// A frame of lines 0 to 382 waits for the next sync to release its last partial batch; line 0
// queued again waits for everything queued and restarts the frame.
TEST(tile_worker, partial_batches_and_a_repeated_frame_start) {
    auto board = tiletest::make_tile_board();
    tiletest::set_reg(*board, 0x60, layer_on);
    tiletest::set_all_line_masks(*board, 0xFFFF0000);
    video::TileGen gen;
    video::TileWorker worker(&gen, board.get());
    for (int line = 0; line < 383; ++line) worker.line(uint32_t(line));
    worker.sync();
    EXPECT_EQ(gen.back_buffer[382 * 496], 0xFF000000u);
    EXPECT_EQ(gen.back_buffer[383 * 496], 0u);
    for (int line = 0; line < 40; ++line) worker.line(uint32_t(line));
    tiletest::set_reg(*board, 0x60, 0);  // nothing draws from here on
    worker.line(0);
    worker.line(1);
    worker.sync();
    EXPECT_FALSE(gen.records[30].valid) << "the restarted frame cleared the records";
    EXPECT_TRUE(gen.records[1].valid);
    EXPECT_EQ(gen.back_buffer[30 * 496], 0u);
}

// A job that holds the worker until released, and a record of what ran and what was dropped.
struct Gate {
    std::promise<void> started, release;
    std::shared_future<void> open = release.get_future().share();
};

struct Tracked {
    std::shared_ptr<std::atomic<int>> ran = std::make_shared<std::atomic<int>>(0);
    std::function<void()> job() {
        auto r = ran;
        return [r] { ++*r; };
    }
    // The job and every copy of it destroyed.
    bool destroyed() const { return ran.use_count() == 1; }
};

TEST(tile_worker, a_posted_job_replaces_one_still_waiting) {
    auto board = tiletest::make_tile_board();
    video::TileGen gen;
    video::TileWorker worker(&gen, board.get());
    worker.line(0);
    worker.sync();
    Gate gate;
    worker.post([&] {
        gate.started.set_value();
        gate.open.wait();
    });
    gate.started.get_future().wait();
    Tracked first, second;
    worker.post(first.job());
    worker.post(second.job());
    EXPECT_TRUE(first.destroyed()) << "replaced at once";
    gate.release.set_value();
    worker.sync();
    EXPECT_EQ(*first.ran, 0);
    EXPECT_EQ(*second.ran, 1);
    EXPECT_TRUE(second.destroyed());
}

TEST(tile_worker, a_job_runs_after_the_frame_s_lines) {
    auto board = tiletest::make_tile_board();
    tiletest::set_reg(*board, 0x60, layer_on);
    tiletest::set_all_line_masks(*board, 0xFFFF0000);
    video::TileGen gen;
    video::TileWorker worker(&gen, board.get());
    int lines_seen = -1;
    for (int line = 0; line < 384; ++line) worker.line(uint32_t(line));
    worker.post([&] {
        lines_seen = int(std::count_if(gen.records.begin(), gen.records.end(), [](auto& r) { return r.valid; }));
    });
    worker.sync();
    EXPECT_EQ(lines_seen, 384);
}

TEST(tile_worker, stopping_drops_a_posted_job_unrun) {
    auto board = tiletest::make_tile_board();
    video::TileGen gen;
    Tracked idle, waiting;
    {
        // Before the thread exists a posted job only waits in its slot.
        video::TileWorker worker(&gen, board.get());
        worker.post(idle.job());
        worker.stop();
        EXPECT_TRUE(idle.destroyed());
        worker.line(0);
        EXPECT_FALSE(worker.started()) << "a stopped worker takes no more lines";
    }
    video::TileWorker worker(&gen, board.get());
    worker.line(0);
    worker.sync();
    Gate gate;
    worker.post([&] {
        gate.started.set_value();
        gate.open.wait();
    });
    gate.started.get_future().wait();
    worker.post(waiting.job());
    // Released well after stop has set its flag; the worker then leaves without the job.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        gate.release.set_value();
    });
    worker.stop();
    releaser.join();
    EXPECT_EQ(*idle.ran + *waiting.ran, 0);
    EXPECT_TRUE(waiting.destroyed());
}

}  // namespace
