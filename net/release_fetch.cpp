#include "net/release_fetch.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/http_session.h"
#include "platform/url.h"

namespace update_check {

namespace {

constexpr size_t answer_cap = 1048576;

answer fetch_http(const std::string& address, const std::string& agent, int timeout_ms, std::atomic<bool>& cancel) {
    answer out;
    platform::Url url;
    if (!platform::crack_url(address, url)) {
        out.error = "a bad address";
        return out;
    }
    platform::HttpSession session(agent, {timeout_ms, timeout_ms, timeout_ms, timeout_ms});
    platform::HttpConnection connection(session, url.host, url.port);
    platform::HttpRequest request(connection, "GET", url.path + url.extra, url.https);
    if (!request.valid()) {
        out.error = "couldn't connect";
        return out;
    }
    request.set_redirects(platform::Redirects::except_https_to_http);
    int error = 0;
    if (!request.send("Accept: application/vnd.github+json\r\n", "", error) || !request.receive_response(error)) {
        out.error = "couldn't connect (error " + std::to_string(error) + ")";
        return out;
    }
    out.status = request.status();
    std::string piece;
    for (;;) {
        // A body cut short is no answer to judge: stopping, failing and overflowing all say so.
        if (cancel.load()) {
            out.status = 0;
            out.error = "the check was stopped";
            return out;
        }
        if (!request.read(piece, error)) {
            out.status = 0;
            out.error = "couldn't connect (error " + std::to_string(error) + ")";
            return out;
        }
        if (piece.empty()) return out;
        if (out.body.size() + piece.size() > answer_cap) {
            out.status = 0;
            out.error = "the answer too long";
            return out;
        }
        out.body += piece;
    }
}

}  // namespace

answer read_file(const std::string& path) {
    answer out;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        out.error = "couldn't read " + path;
        return out;
    }
    char chunk[16384];
    // Reading stops at the cap: a device that never ends (/dev/zero) is cut there too.
    while (out.body.size() < answer_cap) {
        size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        if (got == 0) break;
        out.body.append(chunk, std::min(got, answer_cap - out.body.size()));
    }
    out.status = 200;
    return out;
}

answer fetch(const std::string& address, const std::string& agent, int timeout_ms, std::atomic<bool>& cancel) {
    if (address.size() < 7) return read_file(address);
    if (address.rfind("file://", 0) == 0) return read_file(address.substr(7));
    if (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0) {
        return fetch_http(address, agent, timeout_ms, cancel);
    }
    return read_file(address);
}

}  // namespace update_check
