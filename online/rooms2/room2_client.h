// What the files of the Zavid 2 client's lobby side share beyond the record and Online's own
// operations: the create or enter body, collecting the finished requests, taking everything
// down, the regathering's failure, and letting a room socket go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "online/online.h"

// The room system's version that create and enter bodies announce.
constexpr int room2_rb = 6;

// The create or enter body; an enter's carries the kept membership when the membership file
// allows it. The record's link stands in Online's slot while the body is made.
std::string room2_entry_body(Online& online);
// The finished HTTPS requests of `room2_ops` handled in the order sent; false when one of them
// ended the room.
bool room2_collect(Online& online);
// The record and everything that belongs to it; its socket is let go on a thread of its own.
void room2_take_down(Online& online);
// The regathering gave up for now: the link in use kept, the next try in 10 minutes.
void room2_regather_failed(Online& online, const std::string& why);

// The kind's latest serial among the owner requests, 0 when it has none.
int32_t room2_latest_serial(const Online& online, const std::string& kind);

// Shutting a socket down joins its threads: that happens on a detached thread of its own.
void room2_release_socket(std::shared_ptr<qznet::http::Socket> socket);
