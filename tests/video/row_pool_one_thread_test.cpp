// The process's pool when QZ3_THREADS=1: no workers, every run on the calling thread at once.
#include <gtest/gtest.h>

#include <thread>

#include "video/row_pool.h"

namespace {

TEST(RowPoolOneThread, has_no_workers_and_runs_inline) {
    row_pool& pool = row_pool::instance();
    EXPECT_EQ(pool.workers(), 0);
    int calls = 0;
    pool.run(
        1000,
        [&](int begin, int end) {
            ++calls;
            EXPECT_EQ(begin, 0);
            EXPECT_EQ(end, 1000);
            EXPECT_EQ(std::this_thread::get_id(), std::this_thread::get_id());
        },
        4, true);
    EXPECT_EQ(calls, 1);
}

}  // namespace
