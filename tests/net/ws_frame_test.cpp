#include "net/ws_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qznet::http::FrameState;
using qznet::http::parse_ws_frame;

namespace {

std::string frame(unsigned char b0, const std::string& payload, bool masked = false) {
    std::string out(1, static_cast<char>(b0));
    unsigned char mask = masked ? 0x80 : 0;
    if (payload.size() < 126) {
        out += static_cast<char>(mask | payload.size());
    } else if (payload.size() < 65536) {
        out += static_cast<char>(mask | 126);
        out += static_cast<char>(payload.size() >> 8);
        out += static_cast<char>(payload.size() & 0xFF);
    } else {
        out += static_cast<char>(mask | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += static_cast<char>((uint64_t(payload.size()) >> shift) & 0xFF);
    }
    return out + payload;
}

struct Reading {
    FrameState state;
    std::vector<std::pair<std::string, bool>> messages;
    std::vector<std::string> pings;

    bool read(std::string& buffer) {
        return parse_ws_frame(
            state, buffer,
            [this](const std::string& data, bool binary) {
                messages.push_back({data, binary});
            },
            [this](const std::string& payload) { pings.push_back(payload); });
    }
};

}  // namespace

TEST(WsFrame, faults_stop_the_reading_with_their_texts) {
    struct Row {
        const char* name;
        std::string bytes;
        const char* error;
        size_t left;  // bytes that stay in the buffer
    };
    const Row rows[] = {
        {"masked by the server", frame(0x81, "hi", true), "a frame masked by the server", 4},
        {"a reserved bit", frame(0xC1, "hi"), "a reserved bit set", 4},
        {"opcode 3", frame(0x83, "hi"), "an opcode the protocol doesn't have", 4},
        {"a fragmented ping", frame(0x09, "hi"), "a control frame fragmented or too long", 4},
        {"a ping of 126 bytes", frame(0x89, std::string(126, 'p')), "a control frame fragmented or too long", 130},
        {"a continuation first", frame(0x80, "x"), "a continuation with no message begun", 0},
        {"a new message inside one", frame(0x01, "a") + frame(0x81, "b"), "a new message in the middle of one", 0},
        {"the server's close", frame(0x88, "\x03\xe8") + frame(0x81, "after"), "the lobby closed it", 7},
        {"a message past the limit", frame(0x82, std::string(1048577, 'x')), "a message too long", 1048587},
        {"fragments past the limit", frame(0x02, std::string(1048576, 'x')) + frame(0x80, "y"), "a message too long",
         3},
    };
    for (const Row& row : rows) {
        Reading reading;
        std::string buffer = row.bytes;
        EXPECT_TRUE(reading.read(buffer)) << row.name;
        EXPECT_EQ(reading.state.error, row.error) << row.name;
        EXPECT_EQ(buffer.size(), row.left) << row.name;
        EXPECT_TRUE(reading.messages.empty()) << row.name;
    }
}

TEST(WsFrame, fragments_join_into_one_message_around_control_frames) {
    Reading reading;
    std::string buffer = frame(0x02, "ab") + frame(0x89, "hi") + frame(0x00, "cd") + frame(0x8A, "") +
                         frame(0x80, "ef") + frame(0x81, "text");
    EXPECT_FALSE(reading.read(buffer));
    EXPECT_TRUE(buffer.empty());
    ASSERT_EQ(reading.messages.size(), 2u);
    EXPECT_EQ(reading.messages[0], (std::pair<std::string, bool>{"abcdef", true}));
    EXPECT_EQ(reading.messages[1], (std::pair<std::string, bool>{"text", false}));
    EXPECT_EQ(reading.pings, (std::vector<std::string>{"hi"}));
}

TEST(WsFrame, an_incomplete_frame_waits_for_its_bytes) {
    const std::string whole = frame(0x81, "first") + frame(0x82, std::string(300, 'z'));
    // Cut inside the second frame's length bytes, then inside its payload.
    for (size_t cut : {size_t{8}, size_t{9}, size_t{11}, size_t{200}}) {
        Reading reading;
        std::string buffer = whole.substr(0, cut);
        EXPECT_FALSE(reading.read(buffer)) << cut;
        ASSERT_EQ(reading.messages.size(), 1u) << cut;
        EXPECT_EQ(buffer, whole.substr(7, cut - 7)) << cut;
        buffer += whole.substr(cut);
        EXPECT_FALSE(reading.read(buffer)) << cut;
        ASSERT_EQ(reading.messages.size(), 2u) << cut;
        EXPECT_EQ(reading.messages[1].first.size(), 300u);
        EXPECT_TRUE(buffer.empty());
    }
    Reading one_byte;
    std::string single = "\x81";
    EXPECT_FALSE(one_byte.read(single));
    EXPECT_EQ(single.size(), 1u);
}

TEST(WsFrame, a_message_of_exactly_the_limit_is_taken) {
    Reading reading;
    std::string buffer = frame(0x82, std::string(1048576, 'm'));
    EXPECT_FALSE(reading.read(buffer));
    ASSERT_EQ(reading.messages.size(), 1u);
    EXPECT_EQ(reading.messages[0].first.size(), 1048576u);
}
