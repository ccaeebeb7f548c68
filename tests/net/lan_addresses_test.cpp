#include "net/lan_addresses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using platform::NetAdapter;

namespace {

NetAdapter adapter(const std::string& name, std::vector<std::array<uint8_t, 4>> addresses,
                   const std::string& description = "") {
    NetAdapter a;
    a.name = name;
    a.description = description;
    a.up = true;
    for (auto& bytes : addresses) a.addresses.push_back({bytes, true});
    return a;
}

std::vector<std::string> texts(const std::vector<LanAddress>& list) {
    std::vector<std::string> out;
    for (const LanAddress& entry : list) {
        out.push_back(entry.address + (entry.name.empty() ? "" : " on " + entry.name) +
                      (entry.is_virtual ? " (v)" : ""));
    }
    return out;
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() { unsetenv(name_); }

private:
    const char* name_;
};

}  // namespace

TEST(LanAddresses, only_usable_adapters_and_addresses_count) {
    NetAdapter down = adapter("eth1", {{10, 0, 0, 9}});
    down.up = false;
    NetAdapter loop = adapter("lo", {{10, 0, 0, 8}});
    loop.loopback = true;
    NetAdapter tunnel = adapter("sit0", {{10, 0, 0, 7}});
    tunnel.tunnel = true;
    NetAdapter tentative = adapter("eth2", {{10, 0, 0, 6}});
    tentative.addresses[0].preferred = false;
    NetAdapter two = adapter("eth0", {{192, 168, 1, 20}, {192, 168, 1, 21}, {127, 0, 0, 1}, {0, 0, 0, 0}});
    NetAdapter again = adapter("wlan0", {{192, 168, 1, 21}, {169, 254, 1, 1}});
    auto got = lan_addresses_from({down, loop, tunnel, tentative, two, again}, "");
    EXPECT_EQ(texts(got), (std::vector<std::string>{"192.168.1.20 on eth0", "192.168.1.21 on eth0"}));
}

TEST(LanAddresses, link_local_addresses_serve_only_when_nothing_else_does) {
    auto got = lan_addresses_from(
        {adapter("eth0", {{169, 254, 7, 8}, {127, 0, 0, 1}}), adapter("eth1", {{169, 254, 9, 9}})}, "");
    EXPECT_EQ(texts(got), (std::vector<std::string>{"169.254.7.8 on eth0", "169.254.9.9 on eth1"}));
}

TEST(LanAddresses, virtual_adapters_sort_last_unless_preferred) {
    std::vector<NetAdapter> adapters = {
        adapter("vEthernet (Default Switch)", {{172, 20, 0, 1}}),
        adapter("docker0", {{172, 17, 0, 1}}),
        adapter("Ethernet", {{192, 168, 0, 5}}),
        adapter("br-1a2b", {{172, 18, 0, 1}}),
        adapter("myveth0", {{10, 1, 0, 1}}),
        adapter("Local", {{10, 2, 0, 1}}, "Oracle VIRTUALBOX Host-Only"),
        adapter("Other", {{10, 3, 0, 1}}, "hyper-v virtual adapter"),
        adapter("veth12", {{10, 4, 0, 1}}, ""),
    };
    EXPECT_EQ(texts(lan_addresses_from(adapters, "")),
              (std::vector<std::string>{"192.168.0.5 on Ethernet", "10.1.0.1 on myveth0",
                                        "172.20.0.1 on vEthernet (Default Switch) (v)", "172.17.0.1 on docker0 (v)",
                                        "172.18.0.1 on br-1a2b (v)", "10.2.0.1 on Local (v)", "10.3.0.1 on Other (v)",
                                        "10.4.0.1 on veth12 (v)"}));
    auto preferred = lan_addresses_from(adapters, "172.17.0.1");
    ASSERT_FALSE(preferred.empty());
    EXPECT_EQ(preferred[0].address, "172.17.0.1");
    EXPECT_EQ(preferred[1].address, "192.168.0.5");
}

TEST(LanAddresses, the_preferred_address_stands_in_when_no_adapter_has_one) {
    EXPECT_EQ(texts(lan_addresses_from({}, "10.1.2.3")), (std::vector<std::string>{"10.1.2.3"}));
    EXPECT_TRUE(lan_addresses_from({}, "").empty());
}

TEST(LanAddresses, adapter_classes_by_name) {
    EXPECT_TRUE(lan_adapter_class("VMware Network Adapter VMnet8"));
    EXPECT_TRUE(lan_adapter_class("virbr0"));
    EXPECT_TRUE(lan_adapter_class("utun3"));
    EXPECT_TRUE(lan_adapter_class("vEthernet (WSL)"));
    EXPECT_FALSE(lan_adapter_class("Ethernet"));
    EXPECT_FALSE(lan_adapter_class("myveth0"));
    EXPECT_FALSE(lan_adapter_class("eth0"));
    EXPECT_FALSE(lan_adapter_class(""));
}

TEST(LanAddresses, the_test_override_replaces_the_adapters) {
    struct Row {
        const char* value;
        const char* preferred;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"none", "10.9.9.9", {}},
        {"10.0.0.2=Office,300.1.1.1,127.0.0.1=lo,10.0.0.2=Again,169.254.3.4", "", {"10.0.0.2 on Office"}},
        {"169.254.3.4=ll", "", {"169.254.3.4 on ll"}},
        {"10.0.0.2 =Blank,10.0.0.3", "", {"10.0.0.3"}},
        {"10.0.0.4=docker0,10.0.0.5=Wired", "", {"10.0.0.5 on Wired", "10.0.0.4 on docker0 (v)"}},
        {"10.0.0.4=docker0,10.0.0.5=Wired", "10.0.0.4", {"10.0.0.4 on docker0 (v)", "10.0.0.5 on Wired"}},
        {"nonsense,,=x", "10.1.1.1", {}},
    };
    for (const Row& row : rows) {
        ScopedEnv env("QZ3_TEST_LAN", row.value);
        EXPECT_EQ(texts(lan_addresses(row.preferred)), row.expected) << row.value;
    }
}

TEST(LanAddresses, the_machines_own_list_never_holds_loopback) {
    ScopedEnv env("QZ3_TEST_LAN", nullptr);
    auto adapters = platform::list_net_adapters();
    bool loopback_seen = false;
    for (const NetAdapter& a : adapters) loopback_seen = loopback_seen || a.loopback;
    EXPECT_TRUE(loopback_seen) << "the system's adapters should include the loopback one";
    for (const LanAddress& entry : lan_addresses("")) EXPECT_NE(entry.address.rfind("127.", 0), 0u) << entry.address;
}
