// Two copies of qz3-mini on the match variant of the mini game, each with its own data folder
// and memories, meeting through the stand-in lobby under a test X display with SDL's dummy audio:
// a room by its code, and a Zavid 2 table whose story is told in shots. Both copies must play the
// match and come back to their own boards, their NVRAM files as they were before.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/state_diff.h"
#include "tests/app/child_process.h"
#include "tests/app/mini_run.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/net/test_servers.h"
#include "tests/support/files.h"
#include "tests/support/sanitizer.h"

namespace fs = std::filesystem;

namespace {

// Generous: two copies, the lobby and the X server share a loaded two-core machine.
constexpr int start_ms = 60000;
constexpr int match_ms = 120000;
constexpr long decided_by = 600;  // a match frame past the round's decision (the boot's 60 and 480)

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The frame of the last "the match ended at frame N" line; -1 without one.
long ended_at_frame(const std::string& log) {
    const std::string mark = "the match ended at frame ";
    const size_t at = log.rfind(mark);
    return at == std::string::npos ? -1 : std::strtol(log.c_str() + at + mark.size(), nullptr, 10);
}

// The frame of the last of the match's statistics lines ("online: frame N, ..."); -1 without one.
long stats_frame(const std::string& log) {
    const std::string mark = "online: frame ";
    const size_t at = log.rfind(mark);
    return at == std::string::npos ? -1 : std::strtol(log.c_str() + at + mark.size(), nullptr, 10);
}

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One copy of the program: its folders, its own memories, its settings pointing at the lobby.
struct Copy {
    Copy(const fs::path& root, const std::string& name, uint8_t seed, const std::string& lobby) : root(root) {
        fs::create_directories(data());
        fs::create_directories(work() / "build");
        backup = pattern(131072, seed);
        eeprom = pattern(128, uint8_t(seed + 1));
        write_bytes(data() / "backup", backup);
        write_bytes(data() / "eeprom", eeprom);
        std::ofstream settings(data() / "settings.ini");
        settings << "settings_version = 3\nonline_name = " << name << "\nonline_lobby = " << lobby
                 << "\nonline_chime = 0\n";
        env = {{"QZ3_DATA", data().string()},
               {"HOME", (root / "home").string()},
               {"XDG_DATA_HOME", (root / "xdg-data").string()},
               {"XDG_CONFIG_HOME", (root / "xdg-config").string()},
               {"SDL_AUDIO_DRIVER", "dummy"},
               {"QZ3_MINI_MATCH", "1"},
               {"QZ3_TEST_MATCH_STATES", "1"},
               {"QZ3_QUIT_AFTER", std::nullopt},
               {"QZ3_SCRIPT", std::nullopt},
               {"QZ3_MINI_EVENT", std::nullopt},
               {"QZ3_HIDDEN", std::nullopt},
               {"SDL_RENDER_DRIVER", std::nullopt},
               {"SDL_VIDEO_DRIVER", std::nullopt},
               {"QZ_LOBBY", std::nullopt}};
    }

    fs::path data() const { return root / "data"; }
    fs::path work() const { return root / "work"; }
    fs::path shots() const { return work() / "build"; }
    fs::path log_path() const { return data() / "log.txt"; }
    std::string log() const { return qz3test::read_text(log_path()); }

    void start(const fs::path& zip) {
        child =
            std::make_unique<qz3test::Child>(std::vector<std::string>{QZ3_MINI, zip.string()}, env, work().string());
    }
    bool wait_for(const std::string& text, int ms) const { return qz3test::wait_for_text(log_path(), text, ms); }
    // SDL turns the signal into a quit event: the program ends as when its window is closed.
    qz3test::ChildResult quit() {
        if (child && child->started()) kill(child->id(), SIGTERM);
        return child->wait(60);
    }

