// The background file writer: the main thread hands it a path and bytes and goes on; one writer
// thread writes them with SafeSave. Only the newest bytes of a path are written.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class bg_saver {
public:
    // How one file is written; SafeSave unless a test watches the writes.
    using Writer = std::function<bool(const std::string& path, const uint8_t* data, size_t length)>;

    bg_saver();
    explicit bg_saver(Writer write);
    ~bg_saver();
    bg_saver(const bg_saver&) = delete;
    bg_saver& operator=(const bg_saver&) = delete;

    // Starts the writer thread; once.
    void start();
    // Queues a write and returns at once; replaces bytes still waiting for the same path. Dropped
    // after `stop`.
    void put(const std::string& path, const void* data, size_t length);
    // Writes everything still pending, then ends the writer; later puts are dropped.
    void stop();

private:
    void run();

    std::mutex mutex;
    std::condition_variable wake;
    std::map<std::string, std::vector<uint8_t>> pending;  // guarded by `mutex`
    bool quitting = false;                                // guarded by `mutex`
    std::thread writer;
    Writer write_;
};
