// What RoomLink tells about itself: whether and how it settled, and the status line of every
// path it tried, with the relay client's notes and the senders it did not expect.
#include "net/room_link.h"
#include "net/room_link_impl.h"

namespace qznet {

bool RoomLink::settled_on_relay() const {
    const Impl& s = *impl_;
    if (!s.settled) return false;
    return s.settled_via_relay || (!s.peer_relayed_address.empty() && s.peer_relayed_address == s.settled_address);
}

std::string RoomLink::path_text() const {
    const Impl& s = *impl_;
    if (!s.settled) return "no way yet";
    return (s.settled_via_relay ? "through this side's relay to " : "to ") + s.settled_address;
}

void RoomLink::add_note(const std::string& before, const std::string& address, const std::string& after) {
    Impl& s = *impl_;
    if (s.notes.size() >= Impl::max_notes) return;
    const Note note{before, address, after};
    for (const Note& n : s.notes)
        if (n == note) return;
    s.notes.push_back(note);
}

std::string RoomLink::describe(const std::function<std::string(const std::string&)>& mask) const {
    const Impl& s = *impl_;
    static const char* const state_words[] = {"none", "still asking", "ready", "failed"};
    std::string line = "relay ";
    line += state_words[int(s.relay_state)];
    for (const Note& n : s.notes) {
        line += "; " + n.text_before;
        if (!n.address.empty()) line += mask(n.address);
        line += n.text_after;
    }
    for (const auto& [key, c] : s.path_counters) {
        const bool relayed = key.compare(0, 2, "r ") == 0;
        line += relayed ? "; through this side's relay to " : "; to ";
        line += mask(key.substr(2)) + ": sent " + std::to_string(c.sent);
        if (c.failed != 0)
            line += " (" + std::to_string(c.failed) + " failed, error " + std::to_string(c.last_error) + ")";
        line += ", got " + std::to_string(c.got) + " and " + std::to_string(c.knocks) + " knocks";
    }
    if (s.unexpected_count != 0) {
        line += "; " + std::to_string(s.unexpected_count) + " from no one expected (";
        for (size_t i = 0; i < s.unexpected_senders.size(); ++i) {
            if (i) line += ", ";
            line += mask(s.unexpected_senders[i]);
        }
        line += ")";
    }
    return line;
}

}  // namespace qznet
