// The socket's own keep-alive: the text "ping" every 15 s, whatever else is sent.
#include "net/http_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/test_servers.h"
#include "tests/support/files.h"

TEST(WebSocketPing, the_text_ping_goes_out_just_after_15_s) {
    qz3test::TempDir dir;
    qz3test::PyWsServer server;
    std::string error;
    ASSERT_TRUE(server.start(dir / "events.log", nullptr, error)) << error;
    qznet::http::Socket socket("http://127.0.0.1:" + std::to_string(server.port) + "/x/echo");
    auto begun = std::chrono::steady_clock::now();
    while (socket.state() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(socket.state(), 1);
    socket.send("hello", false);
    EXPECT_TRUE(qz3test::wait_for_text(dir / "events.log", "text hello", 5000));
    // Nothing for 14 s of real time from the start, however slow the build runs: the ping's
    // time is the socket's clock, not the test's patience.
    std::this_thread::sleep_until(begun + std::chrono::seconds(14));
    std::vector<uint8_t> events;
    ASSERT_TRUE(qz3test::read_file(dir / "events.log", events, error)) << error;
    EXPECT_EQ(std::string(events.begin(), events.end()).find("text ping"), std::string::npos);
    EXPECT_TRUE(qz3test::wait_for_text(dir / "events.log", "text ping", 4000));
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::seconds(15));
    // The echo of our ping is the lobby's kind of ping: never handed to the owner.
    qznet::http::Socket::Message message;
    while (socket.pop(message)) EXPECT_NE(message.data, "ping");
}
