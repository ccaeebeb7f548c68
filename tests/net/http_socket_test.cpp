// The lobby WebSocket against the Python websockets server on 127.0.0.1, plain and over TLS.
#include "net/http_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/http.h"
#include "tests/net/test_servers.h"
#include "tests/support/files.h"

using qznet::http::Socket;
using Clock = std::chrono::steady_clock;

namespace {

class WebSocketTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        dir = new qz3test::TempDir;
        certificates = new qz3test::TestCertificates;
        server = new qz3test::PyWsServer;
        std::string error;
        if (!certificates->make(dir->path(), error) || !server->start(log(), certificates, error)) {
            setup_error = new std::string(error);
            return;
        }
        setenv("QZ3_TEST_CA_FILE", certificates->ca.c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server;
        delete certificates;
        delete dir;
    }
    void SetUp() override {
        if (setup_error) GTEST_FAIL() << *setup_error;
    }

    static std::filesystem::path log() { return dir->path() / "events.log"; }
    // The parameter picks TLS.
    std::string url(const std::string& path) const {
        return GetParam() ? "https://localhost:" + std::to_string(server->tls_port) + path
                          : "http://127.0.0.1:" + std::to_string(server->port) + path;
    }

    static bool wait_state(Socket& socket, int state, int timeout_ms = 10000) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (socket.state() != state && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return socket.state() == state;
    }
    // The next message, waiting for it.
    static bool next(Socket& socket, Socket::Message& out, int timeout_ms = 10000) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < deadline) {
            if (socket.pop(out)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    static inline qz3test::TempDir* dir = nullptr;
    static inline qz3test::TestCertificates* certificates = nullptr;
    static inline qz3test::PyWsServer* server = nullptr;
    static inline std::string* setup_error = nullptr;
};

}  // namespace

TEST_P(WebSocketTest, messages_queued_while_connecting_go_out_in_order_and_the_257th_is_dropped) {
    Socket socket(url("/slow-upgrade/echo"));
    EXPECT_EQ(socket.state(), 0);
    for (int i = 0; i < 300; ++i) socket.send("m" + std::to_string(i), false);
    ASSERT_TRUE(wait_state(socket, 1)) << socket.error();
    EXPECT_EQ(socket.status(), 101);
    std::vector<std::string> got;
    Socket::Message message;
    // The queue may still be full just after the upgrade; "after" is sent once the echoes show
    // it has drained, so that only the 257th message of the first burst can be missing.
    while (got.size() < 256 && next(socket, message, 3000)) {
        got.push_back(message.data);
        EXPECT_FALSE(message.binary);
    }
    ASSERT_EQ(got.size(), 256u);
    socket.send("after", true);
    while (next(socket, message, 3000)) {
        got.push_back(message.data);
        if (message.data == "after") {
            EXPECT_TRUE(message.binary);
            break;
        }
        EXPECT_FALSE(message.binary);
    }
    ASSERT_EQ(got.size(), 257u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(got[i], "m" + std::to_string(i));
    EXPECT_EQ(got[256], "after");
}

TEST_P(WebSocketTest, fragments_join_and_the_lobbys_text_pings_and_pongs_are_dropped) {
    Socket socket(url("/fragments"));
    std::vector<Socket::Message> got;
    Socket::Message message;
    while (next(socket, message)) {
        got.push_back(message);
        if (message.data == "last") break;
    }
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].data, "one two three");
    EXPECT_FALSE(got[0].binary);
    EXPECT_EQ(got[1].data, std::string("\x01\x02\x03"));
    EXPECT_TRUE(got[1].binary);
    EXPECT_EQ(got[2].data, "ping");
    EXPECT_TRUE(got[2].binary);
    EXPECT_EQ(got[3].data, "last");
}

TEST_P(WebSocketTest, a_message_of_one_mib_arrives_and_one_byte_more_ends_the_socket) {
    Socket socket(url("/big"));
    Socket::Message message;
    ASSERT_TRUE(next(socket, message));
    EXPECT_EQ(message.data.size(), 1048576u);
    ASSERT_TRUE(next(socket, message));
    EXPECT_EQ(message.data, "between");
    ASSERT_TRUE(wait_state(socket, 2));
    EXPECT_EQ(socket.error(), "the connection ended");
    EXPECT_FALSE(socket.pop(message));
}

TEST_P(WebSocketTest, the_servers_pings_are_answered) {
    Socket socket(url("/ping"));
    Socket::Message message;
    ASSERT_TRUE(next(socket, message));
    EXPECT_EQ(message.data, "got pong");
}

