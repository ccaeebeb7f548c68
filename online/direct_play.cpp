// Direct play without the lobby: one side hosts on a UDP port and the other joins its address.
#include <algorithm>
#include <cstdlib>

#include "net/host_settings.h"
#include "net/udp_link.h"
#include "online/direct_address.h"
#include "online/online.h"
#include "online/online_texts.h"

namespace {

constexpr int default_port = 7700;

}  // namespace

DirectAddress read_direct_address(const std::string& text) {
    DirectAddress out;
    if (!text.empty() && text[0] == '[') {
        out.bracketed = out.port_form = true;
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            out.bracket_missing = true;
            return out;
        }
        out.host = text.substr(1, close - 1);
        if (close + 2 < text.size() && text[close + 1] == ':') out.port = std::atoi(text.c_str() + close + 2);
        return out;
    }
    const size_t colon = text.find(':');
    if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
        out.port_form = true;
        out.host = text.substr(0, colon);
        out.port = std::atoi(text.c_str() + colon + 1);
        return out;
    }
    out.host = text;
    return out;
}

void Online::direct_start(const OnlineSettings& from, bool hosting) {
    stop();
    last_match = LastMatch{};
    status_line.clear();
    status_kind = 0;
    opponent_name.clear();
    join_failure.clear();
    random_mode = false;
    lobby_ticket.clear();
    own_country.clear();
    opponent_country.clear();
    last_activity = hosting ? 3 : 4;
    join_deadline_ms = 0;
    settings = from;
    is_host = hosting;
    auto_delay = from.delay < 0;
    delay_reported = false;
}

bool Online::host_direct(const OnlineSettings& from, tr::line& error) {
    direct_start(from, true);
    direct_port = std::clamp(from.port, 1024, 65535);
    local_addresses = lan_addresses(qznet::lan_address());
    direct_status = local_addresses.empty() ? std::string() : local_addresses.front().address;
    const bool ok = host_on_port(error);
    if (ok) {
        std::string list;
        for (const LanAddress& entry : local_addresses) {
            if (!list.empty()) list += ", ";
            list += entry.address;
            if (!entry.name.empty()) list += " on " + entry.name;
        }
        if (list.empty()) list = "no network address";
        online_log("hosting on UDP port " + std::to_string(direct_port) + " (" + list + ")");
    }
    return ok;
}

bool Online::host_on_port(tr::line& error) {
    end_session();
    auto link = std::make_unique<qznet::UdpLink>();
    udp_link.reset();
    std::string text;
    const bool ok = link->host(uint16_t(direct_port), text);
    udp_link = std::move(link);
    if (!ok) {
        error = tr::line::from_text(text);
        udp_link.reset();
        return false;
    }
    if (adapter.wait_idle) adapter.wait_idle();
    player_name = settings.name;
    log_terms("", "");
    start_direct_session(true);
    mode = 1;
    return true;
}

bool Online::join_direct(const OnlineSettings& from, tr::line& error) {
    direct_start(from, false);
    const DirectAddress address = read_direct_address(from.address);
    if (from.address.empty()) {
        error = tr::line(tr::ADDR_TYPE_FIRST);
        return false;
    }
    if (address.bracket_missing) {
        error = tr::line(tr::ADDR_NO_BRACKET);
        return false;
    }
    if (address.port_form) {
        if (address.host.empty()) {
            error = tr::line(tr::ADDR_TYPE_FIRST);
            return false;
        }
        if (address.port < 1 || address.port > 65535) {
            error = tr::line(tr::ADDR_BAD_PORT);
            return false;
        }
    }

    auto link = std::make_unique<qznet::UdpLink>();
    udp_link.reset();
    std::string text;
    const bool ok = link->join(address.host, uint16_t(address.port), text);
    udp_link = std::move(link);
    if (!ok) {
        error = tr::line::from_text(text);
        udp_link.reset();
        return false;
    }
    // The guest's start waits for the game thread too: the session's start touches the board.
    if (adapter.wait_idle) adapter.wait_idle();
    player_name = settings.name;
    log_terms("", "");
    start_direct_session(false);
    join_address = address.host + (address.port != default_port ? ":" + std::to_string(address.port) : "");
    mode = 2;
    online_log("joining " + address.host + ", port " + std::to_string(address.port));
    return true;
}

void Online::start_direct_session(bool hosting) {
    desync_test();
    qznet::Session::Options options = session_options(settings);
    options.session_id = 0;
    options.give_up_ms = 15000.0;
    const qznet::Session::Config identity{game_id, match_terms, content_hash, player_name, player_tag};
    std::vector<uint8_t> blob = hosting ? qz3net::host_settings(adapter) : std::vector<uint8_t>();
    qznet::Link* link = test_links(udp_link.get());
    session = std::make_unique<qznet::Session>(link, adapter, identity, options, hosting, std::move(blob));
    session->log = online_log;
}
