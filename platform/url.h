// Splitting an http or https address into the parts a request needs.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct Url {
    std::string host;   // as written (an IPv6 literal keeps its brackets), at most 255 bytes
    uint16_t port = 0;  // the address's port, or 80 / 443 by scheme
    bool https = false;
    std::string path;   // from the first '/' up to the query; "/" when the address has none
    std::string extra;  // the query and fragment, from the first '?' or '#'; may be empty
};

// True when `text` is an absolute http:// or https:// address (the scheme in any letter case)
// with a host that can be asked for by name or number. A host over 255 bytes, a path over 2047,
// user credentials, an empty or out-of-range port and bytes that cannot stand in a request line
// all refuse the address.
bool crack_url(const std::string& text, Url& out);

// The host as a resolver takes it: without the brackets of an IPv6 literal.
std::string resolver_host(const std::string& host);

}  // namespace platform
