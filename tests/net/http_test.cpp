// The lobby's HTTP requests against nginx (plain and TLS, with an authority made for the run)
// and against the misbehaving servers of net_test_server.py, all on 127.0.0.1.
#include "net/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "net/release_fetch.h"
#include "net/update_check.h"
#include "tests/net/test_servers.h"
#include "tests/support/files.h"

using qznet::http::Result;

namespace {

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::string error;
    ASSERT_TRUE(qz3test::write_file(path, std::vector<uint8_t>(text.begin(), text.end()), error)) << error;
}

class Http : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new qz3test::TempDir;
        certificates = new qz3test::TestCertificates;
        nginx = new qz3test::Nginx;
        py = new qz3test::PyHttpServer;
        std::string error;
        if (!certificates->make(dir->path(), error) || !nginx->start(dir->path(), *certificates, error) ||
            !py->start(error)) {
            setup_error = new std::string(error);
            return;
        }
        setenv("QZ3_TEST_CA_FILE", certificates->ca.c_str(), 1);
        write_text(nginx->html / "hello.txt", "hello\n");
        write_text(nginx->html / "ten.txt", "0123456789");
        write_text(nginx->html / "big.bin", std::string(2 * 1048576, 'B'));
        write_text(nginx->html / "mib.bin", std::string(1048576, 'M'));
        write_text(nginx->html / "releases.json", "{\"tag_name\":\"v0.1.24\",\"html_url\":\"" +
                                                      std::string(update_check::release_page_prefix) +
                                                      "ru3-zudizo/releases/tag/v0.1.24\"}");
    }
    static void TearDownTestSuite() {
        delete py;
        delete nginx;
        delete certificates;
        delete dir;
    }
    void SetUp() override {
        if (setup_error) GTEST_FAIL() << *setup_error;
    }

    static std::string plain(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(nginx->plain_port) + path;
    }
    static std::string tls(const std::string& path) {
        return "https://localhost:" + std::to_string(nginx->tls_port) + path;
    }
    static std::string python(const std::string& path) { return "http://127.0.0.1:" + std::to_string(py->port) + path; }

    static inline qz3test::TempDir* dir = nullptr;
    static inline qz3test::TestCertificates* certificates = nullptr;
    static inline qz3test::Nginx* nginx = nullptr;
    static inline qz3test::PyHttpServer* py = nullptr;
    static inline std::string* setup_error = nullptr;
};

Result get(const std::string& url, uint64_t cap = 1 << 20, int timeout_ms = 5000) {
    return qznet::http::request("GET", url, "", timeout_ms, cap);
}

}  // namespace

TEST_F(Http, answers_come_back_with_their_status_and_body_over_tcp_and_tls) {
    struct Row {
        const char* path;
        int status;
        const char* body;  // null: not compared
    };
    const Row rows[] = {
        {"/hello.txt", 200, "hello\n"},  {"/missing", 404, "not here\n"}, {"/broken", 500, "server broke\n"},
        {"/moved", 301, nullptr},        {"/found", 302, nullptr},        {"/temporary", 307, nullptr},
        {"/nothing-here", 404, nullptr},
    };
    for (const Row& row : rows) {
        for (const std::string& url : {plain(row.path), tls(row.path)}) {
            Result got = get(url);
            EXPECT_EQ(got.error, "") << url;
            EXPECT_EQ(got.status, row.status) << url;
            if (row.body) {
                EXPECT_EQ(got.body, row.body) << url;
            }
            // Redirects are answers of their own: the body is the 3xx page, never hello.
            if (row.status / 100 == 3) {
                EXPECT_EQ(got.body.find("hello"), std::string::npos) << url;
            }
        }
    }
}