    fs::path root;
    qz3test::Environment env;
    std::vector<uint8_t> backup, eeprom;
    std::unique_ptr<qz3test::Child> child;
};

// A state the match-state switch wrote, with its section index.
struct MatchState {
    std::vector<uint8_t> bytes;
    std::vector<tk::NamedSection> index;
};

bool read_match_state(const Copy& copy, uint32_t frame, MatchState& state, std::string& error) {
    const fs::path base = copy.data() / ("match_state_" + std::to_string(frame));
    state.bytes = read_bytes(base.string() + ".bin");
    if (state.bytes.empty()) {
        error = "no state at " + base.string() + ".bin";
        return false;
    }
    return tk::parse_state_index(qz3test::read_text(base.string() + ".sections"), state.index, error);
}

// The boards of the two copies as the match's first frames started, section by section.
void expect_equal_match_states(const Copy& host, const Copy& guest) {
    for (uint32_t frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(testing::Message() << "the match's frame " << frame);
        MatchState a, b;
        std::string error;
        ASSERT_TRUE(read_match_state(host, frame, a, error)) << error;
        ASSERT_TRUE(read_match_state(guest, frame, b, error)) << error;
        EXPECT_EQ(tk::describe_differences(tk::state_differences(a.bytes, a.index, b.bytes, b.index)),
                  "the states are equal\n");
    }
}

class OnlineRuns : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(lobby.start(nullptr, error)) << error;
        ASSERT_TRUE(qz3test::write_game_zip(zip(), qz3test::mini_game_match, qz3test::ZipBuilder::Method::deflated,
                                            "minimatch/", error))
            << error;
        host = std::make_unique<Copy>(dir.path() / "host", "HOSTA", 0x11, lobby.url());
        guest = std::make_unique<Copy>(dir.path() / "guest", "GUESTB", 0x5A, lobby.url());
    }
    void TearDown() override {
        for (Copy* copy : {host.get(), guest.get()})
            if (copy && copy->child) copy->quit();
        lobby.stop();
    }

    fs::path zip() const { return dir.path() / "minimatch.zip"; }

    // Both copies' memories as they were before the run.
    void expect_own_memories(const Copy& copy, const char* who) {
        SCOPED_TRACE(who);
        EXPECT_TRUE(read_bytes(copy.data() / "backup") == copy.backup) << "backup RAM put back";
        EXPECT_TRUE(read_bytes(copy.data() / "eeprom") == copy.eeprom) << "EEPROM put back";
    }

    qz3test::TempDir dir;
    qz3test::LobbyStandin lobby;
    std::unique_ptr<Copy> host, guest;
};

TEST_F(OnlineRuns, a_room_by_its_code_plays_a_match_and_both_end_on_their_own_boards) {
    std::string error;
    ASSERT_TRUE(lobby.set(R"({"codes":["QX7KMP"]})", error)) << error;
    host->env["QZ3_HOST_ROOM"] = "1";
    host->start(zip());
    ASSERT_TRUE(host->wait_for("room QX7-KMP open", start_ms)) << host->log();
    guest->env["QZ3_JOIN_CODE"] = "QX7KMP";
    guest->start(zip());
    ASSERT_TRUE(host->wait_for("this match: ", match_ms)) << host->log();
    ASSERT_TRUE(guest->wait_for("this match: ", match_ms)) << guest->log();
    // The round is decided at the match's frame 480; let it be played out, however slowly the
    // loaded machine runs the match (the statistics line comes every 10 s).
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(match_ms) * qz3test::sanitizer_slowdown);
    while (stats_frame(host->log()) < decided_by && std::chrono::steady_clock::now() < until &&
           host->log().find("back to playing alone") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const qz3test::ChildResult guest_end = guest->quit();
    EXPECT_EQ(guest_end.code, 0) << guest->log();
    ASSERT_TRUE(host->wait_for("back to playing alone", match_ms)) << host->log();
    const qz3test::ChildResult host_end = host->quit();
    EXPECT_EQ(host_end.code, 0) << host->log();
    expect_own_memories(*host, "host");
    expect_own_memories(*guest, "guest");
    // Both played the match's first frames together before its end.
    for (const Copy* copy : {host.get(), guest.get()})
        EXPECT_NE(copy->log().find("online: the match begins"), std::string::npos) << copy->log();
    // In step from the match's frame 0 and played past the frame that decides the round.
    for (const Copy* copy : {host.get(), guest.get()})
        EXPECT_EQ(copy->log().find("out of step"), std::string::npos) << copy->log();
    EXPECT_GT(ended_at_frame(host->log()), decided_by) << host->log() << guest->log();
    expect_equal_match_states(*host, *guest);
}

