#include "platform/net_adapters.h"

#include <cstring>
#include <map>

#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

class NetlinkSocket {
public:
    NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
        if (fd_ >= 0) {
            timeval limit{2, 0};
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        }
    }
    ~NetlinkSocket() {
        if (fd_ >= 0) close(fd_);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    // Sends one dump request and hands each answering message to `each`. False when the
    // exchange failed.
    template <class Each>
    bool dump(uint16_t type, unsigned char family, Each&& each) {
        if (fd_ < 0) return false;
        struct {
            nlmsghdr header;
            rtgenmsg body;
        } request{};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = type;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = ++sequence_;
        request.body.rtgen_family = family;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (sendto(fd_, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
            return false;
        }
        std::vector<char> space(65536);
        char* buffer = space.data();
        for (;;) {
            ssize_t got = recv(fd_, buffer, space.size(), 0);
            if (got <= 0) return false;
            size_t left = static_cast<size_t>(got);
            for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
                 message = NLMSG_NEXT(message, left)) {
                if (message->nlmsg_seq != sequence_) continue;
                if (message->nlmsg_type == NLMSG_DONE) return true;
                if (message->nlmsg_type == NLMSG_ERROR) return false;
                each(message);
            }
        }
    }

private:
    int fd_;
    uint32_t sequence_ = 0;
};

bool tunnel_type(unsigned type) {
    return type == ARPHRD_TUNNEL || type == ARPHRD_TUNNEL6 || type == ARPHRD_SIT || type == ARPHRD_IPGRE ||
           type == ARPHRD_IP6GRE;
}

std::string kind_of(rtattr* linkinfo) {
    int left = RTA_PAYLOAD(linkinfo);
    for (auto* attribute = reinterpret_cast<rtattr*>(RTA_DATA(linkinfo)); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == IFLA_INFO_KIND) {
            const char* text = static_cast<const char*>(RTA_DATA(attribute));
            return std::string(text, strnlen(text, RTA_PAYLOAD(attribute)));
        }
    }
    return {};
}

}  // namespace

std::vector<NetAdapter> list_net_adapters() {
    NetlinkSocket netlink;
    std::vector<NetAdapter> adapters;
    std::map<int, size_t> by_index;
    bool links = netlink.dump(RTM_GETLINK, AF_UNSPEC, [&](nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWLINK || message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
        auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(message));
        NetAdapter adapter;
        adapter.up = (info->ifi_flags & IFF_UP) && (info->ifi_flags & IFF_RUNNING);
        adapter.loopback = (info->ifi_flags & IFF_LOOPBACK) || info->ifi_type == ARPHRD_LOOPBACK;
        adapter.tunnel = tunnel_type(info->ifi_type);
        int left = static_cast<int>(IFLA_PAYLOAD(message));
        for (auto* attribute = IFLA_RTA(info); RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
            if (attribute->rta_type == IFLA_IFNAME) {
                const char* text = static_cast<const char*>(RTA_DATA(attribute));
                adapter.name.assign(text, strnlen(text, RTA_PAYLOAD(attribute)));
            } else if (attribute->rta_type == IFLA_LINKINFO) {
                adapter.description = kind_of(attribute);
            }
        }
        by_index[info->ifi_index] = adapters.size();
        adapters.push_back(std::move(adapter));
    });
    if (!links) return {};
    bool addresses = netlink.dump(RTM_GETADDR, AF_INET, [&](nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWADDR || message->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return;
        auto* info = static_cast<ifaddrmsg*>(NLMSG_DATA(message));
        auto adapter = by_index.find(static_cast<int>(info->ifa_index));
        if (info->ifa_family != AF_INET || adapter == by_index.end()) return;
        uint32_t flags = info->ifa_flags;
        const uint8_t* local = nullptr;
        const uint8_t* peer = nullptr;
        int left = static_cast<int>(IFA_PAYLOAD(message));
        for (auto* attribute = IFA_RTA(info); RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
            if (attribute->rta_type == IFA_FLAGS && RTA_PAYLOAD(attribute) >= 4) {
                std::memcpy(&flags, RTA_DATA(attribute), 4);
            } else if (attribute->rta_type == IFA_LOCAL && RTA_PAYLOAD(attribute) >= 4) {
                local = static_cast<const uint8_t*>(RTA_DATA(attribute));
            } else if (attribute->rta_type == IFA_ADDRESS && RTA_PAYLOAD(attribute) >= 4) {
                peer = static_cast<const uint8_t*>(RTA_DATA(attribute));
            }
        }
        // On a point-to-point link IFA_ADDRESS is the far end; the machine's own is IFA_LOCAL.
        const uint8_t* own = local ? local : peer;
        if (!own) return;
        AdapterAddress address;
        std::memcpy(address.bytes.data(), own, 4);
        address.preferred = !(flags & (IFA_F_TENTATIVE | IFA_F_DEPRECATED | IFA_F_DADFAILED));
        adapters[adapter->second].addresses.push_back(address);
    });
    if (!addresses) return {};
    return adapters;
}

}  // namespace platform
