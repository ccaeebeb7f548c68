// The main loop's part of program links: every 60th pass it picks up a link that another copy
// handed over, and once the menus are ready it acts on the pending link.
#pragma once

#include <cstdint>
#include <string>

#include "localisation/line.h"

// What the link step needs of the menus, the online driver and the window.
class LinkHost {
public:
    virtual ~LinkHost() = default;
    virtual bool menu_ready() = 0;
    virtual void toast(const std::string& text, double seconds) = 0;
    // Why a link cannot act now; an empty line when it can.
    virtual tr::line link_busy_reason() = 0;
    // The game id of the set that runs.
    virtual std::string running_game() = 0;
    virtual bool has_online_name() = 0;
    // Opens the online pages and follows the link (watch the match, or enter the room; a player
    // without a name is asked for one first); false with `error` when it failed.
    virtual bool follow_link(const std::string& verb, const std::string& code, tr::line& error) = 0;
    // A copy of the text with network addresses masked, for the log.
    virtual std::string masked_copy(const std::string& text) = 0;
    virtual void raise_window() = 0;
};

// One pass's link step; passes count from 1. `pending` is the run's pending link.
void link_step(uint64_t pass, std::string& pending, const std::string& data_folder, LinkHost& host);