TEST_F(Http, requests_carry_the_json_header_agent_body_and_query) {
    Result post = qznet::http::request("POST", tls("/echo?room=AB%20CD&x=1#frag"), "{\"a\":1}", 5000, 4096);
    ASSERT_EQ(post.error, "");
    EXPECT_EQ(post.body, "POST /echo?room=AB%20CD&x=1#frag|application/json|DIZiviri|7|");
    Result empty = get(plain("/echo"));
    EXPECT_EQ(empty.body, "GET /echo|application/json|DIZiviri|0|");
}

TEST_F(Http, the_cap_keeps_an_answer_of_its_size_and_refuses_one_byte_more) {
    Result exact = get(plain("/ten.txt"), 10);
    EXPECT_EQ(exact.error, "");
    EXPECT_EQ(exact.status, 200);
    EXPECT_EQ(exact.body, "0123456789");
    for (const std::string& url : {plain("/ten.txt"), tls("/ten.txt")}) {
        Result over = get(url, 9);
        EXPECT_EQ(over.error, "the answer too long") << url;
        EXPECT_EQ(over.status, 0) << url;
        EXPECT_LE(over.body.size(), 9u) << url;
    }
    Result big = get(tls("/big.bin"), 2 * 1048576);
    EXPECT_EQ(big.error, "");
    EXPECT_EQ(big.body.size(), 2u * 1048576);
}

TEST_F(Http, bad_addresses_never_reach_the_network) {
    for (const char* url : {"127.0.0.1/x", "ftp://127.0.0.1/x", "http://", "http:///x", "http://host:0/",
                            "http://host:65536/", "http://user@host/", "http://a b/", "http://host/a\r\nX: y"}) {
        Result got = get(url);
        EXPECT_EQ(got.error, "a bad address for the online service") << url;
        EXPECT_EQ(got.status, 0);
    }
    Result long_host = get("http://" + std::string(256, 'a') + "/");
    EXPECT_EQ(long_host.error, "a bad address for the online service");
}

TEST_F(Http, certificates_must_come_from_a_trusted_authority_for_the_host) {
    Result by_address = get("https://127.0.0.1:" + std::to_string(nginx->tls_port) + "/hello.txt");
    EXPECT_EQ(by_address.error, "");
    EXPECT_EQ(by_address.body, "hello\n");
    for (int port : {nginx->wrong_name_port, nginx->stranger_port}) {
        for (const char* host : {"localhost", "127.0.0.1"}) {
            Result got = get("https://" + std::string(host) + ":" + std::to_string(port) + "/hello.txt");
            EXPECT_EQ(got.error, "couldn't reach the online service (error 12175)") << host << ":" << port;
            EXPECT_EQ(got.status, 0);
        }
    }
}

TEST_F(Http, failures_of_the_transport_carry_their_numbers) {
    struct Row {
        std::string url;
        int timeout_ms;
        std::string error;
    };
    const Row rows[] = {
        {python("/silent"), 300, "couldn't reach the online service (error 12002)"},
        {python("/slow?n=3&gap_ms=1500"), 500, "couldn't reach the online service (error 12002)"},
        {python("/reset"), 5000, "couldn't reach the online service (error 12030)"},
        {python("/short"), 5000, "couldn't reach the online service (error 12030)"},
        {python("/garbage"), 5000, "couldn't reach the online service (error 12152)"},
        {"http://127.0.0.1:" + std::to_string(qz3test::free_port()) + "/", 5000,
         "couldn't reach the online service (error 12029)"},
        // TLS to a plain port: the handshake meets an HTTP answer.
        {"https://127.0.0.1:" + std::to_string(nginx->plain_port) + "/", 5000,
         "couldn't reach the online service (error 12175)"},
    };
    for (const Row& row : rows) {
        Result got = get(row.url, 1 << 20, row.timeout_ms);
        EXPECT_EQ(got.error, row.error) << row.url;
        EXPECT_EQ(got.status, 0) << row.url;
    }
}

