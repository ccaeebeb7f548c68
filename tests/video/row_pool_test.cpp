// The row pool: its size, how a run is cut into chunks, inline runs, the chunk hook, and runs
// from two threads taking turns. Pools of a chosen size stand in for the process's one, whose
// size depends on the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "video/row_pool.h"

namespace {

TEST(RowPool, workers_from_hardware_threads_or_QZ3_THREADS) {
    struct Case {
        unsigned hardware;
        const char* variable;
        int workers;
    };
    const Case cases[] = {
        {8, nullptr, 6}, {16, nullptr, 11}, {64, nullptr, 11}, {2, nullptr, 0}, {1, nullptr, 0},
        {0, nullptr, 0}, {8, "1", 0},       {8, "4", 3},       {2, "16", 15},   {8, "64", 31},
        {8, "0", 0},     {8, "-3", 0},      {8, "junk", 0},    {8, "5x", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(row_pool::worker_count(c.hardware, c.variable), c.workers)
            << c.hardware << " threads, QZ3_THREADS " << (c.variable ? c.variable : "not set");
    }
    EXPECT_EQ(row_pool::instance().workers(),
              row_pool::worker_count(std::thread::hardware_concurrency(), std::getenv("QZ3_THREADS")));
}

// The ranges a run's job was called with, sorted, and the threads that ran them.
struct Calls {
    std::mutex mutex;
    std::vector<std::pair<int, int>> ranges;
    std::vector<std::thread::id> threads;

    row_pool::Job job() {
        return [this](int begin, int end) {
            std::lock_guard<std::mutex> lock(mutex);
            ranges.emplace_back(begin, end);
            threads.push_back(std::this_thread::get_id());
        };
    }
    std::vector<std::pair<int, int>> sorted() {
        std::sort(ranges.begin(), ranges.end());
        return ranges;
    }
};

std::atomic<int> hook_calls{0};
void count_hook() { hook_calls.fetch_add(1); }

TEST(RowPool, chunks_cover_the_count_exactly) {
    // Three workers: four threads take part.
    struct Case {
        const char* name;
        int count, grain;
        bool force;
        int chunks;  // 0: one inline call job(0, count)
    };
    const Case cases[] = {
        {"one item runs inline", 1, 1, false, 0},
        {"nothing at all runs inline", 0, 1, true, 0},
        {"fewer than twice the threads runs inline", 7, 1, false, 0},
        {"twice the threads: a chunk each", 8, 1, false, 4},
        {"grain 2: two chunks a thread", 100, 2, false, 8},
        {"grain 0 counts as 1", 100, 0, false, 4},
        {"fewer items than chunks: one chunk an item", 10, 4, false, 10},
        {"force with 3: three chunks of one", 3, 1, true, 3},
        {"force: one chunk an item", 50, 8, true, 50},
        {"uneven sizes", 1001, 3, false, 12},
    };
    row_pool pool(3);
    row_pool::chunk_hook = count_hook;
    for (const Case& c : cases) {
        Calls calls;
        hook_calls = 0;
        pool.run(c.count, calls.job(), c.grain, c.force);
        const auto ranges = calls.sorted();
        if (c.chunks == 0) {
            EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{0, c.count}})) << c.name;
            EXPECT_EQ(calls.threads.at(0), std::this_thread::get_id()) << c.name;
            EXPECT_EQ(hook_calls, 0) << c.name << ": the hook is for chunks only";
            continue;
        }
        ASSERT_EQ(int(ranges.size()), c.chunks) << c.name;
        EXPECT_EQ(hook_calls, c.chunks) << c.name;
        int next = 0, smallest = c.count, largest = 0;
        for (const auto& [begin, end] : ranges) {
            EXPECT_EQ(begin, next) << c.name;
            smallest = std::min(smallest, end - begin);
            largest = std::max(largest, end - begin);
            next = end;
        }
        EXPECT_EQ(next, c.count) << c.name;
        EXPECT_LE(largest - smallest, 1) << c.name;
    }
    row_pool::chunk_hook = nullptr;
}

TEST(RowPool, a_run_from_inside_a_chunk_runs_inline) {
    row_pool pool(3);
    std::mutex mutex;
    std::vector<bool> inner_inline;
    pool.run(8, [&](int, int) {
        Calls inner;
        const std::thread::id me = std::this_thread::get_id();
        pool.run(100, inner.job(), 1, true);
        std::lock_guard<std::mutex> lock(mutex);
        inner_inline.push_back(inner.ranges == std::vector<std::pair<int, int>>{{0, 100}} && inner.threads[0] == me);
    });
    EXPECT_EQ(inner_inline, std::vector<bool>(4, true));
}

TEST(RowPool, workers_do_take_part) {
    row_pool pool(3);
    std::mutex mutex;
    std::vector<std::thread::id> seen;
    for (int attempt = 0; attempt < 200 && seen.size() < 2; ++attempt) {
        pool.run(
            64,
            [&](int, int) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                std::lock_guard<std::mutex> lock(mutex);
                if (std::find(seen.begin(), seen.end(), std::this_thread::get_id()) == seen.end())
                    seen.push_back(std::this_thread::get_id());
            },
            1, true);
    }
    EXPECT_GE(seen.size(), 2u) << "chunks ran on more than the calling thread";
}

TEST(RowPool, back_to_back_runs_each_finish_all_their_items_and_only_theirs) {
    // Each run's job and items live on the caller's stack and die when the run returns: a worker
    // that woke late and still ran a chunk of a finished run would count into the next one's.
    row_pool pool(3);
    for (int round = 0; round < 2000; ++round) {
        const int count = 1 + round % 37;
        std::vector<std::atomic<int>> items(static_cast<size_t>(count));
        pool.run(
            count,
            [&items, round](int begin, int end) {
                for (int i = begin; i < end; ++i) items[size_t(i)].fetch_add(1 + round % 3);
            },
            1, round % 2 == 0);
        for (int i = 0; i < count; ++i) ASSERT_EQ(items[size_t(i)].load(), 1 + round % 3) << "round " << round;
    }
}

TEST(RowPool, runs_from_two_threads_take_turns) {
    row_pool pool(3);
    std::atomic<int> active[2] = {0, 0};
    std::atomic<int> overlaps{0};
    std::vector<int> items[2] = {std::vector<int>(97), std::vector<int>(97)};
    auto runner = [&](int me) {
        for (int round = 0; round < 200; ++round) {
            pool.run(
                97,
                [&](int begin, int end) {
                    active[me].fetch_add(1);
                    if (active[1 - me].load() != 0) overlaps.fetch_add(1);
                    for (int i = begin; i < end; ++i) ++items[me][size_t(i)];
                    active[me].fetch_sub(1);
                },
                2);
        }
    };
    std::thread other(runner, 1);
    runner(0);
    other.join();
    EXPECT_EQ(overlaps, 0);
    for (const auto& counts : items) EXPECT_EQ(counts, std::vector<int>(97, 200));
}

}  // namespace
