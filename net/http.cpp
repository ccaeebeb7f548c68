#include "net/http.h"

#include <atomic>

#include "platform/http_session.h"
#include "platform/url.h"

namespace qznet::http {

namespace {

std::atomic<bool> quitting_flag{false};
std::atomic<int32_t> in_flight{0};

const char* const user_agent = "DIZiviri";
const char* const json_header = "Content-Type: application/json\r\n";

std::string unreachable(int error) { return "couldn't reach the online service (error " + std::to_string(error) + ")"; }

}  // namespace

bool begin_quit() { return quitting_flag.exchange(true); }
bool quitting() { return quitting_flag.load(); }
int requests_in_flight() { return in_flight.load(); }

InFlight::InFlight() { in_flight.fetch_add(1); }
InFlight::~InFlight() { in_flight.fetch_sub(1); }

bool crack_url(const std::string& url, Address& out) {
    platform::Url parts;
    if (!platform::crack_url(url, parts)) return false;
    out.host = parts.host;
    out.port = parts.port;
    out.https = parts.https;
    out.path = parts.path + parts.extra;
    return true;
}

std::unique_ptr<platform::HttpSession> open_session(int32_t timeout_ms, int32_t receive_timeout_ms) {
    return std::make_unique<platform::HttpSession>(
        user_agent, platform::HttpTimeouts{timeout_ms, timeout_ms, timeout_ms, receive_timeout_ms});
}

Result send_request(platform::HttpConnection& connection, bool https, const std::string& path,
                    const std::string& method, const std::string& body, uint64_t cap, const ChunkFn& on_chunk) {
    Result result;
    platform::HttpRequest request(connection, method, path, https);
    if (!request.valid()) {
        result.error = "couldn't reach the online service";
        return result;
    }
    request.set_redirects(platform::Redirects::never);
    int error = 0;
    if (!request.send(json_header, body, error) || !request.receive_response(error)) {
        result.error = unreachable(error);
        return result;
    }
    result.status = request.status();
    // Whatever cuts the body short makes the answer unusable, and it says so: the callers judge
    // answers by their status.
    auto cut_short = [&result](std::string why) {
        result.status = 0;
        result.error = std::move(why);
        return result;
    };
    std::string piece;
    for (;;) {
        if (quitting()) return cut_short("quitting");
        if (!request.read(piece, error)) return cut_short(unreachable(error));
        if (piece.empty()) return result;
        if (on_chunk) {
            if (!on_chunk(piece.data(), piece.size())) return result;
            continue;
        }
        if (result.body.size() + piece.size() > cap) return cut_short("the answer too long");
        result.body += piece;
    }
}

namespace {

// What every request does first: none starts while quitting, a started one counts as in flight
// until `send` returns, and an address that does not parse never reaches the network.
template <class Send>
Result checked_request(const std::string& url, Send&& send) {
    Result result;
    if (quitting()) {
        result.error = "quitting";
        return result;
    }
    InFlight counted;
    Address address;
    if (!crack_url(url, address)) {
        result.error = "a bad address for the online service";
        return result;
    }
    return send(address);
}

// A request on a session and connection of its own, closed before it returns.
Result one_shot(const std::string& method, const std::string& url, const std::string& body, int32_t timeout_ms,
                int32_t receive_timeout_ms, uint64_t cap, const ChunkFn& on_chunk) {
    return checked_request(url, [&](const Address& address) {
        Result result;
        auto session = open_session(timeout_ms, receive_timeout_ms);
        if (!session) {
            result.error = "Windows' HTTP couldn't start";
            return result;
        }
        platform::HttpConnection connection(*session, address.host, address.port);
        return send_request(connection, address.https, address.path, method, body, cap, on_chunk);
    });
}

}  // namespace

Result request(const std::string& method, const std::string& url, const std::string& body, int32_t timeout_ms,
               uint64_t cap) {
    return one_shot(method, url, body, timeout_ms, timeout_ms, cap, nullptr);
}

struct Client::Impl {
    std::unique_ptr<platform::HttpSession> session;
    std::unique_ptr<platform::HttpConnection> connection;
    std::string host;
    uint16_t port = 0;
};

Client::Client() : impl_(std::make_unique<Impl>()) {}

Client::~Client() {
    impl_->connection.reset();
    impl_->session.reset();
}

Result Client::request(const std::string& method, const std::string& url, const std::string& body, int32_t timeout_ms,
                       uint64_t cap) {
    return checked_request(url, [&](const Address& address) {
        Result result;
        Impl& c = *impl_;
        if (c.connection && (c.host != address.host || c.port != address.port)) c.connection.reset();
        if (!c.connection) {
            if (!c.session) c.session = open_session(timeout_ms, timeout_ms);
            c.host = address.host;
            c.port = address.port;
            if (!c.session) {
                result.error = "couldn't reach the online service";
                return result;
            }
            c.connection = std::make_unique<platform::HttpConnection>(*c.session, address.host, address.port);
        }
        return send_request(*c.connection, address.https, address.path, method, body, cap, nullptr);
    });
}

Result stream(const std::string& url, const ChunkFn& on_chunk, int32_t timeout_ms, int32_t receive_timeout_ms) {
    // An empty callback still streams: the pieces are read and dropped.
    ChunkFn each = on_chunk ? on_chunk : ChunkFn([](const char*, size_t) { return true; });
    return one_shot("GET", url, "", timeout_ms, receive_timeout_ms, 0, each);
}

}  // namespace qznet::http