TEST_F(Http, chunked_slow_and_close_delimited_bodies_arrive_whole) {
    Result chunked = get(python("/chunked"));
    EXPECT_EQ(chunked.error, "");
    EXPECT_EQ(chunked.body, "first,second,third");
    Result slow = get(python("/slow?n=4&gap_ms=100"), 1 << 20, 2000);
    EXPECT_EQ(slow.error, "");
    EXPECT_EQ(slow.body, "xxxx");
    Result until_close = get(python("/until-close"));
    EXPECT_EQ(until_close.error, "");
    EXPECT_EQ(until_close.body, std::string(3000, 'z'));
}

TEST_F(Http, a_client_reuses_its_connection_per_host_and_port) {
    qznet::http::Client client;
    Result first = client.request("GET", plain("/connection"), "", 5000, 100);
    Result second = client.request("POST", plain("/connection"), "{}", 5000, 100);
    ASSERT_EQ(first.error, "");
    ASSERT_EQ(second.error, "");
    EXPECT_EQ(first.body, second.body);
    // Another port closes the kept connection; coming back opens a new one.
    Result elsewhere = client.request("GET", tls("/connection"), "", 5000, 100);
    EXPECT_EQ(elsewhere.error, "");
    Result back = client.request("GET", plain("/connection"), "", 5000, 100);
    EXPECT_EQ(back.error, "");
    EXPECT_NE(back.body, first.body);
    // One-shot requests never share one.
    EXPECT_NE(get(plain("/connection")).body, get(plain("/connection")).body);

    qznet::http::Client secure;
    Result a = secure.request("GET", tls("/connection"), "", 5000, 100);
    Result b = secure.request("GET", tls("/connection"), "", 5000, 100);
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.body, b.body);
}

TEST_F(Http, a_kept_connection_that_answered_wrongly_is_not_reused) {
    qznet::http::Client client;
    Result cut = client.request("GET", plain("/ten.txt"), "", 5000, 4);
    EXPECT_EQ(cut.error, "the answer too long");
    Result whole = client.request("GET", plain("/ten.txt"), "", 5000, 100);
    EXPECT_EQ(whole.error, "");
    EXPECT_EQ(whole.body, "0123456789");
}

TEST_F(Http, a_stream_hands_over_pieces_until_the_callback_says_stop) {
    std::string joined;
    int pieces = 0;
    Result whole = qznet::http::stream(
        python("/chunked"),
        [&](const char* data, size_t size) {
            joined.append(data, size);
            ++pieces;
            return true;
        },
        5000, 5000);
    EXPECT_EQ(whole.error, "");
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body.empty());
    EXPECT_EQ(joined, "first,second,third");
    EXPECT_GE(pieces, 2);

    int calls = 0;
    Result stopped = qznet::http::stream(
        tls("/big.bin"), [&](const char*, size_t) { return ++calls < 1; }, 5000, 5000);
    EXPECT_EQ(stopped.error, "");
    EXPECT_EQ(stopped.status, 200);
    EXPECT_EQ(calls, 1);

    Result silent = qznet::http::stream(
        python("/slow?n=3&gap_ms=1500"), [](const char*, size_t) { return true; }, 5000, 400);
    EXPECT_EQ(silent.error, "couldn't reach the online service (error 12002)");
}

