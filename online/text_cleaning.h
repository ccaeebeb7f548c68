// The normal forms of the texts that players type and that settings.ini and the lobby hand in:
// player names, room names and host addresses. Characters outside a form's alphabet are
// dropped, never refused.
#pragma once

#include <string>

// Upper case, only "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-!?", at most 10, blanks trimmed at
// both ends (the limit applies before the trimming).
std::string clean_player_name(const std::string& text);

// The same with the alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-!?'" and at most 16.
std::string clean_room_name(const std::string& text);

// Lower case, only "0123456789.:abcdefghijklmnopqrstuvwxyz-[]", at most 64; nothing trimmed.
std::string clean_address(const std::string& text);
