// The watcher's pieces that need no lobby: the live stream's record reader, the watching words
// of the screens, the watching queries and the watching branch of the connection display.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/tarsus.h"
#include "localisation/lookup.h"
#include "localisation/tr.h"
#include "online/online.h"

namespace {

std::vector<uint8_t> record(const std::vector<uint8_t>& payload) {
    const uint32_t n = uint32_t(payload.size());
    std::vector<uint8_t> out = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<std::vector<uint8_t>> queued(Online::Stream& stream) {
    std::lock_guard<std::mutex> lock(stream.mutex);
    return {stream.queue.begin(), stream.queue.end()};
}

bool feed_all(StreamRecords& reader, const std::vector<uint8_t>& body) {
    return reader.take(reinterpret_cast<const char*>(body.data()), body.size());
}

}  // namespace

TEST(watch_stream_records, a_body_split_anywhere_gives_the_same_records) {
    const std::vector<uint8_t> a = {1, 2, 3}, b(300, 7), c = {9};
    const std::vector<uint8_t> body = joined({record(a), record({}), record(b), record({}), record(c)});
    const std::vector<std::vector<uint8_t>> expected = {a, b, c};

    Online::Stream whole;
    StreamRecords whole_reader(whole);
    ASSERT_TRUE(feed_all(whole_reader, body));
    EXPECT_EQ(queued(whole), expected) << "empty records keep the connection alive and are skipped";

    for (size_t cut = 0; cut <= body.size(); ++cut) {
        Online::Stream stream;
        StreamRecords reader(stream);
        ASSERT_TRUE(reader.take(reinterpret_cast<const char*>(body.data()), cut)) << cut;
        ASSERT_TRUE(reader.take(reinterpret_cast<const char*>(body.data()) + cut, body.size() - cut)) << cut;
        EXPECT_EQ(queued(stream), expected) << "cut at byte " << cut;
    }
    // One byte at a time.
    Online::Stream bytes;
    StreamRecords byte_reader(bytes);
    for (uint8_t byte : body) ASSERT_TRUE(byte_reader.take(reinterpret_cast<const char*>(&byte), 1));
    EXPECT_EQ(queued(bytes), expected);
}

TEST(watch_stream_records, the_record_and_queue_bounds_end_the_stream) {
    {
        Online::Stream stream;
        StreamRecords reader(stream);
        const std::vector<uint8_t> most(StreamRecords::max_stream_record, 0x5a);
        EXPECT_TRUE(feed_all(reader, record(most))) << "8388608 bytes are one record";
        ASSERT_EQ(stream.queue.size(), 1u);
        EXPECT_EQ(stream.queue[0].size(), 8388608u);
    }
    {
        Online::Stream stream;
        StreamRecords reader(stream);
        // Only the length comes: a record one byte longer ends the stream before its bytes.
        const uint32_t n = StreamRecords::max_stream_record + 1;
        const std::vector<uint8_t> head = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        EXPECT_FALSE(feed_all(reader, head));
        EXPECT_TRUE(stream.queue.empty());
    }
    {
        // The main thread stalls: more than 4096 waiting records end the stream.
        Online::Stream stream;
        StreamRecords reader(stream);
        std::vector<std::vector<uint8_t>> many(StreamRecords::max_stream_waiting + 1, record({1}));
        EXPECT_TRUE(feed_all(reader, joined(many)));
        EXPECT_EQ(stream.queue.size(), 4097u);
        EXPECT_FALSE(feed_all(reader, record({2})));
        EXPECT_EQ(stream.queue.size(), 4097u);
        // Once the main thread took them, the reader goes on.
        {
            std::lock_guard<std::mutex> lock(stream.mutex);
            stream.queue.clear();
        }
        EXPECT_TRUE(feed_all(reader, record({3})));
    }
    {
        Online::Stream stream;
        StreamRecords reader(stream);
        stream.stop = true;
        EXPECT_FALSE(feed_all(reader, record({1}))) << "a stopped stream ends at its next piece";
        EXPECT_TRUE(stream.queue.empty());
    }
}

class watch_screens : public testing::Test {
protected:
    void SetUp() override {
        online = std::make_unique<Online>(board);
        online->now_ms = 100000;
        online->watch_code = "QX7KMP";
    }
    qznet::watch::Viewer& make_viewer(int32_t state) {
        online->viewer = std::make_unique<qznet::watch::Viewer>(online->adapter, qznet::watch::Viewer::Options{});
        online->viewer->state = state;
        return *online->viewer;
    }
    void held(uint32_t frames, double since) {
        online->viewer->inputs.assign(2 * size_t(frames), 0);
        online->frames_held = frames;
        online->frames_held_since = since;
    }

