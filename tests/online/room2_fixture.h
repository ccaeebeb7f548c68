// A Zavid 2 member without a lobby: an `Online` over a board that was never loaded, its game
// description made here, a record in the room, a test clock, states given as JSON texts, and
// what the member sent read back from its kept intents and its HTTPS requests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "net/json.h"
#include "net/room_link.h"
#include "net/test_links.h"
#include "online/online.h"

namespace room2_test {

constexpr uint32_t mode_at = 0x102008;
constexpr uint32_t cursor_at = 0x108045;
constexpr uint32_t select_at = 0xE4046;

class Room2Test : public testing::Test {
protected:
    Room2Test() {
        board.ram.assign(0x800000, 0);
        board.backup.assign(tk::backup_size, 0);
        desc.player_block_at = cursor_at;
        desc.mode_byte_at = mode_at;
        desc.select_screen_at = select_at;
        board.desc = &desc;
        o.now_ms = 100000;
        // Nothing listens there: the requests fail at once and are never collected here.
        o.lobby_url = "http://127.0.0.1:9";
        o.room2 = std::make_unique<Online::Room2>();
        room().code = "ABCDEF";
        room().mid = "1a2b";
        room().mkey = "00112233445566778899aabbccddeeff";
        room().client_phase = Online::Room2::in_room;
    }

    Online::Room2& room() { return *o.room2; }
    void poke(uint32_t guest, uint8_t value) { board.ram[guest ^ 3] = value; }

    static qznet::json::Value parse(const std::string& text) {
        qznet::json::Value v;
        EXPECT_TRUE(room2_parse_json(text.data(), text.size(), v)) << text;
        return v;
    }
    // Taken through the intake, stamped with the clock.
    bool take(const std::string& text) { return o.room2_state_is_stale(parse(text), o.now_ms); }
    void apply(const std::string& text) { o.room2_apply_state(parse(text)); }

    // Every operation sent: kept ones by their intents, the others by their requests.
    int sent(const std::string& op) const {
        return int(std::count_if(o.room2_ops.begin(), o.room2_ops.end(),
                                 [&](const Online::PendingOp& p) { return p.op == op; }));
    }
    const Online::Room2Intent* intent(const std::string& op) const {
        for (const Online::Room2Intent& i : o.room2->intents)
            if (i.op == op) return &i;
        return nullptr;
    }

    // A session on an in-memory wire, playing, in a match.
    void in_match(bool host) {
        o.is_host = host;
        o.session = std::make_unique<qznet::Session>(&wire.end0(), o.adapter, qznet::Session::Config{},
                                                     qznet::Session::Options{}, host, std::vector<uint8_t>());
        o.session->phase = 1;
        o.mode = 3;
    }

    tk::Tarsus board;
    tk::GameDesc desc{};
    Online o{board};
    qznet::SimWire wire{{}, {}, 1};
};

// How many times `part` appears in `text`.
inline int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

}  // namespace room2_test
