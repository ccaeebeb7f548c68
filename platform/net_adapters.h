// The machine's network adapters and their IPv4 addresses, as the system lists them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct AdapterAddress {
    std::array<uint8_t, 4> bytes{};  // network order, first byte first
    bool preferred = true;           // false while tentative, deprecated or found duplicate
};

struct NetAdapter {
    std::string name;         // the interface's name, UTF-8
    std::string description;  // the kind of link when the system names one ("veth", "bridge"), else empty
    bool up = false;          // administratively up and carrying traffic
    bool loopback = false;
    bool tunnel = false;                    // an IP-in-IP, GRE or IPv6-in-IPv4 tunnel
    std::vector<AdapterAddress> addresses;  // in the system's order
};

// In the system's order of interfaces. An empty list when the system cannot be asked.
std::vector<NetAdapter> list_net_adapters();

}  // namespace platform
