#include "net/http_socket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "net/http.h"
#include "platform/http_session.h"
#include "platform/websocket.h"

namespace qznet::http {

namespace {

constexpr auto ping_interval = std::chrono::seconds(15);

}  // namespace

struct Socket::Impl {
    std::string url;
    mutable std::mutex mutex;  // guards the queues, incoming_bytes, state, status and error
    std::condition_variable wake;
    std::deque<Message> outgoing;
    std::deque<Message> incoming;
    uint64_t incoming_bytes = 0;
    int32_t state = 0;
    int32_t status = 0;
    std::string error;
    std::atomic<bool> stop{false};
    std::thread thread;
    std::mutex handle_mutex;                 // guards request and request_closed; taken before `mutex`
    platform::WebSocket* request = nullptr;  // the upgrade under way
    bool request_closed = false;

    // The connect thread: connects, upgrades, sends until the end, then closes.
    void run();
    // The receive thread, while the socket is open.
    void receive(platform::WebSocket& socket, std::atomic<bool>& alive);
    bool wait_outgoing(Message& out, int timeout_ms);
    // The first reason recorded stays; the state becomes closed in every case.
    void record_close(const std::string& reason);
};

Socket::Socket(const std::string& url) : impl_(std::make_unique<Impl>()) {
    impl_->url = url;
    Impl* impl = impl_.get();
    impl_->thread = std::thread([impl] { impl->run(); });
}

Socket::~Socket() {
    impl_->stop.exchange(true);
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->wake.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(impl_->handle_mutex);
        if (impl_->request) {
            impl_->request->abort();
            impl_->request = nullptr;
            impl_->request_closed = true;
        }
    }
    if (impl_->thread.joinable()) impl_->thread.join();
}

bool Socket::pop(Message& out) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->incoming.empty()) return false;
    out = std::move(impl_->incoming.front());
    impl_->incoming.pop_front();
    impl_->incoming_bytes -= std::min<uint64_t>(impl_->incoming_bytes, out.data.size());
    return true;
}

int Socket::state() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->state;
}

int Socket::status() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->status;
}

std::string Socket::error() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->error;
}

void Socket::send(std::string data, bool binary) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->state == 2 || impl_->outgoing.size() >= max_outgoing) return;
    impl_->outgoing.push_back({std::move(data), binary});
    impl_->wake.notify_all();
}

void Socket::Impl::record_close(const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex);
    if (state != 2 && error.empty()) error = reason;
    state = 2;
}

bool Socket::Impl::wait_outgoing(Message& out, int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex);
    if (outgoing.empty() && timeout_ms > 0) {
        wake.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !outgoing.empty() || stop.load(); });
    }
    if (outgoing.empty()) return false;
    out = std::move(outgoing.front());
    outgoing.pop_front();
    return true;
}

void Socket::Impl::receive(platform::WebSocket& socket, std::atomic<bool>& alive) {
    Message message;
    int failure = 0;
    // Beyond the message limit, the lobby's close and a failed read all end the socket.
    while (socket.receive(message.data, message.binary, failure)) {
        if (!message.binary && (message.data == "ping" || message.data == "pong")) continue;
        std::lock_guard<std::mutex> lock(mutex);
        if (incoming.size() < max_incoming && incoming_bytes + message.data.size() <= max_incoming_bytes) {
            incoming_bytes += message.data.size();
            incoming.push_back(std::move(message));
        }
        message = Message();
    }
    alive.exchange(false);
}

void Socket::Impl::run() {
    InFlight counted;
    if (quitting()) {
        record_close("");
        return;
    }
    Address address;
    if (!crack_url(url, address)) {
        record_close("a bad address for the online service");
        return;
    }
    if (stop.load()) {
        record_close("");
        return;
    }
    auto session = open_session(8000, 45000);
    if (!session) {
        record_close("Windows' HTTP couldn't start");
        return;
    }
    platform::WebSocket socket(*session, address.host, address.port, address.https);
    socket.set_message_limit(max_message);
    {
        std::lock_guard<std::mutex> handle(handle_mutex);
        if (stop.load()) {
            record_close("");
            return;
        }
        request = &socket;
    }
    int answer = 0;
    int failure = 0;
    platform::WebSocket::Upgrade upgraded = socket.upgrade(address.path, answer, failure);
    {
        std::lock_guard<std::mutex> handle(handle_mutex);
        request = nullptr;
    }
    if (stop.load()) {
        record_close("");
        return;
    }
    if (upgraded == platform::WebSocket::Upgrade::no_answer) {
        record_close("couldn't reach the online service");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        status = answer;
    }
    if (answer != 101) {
        record_close("the lobby didn't take the WebSocket (" + std::to_string(answer) + ")");
        return;
    }
    if (upgraded != platform::WebSocket::Upgrade::done) {
        record_close("the WebSocket couldn't start");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        state = 1;
    }
    std::atomic<bool> alive{true};
    std::thread receiver([this, &socket, &alive] { receive(socket, alive); });
    auto last_ping = std::chrono::steady_clock::now();
    while (!stop.load() && !quitting() && alive.load()) {
        Message message;
        if (wait_outgoing(message, 100) && !socket.send(message.data, message.binary, failure)) break;
        auto now = std::chrono::steady_clock::now();
        if (now - last_ping > ping_interval) {
            last_ping = now;
            socket.send("ping", false, failure);
        }
    }
    socket.shutdown(1000);
    socket.close();
    receiver.join();
    record_close(stop.load() ? "" : "the connection ended");
}

}  // namespace qznet::http
