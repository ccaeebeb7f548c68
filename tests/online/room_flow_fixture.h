// What the lobby flow tests share: an `Online` stepped on a test clock (each pass moves it on by
// a chosen number of milliseconds, so waits of 30 or 60 s take a few passes), other players
// played by plain requests to the stand-in, and readers of what the stand-in received.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "localisation/tr.h"
#include "net/http.h"
#include "net/json.h"
#include "online/online.h"
#include "tests/online/lobby_fixture.h"

namespace lobby_test {

class RoomFlowTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        // The next poll times count 0 as "none": the clock starts well after it.
        online->now_ms = 1000;
        settings.name = "ALICE";
        set(R"({"wait_ms":300})");
    }

    // The stand-in as it was at the start, once the farewells of the case before (a room
    // closed with the same code and key) have reached it.
    void clear_lobby() {
        EXPECT_TRUE(wait_until([] { return farewells_pending() == 0; }));
        LobbyTest::clear_lobby();
    }

    // One pass of the flow: the clock moves on by `step_ms`, then the machine takes its step.
    void pass(double step_ms = 10) {
        online->now_ms += step_ms;
        online->room_poll();
    }
    // Passes until `ready` holds; the requests run on their own threads, so real time passes too.
    bool passes_until(const std::function<bool()>& ready, double step_ms = 10, int timeout_ms = 15000) {
        return wait_until(
            [&] {
                pass(step_ms);
                return ready();
            },
            timeout_ms);
    }
    bool phase_is(int phase, double step_ms = 10) {
        return passes_until([&] { return online->lobby_phase == phase; }, step_ms);
    }

    // Another copy of the game at the stand-in: a POST to `path` with its listing body and
    // `extra` members.
    qznet::http::Result player_post(const std::string& path, const std::string& name, const std::string& extra,
                                    const std::string& version = "v0.1.23+stage") {
        const std::string body = R"({"game":"qz3","version":")" + version +
                                 R"(","content":"00000000000000ab","name":")" + name +
                                 R"(","cands":["127.0.0.1:9"],"relay":"")" + extra + "}";
        return qznet::http::request("POST", url() + path, body, 10000, 65536);
    }

    // The JSON bodies of the requests the stand-in received for `path`, oldest first.
    std::vector<qznet::json::Value> requests(const std::string& path) {
        std::vector<qznet::json::Value> out;
        for (const std::string& body : bodies(path)) {
            qznet::json::Value value;
            EXPECT_TRUE(qznet::json::parse(body, value)) << body;
            out.push_back(value);
        }
        return out;
    }
    // The queries of the room socket's upgrades.
    std::vector<std::string> upgrades() {
        std::vector<std::string> out;
        for (const qznet::json::Value& entry : received())
            if (entry["kind"].str() == "ws_upgrade") out.push_back(entry["query"].str());
        return out;
    }

    static tr::line named(tr::text id, const std::string& name) {
        return tr::line(id, {{"name", tr::line::from_text(name)}});
    }
};

}  // namespace lobby_test
