// A match's start on the host: both copies' boards equal at the match's frame 0. Two hosts that
// played alone for different times, on different settings, started from one blob through the
// hooks the program installs, save the same state; a copy whose session has started its board
// keeps it as the start left it, running none of its own frames, until the match begins; and the
// state ring's buffers, made ahead and kept from one session for the next, hold whole states.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/game/boot_state.h"
#include "app/loop/main_loop.h"
#include "app/run/front_end.h"
#include "app/run/loop_state.h"
#include "app/run/pass_context.h"
#include "app/run/run_parts.h"
#include "board/state_diff.h"
#include "net/adapter.h"
#include "net/host_settings.h"
#include "net/session.h"
#include "net/test_links.h"
#include "online/online.h"
#include "online/rooms2/room2.h"
#include "tests/app/host_rig.h"
#include "tests/support/files.h"

namespace {

// A board's state with its section index, for state_differences.
struct SavedState {
    std::vector<uint8_t> bytes;
    std::vector<tk::NamedSection> index;
};

SavedState saved_state(tk::Tarsus& board) {
    SavedState out;
    std::vector<tk::StateSection> index;
    board.save_state(out.bytes, &index);
    for (const tk::StateSection& section : index) out.index.push_back({section.name, section.offset});
    return out;
}

std::string differences(const SavedState& a, const SavedState& b) {
    const std::vector<tk::StateDifference> found = tk::state_differences(a.bytes, a.index, b.bytes, b.index);
    return found.empty() ? "" : tk::describe_differences(found);
}

// One copy of the program as far as the match start goes: the headless host, the loop's match
// start state, `Online` with its adapter and the hooks start-up installs on it.
struct Copy {
    explicit Copy(bool interpreting) {
        std::string error;
        EXPECT_TRUE(rig.load_mini_game(dir.path(), interpreting, error)) << error;
        rig.reset_board();
        qz3net::Adapter& adapter = online.adapter;
        adapter.run_frame = [this](bool replaying, const uint8_t*, const uint16_t*) {
            game().net_frame_hook(replaying);
        };
        adapter.dudodiile = [this] { game().dudodiile_changed(); };
        adapter.wait_idle = [this] { game().match_start_wait(); };
        adapter.reset_av = [this] { game().match_start_reset(online.adapter.patches_on, match_start); };
    }
    Game& game() { return *rig.game; }
    // Frames of the player's own, with the player's inputs in the board.
    void play_alone(int frames, uint8_t input) {
        for (int i = 0; i < frames; ++i) {
            game().board.inputs[i % 24] = input;
            game().net_frame_hook(false);
        }
    }

