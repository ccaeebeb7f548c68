// The session against a scripted peer: datagrams written by hand into a link, the session's
// replies read back. The handshake's limits and repeats, leaving and ending, and the match's
// input scheduling, prediction, rollback, holds and hash checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/session.h"
#include "tests/net/netplay_fakes.h"

namespace {

using qz3test::FakeGame;
using qz3test::InputsFields;
using qz3test::ScriptLink;
using qznet::Msg;
using qznet::Reader;
using qznet::Session;

constexpr double frame_ms = 1000.0 / 57.52416;
constexpr uint64_t guest_id = 0x1122334455667788ull;

Session::Config config() {
    Session::Config c;
    c.game = "fake";
    c.version = "v1.0.0";
    c.rom_hash = 77;
    c.name = "ME";
    return c;
}

std::vector<uint8_t> answer(uint64_t id, uint32_t size, uint32_t count, uint64_t token) {
    std::vector<uint8_t> d = qznet::put_header(uint8_t(Msg::answer), id);
    qznet::put_text(d, "HOST");
    qznet::put_u32(d, size);
    qznet::put_u32(d, count);
    qznet::put_u64(d, token);
    return d;
}

std::vector<uint8_t> ack(uint64_t id, uint32_t count, uint64_t token) {
    std::vector<uint8_t> d = qznet::put_header(uint8_t(Msg::ack), id);
    qznet::put_u32(d, count);
    qznet::put_u64(d, token);
    return d;
}

std::vector<uint8_t> ready(uint64_t id, uint64_t token) {
    std::vector<uint8_t> d = qznet::put_header(uint8_t(Msg::ready), id);
    qznet::put_u64(d, token);
    return d;
}

std::vector<uint8_t> good_hello(uint64_t id = guest_id) {
    return qz3test::hello_datagram(id, 2, "fake", "v1.0.0", 77, "GUEST");
}

std::vector<uint32_t> chunk_indexes(const ScriptLink& link) {
    std::vector<uint32_t> out;
    for (const auto& d : link.of_type(Msg::chunk)) {
        Reader r(d.data() + 13, d.size() - 13);
        out.push_back(r.u32());
    }
    return out;
}

std::vector<Session::Event> drain(Session& s) {
    std::vector<Session::Event> out;
    Session::Event e;
    while (s.next_event(e)) out.push_back(e);
    return out;
}

// A host session that has accepted the scripted guest's hello; its token read from the answer.
struct Hosting {
    ScriptLink link;
    FakeGame game;
    Session s;
    double t = 1000;
    uint64_t token = 0;

    explicit Hosting(size_t blob, Session::Options o = {})
        : s(&link, game, config(), o, true, std::vector<uint8_t>(blob, 0x42)) {
        s.poll(t);
        link.push(good_hello());
        s.poll(t);
        auto answers = link.of_type(Msg::answer);
        if (!answers.empty()) {
            Reader r(answers[0].data() + 13, answers[0].size() - 13);
            r.text();
            r.u32();
            r.u32();
            token = r.u64();
        }
    }
    void at(double ms) {
        t = ms;
        s.poll(t);
    }
};

// A guest session in its match: a blob of 0 bytes, then the start.
struct Playing {
    ScriptLink link;
    FakeGame game;
    Session s;
    double t = 1000;

