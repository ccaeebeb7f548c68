// Internal to platform/: one thread that runs the asynchronous operations of one connection, so
// that the connection's blocking calls can have time limits and can be aborted from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/error_code.hpp>

namespace platform::detail {

class IoWorker {
public:
    using Done = std::function<void(boost::system::error_code)>;

    IoWorker();
    ~IoWorker();
    IoWorker(const IoWorker&) = delete;
    IoWorker& operator=(const IoWorker&) = delete;

    boost::asio::io_context& context() { return context_; }

    // Starts an operation on the worker thread (`start` gets the function that the operation
    // calls when it completes) and waits for it. When `timeout_ms` is above 0 and passes first,
    // `on_timeout` runs on the worker thread and must make the operation complete (closing its
    // socket does); `timed_out` is then true. After `abort`, nothing starts any more and the
    // result is operation_aborted.
    boost::system::error_code run(const std::function<void(Done)>& start, int timeout_ms,
                                  const std::function<void()>& on_timeout, bool& timed_out);

    // Runs `what` on the worker thread, without waiting.
    void post(std::function<void()> what) { boost::asio::post(context_, std::move(what)); }

    // Marks the worker aborted (see `run`), cancels the running operation and runs `close`, both
    // on the worker thread.
    void abort(std::function<void()> close);
    bool aborted() const { return aborted_.load(); }

    // Ends the thread; pending operations are dropped. Called before the streams go.
    void stop();

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
    std::atomic<bool> aborted_{false};
    std::function<void()> running_cancel_;  // the running operation's cancel; worker thread only
    std::thread thread_;
};

}  // namespace platform::detail
