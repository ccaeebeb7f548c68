// The text rules of the lobby client: log lines with network addresses masked, addresses
// shortened for the connection lines, room codes and country codes in their normal form, and
// the checks on private addresses, lobby addresses and lobby keys. Character classes are ASCII
// whatever the locale. Nothing here fails: every input gives a text or a bool.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// "online: " and `text` with its addresses masked, one line on stderr.
void online_log(const std::string& text);

// Dotted IPv4 addresses lose their last group (192.168.1.23:7000 -> 192.168.1.x:7000) and
// bracketed addresses everything after their second group ([2001:db8:85a3::7334] ->
// [2001:db8:...]); everything else is copied.
std::string mask_addresses(const std::string& text);
// The same, for callers outside the lobby client that keep the masked text.
std::string masked_copy(const std::string& text);

// One address for a log line: "none" when empty, an IPv6 host cut to its first 10 characters
// (never past its ']'), an IPv4 host's last group as x (10.1.2.3:7000 -> 10.1.2.x:7000).
std::string short_address(const std::string& text);
// Every address shortened, joined with ", "; "none" for an empty list.
std::string addresses_text(const std::vector<std::string>& addresses);

// Room codes: the letters without I, L and O and the digits 2 to 9, at most 6, upper case.
std::string clean_room_code(const std::string& text);
// `clean_room_code` leaves the text as it is (so the empty text is clean).
bool is_clean_code(const std::string& text);
// Exactly 6 characters and clean.
bool is_room_code(const std::string& text);

// The text when it is two upper-case ASCII letters, else "".
std::string country_or_empty(const std::string& text);

// Read as "%u.%u.%u.%u" (anything may follow): 10/8, 169.254/16, 172.16/12, 192.168/16.
bool is_private_ipv4(const std::string& text);

// A plain http lobby is accepted only on this machine: http://127.0.0.1, http://localhost or
// http://[::1], then the end, ':' or '/'.
bool is_local_lobby(const std::string& text);
// A key the lobby handed out: 1 to 64 hexadecimal digits, exactly `length` when it is not 0.
bool is_hex_key(const std::string& text, size_t length);
