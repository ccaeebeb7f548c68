// This machine's IPv4 addresses that an opponent on the same network could reach, for a player
// who hosts a direct match: adapters that are up and are neither loopback nor tunnels, the
// preferred address first and adapters of virtual machines and containers last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net_adapters.h"

struct LanAddress {
    std::string address;      // dotted decimal, no leading zeros
    std::string name;         // the adapter's name, UTF-8; empty when it has none
    bool is_virtual = false;  // a virtual machine's, a container's or a VPN's adapter
};

// Built afresh at each call; QZ3_TEST_LAN ("none", or "address=name,..." pieces) stands in for
// the adapters. When nothing is found and `preferred` is not empty, `preferred` alone.
std::vector<LanAddress> lan_addresses(const std::string& preferred);

// The same over a given list of adapters (the system's, or a test's).
std::vector<LanAddress> lan_addresses_from(const std::vector<platform::NetAdapter>& adapters,
                                           const std::string& preferred);

// True when an adapter's name or description is that of a virtual adapter.
bool lan_adapter_class(const std::string& name);

// Adds one address to the main list, or to the link-local list for 169.254.x.x; loopback,
// 0.0.0.0 and addresses already listed are dropped.
void lan_add_address(std::vector<LanAddress>& main, std::vector<LanAddress>& link_local, const uint8_t bytes[4],
                     const std::string& name, const std::string& description);
