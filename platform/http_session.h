// HTTP/1.1 over TCP and TLS: a session (identity and time limits), a connection to one host and
// port that keeps its stream open between requests while the server allows it, and requests on
// a connection whose answers are read piece by piece. Certificates are checked against the
// system's authorities and the host name. Every call blocks its caller, within the time limits.
// Failures are reported as the numbers in platform/http_errors.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Milliseconds for each phase; 0 or below waits without limit.
struct HttpTimeouts {
    int resolve_ms = 0;
    int connect_ms = 0;  // the TCP connect and the TLS handshake
    int send_ms = 0;
    int receive_ms = 0;  // the wait for the answer's head and for each piece of its body
};

enum class Redirects {
    never,                 // a 3xx answer is the answer
    except_https_to_http,  // followed (up to 10) unless it leaves https for http
};

class HttpSession {
public:
    HttpSession(std::string agent, HttpTimeouts timeouts) : agent_(std::move(agent)), timeouts_(timeouts) {}
    const std::string& agent() const { return agent_; }
    const HttpTimeouts& timeouts() const { return timeouts_; }

private:
    std::string agent_;
    HttpTimeouts timeouts_;
};

class HttpRequest;

// One host and port. The stream is opened by the first request and kept for the next one when
// the answer was read to its end and the server keeps the connection alive.
class HttpConnection {
public:
    HttpConnection(const HttpSession& session, std::string host, uint16_t port);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

private:
    friend class HttpRequest;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class HttpRequest {
public:
    // `method` is the verb ("GET", "POST"); `path` the path with its query, as sent.
    HttpRequest(HttpConnection& connection, std::string method, std::string path, bool https);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // False when the verb is not a plain token: such a request is never sent.
    bool valid() const;
    void set_redirects(Redirects policy);

    // Opens the stream when needed and sends the request: `headers` is a block of
    // "Name: value\r\n" lines (Host, User-Agent and Content-Length are added), `body` its bytes.
    bool send(const std::string& headers, const std::string& body, int& error);
    // Reads the head of the answer (following redirects as the policy allows).
    bool receive_response(int& error);
    int status() const;
    // The next piece of the body into `piece` (replaced): true with bytes, true with an empty
    // piece once the body is whole, false with `error` when the body was cut short.
    bool read(std::string& piece, int& error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
