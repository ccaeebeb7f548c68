// The tile line worker: the board's thread only copies each scan line's registers into a slot;
// a thread of the worker's own draws the queued lines with the tile generator and runs the one
// job the host posts after a frame's last line (its layer pictures).
//
// The board's thread calls line, sync and post; the worker thread runs run. Every member below
// the mutex is touched only under it, except the slot being drawn, which line never writes: a
// slot is filled before it is counted in `queued` and drawn after.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "board/tarsus.h"
#include "video/tile_gen.h"

namespace video {

class TileWorker {
public:
    TileWorker(TileGen* generator, tk::Tarsus* board) : generator_(generator), board_(board) {}
    ~TileWorker() { stop(); }
    TileWorker(const TileWorker&) = delete;
    TileWorker& operator=(const TileWorker&) = delete;

    // Queues scan line n (0 to 383; others are ignored). Starts the thread on the first line;
    // line 0 first waits for the previous frame. Unless QZ3_LAYERS_PER_LINE is set, every line
    // of a frame keeps line 0's layer control (register 0x20).
    void line(uint32_t n);
    // Waits until every queued line and the posted job are done, then empties the queue.
    void sync();
    // Puts the job into the job slot, destroying one still waiting there, and wakes the worker.
    void post(std::function<void()> job);
    // Ends the thread; a job still posted is destroyed without running. Lines queued afterwards
    // are ignored.
    void stop();
    // The thread has been started (the host runs its frame-end job itself before).
    bool started() const { return thread_.joinable(); }

private:
    void run();

    TileGen* generator_;
    tk::Tarsus* board_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    LineRegs slots_[screen_lines];
    int lines_[screen_lines] = {};
    int queued_ = 0;
    int drawn_ = 0;
    uint32_t frame_layer_control_ = 0;  // register 0x20 as line 0 had it, in the board's form
    bool stop_ = false;
    bool stopped_ = false;  // stop has run; only the board's thread reads it
    bool job_running_ = false;
    std::function<void()> job_;
};

}  // namespace video
