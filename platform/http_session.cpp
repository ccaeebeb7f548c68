#include "platform/http_session.h"

#include <cctype>
#include <limits>
#include <optional>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>

#include "platform/error_number.h"
#include "platform/http_errors.h"
#include "platform/http_stream.h"
#include "platform/tls.h"
#include "platform/url.h"

namespace platform {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::system::error_code;
using detail::IoWorker;

namespace {

constexpr size_t piece_size = 65536;
constexpr int max_redirects = 10;

// Bytes that may not stand raw in a request line are sent percent-encoded.
std::string request_target(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The number for a failed read of the answer: a message that stopped early or a reset is a
// connection error, anything the parser refused is an invalid answer.
int read_error(IoWorker& worker, const error_code& ec, bool timed_out) {
    error_code partial = http::error::partial_message;
    bool refused =
        ec.category() == partial.category() && ec != http::error::partial_message && ec != http::error::end_of_stream;
    return detail::error_number(worker, ec, timed_out,
                                refused ? http_error::invalid_server_response : http_error::connection_error);
}

bool redirect_status(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where a Location value points, from the address that answered with it.
bool resolve_location(const std::string& location, const Url& from, Url& to) {
    if (crack_url(location, to)) return true;
    std::string scheme = from.https ? "https:" : "http:";
    std::string origin = scheme + "//" + from.host + ":" + std::to_string(from.port);
    if (location.rfind("//", 0) == 0) return crack_url(scheme + location, to);
    if (!location.empty() && location[0] == '/') return crack_url(origin + location, to);
    std::string folder = from.path.substr(0, from.path.rfind('/') + 1);
    return crack_url(origin + folder + location, to);
}

}  // namespace

struct HttpConnection::Impl {
    HttpSession session;
    std::string host;
    uint16_t port;
    IoWorker worker;
    std::shared_ptr<asio::ssl::context> tls_context;
    std::unique_ptr<detail::HttpStream> stream;
    beast::flat_buffer buffer;
    bool open = false;
    bool open_https = false;

    Impl(const HttpSession& s, std::string h, uint16_t p) : session(s), host(std::move(h)), port(p) {}
    // The stream must not go while the worker thread may still touch it.
    ~Impl() { worker.stop(); }

    void close() {
        stream.reset();
        buffer.clear();
        open = false;
    }

    bool ensure_open(bool https, bool& reused, int& error) {
        reused = open && open_https == https;
        if (reused) return true;
        close();
        if (!https) {
            stream = detail::make_plain_http_stream(worker.context());
        } else {
            if (!tls_context) tls_context = detail::tls_client_context();
            if (!tls_context) {
                error = http_error::secure_failure;
                return false;
            }
            stream = detail::make_tls_http_stream(worker.context(), tls_context);
        }
        if (!stream->connect(worker, host, port, session.timeouts(), error)) {
            close();
            return false;
        }
        open = true;
        open_https = https;
        return true;
    }

    void cancel() {
        if (stream) stream->cancel();
    }
};

HttpConnection::HttpConnection(const HttpSession& session, std::string host, uint16_t port)
    : impl_(std::make_unique<Impl>(session, std::move(host), port)) {}

HttpConnection::~HttpConnection() = default;

struct HttpRequest::Impl {
    HttpConnection::Impl* connection;
    std::unique_ptr<HttpConnection> redirected;  // a connection of its own after a redirect elsewhere
    std::string method;
    std::string path;
    bool https;
    Redirects policy = Redirects::never;
    std::string headers;
    std::string body;
    std::optional<detail::HttpResponseParser> parser;
    std::vector<char> piece;
    bool in_use = false;  // a request went out on the connection's stream
    bool reused = false;
    bool body_done = false;
    int status = 0;

    ~Impl() {
        // A stream whose answer was not read to its end cannot carry the next request.
        if (in_use && !(parser && parser->is_done() && parser->keep_alive())) connection->close();
    }

    bool write(int& error) {
        detail::HttpRequestMessage request;
        request.method_string(method);
        request.target(request_target(path));
        request.version(11);
        bool default_port = connection->port == (https ? 443 : 80);
        request.set(http::field::host,
                    default_port ? connection->host : connection->host + ":" + std::to_string(connection->port));
        request.set(http::field::user_agent, connection->session.agent());
        size_t at = 0;
        while (at < headers.size()) {
            size_t end = headers.find("\r\n", at);
            if (end == std::string::npos) end = headers.size();
            std::string line = headers.substr(at, end - at);
            at = end + 2;
            size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0) continue;
            size_t value_at = line.find_first_not_of(' ', colon + 1);
            request.set(line.substr(0, colon), value_at == std::string::npos ? "" : line.substr(value_at));
        }
        request.body() = body;
        request.prepare_payload();
        if (body.empty()) request.content_length(0);

        IoWorker& worker = connection->worker;
        bool timed_out = false;
        error_code ec = worker.run([&](IoWorker::Done done) { connection->stream->async_write(request, done); },
                                   connection->session.timeouts().send_ms, [this] { connection->cancel(); }, timed_out);
        if (ec || timed_out) {
            error = detail::error_number(worker, ec, timed_out, http_error::connection_error);
            connection->close();
            return false;
        }
        return true;
    }

    bool open_and_write(int& error) {
        in_use = true;
        return connection->ensure_open(https, reused, error) && write(error);
    }

    bool read_head(int& error) {
        IoWorker& worker = connection->worker;
        for (;;) {
            parser.emplace();
            // No limit of the parser's own: the callers cap the body. (An empty optional here
            // would be taken as a limit of nothing.)
            parser->body_limit(std::numeric_limits<std::uint64_t>::max());
            parser->header_limit(64 * 1024);
            bool timed_out = false;
            error_code ec = worker.run(
                [&](IoWorker::Done done) { connection->stream->async_read_header(connection->buffer, *parser, done); },
                connection->session.timeouts().receive_ms, [this] { connection->cancel(); }, timed_out);
            if (ec || timed_out) {
                bool nothing_came = ec == http::error::end_of_stream || ec == asio::error::connection_reset ||
                                    ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
                if (ec == http::error::end_of_stream) {
                    error = http_error::invalid_server_response;
                } else {
                    error = read_error(worker, ec, timed_out);
                }
                connection->close();
                // A kept stream may have been closed by the server while it lay idle: the
                // request goes once more on a fresh one.
                if (reused && nothing_came && !timed_out && !worker.aborted()) {
                    reused = false;
                    if (!open_and_write(error)) return false;
                    continue;
                }
                return false;
            }
            status = parser->get().result_int();
            reused = false;
            if (status >= 100 && status < 200 && status != 101) continue;  // interim answers
            return true;
        }
    }

    bool follow(Url& from, int& error) {
        for (int hops = 0;; ++hops) {
            if (policy == Redirects::never || !redirect_status(status)) return true;
            auto location = parser->get().find(http::field::location);
            if (location == parser->get().end()) return true;
            Url to;
            if (!resolve_location(std::string(location->value()), from, to)) {
                error = http_error::redirect_failed;
                return false;
            }
            if (from.https && !to.https) return true;
            if (hops == max_redirects) {
                error = http_error::redirect_failed;
                return false;
            }
            connection->close();
            if (to.host != connection->host || to.port != connection->port) {
                HttpSession session = connection->session;
                redirected = std::make_unique<HttpConnection>(session, to.host, to.port);
                connection = redirected->impl_.get();
            }
            if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
                method = "GET";
                body.clear();
            }
            path = to.path + to.extra;
            https = to.https;
            from = to;
            if (!open_and_write(error) || !read_head(error)) return false;
        }
    }
};

HttpRequest::HttpRequest(HttpConnection& connection, std::string method, std::string path, bool https)
    : impl_(std::make_unique<Impl>()) {
    impl_->connection = connection.impl_.get();
    impl_->method = std::move(method);
    impl_->path = std::move(path);
    impl_->https = https;
}

HttpRequest::~HttpRequest() = default;

bool HttpRequest::valid() const {
    if (impl_->method.empty()) return false;
    for (unsigned char c : impl_->method) {
        if (c < 'A' || c > 'Z') return false;
    }
    return true;
}

void HttpRequest::set_redirects(Redirects policy) { impl_->policy = policy; }

bool HttpRequest::send(const std::string& headers, const std::string& body, int& error) {
    if (!valid()) {
        error = http_error::invalid_url;
        return false;
    }
    impl_->headers = headers;
    impl_->body = body;
    return impl_->open_and_write(error);
}

bool HttpRequest::receive_response(int& error) {
    if (!impl_->read_head(error)) return false;
    Url from;
    from.host = impl_->connection->host;
    from.port = impl_->connection->port;
    from.https = impl_->https;
    size_t query = impl_->path.find_first_of("?#");
    from.path = impl_->path.substr(0, query);
    return impl_->follow(from, error);
}

int HttpRequest::status() const { return impl_->status; }

bool HttpRequest::read(std::string& piece, int& error) {
    piece.clear();
    Impl& r = *impl_;
    if (!r.parser) {
        error = http_error::connection_error;
        return false;
    }
    if (r.body_done || r.parser->is_done()) {
        r.body_done = true;
        return true;
    }
    // A failed read closed the stream: the rest of the body cannot come.
    if (!r.connection->stream) {
        error = http_error::connection_error;
        return false;
    }
    IoWorker& worker = r.connection->worker;
    r.piece.resize(piece_size);
    while (piece.empty()) {
        auto& body = r.parser->get().body();
        body.data = r.piece.data();
        body.size = r.piece.size();
        bool timed_out = false;
        error_code ec = worker.run(
            [&](IoWorker::Done done) { r.connection->stream->async_read_some(r.connection->buffer, *r.parser, done); },
            r.connection->session.timeouts().receive_ms, [&r] { r.connection->cancel(); }, timed_out);
        if (ec == http::error::need_buffer) ec = {};
        // A TLS peer that ends a body delimited by the close without saying goodbye first still
        // ended the body.
        if (ec == asio::ssl::error::stream_truncated && r.parser->need_eof()) r.parser->put_eof(ec);
        size_t got = r.piece.size() - body.size;
        if (ec || timed_out) {
            error = read_error(worker, ec, timed_out);
            r.connection->close();
            return false;
        }
        piece.assign(r.piece.data(), got);
        if (r.parser->is_done()) {
            if (!r.parser->keep_alive()) r.connection->close();
            if (piece.empty()) r.body_done = true;
            return true;
        }
    }
    return true;
}

}  // namespace platform
