#include "tests/net/turn_server.h"

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "net/stun.h"
#include "tests/net/room_link_fixtures.h"

namespace qz3test {
namespace {

// A UDP port on 127.0.0.1 that was free a moment ago.
int free_udp_port() {
    RawUdp probe;
    return probe.port;
}

}  // namespace

bool TurnServer::start(const std::filesystem::path& folder, std::string& error) {
    // The port was free when it was probed; on a busy machine another test can take it before
    // the server binds it, and the server then never answers: a fresh port is tried.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (start_once(folder, error)) return true;
    return false;
}

bool TurnServer::start_once(const std::filesystem::path& folder, std::string& error) {
    std::filesystem::create_directories(folder);
    port = free_udp_port();
    // Relay ports of this server only, away from the system's ephemeral range.
    std::random_device device;
    const int relay_base = 10000 + int(device() % 300) * 50;
    log = folder / "turn.log";
    const std::vector<std::string> argv = {"turnserver",
                                           "-n",
                                           "--listening-ip=127.0.0.1",
                                           "--listening-port=" + std::to_string(port),
                                           "--relay-ip=127.0.0.1",
                                           "--min-port=" + std::to_string(relay_base),
                                           "--max-port=" + std::to_string(relay_base + 49),
                                           "--lt-cred-mech",
                                           std::string("--user=") + user + ":" + password,
                                           std::string("--realm=") + realm,
                                           "--allow-loopback-peers",
                                           "--no-tls",
                                           "--no-dtls",
                                           "--no-cli",
                                           "--no-tcp",
                                           "--no-tcp-relay",
                                           "--db=" + (folder / "turndb").string(),
                                           "--pidfile=" + (folder / "turn.pid").string(),
                                           "--log-file=" + log.string(),
                                           "--simple-log",
                                           "--no-stdout-log", "--verbose"};
    if (!process_.start(argv, error)) return false;

    // Ready once a Binding is answered.
    RawUdp client;
    qznet::stun::Message binding;
    binding.type = qznet::stun::binding_request;
    for (int i = 0; i < 100; ++i) {
        qznet::stun::new_transaction_id(binding.transaction_id);
        client.send_to(uint16_t(port), qznet::stun::build_request(binding, {}));
        std::vector<uint8_t> answer;
        qznet::stun::Message m;
        if (client.receive(answer, 100) && qznet::stun::parse(answer.data(), answer.size(), m) &&
            m.type == qznet::stun::binding_success)
            return true;
        if (!process_.running()) break;
    }
    error = "turnserver did not answer a Binding";
    stop();
    return false;
}

std::string TurnServer::log_text() const {
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace qz3test
