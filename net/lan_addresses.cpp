#include "net/lan_addresses.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const contained_names[] = {"vethernet", "virtualbox", "vmware",  "vmnet",
                                       "docker",    "wsl",        "hyper-v", "vbox"};
const char* const leading_names[] = {"virbr", "veth", "br-", "lxcbr", "lxdbr", "cni", "flannel", "podman", "utun"};

// The final choice and order, shared by the adapters and the test override.
std::vector<LanAddress> finish(std::vector<LanAddress>& main, std::vector<LanAddress>& link_local,
                               const std::string& preferred, bool from_override) {
    std::vector<LanAddress> result = main.empty() ? link_local : main;
    if (result.empty() && !from_override && !preferred.empty()) {
        result.push_back({preferred, std::string(), false});
    }
    std::stable_sort(result.begin(), result.end(), [&](const LanAddress& a, const LanAddress& b) {
        bool a_preferred = a.address == preferred;
        bool b_preferred = b.address == preferred;
        if (a_preferred != b_preferred) return a_preferred;
        if (a_preferred) return false;
        return !a.is_virtual && b.is_virtual;
    });
    return result;
}

// "a.b.c.d" with nothing after the fourth number and each number at most 255.
bool read_address(const std::string& text, uint8_t bytes[4]) {
    unsigned n[4];
    char after;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &n[0], &n[1], &n[2], &n[3], &after) != 4) return false;
    for (int i = 0; i < 4; ++i) {
        if (n[i] > 255) return false;
        bytes[i] = static_cast<uint8_t>(n[i]);
    }
    return true;
}

}  // namespace

bool lan_adapter_class(const std::string& name) {
    if (name.empty()) return false;
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const char* part : contained_names) {
        if (lower.find(part) != std::string::npos) return true;
    }
    for (const char* start : leading_names) {
        if (lower.rfind(start, 0) == 0) return true;
    }
    return false;
}

void lan_add_address(std::vector<LanAddress>& main, std::vector<LanAddress>& link_local, const uint8_t bytes[4],
                     const std::string& name, const std::string& description) {
    if (bytes[0] == 127) return;
    if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0) return;
    std::vector<LanAddress>& list = bytes[0] == 169 && bytes[1] == 254 ? link_local : main;
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    for (const LanAddress& entry : list) {
        if (entry.address == text) return;
    }
    bool is_virtual = lan_adapter_class(name) || lan_adapter_class(description);
    list.push_back({text, name, is_virtual});
}

std::vector<LanAddress> lan_addresses_from(const std::vector<platform::NetAdapter>& adapters,
                                           const std::string& preferred) {
    std::vector<LanAddress> main, link_local;
    for (const platform::NetAdapter& adapter : adapters) {
        if (!adapter.up || adapter.loopback || adapter.tunnel) continue;
        for (const platform::AdapterAddress& address : adapter.addresses) {
            if (!address.preferred) continue;
            lan_add_address(main, link_local, address.bytes.data(), adapter.name, adapter.description);
        }
    }
    return finish(main, link_local, preferred, false);
}

std::vector<LanAddress> lan_addresses(const std::string& preferred) {
    const char* test = std::getenv("QZ3_TEST_LAN");
    if (!test || !*test) return lan_addresses_from(platform::list_net_adapters(), preferred);

    std::vector<LanAddress> main, link_local;
    std::string value = test;
    if (value != "none") {
        size_t start = 0;
        for (;;) {
            size_t comma = value.find(',', start);
            std::string piece = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            size_t equals = piece.find('=');
            std::string name = equals == std::string::npos ? std::string() : piece.substr(equals + 1);
            uint8_t bytes[4];
            if (read_address(piece.substr(0, equals), bytes)) lan_add_address(main, link_local, bytes, name, "");
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return finish(main, link_local, preferred, true);
}
