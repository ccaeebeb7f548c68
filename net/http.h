// HTTPS requests of the online code to the lobby service: the one-shot request, a client that
// keeps its connection to one host, and a GET whose answer is handed over piece by piece. Every
// request carries "Content-Type: application/json"; redirects are never followed. Failures are
// short English texts (the localisation maps them), never exceptions or log lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class HttpConnection;
class HttpSession;
}  // namespace platform

namespace qznet::http {

struct Result {
    int32_t status = 0;  // the answer's HTTP status; 0 when no whole answer came
    std::string body;    // at most the cap; empty for `stream`
    std::string error;   // empty when an answer came whole
};

// The one-shot request: its own session and connection, closed before it returns. `timeout_ms`
// bounds each of resolving, connecting, sending and receiving; `cap` is the longest body kept.
// A body cut short (a failed read, a body past the cap, the program quitting) is an error with
// status 0.
Result request(const std::string& method, const std::string& url, const std::string& body, int32_t timeout_ms,
               uint64_t cap);

// A session and connection kept for the posts of one user to one host and port. One thread at a
// time. The session keeps the time limits of the first request.
class Client {
public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Result request(const std::string& method, const std::string& url, const std::string& body, int32_t timeout_ms,
                   uint64_t cap);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Takes one piece of a streamed answer; false stops the reading.
using ChunkFn = std::function<bool(const char* data, size_t size)>;

// A GET whose body goes to `on_chunk` as it arrives, without a cap. `timeout_ms` bounds
// resolving, connecting and sending, `receive_timeout_ms` the wait for each piece.
Result stream(const std::string& url, const ChunkFn& on_chunk, int32_t timeout_ms, int32_t receive_timeout_ms);

// Sets the process-wide quitting flag and returns what it was: from then on every new request
// answers "quitting" at once and running reads stop.
bool begin_quit();
bool quitting();
// Requests, streams and WebSocket connect threads under way.
int requests_in_flight();

// Shared with the WebSocket.

// Counts one piece of work in `requests_in_flight` for its scope.
class InFlight {
public:
    InFlight();
    ~InFlight();
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

struct Address {
    std::string host;
    uint16_t port = 0;
    bool https = false;
    std::string path;  // with the query and fragment
};
bool crack_url(const std::string& url, Address& out);

// The lobby's session: its user agent, time limits for resolving, connecting and sending, and
// for receiving.
std::unique_ptr<platform::HttpSession> open_session(int32_t timeout_ms, int32_t receive_timeout_ms);

// One request on an open connection; with `on_chunk` the body goes there instead of `body`.
Result send_request(platform::HttpConnection& connection, bool https, const std::string& path,
                    const std::string& method, const std::string& body, uint64_t cap, const ChunkFn& on_chunk);

}  // namespace qznet::http
