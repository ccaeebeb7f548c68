// What the lobby client's tests share: one stand-in lobby per test program (started with the
// first test, stopped at the program's end), an `Online` over a board of its own, and waits on
// the request threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/tarsus.h"
#include "net/json.h"
#include "online/online.h"
#include "tests/net/test_servers.h"
#include "tests/support/files.h"

namespace lobby_test {

// Waits up to `timeout_ms` for `ready`; its last answer.
inline bool wait_until(const std::function<bool()>& ready, int timeout_ms = 15000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return ready();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class LobbyTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new qz3test::TempDir;
        certificates_ = new qz3test::TestCertificates;
        std::string error;
        if (!certificates_->make(folder_->path(), error)) {
            setup_error_ = new std::string(error);
            return;
        }
        setenv("QZ3_TEST_CA_FILE", certificates_->ca.c_str(), 1);
        lobby_ = new qz3test::LobbyStandin;
        if (!lobby_->start(certificates_, error)) setup_error_ = new std::string(error);
    }
    static void TearDownTestSuite() {
        delete lobby_;
        delete certificates_;
        delete folder_;
        delete setup_error_;
        lobby_ = nullptr;
        certificates_ = nullptr;
        folder_ = nullptr;
        setup_error_ = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(setup_error_, nullptr) << *setup_error_;
        std::string error;
        ASSERT_TRUE(lobby_->clear(error)) << error;
        online = std::make_unique<Online>(board);
        online->game_id = "qz3";
        online->version = "v0.1.23+stage";
        online->content_hash = 0xab;
        settings.lobby = lobby_->url();
    }

    // The stand-in as it was at the start: no rooms, scripts or log.
    void clear_lobby() {
        std::string error;
        ASSERT_TRUE(lobby_->clear(error)) << error;
    }
    void set(const std::string& json) {
        std::string error;
        ASSERT_TRUE(lobby_->set(json, error)) << error;
    }
    void script(const std::string& json) {
        std::string error;
        ASSERT_TRUE(lobby_->script(json, error)) << error;
    }
    // The requests and messages the stand-in received, oldest first.
    std::vector<qznet::json::Value> received() {
        std::string text, error;
        EXPECT_TRUE(lobby_->log(text, error)) << error;
        qznet::json::Value log;
        EXPECT_TRUE(qznet::json::parse(text, log)) << text;
        return log.items;
    }
    // The bodies of the HTTP requests the stand-in received for `path`.
    std::vector<std::string> bodies(const std::string& path) {
        std::vector<std::string> out;
        for (const qznet::json::Value& entry : received())
            if (entry["kind"].str() == "http" && entry["path"].str() == path) out.push_back(entry["body"].str());
        return out;
    }

    static std::string url() { return lobby_->url(); }
    static std::string tls_url() { return lobby_->tls_url(); }

    tk::Tarsus board;
    std::unique_ptr<Online> online;
    OnlineSettings settings;

private:
    static inline qz3test::TempDir* folder_ = nullptr;
    static inline qz3test::TestCertificates* certificates_ = nullptr;
    static inline qz3test::LobbyStandin* lobby_ = nullptr;
    static inline std::string* setup_error_ = nullptr;
};

}  // namespace lobby_test
