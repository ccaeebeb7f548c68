// Letting a socket, a stream or a kept connection go: closing one joins its own threads or waits
// for its peer, so the last reference is dropped on a detached thread of its own, never on the
// main thread.
#pragma once

#include <memory>
#include <thread>
#include <utility>

template <class T>
void release_on_thread(std::shared_ptr<T>& object) {
    if (object) std::thread([gone = std::move(object)] {}).detach();
    object.reset();
}
