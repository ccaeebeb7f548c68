// The process-wide quitting flag: it cannot be cleared, so these cases have a binary of their own
// and each runs in its own process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "net/http.h"
#include "net/http_socket.h"
#include "tests/net/test_servers.h"
#include "tests/support/files.h"

using Clock = std::chrono::steady_clock;

TEST(Quitting, every_new_request_answers_quitting_at_once) {
    EXPECT_FALSE(qznet::http::begin_quit());
    EXPECT_TRUE(qznet::http::begin_quit());
    qznet::http::Result one = qznet::http::request("GET", "http://127.0.0.1:1/", "", 5000, 100);
    qznet::http::Client client;
    qznet::http::Result kept = client.request("POST", "http://127.0.0.1:1/", "{}", 5000, 100);
    qznet::http::Result streamed = qznet::http::stream(
        "http://127.0.0.1:1/", [](const char*, size_t) { return true; }, 5000, 5000);
    for (const auto& result : {one, kept, streamed}) {
        EXPECT_EQ(result.error, "quitting");
        EXPECT_EQ(result.status, 0);
    }
    qznet::http::Socket socket("http://127.0.0.1:1/");
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (socket.state() != 2 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(socket.state(), 2);
    EXPECT_EQ(socket.error(), "");
    EXPECT_EQ(qznet::http::requests_in_flight(), 0);
}

TEST(Quitting, running_reads_and_open_sockets_end) {
    qz3test::TempDir dir;
    qz3test::PyHttpServer http;
    qz3test::PyWsServer ws;
    std::string error;
    ASSERT_TRUE(http.start(error)) << error;
    ASSERT_TRUE(ws.start(dir / "events.log", nullptr, error)) << error;

    qznet::http::Socket socket("http://127.0.0.1:" + std::to_string(ws.port) + "/x/echo");
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (socket.state() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(socket.state(), 1);

    std::atomic<int> pieces{0};  // counted on the reader's thread, watched on this one
    qznet::http::Result streamed;
    std::thread reader([&] {
        streamed = qznet::http::stream(
            "http://127.0.0.1:" + std::to_string(http.port) + "/slow?n=50&gap_ms=50",
            [&](const char*, size_t) {
                ++pieces;
                return true;
            },
            5000, 5000);
    });
    while (pieces < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    qznet::http::begin_quit();
    reader.join();
    EXPECT_EQ(streamed.error, "quitting");
    EXPECT_LT(pieces.load(), 50);

    deadline = Clock::now() + std::chrono::seconds(5);
    while (socket.state() != 2 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(socket.state(), 2);
    EXPECT_EQ(socket.error(), "the connection ended");
    // The exit waits on this count; the socket's connect thread leaves it as it ends.
    deadline = Clock::now() + std::chrono::seconds(5);
    while (qznet::http::requests_in_flight() > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(qznet::http::requests_in_flight(), 0);
}
