// stun-probe SERVER:PORT [USER PASSWORD]: one room link asks a STUN server for this side's public
// address and, with credentials, allocates a relayed address on it as a TURN relay, for tests and
// reviewers. Prints the addresses and the link's status line (never the password); exits 0 when
// the public address was learnt and, with credentials, the relay is ready.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "net/addresses.h"
#include "net/room_link.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: stun-probe SERVER:PORT [USER PASSWORD]\n");
        return 2;
    }
    const std::string given = argv[1];
    const size_t colon = given.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(given.c_str() + colon + 1);
    if (port < 1 || port > 65535) {
        std::fprintf(stderr, "stun-probe: %s has no port\n", given.c_str());
        return 2;
    }
    const std::string server = qznet::resolve_address(qznet::host_part(given), uint16_t(port));
    if (server.empty()) {
        std::fprintf(stderr, "stun-probe: couldn't find %s\n", given.c_str());
        return 1;
    }

    qznet::RoomLink link;
    link.set_allow_loopback(true);
    std::string error;
    if (!link.open(0, error)) {
        std::fprintf(stderr, "stun-probe: %s\n", error.c_str());
        return 1;
    }
    const bool with_relay = argc == 4;
    link.ask_public_address(server);
    if (with_relay) link.use_relay(server, argv[2], argv[3]);

    // The link gives up by itself within a few seconds; this only bounds the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<char> ignored;
    while (!link.gathered() && std::chrono::steady_clock::now() < deadline) {
        link.receive(ignored);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string public_address = link.public_address();
    std::printf("server: %s\n", server.c_str());
    std::printf("public address: %s\n", public_address.empty() ? "(none)" : public_address.c_str());
    if (with_relay) {
        const std::string relayed = link.relayed_address();
        std::printf("relayed address: %s\n", relayed.empty() ? "(none)" : relayed.c_str());
        std::printf("status: %s\n", link.describe([](const std::string& a) { return a; }).c_str());
    }
    std::fflush(stdout);
    const bool ok = !public_address.empty() && (!with_relay || !link.relayed_address().empty());
    return ok ? 0 : 1;
}