    explicit Playing(Session::Options o = {}) : s(&link, game, config(), o, false, {}) {
        s.poll(t);
        link.push(answer(s.session_id, 0, 0, 99));
        s.poll(t);
        link.push(qznet::put_header(uint8_t(Msg::start), s.session_id));
        s.poll(t);
    }
    bool frame(uint16_t input) {
        t += frame_ms;
        s.poll(t);
        return s.advance(input);
    }
    void peer(uint32_t first, std::vector<uint16_t> inputs, uint32_t frames = 0) {
        InputsFields f;
        f.first = first;
        f.inputs = std::move(inputs);
        f.frames = frames;
        link.push(qz3test::inputs_datagram(s.session_id, f));
        s.poll(t);
    }
};

// --- the handshake -------------------------------------------------------------------------------

TEST(SessionHandshake, hellos_that_end_early_are_ignored) {
    struct Row {
        const char* what;
        std::vector<uint8_t> hello;
        bool accepted;
        std::string tag;
    };
    const Row rows[] = {
        {"ends after the name", qz3test::hello_datagram(guest_id, 2, "fake", "v1.0.0", 77, "GUEST", false), false, ""},
        {"delay, no tag", qz3test::hello_datagram(guest_id, 2, "fake", "v1.0.0", 77, "GUEST"), true, ""},
        {"delay and tag", qz3test::hello_datagram(guest_id, 2, "fake", "v1.0.0", 77, "GUEST", true, "T\tAG"), true,
         "TAG"},
        {"name cut short",
         {'Q', 'Z', 'N', 'P', 1, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 2, 0, 4, 'f'},
         false,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptLink link;
        FakeGame game;
        Session s(&link, game, config(), {}, true, std::vector<uint8_t>(10));
        s.poll(1000);
        link.push(row.hello);
        s.poll(1000);
        EXPECT_EQ(s.id_known, row.accepted);
        EXPECT_EQ(link.of_type(Msg::answer).size(), row.accepted ? 1u : 0u);
        EXPECT_EQ(s.phase, 0);
        if (row.accepted) {
            EXPECT_EQ(s.peer_name, "GUEST");
            EXPECT_EQ(s.peer_tag, row.tag);
            EXPECT_EQ(link.locks, 1);
        }
    }
}

TEST(SessionHandshake, the_filter_keeps_to_one_session) {
    Hosting h(10);
    ASSERT_TRUE(h.s.id_known);
    h.link.sent.clear();
    h.link.push(good_hello(guest_id + 1));  // a second guest
    h.link.push(ack(guest_id + 1, 0, h.token));
    h.at(1300);
    EXPECT_TRUE(chunk_indexes(h.link).empty());
    EXPECT_EQ(h.s.session_id, guest_id);

    // With a session id given, hellos of any other id are not even answered.
    Session::Options only;
    only.session_id = 5;
    ScriptLink link;
    FakeGame game;
    Session s(&link, game, config(), only, true, std::vector<uint8_t>(10));
    s.poll(1000);
    link.push(good_hello(6));
    link.push(qznet::put_header(uint8_t(Msg::leave), 6));
    s.poll(1000);
    EXPECT_FALSE(s.id_known);
    EXPECT_EQ(s.phase, 0);
    link.push(good_hello(5));
    s.poll(1000);
    EXPECT_TRUE(s.id_known);
}

TEST(SessionHandshake, piece_window_follows_the_acks) {
    Hosting h(40 * 1024 + 5);  // 41 pieces, the last of 5 bytes
    ASSERT_EQ(h.s.chunk_count, 41u);
    struct Step {
        uint32_t ack;
        std::vector<uint32_t> sent;
    };
    std::vector<uint32_t> first32;
    for (uint32_t i = 0; i < 32; ++i) first32.push_back(i);
    const Step steps[] = {
        {0, first32},  // the first ack opens the window
        {5, {32, 33, 34, 35, 36}},
        {3, {}},   // an older count
        {5, {}},   // a repeated one
        {42, {}},  // beyond the pieces
        {20, {37, 38, 39, 40}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("ack " + std::to_string(step.ack));
        h.link.sent.clear();
        h.link.push(ack(guest_id, step.ack, h.token));
        h.at(h.t + 10);
        EXPECT_EQ(chunk_indexes(h.link), step.sent);
    }
    auto chunks = h.link.of_type(Msg::chunk);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back().size(), 13u + 4 + 2 + 5);  // the last piece's remainder

    // With no progress for 300 ms the window is sent again from the acknowledged piece.
    h.link.sent.clear();
    h.at(h.t + 150);
    EXPECT_TRUE(chunk_indexes(h.link).empty());
    h.at(h.t + 200);
    EXPECT_EQ(chunk_indexes(h.link).front(), 20u);
    EXPECT_EQ(chunk_indexes(h.link).size(), 21u);
}

TEST(SessionHandshake, wrong_tokens_move_nothing) {
    Hosting h(2048);
    h.link.sent.clear();
    h.link.push(ack(guest_id, 0, h.token ^ 1));
    h.link.push(ready(guest_id, h.token + 1));
    h.at(h.t + 10);
    EXPECT_TRUE(chunk_indexes(h.link).empty());
    EXPECT_EQ(h.game.starts, 0);
    h.link.push(ready(guest_id, h.token));
    h.at(h.t + 10);
    EXPECT_EQ(h.game.starts, 1);
    EXPECT_EQ(h.s.phase, 1);
    EXPECT_EQ(h.link.of_type(Msg::start).size(), 1u);
    h.link.push(ready(guest_id, 0));  // once acked, every ready is answered with a start
    h.at(h.t + 10);
    EXPECT_EQ(h.link.of_type(Msg::start).size(), 2u);
    EXPECT_EQ(h.game.starts, 1);
}

TEST(SessionHandshake, guest_ignores_a_blob_over_its_limit_and_gives_up) {
    ScriptLink link;
    FakeGame game;
    Session::Options o;
    o.max_settings = 1000;
    o.give_up_ms = 3000;
    Session s(&link, game, config(), o, false, {});
    s.poll(1000);
    link.push(answer(s.session_id, 1001, 1, 9));
    for (double t = 1000; t <= 4100 && s.phase != 2; t += 50) s.poll(t);
    EXPECT_EQ(s.chunk_count, 0u);
    EXPECT_GE(link.of_type(Msg::hello).size(), 30u);  // every 100 ms, to the end
    EXPECT_TRUE(link.of_type(Msg::ack).empty());
    EXPECT_EQ(s.end_reason, Session::no_connection);
    EXPECT_EQ(drain(s).back().text, "Couldn't reach the host: check the address, and that the host's game is waiting.");
}

// A Zavid 2 challenger's session is given 50 s: a holder whose game answers after 30 s still
// gets the match going; the 15 s of any other session would have given up before it.
TEST(SessionHandshake, a_guest_given_50_s_takes_a_host_that_answers_after_30_s) {
    for (const double give_up : {15000.0, 50000.0}) {
        SCOPED_TRACE(give_up);
        ScriptLink link;
        FakeGame game;
        Session::Options o;
        o.give_up_ms = give_up;
        Session s(&link, game, config(), o, false, {});
        double t = 1000;
        for (; t <= 31000 && s.phase != 2; t += 50) s.poll(t);
        if (give_up < 30000) {
            EXPECT_EQ(s.end_reason, Session::no_connection);
            continue;
        }
        ASSERT_NE(s.phase, 2) << "still asking after 30 s";
        link.push(answer(s.session_id, 0, 0, 9));
        s.poll(t);
        EXPECT_TRUE(s.started);
        link.push(qznet::put_header(uint8_t(Msg::start), s.session_id));
        s.poll(t);
        EXPECT_EQ(s.phase, 1) << "the match runs";
    }
}

TEST(SessionHandshake, a_blob_the_game_refuses_ends_both_sides) {
    {
        ScriptLink link;
        FakeGame game;
        game.start_ok = false;
        Session s(&link, game, config(), {}, false, {});
        s.poll(1000);
        link.push(answer(s.session_id, 0, 0, 9));
        s.poll(1000);
        EXPECT_EQ(link.of_type(Msg::leave).size(), 3u);
        EXPECT_EQ(link.of_type(Msg::leave)[0].size(), 13u);  // no reason byte
        EXPECT_EQ(s.end_reason, Session::refused);
        EXPECT_EQ(drain(s).back().text, "The game couldn't start from the host's settings.");
    }
    {
        Hosting h(10);
        h.game.start_ok = false;
        h.link.push(ready(guest_id, h.token));
        h.at(1100);
        EXPECT_EQ(h.s.end_reason, Session::refused);
        EXPECT_EQ(drain(h.s).back().text, "The game couldn't start.");
        EXPECT_TRUE(h.link.of_type(Msg::start).empty());
    }
}

TEST(SessionHandshake, guest_pieces_acks_and_the_give_up_clock_restart) {
    ScriptLink link;
    FakeGame game;
    Session::Options o;
    o.give_up_ms = 1000;
    Session s(&link, game, config(), o, false, {});
    s.poll(1000);
    link.push(answer(s.session_id, 1025, 2, 9));
    s.poll(1000);
    auto piece = [&](uint32_t index, uint16_t length, uint8_t fill) {
        std::vector<uint8_t> d = qznet::put_header(uint8_t(Msg::chunk), s.session_id);
        qznet::put_u32(d, index);
        qznet::put_u16(d, length);
        d.insert(d.end(), length, fill);
        return d;
    };
    link.push(piece(1, 1, 0xBB));
    link.push(piece(1, 2, 0xCC));  // past the blob: ignored
    link.push(piece(2, 1, 0xCC));  // past the pieces: ignored
    s.poll(1500);
    EXPECT_EQ(s.received, 0u);
    link.push(piece(0, 1024, 0xAA));
    s.poll(1800);
    EXPECT_TRUE(s.started);
    ASSERT_EQ(game.settings.size(), 1025u);
    EXPECT_EQ(game.settings[0], 0xAA);
    EXPECT_EQ(game.settings[1024], 0xBB);
    std::vector<uint32_t> acked;
    for (const auto& d : link.of_type(Msg::ack)) acked.push_back(Reader(d.data() + 13, 4).u32());
    EXPECT_EQ(acked, (std::vector<uint32_t>{0, 0, 2}));
    EXPECT_EQ(link.of_type(Msg::ready).size(), 1u);
    // 2700 ms is past the give-up time from the first poll, but the clock restarts at the poll
    // after the game started; the ready repeats every 100 ms meanwhile.
    s.poll(2700);
    EXPECT_EQ(s.phase, 0);
    EXPECT_EQ(link.of_type(Msg::ready).size(), 2u);
    s.poll(3650);
    EXPECT_EQ(s.phase, 0);
    s.poll(3750);
    EXPECT_EQ(s.phase, 2);
}

TEST(SessionHandshake, the_first_end_wins_and_leaving_twice_sends_once) {
    Playing p;
    ASSERT_EQ(p.s.phase, 1);
    std::vector<uint8_t> bye = qznet::put_header(uint8_t(Msg::leave), p.s.session_id);
    qznet::put_u8(bye, 2);
    p.link.push(bye);
    p.link.push(qznet::put_header(uint8_t(Msg::leave), p.s.session_id));
    p.s.poll(p.t);
    EXPECT_EQ(p.s.end_reason, Session::opponent_left);
    EXPECT_EQ(p.s.peer_leave_reason, 2);  // the second leave was never read
    p.s.leave(1);
    EXPECT_TRUE(p.link.of_type(Msg::leave).empty());
    const auto events = drain(p.s);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, 0);
    EXPECT_EQ(events[0].text, "HOST");
    EXPECT_EQ(events[1].kind, 3);
    EXPECT_EQ(events[1].text, "Your opponent left the match.");

    Playing q;
    q.s.leave(7);
    q.s.leave(7);
    const auto leaves = q.link.of_type(Msg::leave);
    ASSERT_EQ(leaves.size(), 3u);
    EXPECT_EQ(leaves[0].size(), 14u);
    EXPECT_EQ(uint8_t(leaves[0][13]), 7);
    EXPECT_EQ(drain(q.s).back().text, "You left the match.");
}

TEST(SessionHandshake, silence_interrupts_counts_down_and_loses) {
    Playing p;
    p.peer(0, {});
    drain(p.s);
    const double heard = p.t;
    p.s.poll(heard + 900);
    EXPECT_FALSE(p.s.interrupted);
    p.s.poll(heard + 2500);
    EXPECT_TRUE(p.s.interrupted);
    EXPECT_EQ(p.s.seconds_left(), 6);
    p.s.poll(heard + 8000);  // silence of exactly lost_ms: not lost yet
    EXPECT_EQ(p.s.seconds_left(), 0);
    p.t = heard + 8000;
    p.peer(0, {});
    EXPECT_FALSE(p.s.interrupted);
    EXPECT_EQ(p.s.seconds_left(), 0);
    p.s.poll(p.t + 8001);
    const auto events = drain(p.s);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, 1);
    EXPECT_EQ(events[0].text, "Connection interrupted");
    EXPECT_EQ(events[1].kind, 2);
    EXPECT_EQ(events[2].text, "The connection to your opponent was lost.");  // no interruption first
}

