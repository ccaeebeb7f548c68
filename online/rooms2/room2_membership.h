// The Zavid 2 membership file: the latest membership of this machine, one line in the data
// folder, so that a program that ended without leaving its room can ask for its place back.
// The line holds the member key and the owner key in the clear, so the file is the owner's
// alone (mode 0600) and is replaced whole, never written in place.
#pragma once

#include <string>

struct Room2KeptMembership {
    std::string code, mid, mkey, owner_key;  // owner_key "-" when the member held none
    double written_ms = 0;                   // wall clock, ms since 1970
};

// code, member id, member key and the owner key or "-", separated by single spaces.
std::string room2_membership_line(const std::string& code, const std::string& mid, const std::string& mkey,
                                  const std::string& owner_key);
// Replaces the file with the line and the time; false when it could not be written (the old
// file then stays as it was).
bool room2_membership_save(const std::string& path, const std::string& line, double wall_ms);
// The file's five fields; false when the file is missing or any field is not there.
bool room2_membership_load(const std::string& path, Room2KeptMembership& out);
// Whether a kept membership may be asked back when entering `code` at `wall_ms`: the same
// room, younger than 12 hours (a time ahead of the clock passes), well-formed ids.
bool room2_membership_usable(const Room2KeptMembership& kept, const std::string& code, double wall_ms);
void room2_membership_remove(const std::string& path);
// Milliseconds since 1970 on the system's clock.
double room2_wall_ms();

constexpr double room2_membership_max_age_ms = 43200000.0;
