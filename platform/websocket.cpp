#include "platform/websocket.h"

#include <boost/beast/http/error.hpp>

#include "platform/error_number.h"
#include "platform/http_errors.h"
#include "platform/tls.h"
#include "platform/websocket_stream.h"

namespace platform {

using boost::system::error_code;
using detail::IoWorker;

struct WebSocket::Impl {
    HttpSession session;
    std::string host;
    uint16_t port;
    bool https;
    uint64_t limit = 1048576;
    IoWorker worker;
    std::unique_ptr<detail::WebSocketStream> stream;

    Impl(const HttpSession& s, std::string h, uint16_t p, bool secure)
        : session(s), host(std::move(h)), port(p), https(secure) {}
    ~Impl() { worker.stop(); }

    bool opened() const { return stream != nullptr; }

    void cancel() {
        if (stream) stream->cancel();
    }
};

WebSocket::WebSocket(const HttpSession& session, std::string host, uint16_t port, bool https)
    : impl_(std::make_unique<Impl>(session, std::move(host), port, https)) {}

WebSocket::~WebSocket() = default;

void WebSocket::abort() {
    Impl* impl = impl_.get();
    impl->worker.abort([impl] { impl->cancel(); });
}

void WebSocket::set_message_limit(uint64_t bytes) { impl_->limit = bytes; }

WebSocket::Upgrade WebSocket::upgrade(const std::string& path, int& status, int& error) {
    Impl& w = *impl_;
    status = 0;
    const HttpTimeouts& timeouts = w.session.timeouts();
    // The stream is made on the worker thread: an abort may already be closing it there.
    bool ignored = false;
    w.worker.run(
        [&](IoWorker::Done done) {
            if (w.https) {
                if (auto tls_context = detail::tls_client_context())
                    w.stream = detail::make_tls_websocket_stream(w.worker.context(), std::move(tls_context));
            } else {
                w.stream = detail::make_plain_websocket_stream(w.worker.context());
            }
            done({});
        },
        0, {}, ignored);
    if (!w.opened()) {
        error = w.worker.aborted() ? http_error::operation_cancelled : http_error::secure_failure;
        return Upgrade::no_answer;
    }
    if (!w.stream->connect(w.worker, w.host, w.port, timeouts, error)) return Upgrade::no_answer;

    bool default_port = w.port == (w.https ? 443 : 80);
    std::string host_field = default_port ? w.host : w.host + ":" + std::to_string(w.port);
    bool timed_out = false;
    error_code ec = w.worker.run(
        [&](IoWorker::Done done) { w.stream->async_upgrade(host_field, path, w.session.agent(), w.limit, done); },
        timeouts.receive_ms, [&w] { w.cancel(); }, timed_out);
    status = w.stream->upgrade_status();
    if (!ec && !timed_out) return Upgrade::done;
    if (status == 101) {
        error = http_error::invalid_server_response;
        return Upgrade::not_websocket;
    }
    if (status != 0 && !timed_out && !w.worker.aborted()) {
        error = 0;
        return Upgrade::refused;
    }
    status = 0;
    namespace http = boost::beast::http;
    bool refused_by_parser = ec.category() == error_code(http::error::bad_version).category() &&
                             ec != http::error::end_of_stream && ec != http::error::partial_message;
    error =
        detail::error_number(w.worker, ec, timed_out,
                             refused_by_parser ? http_error::invalid_server_response : http_error::connection_error);
    return Upgrade::no_answer;
}

bool WebSocket::send(const std::string& data, bool binary, int& error) {
    Impl& w = *impl_;
    if (!w.opened()) {
        error = http_error::connection_error;
        return false;
    }
    bool timed_out = false;
    error_code ec = w.worker.run([&](IoWorker::Done done) { w.stream->async_send(data, binary, done); },
                                 w.session.timeouts().send_ms, [&w] { w.cancel(); }, timed_out);
    if (ec || timed_out) {
        error = detail::error_number(w.worker, ec, timed_out, http_error::connection_error);
        return false;
    }
    return true;
}

bool WebSocket::receive(std::string& data, bool& binary, int& error) {
    Impl& w = *impl_;
    data.clear();
    if (!w.opened()) {
        error = http_error::connection_error;
        return false;
    }
    bool timed_out = false;
    // The message is taken on the worker's thread as the read ends: a close or a send from
    // another thread may be running on the stream there by the time this one wakes.
    error_code ec = w.worker.run(
        [&](IoWorker::Done done) {
            w.stream->async_receive([&w, &data, &binary, done](error_code e) {
                if (!e) w.stream->take_message(data, binary);
                done(e);
            });
        },
        0, {}, timed_out);
    if (ec) {
        error = detail::error_number(w.worker, ec, false, http_error::connection_error);
        return false;
    }
    return true;
}

void WebSocket::shutdown(uint16_t code) {
    Impl& w = *impl_;
    if (!w.opened()) return;
    bool timed_out = false;
    w.worker.run([&](IoWorker::Done done) { w.stream->async_close(code, done); }, w.session.timeouts().send_ms,
                 [&w] { w.cancel(); }, timed_out);
}

void WebSocket::close() {
    Impl& w = *impl_;
    bool ignored = false;
    w.worker.run(
        [&](IoWorker::Done done) {
            w.cancel();
            done({});
        },
        0, {}, ignored);
}

}  // namespace platform
