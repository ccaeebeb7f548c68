#include <algorithm>

#include "net/addresses.h"
#include "net/http.h"
#include "net/json.h"
#include "online/online.h"

#ifndef QZ3_STUN_HOST
#error "QZ3_STUN_HOST names the public STUN server (may be empty)"
#endif

namespace {

constexpr uint16_t stun_port = 3478;

uint16_t port_of(const qznet::json::Value& port) {
    if (port.kind != 2 || !(port.number > 0)) return 0;
    return static_cast<uint16_t>(std::min(port.number, 65535.0));
}

}  // namespace

std::string Online::builtin_stun_host() { return QZ3_STUN_HOST; }

Online::JobFn Online::gather(const std::string& lobby_base, const std::string& head, const std::string& stun_host) {
    // Everything that may wait on the network, the name look-ups too, runs on the job's thread.
    return [url = lobby_base + "/v1/turn", head, stun_host](Job& job) {
        if (!stun_host.empty()) job.stun = qznet::resolve_address(stun_host, stun_port);
        qznet::http::Result answer = qznet::http::request("POST", url, head, 8000, 65536);
        job.status = answer.status;
        job.body = std::move(answer.body);
        job.error = std::move(answer.error);
        qznet::json::Value reply;
        if (job.status != 200 || !parse_json_reply(job.body.data(), job.body.size(), reply)) return;
        job.country = reply["country"].str();
        const qznet::json::Value& servers = reply["servers"];
        if (servers.kind != 4) return;
        for (const qznet::json::Value& server : servers.items) {
            const uint16_t port = port_of(server["port"]);
            const std::string host = server["host"].str();
            const std::string address = host.empty() ? std::string() : qznet::resolve_address(host, port);
            if (address.empty()) continue;
            job.turn = address;
            job.user = server["username"].str();
            job.credential = server["credential"].str();
            return;
        }
    };
}
