// One datagram path between this machine and the other player's. The rollback session knows
// only this interface; the online driver picks the concrete link (direct UDP, lobby-arranged,
// simulated) and hands it over. Links are owned through pointers and deleted through the
// virtual destructor.
#pragma once

#include <vector>

namespace qznet {

class Link {
public:
    // Hands one whole datagram to the current path; one that cannot go out is dropped silently.
    virtual void send(const char* data, int length) = 0;
    // True when one datagram was taken: `out` then holds exactly its bytes. False when nothing
    // is waiting or nothing can be delivered now.
    virtual bool receive(std::vector<char>& out) = 0;
    // Settles on the path last heard from: from then on only that path is sent to and listened
    // to. Nothing when already settled or when nothing has been heard yet.
    virtual void lock() = 0;
    virtual ~Link() = default;
};

}  // namespace qznet