TEST_P(WebSocketTest, at_most_4096_messages_wait_for_the_owner) {
    const std::string tag = GetParam() ? "tls" : "plain";
    Socket socket(url("/flood/5000/8"));
    // The server has its pong only once we have read every message it sent before its ping.
    ASSERT_TRUE(qz3test::wait_for_text(log(), "ponged", 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int count = 0;
    Socket::Message message;
    while (socket.pop(message)) {
        EXPECT_EQ(message.data.substr(0, message.data.find('.')), std::to_string(count));
        ++count;
    }
    EXPECT_EQ(count, 4096);
}

TEST_P(WebSocketTest, at_most_16_mib_wait_for_the_owner) {
    Socket socket(url("/flood/20/1048576"));
    ASSERT_TRUE(qz3test::wait_for_text(log(), "ponged", 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int count = 0;
    Socket::Message message;
    while (socket.pop(message)) ++count;
    EXPECT_EQ(count, 16);
    EXPECT_EQ(socket.state(), 1);
}

TEST_P(WebSocketTest, the_owner_closes_with_status_1000_and_no_error) {
    std::filesystem::remove(log());
    {
        Socket socket(url("/x/echo"));
        socket.send("hello", false);
        Socket::Message message;
        ASSERT_TRUE(next(socket, message));
    }
    EXPECT_TRUE(qz3test::wait_for_text(log(), "close 1000", 5000));
}

TEST_P(WebSocketTest, a_lobby_that_closes_ends_the_socket) {
    Socket socket(url("/close"));
    ASSERT_TRUE(wait_state(socket, 2));
    EXPECT_EQ(socket.error(), "the connection ended");
    Socket::Message message;
    EXPECT_TRUE(socket.pop(message));
    EXPECT_EQ(message.data, "bye");
    socket.send("ignored", false);
    EXPECT_FALSE(socket.pop(message));
}

TEST_P(WebSocketTest, an_upgrade_answered_otherwise_closes_with_its_status) {
    for (auto [path, code] : {std::pair{"/refuse", 404}, std::pair{"/plain-ok", 200}}) {
        Socket socket(url(path));
        ASSERT_TRUE(wait_state(socket, 2)) << path;
        EXPECT_EQ(socket.status(), code);
        EXPECT_EQ(socket.error(), "the lobby didn't take the WebSocket (" + std::to_string(code) + ")");
    }
}

TEST_P(WebSocketTest, destroying_a_socket_during_a_hanging_upgrade_returns_promptly) {
    std::filesystem::remove(log());
    auto socket = std::make_unique<Socket>(url("/hang"));
    // The upgrade's request must have reached the server: the socket's first TLS set-up (the
    // system's certificates read once per process) can take longer than any fixed wait under a
    // sanitizer, and destroying the socket then measures that set-up, not the hanging upgrade.
    ASSERT_TRUE(qz3test::wait_for_text(log(), "hanging", 20000));
    EXPECT_EQ(socket->state(), 0);
    EXPECT_EQ(qznet::http::requests_in_flight(), 1);
    auto begun = Clock::now();
    socket.reset();
    EXPECT_LT(Clock::now() - begun, std::chrono::milliseconds(1000));
    EXPECT_EQ(qznet::http::requests_in_flight(), 0);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, WebSocketTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "tls" : "plain"; });

TEST(WebSocket, bad_addresses_and_closed_ports_close_at_once) {
    Socket bad("ws://127.0.0.1/x");
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (bad.state() != 2 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(bad.state(), 2);
    EXPECT_EQ(bad.error(), "a bad address for the online service");
    EXPECT_EQ(bad.status(), 0);

    Socket refused("http://127.0.0.1:" + std::to_string(qz3test::free_port()) + "/x");
    deadline = Clock::now() + std::chrono::seconds(10);
    while (refused.state() != 2 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(refused.error(), "couldn't reach the online service");
    EXPECT_EQ(refused.status(), 0);
}

namespace {

// A server on 127.0.0.1 that takes one connection, reads the request's head, answers `answer`
// (any bytes, or nothing) and closes.
class OneAnswerServer {
public:
    explicit OneAnswerServer(std::string answer) : answer_(std::move(answer)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int peer = accept(listener_, nullptr, nullptr);
            if (peer < 0) return;
            std::string head;
            char chunk[512];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = read(peer, chunk, sizeof chunk);
                if (got <= 0) break;
                head.append(chunk, size_t(got));
            }
            if (!answer_.empty()) (void)!write(peer, answer_.data(), answer_.size());
            close(peer);
        });
    }
    ~OneAnswerServer() {
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }

    int port = 0;

private:
    std::string answer_;
    int listener_ = -1;
    std::thread thread_;
};

}  // namespace

TEST(WebSocket, an_upgrade_without_a_whole_answer_head_has_no_status) {
    struct Row {
        const char* what;
        const char* answer;
    };
    const Row rows[] = {
        {"closed before answering", ""},
        {"half a status line", "HTTP/1.1 10"},
        {"half a head", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConn"},
        {"garbage", "no HTTP here at all\r\n\r\n"},
    };
    for (const Row& row : rows) {
        OneAnswerServer server(row.answer);
        ASSERT_NE(server.port, 0);
        Socket socket("http://127.0.0.1:" + std::to_string(server.port) + "/lobby");
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (socket.state() != 2 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(socket.state(), 2) << row.what;
        EXPECT_EQ(socket.status(), 0) << row.what;
        EXPECT_EQ(socket.error(), "couldn't reach the online service") << row.what;
    }
}
