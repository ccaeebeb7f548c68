// The line worker's queue, its thread and the hand-offs with the board's thread.
#include <cstdlib>
#include <utility>

#include "video/tile_worker.h"

namespace video {
namespace {

bool layers_per_line() {
    static const bool on = std::getenv("QZ3_LAYERS_PER_LINE") != nullptr;
    return on;
}

constexpr uint32_t layer_control_word = 0x20 / 4;

}  // namespace

void TileWorker::line(uint32_t n) {
    if (n >= uint32_t(screen_lines) || stopped_) return;
    if (!thread_.joinable()) thread_ = std::thread(&TileWorker::run, this);
    if (n == 0) sync();
    int queued;
    {
        std::lock_guard lock(mutex_);
        if (queued_ >= screen_lines) return;  // more lines than slots: dropped
        LineRegs& slot = slots_[queued_];
        slot = LineRegs::of(*board_);
        if (n == 0)
            frame_layer_control_ = slot.words[layer_control_word];
        else if (!layers_per_line())
            slot.words[layer_control_word] = frame_layer_control_;
        lines_[queued_] = int(n);
        queued = ++queued_;
    }
    if (queued % 16 == 0 || n == uint32_t(screen_lines - 1)) work_.notify_one();
}

void TileWorker::sync() {
    std::unique_lock lock(mutex_);
    if (thread_.joinable() && (drawn_ < queued_ || job_ || job_running_)) {
        lock.unlock();
        work_.notify_one();
        lock.lock();
        done_.wait(lock, [this] { return drawn_ >= queued_ && !job_ && !job_running_; });
    }
    queued_ = 0;
    drawn_ = 0;
}

void TileWorker::post(std::function<void()> job) {
    std::function<void()> replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(job_, std::move(job));
    }
    work_.notify_one();
}

void TileWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_ = true;
    work_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::function<void()> dropped;
    std::lock_guard lock(mutex_);
    dropped = std::move(job_);
    job_ = nullptr;
}

void TileWorker::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        bool drained = false;
        while (drawn_ < queued_) {
            const int n = lines_[drawn_];
            const LineRegs* slot = &slots_[drawn_];
            lock.unlock();
            if (n == 0) generator_->begin_frame();
            generator_->render_line(*board_, uint32_t(n), slot);
            lock.lock();
            ++drawn_;
            drained = true;
        }
        if (job_) {
            std::function<void()> job = std::move(job_);
            job_ = nullptr;
            job_running_ = true;
            lock.unlock();
            job();
            lock.lock();
            job_running_ = false;
            job = nullptr;
            done_.notify_all();
            continue;
        }
        if (drained) {
            done_.notify_all();
            continue;
        }
        work_.wait(lock);
    }
}

}  // namespace video
