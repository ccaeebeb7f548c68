// A local coturn on 127.0.0.1 for the room link's tests: a listening port and a relay port range
// of its own, long-term credentials for one test user, loopback peers allowed, no TLS, DTLS or
// CLI, its database, pid file and log in the test's folder. Started and stopped by the object.
#pragma once

#include <filesystem>
#include <string>

#include "tests/net/test_servers.h"

namespace qz3test {

class TurnServer {
public:
    static constexpr const char* user = "qztest";
    static constexpr const char* password = "pw-7f3a9c-secret";
    static constexpr const char* realm = "qz3.test";

    ~TurnServer() { stop(); }
    // Starts turnserver in `folder` and waits (at most 10 s a try, three tries on fresh ports)
    // until it answers a Binding.
    bool start(const std::filesystem::path& folder, std::string& error);
    // Stops it by its pid and waits for it to exit.
    void stop() { process_.stop(); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }
    std::string log_text() const;

    int port = 0;
    std::filesystem::path log;

private:
    bool start_once(const std::filesystem::path& folder, std::string& error);

    ChildProcess process_;
};

}  // namespace qz3test
