// The process's one pool of worker threads for data-parallel loops over picture rows and draw
// items. A run hands it a count and a job over half-open ranges [begin, end); the pool cuts
// [0, count) into contiguous chunks, runs them on its workers and on the calling thread, and
// returns when every chunk is done. Runs from different threads take turns; a run started from
// inside a chunk runs inline.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class row_pool {
public:
    using Job = std::function<void(int begin, int end)>;
    using ChunkHook = void (*)();

    // Called on the running thread before every chunk when set (the host counts where chunks run).
    static inline std::atomic<ChunkHook> chunk_hook{nullptr};

    // The process's pool, started on first use and stopped at exit.
    static row_pool& instance();

    // Workers for `hardware_threads`, or for QZ3_THREADS when it is given (null when not set).
    static int worker_count(unsigned hardware_threads, const char* threads_variable);

    // With the worker count for this machine; a count of its own for tests and tools.
    row_pool();
    explicit row_pool(int workers);
    ~row_pool();
    row_pool(const row_pool&) = delete;
    row_pool& operator=(const row_pool&) = delete;

    // job(begin, end) over [0, count): in parallel when count > 1, there are workers, the caller
    // is not inside a run, and count >= 2 x (workers + 1) or `force`. Then the run has `count`
    // chunks with `force` or when count < (workers + 1) x grain, else (workers + 1) x grain.
    void run(int count, const Job& job, int grain = 1, bool force = false);

    int workers() const { return int(threads.size()); }

private:
    void worker();
    // Takes and runs chunks of the current run until none is left; `lock` holds state_mutex,
    // and is released while a chunk runs.
    void take_chunks(std::unique_lock<std::mutex>& lock);

    std::vector<std::thread> threads;
    std::mutex run_mutex;  // held through one parallel run
    std::mutex state_mutex;
    std::condition_variable wake_workers;
    std::condition_variable wake_caller;
    // Guarded by state_mutex.
    const Job* run_job = nullptr;
    int run_count = 0;
    int chunks = 0;
    int next_chunk = 0;
    int done = 0;  // chunks of the current run that have finished
    uint64_t generation = 0;
    bool stop = false;
};
