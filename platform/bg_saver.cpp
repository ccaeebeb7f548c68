#include "platform/bg_saver.h"

#include <cstdio>
#include <cstring>

#include "platform/safe_save.h"

bg_saver::bg_saver()
    : bg_saver(
          [](const std::string& path, const uint8_t* data, size_t length) { return SafeSave(path, data, length); }) {}

bg_saver::bg_saver(Writer write) : write_(std::move(write)) {}

bg_saver::~bg_saver() { stop(); }

void bg_saver::start() {
    std::lock_guard<std::mutex> hold(mutex);
    if (writer.joinable() || quitting) return;
    writer = std::thread([this] { run(); });
}

void bg_saver::put(const std::string& path, const void* data, size_t length) {
    // The copy is made outside the lock so that the writer never waits for it.
    std::vector<uint8_t> copy(length);
    if (length > 0) std::memcpy(copy.data(), data, length);
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (quitting) return;
        pending[path] = std::move(copy);
    }
    wake.notify_one();
}

void bg_saver::stop() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        quitting = true;
    }
    wake.notify_one();
    if (writer.joinable()) writer.join();
}

void bg_saver::run() {
    for (;;) {
        std::map<std::string, std::vector<uint8_t>> batch;
        {
            std::unique_lock<std::mutex> hold(mutex);
            wake.wait(hold, [this] { return quitting || !pending.empty(); });
            // Quitting ends the thread only once nothing is left to write.
            if (pending.empty()) return;
            batch.swap(pending);
        }
        for (const auto& [path, bytes] : batch)
            if (!write_(path, bytes.data(), bytes.size())) std::fprintf(stderr, "couldn't save %s\n", path.c_str());
    }
}