    qz3test::TempDir dir;
    apptest::HostRig rig;
    bool online_board = false;
    std::vector<uint8_t> user_nvram;
    MatchStartState match_start{online_board, user_nvram};
    Online online{rig.game->board};
};

TEST(MatchStart, two_copies_with_their_own_past_start_equal_boards_from_the_hosts_blob) {
    for (const bool interpreting : {true, false}) {
        SCOPED_TRACE(interpreting ? "the interpreter" : "the translator");
        Copy host(interpreting), guest(interpreting);
        // Each its own NVRAM, its own frames and inputs, its own sound gain.
        host.game().board.backup[0x100] = 0x11;
        guest.game().board.backup[0x100] = 0x5A;
        guest.game().board.eeprom.contents[9] = 0x1234;
        host.play_alone(7, 1);
        guest.play_alone(31, 0);
        {
            // As the settings set it: the sound thread mixes with the gain.
            guest.game().wait_sound_idle();
            std::lock_guard<std::mutex> lock(guest.game().sound_mutex);
            guest.game().sound.master_gain = 0.25;
        }

        const std::vector<uint8_t> blob = qz3net::host_settings(host.online.adapter);
        ASSERT_TRUE(host.online.adapter.start(blob));
        ASSERT_TRUE(guest.online.adapter.start(blob));
        const SavedState at_host = saved_state(host.game().board), at_guest = saved_state(guest.game().board);
        EXPECT_EQ(differences(at_host, at_guest), "") << "at the match's frame 0";
        EXPECT_TRUE(guest.online_board);
        EXPECT_EQ(guest.user_nvram[0x100], 0x5A) << "the guest's own NVRAM kept to be put back";

        // The same inputs keep them equal.
        for (uint16_t i = 0; i < 20; ++i) {
            const uint16_t inputs[2] = {uint16_t(i * 37 & 0x3FF), uint16_t(i * 11 & 0x3FF)};
            host.online.adapter.step(inputs, false);
            guest.online.adapter.step(inputs, false);
        }
        EXPECT_EQ(differences(saved_state(host.game().board), saved_state(guest.game().board)), "")
            << "after 20 frames";
    }
}

TEST(MatchStart, a_finished_sessions_state_buffers_serve_the_next_ones_ring_and_hold_whole_states) {
    Copy copy(true);
    qz3net::Adapter& adapter = copy.online.adapter;
    // Made ahead on their own thread: the ring's empty slots take them.
    adapter.prepare_state_buffers(2);
    std::vector<std::vector<uint8_t>> ring(3);
    for (std::vector<uint8_t>& slot : ring) adapter.save(slot);
    EXPECT_TRUE(adapter.spare_states.empty());
    EXPECT_FALSE(adapter.states_coming.valid());

    // Kept when the session ends, and handed out again, each a whole state of the board now.
    const uint8_t* kept = ring[2].data();
    adapter.keep_state_buffers(ring);
    EXPECT_TRUE(ring.empty());
    ASSERT_EQ(adapter.spare_states.size(), 3u);
    adapter.prepare_state_buffers(3);  // enough kept: no thread
    EXPECT_FALSE(adapter.states_coming.valid());
    copy.play_alone(5, 1);
    std::vector<uint8_t> slot;
    adapter.save(slot);
    EXPECT_EQ(slot.data(), kept);
    EXPECT_EQ(adapter.spare_states.size(), 2u);
    SavedState saved;
    saved.bytes.assign(slot.begin(), slot.end() - 4);  // without the adapter's frame counter
    const SavedState direct = saved_state(copy.game().board);
    saved.index = direct.index;
    EXPECT_EQ(differences(saved, direct), "");
}

// The main loop's passes of a copy in the online driver's connecting mode.
class WaitingCopy : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(rig.load_mini_game(dir.path(), true, error)) << error;
        rig.reset_board();
        run.folders.data_folder = dir.path().string();
        pass.game_thread = false;
    }
    // Passes for `ms` of the real clock, which the pacing grants frames by.
    void passes_for(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until && loop.running) {
            main_loop_pass(pass);
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }

    qz3test::TempDir dir;
    apptest::HostRig rig;
    Online online{rig.game->board};
    FrontEnd run;
    MainLoop loop;
    RunParts parts;
    PassContext pass{loop, parts, *rig.game, online, run};
    qznet::SimWire wire{{}, {}, 1};
};

TEST_F(WaitingCopy, a_board_started_for_a_match_runs_no_frames_of_its_own_until_the_match_begins) {
    struct Case {
        const char* what;
        bool session_started;
        bool room;
        bool frames_run;
    };
    const Case cases[] = {
        {"looking for the other player: the player's own board plays on", false, false, true},
        {"the session started the match's board: it waits for frame 0", true, false, false},
        {"in a Zavid 2 room", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        online.mode = 2;
        online.session = std::make_unique<qznet::Session>(&wire.end0(), online.adapter, qznet::Session::Config{},
                                                          qznet::Session::Options{}, false, std::vector<uint8_t>());
        online.session->started = c.session_started;
        if (c.room) online.room2 = std::make_unique<Online::Room2>();
        ASSERT_EQ(online.connect_progress(), c.session_started);

        passes_for(30);  // the pacing's clock set going
        const SavedState before = saved_state(rig.game->board);
        const uint64_t shown = loop.frames_shown;
        passes_for(250);
        const SavedState after = saved_state(rig.game->board);
        if (c.frames_run) {
            EXPECT_GT(loop.frames_shown, shown);
            EXPECT_NE(differences(before, after), "");
        } else {
            EXPECT_EQ(loop.frames_shown, shown);
            EXPECT_EQ(differences(before, after), "") << "the board as the start left it";
        }
        online.session.reset();
        online.room2.reset();
    }
}

}  // namespace