TEST_F(Http, requests_in_flight_count_running_requests) {
    EXPECT_EQ(qznet::http::requests_in_flight(), 0);
    std::thread slow([&] { get(python("/slow?n=2&gap_ms=300"), 100, 3000); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (qznet::http::requests_in_flight() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(qznet::http::requests_in_flight(), 1);
    slow.join();
    EXPECT_EQ(qznet::http::requests_in_flight(), 0);
}

// The release list's own fetch: files, redirects except back to plain HTTP, the 1 MiB cap.
TEST_F(Http, the_release_fetch_reads_files_and_follows_safe_redirects) {
    std::atomic<bool> cancel{false};
    const std::string agent = "RU3Zudizo/v0.1.23-alpha (update check)";
    auto fetch = [&](const std::string& address) { return update_check::fetch(address, agent, 5000, cancel); };

    update_check::answer file = fetch("file://" + (nginx->html / "releases.json").string());
    EXPECT_EQ(file.status, 200);
    EXPECT_NE(file.body.find("v0.1.24"), std::string::npos);
    update_check::answer bare = fetch((nginx->html / "hello.txt").string());
    EXPECT_EQ(bare.body, "hello\n");
    update_check::answer missing = fetch("file://tests/no-such.json");
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.error, "couldn't read tests/no-such.json");
    EXPECT_EQ(fetch("ftp://host/x").error, "couldn't read ftp://host/x");
    EXPECT_EQ(fetch("HTTPS://host/x").error, "couldn't read HTTPS://host/x");
    update_check::answer two_mib_file = fetch((nginx->html / "big.bin").string());
    EXPECT_EQ(two_mib_file.status, 200);
    EXPECT_EQ(two_mib_file.body.size(), 1048576u);
    update_check::answer endless = fetch("/dev/zero");
    EXPECT_EQ(endless.body, std::string(1048576, '\0')) << "cut at the cap, not read for ever";

    update_check::answer over_tls = fetch(tls("/releases.json"));
    EXPECT_EQ(over_tls.status, 200);
    EXPECT_EQ(over_tls.body, file.body);
    EXPECT_EQ(fetch(plain("/echo")).body,
              "GET /echo||RU3Zudizo/v0.1.23-alpha (update check)|0|application/vnd.github+json");
    EXPECT_EQ(fetch(tls("/found")).body, "hello\n");
    EXPECT_EQ(fetch(plain("/to-tls")).body, "hello\n");
    update_check::answer downgrade = fetch(tls("/to-plain"));
    EXPECT_EQ(downgrade.status, 302);
    EXPECT_EQ(downgrade.body.find("hello"), std::string::npos);
    update_check::answer missing_page = fetch(tls("/missing"));
    EXPECT_EQ(missing_page.status, 404);
    EXPECT_EQ(missing_page.body, "not here\n");
    EXPECT_EQ(missing_page.error, "");

    update_check::answer exact = fetch(plain("/mib.bin"));
    EXPECT_EQ(exact.status, 200);
    EXPECT_EQ(exact.body.size(), 1048576u);
    update_check::answer too_long = fetch(tls("/big.bin"));
    EXPECT_EQ(too_long.status, 0);
    EXPECT_EQ(too_long.error, "the answer too long");
    EXPECT_EQ(fetch("https://" + std::string(300, 'h') + "/").error, "a bad address");
    EXPECT_EQ(update_check::fetch(python("/silent"), agent, 300, cancel).error, "couldn't connect (error 12002)");
}

TEST_F(Http, a_cancelled_release_fetch_stops_reading) {
    std::atomic<bool> cancel{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.store(true);
    });
    update_check::answer got = update_check::fetch(python("/slow?n=20&gap_ms=100"), "agent", 5000, cancel);
    stopper.join();
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.error, "the check was stopped");
    EXPECT_LT(got.body.size(), 20u);
}

TEST_F(Http, the_update_check_judges_a_served_release_list) {
    update_check::checker check;
    check.start(tls("/releases.json"), "agent", "v0.1.23-alpha", "ru3-zudizo");
    update_check::report got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!check.take(got) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(got.kind, 0);
    EXPECT_EQ(got.text, "v0.1.24 is out (this is v0.1.23-alpha)");
}

TEST_F(Http, stopping_a_checker_stuck_in_a_connection_returns_within_its_wait) {
    auto check = std::make_unique<update_check::checker>();
    check->start(python("/silent"), "agent", "v0.1.23-alpha", "ru3-zudizo");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto begun = std::chrono::steady_clock::now();
    check.reset();
    auto waited = std::chrono::steady_clock::now() - begun;
    EXPECT_GE(waited, std::chrono::milliseconds(1400));
    EXPECT_LT(waited, std::chrono::milliseconds(4000));
}
