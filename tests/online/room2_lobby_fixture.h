// What the Zavid 2 client's tests share: members of rooms at the stand-in lobby, each an
// `Online` over a board of its own, stepped on a test clock by its update (each pass moves the
// clock on by a chosen number of milliseconds while the request threads run in real time).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/tarsus.h"
#include "localisation/tr.h"
#include "net/json.h"
#include "online/online.h"
#include "tests/online/room_flow_fixture.h"

namespace lobby_test {

class Room2Test : public RoomFlowTest {
protected:
    void SetUp() override {
        RoomFlowTest::SetUp();
        online->room2_path = (dir / "room2.txt").string();
    }
    void TearDown() override {
        for (Online* member : all()) member->stop();
        EXPECT_TRUE(wait_until([] { return farewells_pending() == 0; }));
    }

    std::vector<Online*> all() {
        std::vector<Online*> out{online.get()};
        for (auto& other : others) out.push_back(other->online.get());
        return out;
    }

    // Another member, with a board, settings and membership file of its own.
    struct Other {
        tk::Tarsus board;
        std::unique_ptr<Online> online;
        OnlineSettings settings;
    };
    Online& another(const std::string& name, const std::string& file = "") {
        auto other = std::make_unique<Other>();
        other->online = std::make_unique<Online>(other->board);
        other->online->game_id = online->game_id;
        other->online->version = online->version;
        other->online->content_hash = online->content_hash;
        other->online->now_ms = online->now_ms;
        other->online->room2_path = file.empty() ? std::string() : (dir / file).string();
        other->settings = settings;
        other->settings.name = name;
        others.push_back(std::move(other));
        return *others.back()->online;
    }
    OnlineSettings& settings_of(Online& member) {
        for (auto& other : others)
            if (other->online.get() == &member) return other->settings;
        return settings;
    }

    // One pass of every member, the clock `step_ms` on.
    void pass2(double step_ms = 10) {
        for (Online* member : all()) member->update(member->now_ms + step_ms);
    }
    bool passes2_until(const std::function<bool()>& ready, double step_ms = 10, int timeout_ms = 20000) {
        return wait_until(
            [&] {
                pass2(step_ms);
                return ready();
            },
            timeout_ms);
    }
    static bool in_room(const Online& member) { return member.room2 && member.room2->client_phase == 2; }
    // A room created by `online` and entered by each member given.
    void make_room(const std::vector<Online*>& entering) {
        tr::line error;
        ASSERT_TRUE(online->room2_create(settings, error)) << error.english();
        ASSERT_TRUE(passes2_until([&] { return in_room(*online); })) << "created";
        for (Online* member : entering) {
            ASSERT_TRUE(member->room2_enter(settings_of(*member), online->room2->code, error, false));
            ASSERT_TRUE(passes2_until([&] { return in_room(*member); })) << "entered";
        }
    }

    // The HTTP requests the stand-in received for `path` and the texts that came on sockets.
    int count(const std::string& path) { return static_cast<int>(bodies(path).size()); }
    int socket_texts(const std::string& text) {
        int n = 0;
        for (const qznet::json::Value& entry : received())
            if (entry["kind"].str() == "ws_text" && entry["data"].str() == text) ++n;
        return n;
    }

    qz3test::TempDir dir;
    std::vector<std::unique_ptr<Other>> others;
};

}  // namespace lobby_test