// --- the match ---------------------------------------------------------------------------------

TEST(SessionFrames, input_delay_schedules_and_changes) {
    Playing p;
    for (uint16_t i = 1; i <= 3; ++i) ASSERT_TRUE(p.frame(i));
    EXPECT_EQ(p.s.local_inputs, (std::vector<uint16_t>{0, 0, 1, 2, 3}));
    EXPECT_EQ(p.game.played[0].p2, 0);
    EXPECT_EQ(p.game.played[2].p2, 1);  // the guest is player 2

    p.s.options.input_delay = 4;  // the next input fills three frames
    ASSERT_TRUE(p.frame(9));
    EXPECT_EQ(p.s.local_inputs, (std::vector<uint16_t>{0, 0, 1, 2, 3, 9, 9, 9}));
    p.s.options.input_delay = 2;  // the next two inputs are dropped
    for (uint16_t i : {10, 11, 12}) p.frame(i);
    EXPECT_EQ(p.s.local_inputs, (std::vector<uint16_t>{0, 0, 1, 2, 3, 9, 9, 9, 12}));
}

TEST(SessionFrames, predicts_up_to_max_rollback_then_holds) {
    Session::Options o;
    o.max_rollback = 7;
    Playing p(o);
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(p.frame(0)) << i;
    EXPECT_FALSE(p.frame(0));
    EXPECT_EQ(p.s.holds_ahead, 1u);
    EXPECT_EQ(p.s.frames, 7u);
    EXPECT_EQ(p.s.hold_frame, 7);
}

