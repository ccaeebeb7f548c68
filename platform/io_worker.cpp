#include "platform/io_worker.h"

#include <boost/asio/error.hpp>

namespace platform::detail {

namespace {

struct Completion {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool cancelled = true;  // false while a time-out's cancel is queued
    boost::system::error_code result;
};

}  // namespace

IoWorker::IoWorker() : guard_(boost::asio::make_work_guard(context_)), thread_([this] { context_.run(); }) {}

IoWorker::~IoWorker() { stop(); }

void IoWorker::stop() {
    if (!thread_.joinable()) return;
    guard_.reset();
    context_.stop();
    thread_.join();
}

boost::system::error_code IoWorker::run(const std::function<void(Done)>& start, int timeout_ms,
                                        const std::function<void()>& on_timeout, bool& timed_out) {
    timed_out = false;
    if (aborted_.load()) return boost::asio::error::operation_aborted;
    auto completion = std::make_shared<Completion>();
    post([this, start, on_timeout, completion] {
        running_cancel_ = on_timeout;
        start([this, completion](boost::system::error_code ec) {
            running_cancel_ = nullptr;
            std::lock_guard<std::mutex> lock(completion->mutex);
            completion->done = true;
            completion->result = ec;
            completion->changed.notify_all();
        });
    });
    std::unique_lock<std::mutex> lock(completion->mutex);
    if (timeout_ms > 0) {
        if (!completion->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                          [&] { return completion->done; })) {
            // The cancel must have run before this returns: it refers to the caller's stream.
            timed_out = true;
            completion->cancelled = false;
            post([on_timeout, completion] {
                on_timeout();
                std::lock_guard<std::mutex> inner(completion->mutex);
                completion->cancelled = true;
                completion->changed.notify_all();
            });
        }
    }
    completion->changed.wait(lock, [&] { return completion->done && completion->cancelled; });
    return completion->result;
}

void IoWorker::abort(std::function<void()> close) {
    aborted_.store(true);
    post([this, close = std::move(close)] {
        if (running_cancel_) running_cancel_();
        close();
    });
}

}  // namespace platform::detail
