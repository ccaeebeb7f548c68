#include "video/row_pool.h"

#include <algorithm>
#include <cstdlib>

namespace {

thread_local bool inside_run = false;  // the thread is running chunks of a run

}  // namespace

row_pool& row_pool::instance() {
    static row_pool pool;
    return pool;
}

int row_pool::worker_count(unsigned hardware_threads, const char* threads_variable) {
    if (threads_variable != nullptr) return std::clamp(std::atoi(threads_variable) - 1, 0, 31);
    return std::clamp(int(hardware_threads) - 2, 0, 11);
}

row_pool::row_pool() : row_pool(worker_count(std::thread::hardware_concurrency(), std::getenv("QZ3_THREADS"))) {}

row_pool::row_pool(int workers) {
    threads.reserve(size_t(std::max(workers, 0)));
    for (int i = 0; i < workers; ++i) threads.emplace_back([this] { worker(); });
}

row_pool::~row_pool() {
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        stop = true;
    }
    wake_workers.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void row_pool::run(int count, const Job& job, int grain, bool force) {
    const int participants = workers() + 1;
    if (count <= 1 || workers() == 0 || inside_run || (count < 2 * participants && !force)) {
        job(0, count);
        return;
    }
    std::lock_guard<std::mutex> run_lock(run_mutex);
    inside_run = true;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        run_job = &job;
        run_count = count;
        const int wanted = participants * std::max(grain, 1);
        chunks = (force || count < wanted) ? count : wanted;
        next_chunk = 0;
        done = 0;
        ++generation;
    }
    wake_workers.notify_all();
    std::unique_lock<std::mutex> lock(state_mutex);
    take_chunks(lock);
    // The run is over when its last chunk is: a worker that has not woken by then finds no
    // chunk left and never touches the job.
    wake_caller.wait(lock, [this] { return done == chunks; });
    run_job = nullptr;
    lock.unlock();
    inside_run = false;
}

void row_pool::take_chunks(std::unique_lock<std::mutex>& lock) {
    while (next_chunk < chunks) {
        const int n = next_chunk++, k = chunks, count = run_count;
        const Job& job = *run_job;
        lock.unlock();
        if (ChunkHook hook = chunk_hook.load(std::memory_order_relaxed)) hook();
        // 64-bit products: count x n overflows an int for large counts.
        job(int(int64_t(count) * n / k), int((int64_t(count) + int64_t(count) * n) / k));
        lock.lock();
        if (++done == chunks) wake_caller.notify_one();
    }
}

void row_pool::worker() {
    uint64_t served = 0;
    std::unique_lock<std::mutex> lock(state_mutex);
    for (;;) {
        wake_workers.wait(lock, [&] { return stop || generation != served; });
        if (stop) return;
        served = generation;
        inside_run = true;
        take_chunks(lock);
        inside_run = false;
    }
}