TEST(SessionFrames, late_inputs_roll_back_from_the_first_wrong_frame) {
    struct Row {
        const char* what;
        std::vector<uint16_t> peer_inputs;  // frames 0 to 13, as they arrive at frame 14
        uint64_t rollbacks;
        int replays;
    };
    std::vector<uint16_t> same(14, 0);
    std::vector<uint16_t> at10 = same, at10and12 = same;
    at10[10] = at10[11] = at10[12] = at10[13] = 5;
    at10and12[10] = 5;
    at10and12[11] = 0;
    at10and12[12] = 6;
    at10and12[13] = 6;
    const Row rows[] = {
        {"as predicted", same, 0, 0},
        {"differs from frame 10", at10, 1, 4},
        {"differs at 10 and 12", at10and12, 1, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Session::Options o;
        o.max_rollback = 30;
        Playing p(o);
        p.peer(0, std::vector<uint16_t>(10, 0));
        for (int i = 0; i < 14; ++i) ASSERT_TRUE(p.frame(uint16_t(i)));
        p.peer(0, row.peer_inputs);
        ASSERT_TRUE(p.frame(0));
        EXPECT_EQ(p.s.rollbacks, row.rollbacks);
        EXPECT_EQ(p.game.replays, row.replays);
        EXPECT_EQ(p.s.frames, 15u);
        for (uint32_t f = 0; f < 14; ++f) EXPECT_EQ(p.game.played[f].p1, row.peer_inputs[f]) << f;
        EXPECT_EQ(p.game.played[14].p1, row.peer_inputs[13]);  // the newest input repeats
        EXPECT_EQ(p.s.last_depth, row.rollbacks ? 4 : 0);
    }
}

TEST(SessionFrames, inputs_after_a_gap_or_past_the_window_are_dropped) {
    Playing p;
    p.peer(0, {1, 2});
    p.peer(3, {4, 5});  // frame 2 is missing
    EXPECT_EQ(p.s.remote_inputs, (std::vector<uint16_t>{1, 2}));
    // frames 0 + max_rollback 7 + 26: inputs at frame 33 and later wait.
    p.peer(2, std::vector<uint16_t>(40, 9));
    EXPECT_EQ(p.s.remote_inputs.size(), 33u);

    // A count announcing more inputs than follow drops the message.
    InputsFields f;
    f.first = 33;
    f.inputs = {1, 2, 3};
    std::vector<uint8_t> d = qz3test::inputs_datagram(p.s.session_id, f);
    d.resize(d.size() - 3);  // the allowance and part of the last input
    p.link.push(d);
    p.s.poll(p.t);
    EXPECT_EQ(p.s.remote_inputs.size(), 33u);
}

TEST(SessionFrames, an_inputs_message_carries_at_most_240) {
    Playing p;
    for (int i = 0; i < 250; ++i) {
        p.peer(uint32_t(i), {0});
        p.frame(1);
    }
    const auto sent = p.link.of_type(Msg::inputs);
    Reader r(sent.back().data() + 13, sent.back().size() - 13);
    EXPECT_EQ(r.u32(), 250u);  // have
    r.u32();                   // frames
    r.u16();                   // lead, flags
    r.u32();                   // time
    r.u32();                   // echo
    r.u16();                   // held
    r.u32();                   // hash frame
    r.u64();                   // hash
    EXPECT_EQ(r.u32(), 0u);    // first: the peer has acknowledged nothing
    EXPECT_EQ(r.u8(), 240);
    EXPECT_EQ(r.left(), 2 * 240u + 1);
}

TEST(SessionFrames, hashes_every_interval_and_desync_on_difference) {
    struct Row {
        const char* what;
        uint32_t wrong_frame;  // no_frame: all equal
        std::string end;
    };
    const Row rows[] = {
        {"all equal", qznet::no_frame, ""},
        {"240 differs", 240, "The match went out of step (a desync) at frame 240."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Playing p;
        for (uint32_t f = 0; f < 400 && p.s.phase == 1; ++f) {
            p.peer(f, {uint16_t(f & 7)});
            p.frame(uint16_t(f));
            if (!p.s.own_hashes.empty()) {
                const auto newest = *p.s.own_hashes.rbegin();
                InputsFields fields;
                fields.first = f + 1;
                fields.hash_frame = newest.first;
                fields.hash = newest.second ^ (newest.first == row.wrong_frame ? 1 : 0);
                p.link.push(qz3test::inputs_datagram(p.s.session_id, fields));
                p.s.poll(p.t);
            }
        }
        std::vector<uint32_t> hashed;
        for (const auto& [frame, hash] : p.s.own_hashes) hashed.push_back(frame);
        if (row.end.empty()) {
            EXPECT_EQ(hashed, (std::vector<uint32_t>{0, 120, 240, 360}));
            EXPECT_TRUE(p.s.peer_hashes.empty());
            EXPECT_EQ(p.s.phase, 1);
        } else {
            EXPECT_EQ(p.s.end_reason, Session::broken);
            EXPECT_EQ(drain(p.s).back().text, row.end);
        }
    }
}

TEST(SessionFrames, the_hash_leaves_out_the_games_offset) {
    // Two sessions whose states differ only in the leading bytes the game's offset skips.
    std::vector<uint64_t> hashes;
    for (uint64_t salt : {1u, 2u}) {
        Session::Options o;
        o.hash_interval = 10;
        Playing p(o);
        p.game = FakeGame(salt);
        for (uint32_t f = 0; f < 30; ++f) {
            p.peer(f, {3});
            p.frame(4);
        }
        ASSERT_TRUE(p.s.own_hashes.count(20));
        hashes.push_back(p.s.own_hashes[20]);
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(SessionFrames, automatic_delay_never_predicts) {
    Playing p;
    p.s.set_auto_delay(true);
    EXPECT_FALSE(p.frame(1));
    EXPECT_EQ(p.s.holds_waiting, 1u);
    p.peer(0, {0});
    EXPECT_TRUE(p.frame(1));
    EXPECT_FALSE(p.frame(1));
    EXPECT_EQ(p.s.holds_waiting, 2u);
    EXPECT_EQ(p.s.rollbacks, 0u);
}

TEST(SessionFrames, a_skew_holds_one_frame_then_cools_down) {
    Session::Options o;
    o.max_rollback = 30;
    Playing p(o);
    // The peer says it is 10 frames behind its real place: this side seems far ahead.
    auto report = [&](uint32_t first) {
        InputsFields f;
        f.first = first;
        f.inputs = std::vector<uint16_t>(1, 0);
        f.frames = 0;
        f.lead = -10;
        p.link.push(qz3test::inputs_datagram(p.s.session_id, f));
        p.s.poll(p.t);
    };
    int held = 0;
    for (uint32_t f = 0; f < 21; ++f) {
        report(f);
        if (!p.frame(0)) ++held;
    }
    EXPECT_EQ(held, 1);  // the first frame; the 20 after it cool down
    EXPECT_EQ(p.s.holds_skew, 1u);
    EXPECT_GE(p.s.skew, 2.5);
    report(21);
    EXPECT_FALSE(p.frame(0));
    EXPECT_EQ(p.s.holds_skew, 2u);
}

TEST(SessionFrames, a_state_that_cannot_load_ends_the_match) {
    Playing p;
    for (int i = 0; i < 3; ++i) p.frame(0);
    p.game.load_ok = false;
    p.peer(0, {5});
    EXPECT_FALSE(p.frame(0));
    EXPECT_EQ(p.s.end_reason, Session::broken);
    EXPECT_EQ(drain(p.s).back().text, "The game couldn't go back to a frame (rollback).");
}

TEST(SessionFrames, newest_confirmed_state_stays_behind_guesses) {
    Playing p;
    uint32_t frame = 99;
    EXPECT_EQ(p.s.newest_confirmed_state(frame), nullptr);
    p.peer(0, {0, 0, 0});
    for (int i = 0; i < 6; ++i) p.frame(0);
    const std::vector<uint8_t>* state = p.s.newest_confirmed_state(frame);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(frame, 3u);
    uint32_t saved_frame = 0;
    std::memcpy(&saved_frame, state->data() + 8, 4);
    EXPECT_EQ(saved_frame, 3u);
}

}  // namespace
