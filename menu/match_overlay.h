// What the online glue hands to the overlay during a match: the VS banner's texts and the link
// statistics.
#pragma once

#include <string>

struct vs_banner_text {
    std::string left_label;  // such as PLAYER 1 · HOST
    std::string left_name;
    std::string right_label;
    std::string right_name;
    std::string line;  // the connection line, after a dot
    std::string sub;   // a second line under it; may be empty
    bool relay = false;
    std::string left_flag;  // two-letter country codes; may be empty
    std::string right_flag;
    std::string left_foot;  // lines under the players; may be empty
    std::string right_foot;
};

struct link_stats_info {
    std::string name;  // the opponent's
    int quality = 0;   // 0 or less good, 1 fair, 2 or more poor
    int ping = 0;      // milliseconds, there and back
    int delay = 0;     // input delay, frames
    int rollback = 0;  // frames rolled back
    bool relay = false;
    bool lost = false;     // the connection is interrupted
    bool details = false;  // the second row of figures
    double jitter = 0;
    double rollback_avg = 0;
    double ahead = 0;  // signed
    double frame = 0;
    int watchers = 0;        // 0 or less: nobody, or no count
    bool watching = false;   // this machine only watches
    std::string match_line;  // while watching: the line that names the match
    std::string next_name;   // who plays next; empty: nobody waits
    bool next_is_me = false;
};
