// The online part of the settings: what the online driver and the online pages take by
// reference. Saved in settings.ini under keys beginning with online_.
#pragma once

#include <cstdint>
#include <string>

struct OnlineSettings {
    std::string name;          // online_name, a cleaned player name
    int32_t delay = -1;        // online_delay, -1..10; -1 automatic
    int32_t connection = 1;    // online_connection, 0..2
    int32_t port = 7700;       // online_port, 1024..65535
    std::string address;       // online_address, a cleaned host address
    std::string lobby;         // online_lobby, http:// or https://, at most 200 characters
    uint8_t hide_ip = 0;       // online_hide_ip
    int32_t max_ping = 0;      // online_max_ping, 0..1000 ms; 0 no limit
    uint8_t chime = 1;         // online_chime
    uint8_t stage_select = 1;  // online_stage_select
    std::string room_name;     // online_room_name, a cleaned room name
    int32_t room_listed = 0;   // online_room_listed, 0..2
    int32_t rooms_show = 0;    // online_rooms_show, 0..2
    uint8_t quick_listed = 1;  // online_quick_listed
    // The default rules of new rooms, online_room_rules.
    uint8_t rule_side = 0;    // the winner may change side
    uint8_t rule_ostrel = 0;  // Ostrel allowed
    uint8_t rule_extra = 0;
    uint8_t rule_stage = 1;   // the challenger's stage select
    int32_t rule_max = 0;     // players at most, 0..32; 0 no limit
    uint8_t rule_change = 0;  // the winner may change character

    bool operator==(const OnlineSettings&) const = default;
};
