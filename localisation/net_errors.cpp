#include "localisation/net_errors.h"

#include <array>
#include <string_view>

#include "localisation/lookup.h"

namespace tr {

namespace {

struct exact_text {
    const char* english;
    const char* id_name;
};

// Tried in this order; each text is the English text of its id.
constexpr exact_text exact_texts[] = {
    {"The game couldn't start from the host's settings.", "NET_HOST_SETTINGS"},
    {"Your opponent couldn't finish connecting.", "NET_OPPONENT_UNFINISHED"},
    {"Couldn't reach the host: check the address, and that the host's game is waiting.", "NET_HOST_UNREACHED"},
    {"The connection to your opponent was lost.", "NET_LOST"},
    {"Connection interrupted", "NET_INTERRUPTED"},
    {"Your opponent is playing another game.", "NET_OPPONENT_OTHER_GAME"},
    {"Your game files (the ROM) aren't the same as your opponent's.", "NET_OPPONENT_OTHER_ROM"},
    {"The host is playing another game.", "NET_HOST_OTHER_GAME"},
    {"Your game files (the ROM) aren't the same as the host's.", "NET_HOST_OTHER_ROM"},
    {"The host couldn't take you.", "NET_HOST_REFUSED"},
    {"The game couldn't start.", "NET_GAME_NOT_STARTED"},
    {"Your opponent left the match.", "NET_OPPONENT_LEFT"},
    {"The game couldn't go back to a frame (rollback).", "NET_ROLLBACK_FAILED"},
    {"You left the match.", "NET_YOU_LEFT"},
    {"Couldn't start the network (Winsock).", "NET_WINSOCK"},
    {"The match's start couldn't be loaded.", "NET_WATCH_START"},
};

struct version_prefix {
    const char* prefix;
    const char* id_name;
};

constexpr version_prefix version_prefixes[] = {
    {"Your opponent has ", "NET_OPPONENT_VERSION"},
    {"The host has ", "NET_HOST_VERSION"},
};

constexpr std::string_view you_have = ", you have ";
constexpr std::string_view same_version = ": you both need the same version.";
constexpr std::string_view desync_prefix = "The match went out of step (a desync) at frame ";
constexpr std::string_view socket_prefix = "Couldn't open a UDP socket: ";
constexpr std::string_view port_prefix = "Couldn't open a port: ";
constexpr std::string_view port_taken_prefix = "Couldn't use port ";
constexpr std::string_view port_taken_middle = " (another program may have it): ";
constexpr std::string_view host_prefix = "Couldn't find ";

// The ids by name, resolved against the English table once.
enum rule_id { desync_at, no_socket, no_port, port_taken, no_host, rule_count };
constexpr const char* rule_names[rule_count] = {
    "NET_DESYNC_AT", "NET_NO_SOCKET", "NET_NO_PORT", "NET_PORT_TAKEN", "NET_NO_HOST",
};

struct resolved_ids {
    std::array<int, std::size(exact_texts)> exact;
    std::array<int, std::size(version_prefixes)> version;
    std::array<int, rule_count> rule;
};

const resolved_ids& ids() {
    static const resolved_ids resolved = [] {
        resolved_ids r{};
        for (std::size_t i = 0; i < r.exact.size(); ++i) r.exact[i] = id_of(exact_texts[i].id_name);
        for (std::size_t i = 0; i < r.version.size(); ++i) r.version[i] = id_of(version_prefixes[i].id_name);
        for (std::size_t i = 0; i < r.rule.size(); ++i) r.rule[i] = id_of(rule_names[i]);
        return r;
    }();
    return resolved;
}

line unknown(const std::string& english) { return line::from_text(english); }

// A line of the id with raw pieces as its arguments; a name missing from the table leaves the
// text untranslated.
line with_args(int id, const std::string& english,
               std::initializer_list<std::pair<const char*, std::string_view>> pieces) {
    if (id < 0) return unknown(english);
    line result;
    result.id = id;
    for (const auto& [name, piece] : pieces) result.args.emplace_back(name, line::from_text(std::string(piece)));
    return result;
}

}  // namespace

line from_net_error(const std::string& english) {
    const std::string_view text = english;
    const resolved_ids& known = ids();

    for (std::size_t i = 0; i < std::size(exact_texts); ++i) {
        if (text == exact_texts[i].english) return with_args(known.exact[i], english, {});
    }

    const std::size_t have = text.find(you_have);
    for (std::size_t i = 0; i < std::size(version_prefixes); ++i) {
        const std::string_view prefix = version_prefixes[i].prefix;
        if (text.starts_with(prefix) && text.ends_with(same_version) && have != std::string_view::npos &&
            have > prefix.size()) {
            const std::size_t mine = have + you_have.size();
            const std::size_t ending = text.size() - same_version.size();
            // "mine" is empty when the ending follows ", you have " directly, or overlaps it.
            const std::string_view mine_piece = mine < ending ? text.substr(mine, ending - mine) : std::string_view();
            return with_args(known.version[i], english,
                             {{"theirs", text.substr(prefix.size(), have - prefix.size())}, {"mine", mine_piece}});
        }
    }

    if (text.empty()) return line();

    if (text.starts_with(desync_prefix) && text.back() == '.' && text.size() > desync_prefix.size()) {
        return with_args(known.rule[desync_at], english,
                         {{"frame", text.substr(desync_prefix.size(), text.size() - 1 - desync_prefix.size())}});
    }
    if (text.starts_with(socket_prefix))
        return with_args(known.rule[no_socket], english, {{"why", text.substr(socket_prefix.size())}});
    if (text.starts_with(port_prefix))
        return with_args(known.rule[no_port], english, {{"why", text.substr(port_prefix.size())}});
    if (text.starts_with(port_taken_prefix)) {
        const std::size_t middle = text.find(port_taken_middle);
        if (middle != std::string_view::npos) {
            const std::size_t port_start = port_taken_prefix.size();
            const std::string_view port =
                middle >= port_start ? text.substr(port_start, middle - port_start) : text.substr(port_start);
            return with_args(known.rule[port_taken], english,
                             {{"port", port}, {"why", text.substr(middle + port_taken_middle.size())}});
        }
    }
    if (text.starts_with(host_prefix) && text.back() == '.' && text.size() > host_prefix.size()) {
        return with_args(known.rule[no_host], english,
                         {{"host", text.substr(host_prefix.size(), text.size() - 1 - host_prefix.size())}});
    }
    return unknown(english);
}

}  // namespace tr