    tk::Tarsus board;
    std::unique_ptr<Online> online;
};

TEST_F(watch_screens, the_status_word_follows_the_watch) {
    EXPECT_EQ(online->status_word(), "") << "not watching";
    online->mode = 4;
    EXPECT_EQ(online->status_word(), tr::line(tr::WATCH_LOOKING, {{"code", tr::line::from_text("QX7-KMP")}}).text());
    EXPECT_EQ(online->status_text(), online->status_word()) << "the status line while watching";
    online->lobby_match = 0x1234;
    EXPECT_EQ(online->status_word(), tr::str(tr::WATCH_GETTING));

    struct Case {
        const char* name;
        int32_t state;
        uint32_t held, played;
        bool no_more;
        double quiet_ms;  // since the held frames last changed
        tr::text word;
    };
    const std::vector<Case> cases = {
        {"nothing loaded", 0, 0, 0, false, 0, tr::WATCH_STARTING},
        {"the start loaded", 1, 0, 0, false, 0, tr::WATCH_STARTING},
        {"catching up without frames", 2, 0, 0, false, 0, tr::WATCH_STARTING},
        {"catching up", 2, 400, 100, false, 0, tr::WATCH_CATCHING_UP},
        {"ran dry", 4, 400, 400, false, 0, tr::WATCH_BUFFERING},
        {"over", 5, 400, 400, false, 0, tr::WATCH_BETWEEN},
        {"the lobby has no more and the frames stopped", 3, 400, 399, true, 1200, tr::WATCH_BETWEEN},
        {"the lobby has no more, frames just came", 3, 400, 399, true, 500, tr::WATCH_ON},
        {"real time", 3, 400, 399, false, 5000, tr::WATCH_ON},
        {"failed", 6, 400, 300, false, 0, tr::WATCH_ON},
    };
    for (const Case& c : cases) {
        qznet::watch::Viewer& v = make_viewer(c.state);
        v.lead = 100;
        held(c.held, online->now_ms - c.quiet_ms);
        v.played = c.played;
        online->no_more_match = c.no_more;
        const std::string word = online->status_word();
        if (c.word.id == tr::WATCH_CATCHING_UP.id) {
            EXPECT_EQ(word, tr::line(tr::WATCH_CATCHING_UP, {{"pct", tr::line::from_text("25")}}).text()) << c.name;
        } else {
            EXPECT_EQ(word, tr::str(c.word)) << c.name;
        }
    }
}

TEST_F(watch_screens, the_watching_queries) {
    online->mode = 4;
    EXPECT_EQ(online->watch_stage(), 0);
    EXPECT_FALSE(online->watch_done());
    EXPECT_EQ(online->watch_catch_up_percent(), 0);

    qznet::watch::Viewer& v = make_viewer(1);
    EXPECT_EQ(online->watch_stage(), 1);
    v.state = 2;
    v.lobby_frames = 100;
    v.played = 150;
    EXPECT_EQ(online->watch_catch_up_percent(), 100) << "150 of 100 is at most 100";
    EXPECT_EQ(online->watch_frames_behind(), 0);
    v.played = 40;
    EXPECT_EQ(online->watch_catch_up_percent(), 40);
    EXPECT_EQ(online->watch_frames_behind(), 60);
    EXPECT_EQ(online->watch_stage(), 2);
    held(100, online->now_ms);
    EXPECT_TRUE(online->watch_catching_up());
    online->watch_caught_up = true;
    EXPECT_EQ(online->watch_stage(), 3);

    // Stalled: frames had come, and none for more than 1000 ms and the lead.
    v.state = 3;
    v.lead = 1500;
    held(100, online->now_ms - 2400);
    EXPECT_FALSE(online->watch_done());
    held(100, online->now_ms - 2600);
    EXPECT_TRUE(online->watch_done());
    EXPECT_FALSE(online->watch_catching_up());
    v.state = 5;
    held(100, online->now_ms);
    EXPECT_TRUE(online->watch_done());

    online->watch_watchers = 7;
    EXPECT_EQ(online->watchers(), 7);
}

TEST_F(watch_screens, the_watcher_counts_of_a_match) {
    online->mode = 3;
    online->watch_code.clear();
    EXPECT_EQ(online->watchers(), -1) << "not watchable";
    online->watch_code = "QX7KMP";
    online->is_host = true;
    EXPECT_EQ(online->watchers(), -1) << "the host's feed is off";
    online->feed.on = true;
    online->feed.watchers = 12;
    EXPECT_EQ(online->watchers(), 12);
    online->feed.gave_up = true;
    EXPECT_EQ(online->watchers(), -1);
    online->is_host = false;
    online->guest_watchers = -1;
    EXPECT_EQ(online->watchers(), 0) << "player 2 before any count";
    online->guest_watchers = 4;
    EXPECT_EQ(online->watchers(), 4);
}

TEST_F(watch_screens, the_connection_display_while_watching) {
    online->mode = 4;
    online->watch_names[0] = "kai";
    online->watch_names[1] = "mira";
    Online::LinkStats stats;
    stats.name = "untouched";
    EXPECT_FALSE(online->link_stats(stats, true)) << "no viewer";
    EXPECT_EQ(stats.name, "untouched");
    EXPECT_EQ(online->connection_shown_ms, online->now_ms);

    qznet::watch::Viewer& v = make_viewer(3);
    EXPECT_FALSE(online->link_stats(stats, true)) << "not caught up";
    online->watch_caught_up = true;
    online->watch_watchers = 5;
    v.scores = {2, 1, 0, 0, 0};
    ASSERT_TRUE(online->link_stats(stats, true));
    EXPECT_TRUE(stats.watching);
    EXPECT_EQ(stats.name, tr::str(tr::WATCHING));
    EXPECT_EQ(stats.score, "KAI  2\u20131  MIRA");
    EXPECT_EQ(stats.watchers, 5);
    EXPECT_EQ(stats.quality, 0);
    EXPECT_FALSE(stats.detailed);
    v.state = 4;
    v.scores = {};
    ASSERT_TRUE(online->link_stats(stats, false));
    EXPECT_EQ(stats.quality, 1) << "ran dry";
    EXPECT_EQ(stats.score, "KAI  0\u20130  MIRA") << "outside a Zavid 2 room the score shows 0-0";
}