TEST_F(OnlineRuns, a_zavid_2_table_match_starts_for_both_and_the_story_shows_the_room) {
    std::string error;
    ASSERT_TRUE(lobby.set(R"({"codes":["KMP7QX"]})", error)) << error;
    for (Copy* copy : {host.get(), guest.get()}) {
        copy->env["QZ3_ROOM2_READY"] = "now";
        copy->env["QZ3_ROOM2_FIGHT"] = "win";
    }
    host->env["QZ3_ROOM2_CREATE"] = "1";
    host->env["QZ3_TEST_STORY"] = "1";
    // The ready check's shot comes a second after its banner showed, and the test's own Start
    // press ends a check a second after it began: a first check can end before its shot. The
    // banner's time is kept for the run, so a later check is shot at once; the guest, the
    // challenger, gets a check before every match.
    for (Copy* copy : {host.get(), guest.get()}) copy->env["QZ3_ROOM2_SHOT"] = "1";
    host->env["QZ3_TEST_STORY_AT"] = "1:nothing known,nocolon";
    guest->env["QZ3_ROOM2_ENTER"] = "KMP7QX";
    host->start(zip());
    ASSERT_TRUE(host->wait_for("KMP-7QX", start_ms)) << host->log();
    guest->start(zip());
    for (Copy* copy : {host.get(), guest.get()}) {
        ASSERT_TRUE(copy->wait_for("at the table with ", match_ms)) << host->log() << guest->log();
        ASSERT_TRUE(copy->wait_for("online: the match begins", match_ms)) << copy->log();
    }
    // The round decided by the inputs: the table's match is over for each, back to the player's
    // own board in the room. Both boards decide it; the first to see it reports the result, and
    // the other too unless the lobby had already called the next pair (the loser is READY again
    // at once), which a loaded machine's slower board can see first.
    for (Copy* copy : {host.get(), guest.get()}) {
        ASSERT_TRUE(copy->wait_for("the room's match over for this player", match_ms)) << copy->log();
        EXPECT_EQ(copy->log().find("out of step"), std::string::npos) << copy->log();
    }
    EXPECT_TRUE(host->log().find("match 1 decided: ") != std::string::npos ||
                guest->log().find("match 1 decided: ") != std::string::npos)
        << host->log() << guest->log();
    const char* ready_shot = "(test) the ready check's banner: build/host_room2_ready.png";
    ASSERT_TRUE(guest->wait_for(ready_shot, match_ms)) << guest->log();
    // Let the story take its shots of the room after the match.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    EXPECT_EQ(guest->quit().code, 0) << guest->log();
    EXPECT_EQ(host->quit().code, 0) << host->log();
    const std::string host_log = host->log();
    EXPECT_NE(host_log.find("(test) story at 1.0 s: nothing known"), std::string::npos);
    EXPECT_EQ(host_log.find("nocolon"), std::string::npos);
    EXPECT_NE(host_log.find("(test) story: story_000_"), std::string::npos);
    size_t game_shots = 0, page_shots = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(host->shots())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("story_", 0) != 0) continue;
        game_shots += name.ends_with("_game.png");
        page_shots += name.ends_with("_page.png");
    }
    // The room before the table, the table's banner and the room after its match.
    EXPECT_GE(game_shots, 3u) << "the room's screens in play";
    EXPECT_GE(page_shots, 3u) << "and on the online page";
    EXPECT_TRUE(fs::exists(guest->shots() / "host_room2_ready.png"));
    // The host's own first check is shot only when it lasted past its second.
    EXPECT_EQ(host_log.find(ready_shot) != std::string::npos, fs::exists(host->shots() / "host_room2_ready.png"));
    // To look at them: QZ3_RUNS_SHOTS names a folder that gets a copy (the guest's ready shot as
    // guest_room2_ready.png).
    if (const char* keep = std::getenv("QZ3_RUNS_SHOTS")) {
        std::error_code ignored;
        fs::copy(host->shots(), keep, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        fs::copy_file(guest->shots() / "host_room2_ready.png", fs::path(keep) / "guest_room2_ready.png",
                      fs::copy_options::overwrite_existing, ignored);
    }
    expect_own_memories(*host, "host");
    expect_own_memories(*guest, "guest");
}

}  // namespace
