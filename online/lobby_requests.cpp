#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "net/addresses.h"
#include "net/http.h"
#include "net/http_socket.h"
#include "net/json.h"
#include "online/online.h"

#ifndef QZ3_BUILTIN_LOBBY
#error "QZ3_BUILTIN_LOBBY names the built-in lobby address (may be empty)"
#endif

namespace {

// Process-wide, read by threads that may outlive main: atomics only, which static destruction
// leaves alone.
std::atomic<int32_t> pending_farewells{0};
std::atomic<bool> quitting_flag{false};

constexpr uint64_t lobby_reply_cap = 65536;

void store(Online::Job& job, qznet::http::Result&& result) {
    job.status = result.status;
    job.body = std::move(result.body);
    job.error = std::move(result.error);
}

Online::JobFn post_job(std::string url, std::string body, int timeout_ms) {
    return [url = std::move(url), body = std::move(body), timeout_ms](Online::Job& job) {
        store(job, qznet::http::request("POST", url, body, timeout_ms, lobby_reply_cap));
    };
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

void Online::start_job(JobFn fn) {
    auto job = std::make_shared<Job>();
    lobby_job = job;
    std::thread([job, fn = std::move(fn)] {
        fn(*job);
        job->done.exchange(true);
    }).detach();
}

std::shared_ptr<Online::Fetch> Online::fetch(const std::string& method, const std::string& url, std::string body,
                                             int timeout_ms, uint64_t cap) {
    auto result = std::make_shared<Fetch>();
    std::thread([result, method, url, body = std::move(body), timeout_ms, cap] {
        qznet::http::Result answer = qznet::http::request(method, url, body, timeout_ms, cap);
        result->status = answer.status;
        result->body = std::move(answer.body);
        result->error = std::move(answer.error);
        result->done.exchange(true);
    }).detach();
    return result;
}

void farewell(const std::string& url, const std::string& body) {
    pending_farewells.fetch_add(1);
    std::thread([url, body] {
        qznet::http::request("POST", url, body, 5000, lobby_reply_cap);
        pending_farewells.fetch_sub(1);
    }).detach();
}

int32_t farewells_pending() { return pending_farewells.load(); }

bool online_quitting() { return quitting_flag.load(); }

void farewell_wait(int ms) {
    // The total counts sleeps, not clock time, so a loaded machine cannot cut it short.
    for (int waited = 0; pending_farewells.load() > 0 && waited < ms; waited += 20) sleep_ms(20);
    quitting_flag.exchange(true);
    qznet::http::begin_quit();
    for (int i = 0; i < 120 && qznet::http::requests_in_flight() > 0; ++i) sleep_ms(10);
}

std::string lobby_base_url() {
    const char* from_environment = std::getenv("QZ_LOBBY");
    std::string url = from_environment && *from_environment ? from_environment : QZ3_BUILTIN_LOBBY;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string lobby_address(const OnlineSettings& settings) {
    return settings.lobby.empty() ? lobby_base_url() : settings.lobby;
}

std::string hex64(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

bool parse_json_reply(const char* text, size_t size, qznet::json::Value& out) {
    out = qznet::json::Value();
    return qznet::json::parse(text, size, out);
}

double every_ms(const qznet::json::Value& reply) {
    const qznet::json::Value& every = reply["every"];
    return every.kind == 2 ? std::clamp(every.number, 200.0, 30000.0) : 200.0;
}

std::vector<std::string> announced_addresses(const std::vector<std::string>& own, bool random_search) {
    std::vector<std::string> out;
    for (const std::string& address : own)
        if (!random_search || !qznet::is_private_address(address)) out.push_back(address);
    return out;
}

std::string Online::lobby_head() const {
    return "{\"game\":" + qznet::json::quote(game_id) + ",\"version\":" + qznet::json::quote(version) +
           ",\"content\":\"" + hex64(content_hash) + "\"}";
}

std::string Online::listing_body(const std::string& extra) const {
    const std::vector<std::string> own = room_link ? room_link->own_addresses() : std::vector<std::string>();
    std::string body = lobby_head();
    body.pop_back();  // the head's closing brace
    body += ",\"name\":" + qznet::json::quote(player_name);
    body += ",\"cands\":" + qznet::json::write_strings(announced_addresses(own, random_mode));
    body += ",\"relay\":" + qznet::json::quote(room_link ? room_link->relayed_address() : std::string());
    if (!host_pool.empty()) {
        body += ",\"pool\":" + qznet::json::quote(host_pool);
        body += ",\"accepts\":" + qznet::json::write_strings(accepted_terms);
    }
    body += ",\"watchable\":true";
    if (random_mode) body += settings.quick_listed ? ",\"qm_listed\":true" : ",\"qm_listed\":false";
    return body + extra + "}";
}

void Online::room_ws_drop() {
    // Closing a socket joins its threads: that wait belongs on a thread of its own.
    if (room_ws) std::thread([socket = std::move(room_ws)] {}).detach();
    room_ws.reset();
    room_ws_id.clear();
}

void Online::close_room() {
    room_ws_drop();
    if (!lobby_active || !is_host || room_key.empty()) return;
    farewell(lobby_url + "/v1/close",
             "{\"code\":" + qznet::json::quote(room_code) + ",\"key\":" + qznet::json::quote(room_key) + "}");
    hosted_code = room_code;
    hosted_key = room_key;
    room_key.clear();
}

Online::JobFn host_job(const std::string& lobby_base, const std::string& body) {
    return post_job(lobby_base + "/v1/host", body, 10000);
}

Online::JobFn join_job(const std::string& lobby_base, const std::string& body) {
    return post_job(lobby_base + "/v1/join", body, 10000);
}

Online::JobFn posted_job(const std::string& url, const std::string& body, int timeout_ms) {
    return post_job(url, body, timeout_ms);
}

void farewell_count(int delta) { pending_farewells.fetch_add(delta); }
