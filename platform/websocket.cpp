#include "platform/websocket.h"

#include <optional>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "platform/connect.h"
#include "platform/http_errors.h"
#include "platform/tls.h"

namespace platform {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;
using detail::IoWorker;

struct WebSocket::Impl {
    HttpSession session;
    std::string host;
    uint16_t port;
    bool https;
    uint64_t limit = 1048576;
    IoWorker worker;
    std::shared_ptr<asio::ssl::context> tls_context;
    std::optional<websocket::stream<beast::tcp_stream>> plain;
    std::optional<websocket::stream<detail::TlsStream>> tls;
    beast::flat_buffer incoming;

    Impl(const HttpSession& s, std::string h, uint16_t p, bool secure)
        : session(s), host(std::move(h)), port(p), https(secure) {}
    ~Impl() { worker.stop(); }

    bool opened() const { return plain || tls; }

    void cancel() {
        if (tls) beast::get_lowest_layer(*tls).close();
        if (plain) beast::get_lowest_layer(*plain).close();
    }

    template <class F>
    void with_stream(F&& f) {
        if (tls) {
            f(*tls);
        } else {
            f(*plain);
        }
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
    // The streams are made on the worker thread: an abort may already be closing them there.
    bool ignored = false;
    w.worker.run(
        [&](IoWorker::Done done) {
            if (w.https) {
                w.tls_context = detail::tls_client_context();
                if (w.tls_context) w.tls.emplace(w.worker.context(), *w.tls_context);
            } else {
                w.plain.emplace(w.worker.context());
            }
            done({});
        },
        0, {}, ignored);
    if (!w.opened()) {
        error = w.worker.aborted() ? http_error::operation_cancelled : http_error::secure_failure;
        return Upgrade::no_answer;
    }
    bool opened = false;
    if (w.tls) {
        opened = detail::connect_tcp(w.worker, beast::get_lowest_layer(*w.tls), w.host, w.port, timeouts, error) &&
                 detail::handshake_tls(w.worker, w.tls->next_layer(), w.host, timeouts.connect_ms, error);
    } else {
        opened = detail::connect_tcp(w.worker, beast::get_lowest_layer(*w.plain), w.host, w.port, timeouts, error);
    }
    if (!opened) return Upgrade::no_answer;

    bool default_port = w.port == (w.https ? 443 : 80);
    std::string host_field = default_port ? w.host : w.host + ":" + std::to_string(w.port);
    websocket::response_type answer;
    bool timed_out = false;
    error_code ec = w.worker.run(
        [&](IoWorker::Done done) {
            w.with_stream([&](auto& ws) {
                std::string agent = w.session.agent();
                ws.set_option(websocket::stream_base::decorator(
                    [agent](websocket::request_type& request) { request.set(beast::http::field::user_agent, agent); }));
                // The time limits are ours; the stream keeps none of its own.
                websocket::stream_base::timeout none{websocket::stream_base::none(), websocket::stream_base::none(),
                                                     false};
                ws.set_option(none);
                ws.read_message_max(static_cast<size_t>(w.limit));
                ws.auto_fragment(false);
                ws.async_handshake(answer, host_field, path, [done](error_code e) { done(e); });
            });
        },
        timeouts.receive_ms, [&w] { w.cancel(); }, timed_out);
    status = answer.result_int();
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
    bool refused_by_parser = ec.category() == error_code(beast::http::error::bad_version).category() &&
                             ec != beast::http::error::end_of_stream && ec != beast::http::error::partial_message;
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
    error_code ec = w.worker.run(
        [&](IoWorker::Done done) {
            w.with_stream([&](auto& ws) {
                ws.binary(binary);
                ws.async_write(asio::buffer(data), [done](error_code e, size_t) { done(e); });
            });
        },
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
    error_code ec = w.worker.run(
        [&](IoWorker::Done done) {
            w.with_stream([&](auto& ws) {
                w.incoming.clear();
                ws.async_read(w.incoming, [done](error_code e, size_t) { done(e); });
            });
        },
        0, {}, timed_out);
    if (ec) {
        error = detail::error_number(w.worker, ec, false, http_error::connection_error);
        return false;
    }
    w.with_stream([&](auto& ws) { binary = ws.got_binary(); });
    data = beast::buffers_to_string(w.incoming.data());
    return true;
}

void WebSocket::shutdown(uint16_t code) {
    Impl& w = *impl_;
    if (!w.opened()) return;
    bool timed_out = false;
    w.worker.run(
        [&](IoWorker::Done done) {
            w.with_stream([&](auto& ws) {
                if (!ws.is_open()) {
                    done({});
                    return;
                }
                ws.async_close(websocket::close_reason(code), [done](error_code e) { done(e); });
            });
        },
        w.session.timeouts().send_ms, [&w] { w.cancel(); }, timed_out);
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
