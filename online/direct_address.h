// The address a player types to join a host directly: [IPv6]:port, host:port, or a host alone
// (also an IPv6 address without brackets), on port 7700 when none is given.
#pragma once

#include <string>

struct DirectAddress {
    std::string host;
    int port = 7700;               // as atoi read it; may be outside 1..65535
    bool bracketed = false;        // began with [
    bool bracket_missing = false;  // began with [ and has no ]
    bool port_form = false;        // the [ form or the one-colon form: the host and port are checked
};

DirectAddress read_direct_address(const std::string& text);
