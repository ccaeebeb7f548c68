// Two copies of qz3-mini on the match variant of the mini game, each with its own data folder
// and memories, meeting through the stand-in lobby under a test X display with SDL's dummy audio:
// a room by its code, and a Zavid 2 table whose story is told in shots. Both copies must play the
// match and come back to their own boards, their NVRAM files as they were before.
#include <signal.h>

#include <SDL3/SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/state_diff.h"
#include "display/png_surface.h"
#include "net/json.h"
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
        for (Copy* copy : {host.get(), guest.get(), third.get()})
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

    // The stand-in's log: every request and socket message it received.
    std::vector<qznet::json::Value> received() {
        std::string text, error;
        EXPECT_TRUE(lobby.log(text, error)) << error;
        qznet::json::Value log;
        EXPECT_TRUE(qznet::json::parse(text, log)) << text;
        return log.items;
    }

    // The Zavid 2 room's creator and the second member at its table (each answering its check
    // with the test switch, both playing to win), and the third member's copy, not started.
    void seat_two_and_make_a_third(const std::string& lobby_settings) {
        std::string error;
        ASSERT_TRUE(lobby.set(lobby_settings, error)) << error;
        for (Copy* copy : {host.get(), guest.get()}) {
            copy->env["QZ3_ROOM2_READY"] = "now";
            copy->env["QZ3_ROOM2_FIGHT"] = "win";
        }
        host->env["QZ3_ROOM2_CREATE"] = "1";
        guest->env["QZ3_ROOM2_ENTER"] = "KMP7QX";
        third = std::make_unique<Copy>(dir.path() / "third", "THIRDC", 0x33, lobby.url());
        third->env["QZ3_ROOM2_ENTER"] = "KMP7QX";
        third->env["QZ3_ROOM2_FIGHT"] = "win";
        host->start(zip());
        ASSERT_TRUE(host->wait_for("KMP-7QX", start_ms)) << host->log();
        guest->start(zip());
        for (Copy* copy : {host.get(), guest.get()})
            ASSERT_TRUE(copy->wait_for("at the table with ", match_ms)) << host->log() << guest->log();
    }

    qz3test::TempDir dir;
    qz3test::LobbyStandin lobby;
    std::unique_ptr<Copy> host, guest, third;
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

// QZ3_MENU_KEYS: `key` pushed into the window every `every` x 6 passes, `count` times (the keys
// in between are no key). They come by passes, so also while the menu holds the game's frames.
std::string menu_key_every(const std::string& key, int every, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < every; ++k) out += (out.empty() ? "" : ",") + (k == 0 ? key : std::string("nokey"));
    return out;
}

// Steps of a test script: `what` at every `every` from `from` to `to` (frames for QZ3_KEYS,
// passes for QZ3_TEST_VJOY).
std::string every_step(const std::string& what, int from, int to, int every) {
    std::string out;
    for (int at = from; at <= to; at += every) out += (out.empty() ? "" : ",") + what + "@" + std::to_string(at);
    return out;
}

// No test switch answers the ready checks here: the room's creator presses its Start key (key
// presses pushed into the window) and the second member the pad's Start on the test stick; each
// check is answered and the table's match is played.
TEST_F(OnlineRuns, a_start_key_and_a_pads_start_answer_the_ready_checks) {
    std::string error;
    ASSERT_TRUE(lobby.set(R"({"codes":["KMP7QX"]})", error)) << error;
    for (Copy* copy : {host.get(), guest.get()}) copy->env["QZ3_ROOM2_FIGHT"] = "win";
    // Player 1's Start key is 1; the test stick's button 9 is its pad's Start. The ready check
    // comes while the room's page is open and the game's frames stand: the key presses come by
    // passes.
    host->env["QZ3_MENU_KEYS"] = menu_key_every("1", 8, 400);
    guest->env["QZ3_TEST_VJOY"] = every_step("b9", 60, 30000, 90);
    host->env["QZ3_ROOM2_CREATE"] = "1";
    guest->env["QZ3_ROOM2_ENTER"] = "KMP7QX";
    host->start(zip());
    ASSERT_TRUE(host->wait_for("KMP-7QX", start_ms)) << host->log();
    ASSERT_TRUE(host->wait_for("online: Zavid 2: Start pressed (keyboard): ready", match_ms)) << host->log();
    guest->start(zip());
    ASSERT_TRUE(guest->wait_for("online: Zavid 2: Start pressed (pad): ready", match_ms)) << guest->log();
    for (Copy* copy : {host.get(), guest.get()}) {
        ASSERT_TRUE(copy->wait_for("at the table with ", match_ms)) << copy->log();
        ASSERT_TRUE(copy->wait_for("online: the match begins", match_ms)) << copy->log();
        ASSERT_TRUE(copy->wait_for("the room's match over for this player", match_ms)) << copy->log();
        EXPECT_EQ(copy->log().find("out of step"), std::string::npos) << copy->log();
    }
    EXPECT_EQ(guest->quit().code, 0) << guest->log();
    EXPECT_EQ(host->quit().code, 0) << host->log();
    expect_own_memories(*host, "host");
    expect_own_memories(*guest, "guest");
}

// The players' flags beside their names: the stand-in lobby gives each player a country, the
// match variant's fight screen has the name band, and the guest's F12 screenshots taken during
// the match show a flag on each side of it, each with its red stripe and its black border.
TEST_F(OnlineRuns, a_match_shows_both_players_flags_beside_their_names) {
    std::string error;
    ASSERT_TRUE(lobby.set(R"({"codes":["QX7KMP"]})", error)) << error;
    host->env["QZ3_HOST_ROOM"] = "1";
    host->start(zip());
    ASSERT_TRUE(host->wait_for("room QX7-KMP open", start_ms)) << host->log();
    std::string shots;
    for (int pass = 200; pass <= 3000; pass += 25) shots += (shots.empty() ? "f12@" : ",f12@") + std::to_string(pass);
    guest->env["QZ3_MINI_EVENT"] = shots;
    guest->env["QZ3_WINDOW"] = "992x768";  // two window pixels a board pixel
    guest->env["QZ3_JOIN_CODE"] = "QX7KMP";
    guest->start(zip());
    ASSERT_TRUE(guest->wait_for("online: the match begins", match_ms)) << guest->log();

    // A flag is 12 x 9 board pixels at board row 49 with a black border, left of the band
    // (columns 0 to 111) or right of it (columns 368 to 495); nothing else there is red.
    auto flag_in = [](SDL_Surface* s, int x0, int x1) {
        bool red = false, black = false;
        for (int y = 2 * 48; y < 2 * 60; ++y)
            for (int x = 2 * x0; x < 2 * x1; ++x) {
                const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4;
                const int r = p[0], g = p[1], b = p[2];
                red |= r > 180 && g < 70 && b < 70;
                black |= r < 30 && g < 30 && b < 30;
            }
        return red && black;
    };
    // The screenshots the guest wrote after the match's start (each is whole once its line is
    // logged). The shots come at passes, and a loaded machine plays several frames a pass: the
    // round is decided at a frame, after which only the winner's plate shows, so the shots are
    // looked at as they come until one shows both flags, however many frames a pass played.
    auto in_match = [this] {
        const std::string text = guest->log();
        std::vector<fs::path> files;
        for (size_t at = text.find("screenshot ", text.find("online: the match begins")); at != std::string::npos;
             at = text.find("screenshot ", at + 1)) {
            const size_t end = text.find('\n', at);
            if (end == std::string::npos) break;
            files.emplace_back(text.substr(at + 11, end - at - 11));
        }
        return files;
    };
    bool both = false;
    size_t looked_at = 0;
    int left_only = 0, right_only = 0;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(match_ms) * qz3test::sanitizer_slowdown);
    for (bool last = false; !both && !last && std::chrono::steady_clock::now() < until;) {
        // The last shot's line follows its event's in the same pass.
        last = guest->log().find("the test event at pass 3000") != std::string::npos;
        if (last) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const std::vector<fs::path> files = in_match();
        for (; looked_at < files.size() && !both; ++looked_at) {
            SDL_Surface* shot = load_png_surface(files[looked_at].string());
            if (!shot) continue;
            const bool left = flag_in(shot, 0, 112), right = flag_in(shot, 368, 496);
            SDL_DestroySurface(shot);
            left_only += left && !right;
            right_only += right && !left;
            if (!left || !right) continue;
            both = true;
            if (const char* keep = std::getenv("QZ3_RUNS_SHOTS")) {
                std::error_code ignored;
                fs::create_directories(keep, ignored);
                fs::copy_file(files[looked_at], fs::path(keep) / "online_flags.png",
                              fs::copy_options::overwrite_existing, ignored);
            }
        }
        if (!both && !last) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(guest->quit().code, 0) << guest->log();
    EXPECT_EQ(host->quit().code, 0) << host->log();
    ASSERT_GT(looked_at, 0u) << guest->log();
    EXPECT_TRUE(both) << looked_at << " screenshots in the match, none with both flags (" << left_only
                      << " with only the left one, " << right_only << " with only the right one)\n"
                      << guest->log();
}

// How many "connecting" operations for match `n` the stand-in received, by socket or by HTTP.
int connecting_count(const std::vector<qznet::json::Value>& received, int n) {
    int count = 0;
    for (const qznet::json::Value& entry : received) {
        qznet::json::Value message;
        if (entry["kind"].str() == "ws_text" && qznet::json::parse(entry["data"].str(), message) &&
            message["op"].str() == "connecting" && message["n"].number == n)
            ++count;
        if (entry["kind"].str() == "http" && entry["path"].str() == "/v2/room/connecting" &&
            entry["json"]["n"].number == n)
            ++count;
    }
    return count;
}

// A third member comes in while the table plays (it stands in the line, so watching is its own
// choice) and presses the room page's WATCH. The table's match over, its turn comes while it
// still watches, and its Start on the test stick answers the check: it is seated and plays.
TEST_F(OnlineRuns, a_member_watching_the_table_answers_its_ready_check_with_start_and_plays) {
    seat_two_and_make_a_third(R"({"codes":["KMP7QX"]})");
    third->env["QZ3_ROOM2_WATCH"] = "1";
    third->env["QZ3_TEST_VJOY"] = every_step("b9", 60, 60000, 30);
    third->start(zip());
    ASSERT_TRUE(third->wait_for("online: (test) WATCH", match_ms)) << third->log();
    ASSERT_TRUE(third->wait_for("online: watching HOSTA vs GUESTB", match_ms)) << third->log();
    ASSERT_TRUE(third->wait_for("online: Zavid 2: Start pressed (pad): ready", match_ms * 2)) << third->log();
    ASSERT_TRUE(third->wait_for("at the table with ", match_ms)) << third->log();
    ASSERT_TRUE(third->wait_for("online: the match begins", match_ms)) << third->log();
    ASSERT_TRUE(third->wait_for("the room's match over for this player", match_ms)) << third->log();
    const std::string log = third->log();
    EXPECT_EQ(log.find("out of step"), std::string::npos) << log;
    // The check came and was answered while the table's match was still watched: the watch was
    // not let go before the Start.
    const size_t watched = log.find("online: watching HOSTA vs GUESTB");
    const size_t pressed = log.find("online: Zavid 2: Start pressed (pad): ready");
    ASSERT_LT(watched, pressed) << log;
    const std::string between = log.substr(watched, pressed - watched);
    EXPECT_EQ(between.find("(still in the room's line)"), std::string::npos) << log;
    EXPECT_EQ(between.find(": let go"), std::string::npos) << log;
    EXPECT_EQ(log.find("Zavid 2: getting ready"), log.rfind("Zavid 2: getting ready")) << "one check, " << log;
    for (Copy* copy : {third.get(), guest.get(), host.get()}) EXPECT_EQ(copy->quit().code, 0) << copy->log();
    expect_own_memories(*third, "third");
}

// The table's next pair takes over 45 s to start (the stand-in calls nobody for 55 s after a
// match's end) while a third member watches the table: only the watch ends; the member stays in
// the room's line with its membership file and is the one called next.
TEST_F(OnlineRuns, a_watcher_keeps_its_place_while_the_next_pair_takes_over_45_s) {
    seat_two_and_make_a_third(R"({"codes":["KMP7QX"],"room2_next_ms":55000})");
    third->env["QZ3_ROOM2_WATCH"] = "1";
    third->env["QZ3_ROOM2_READY"] = "now";
    third->start(zip());
    ASSERT_TRUE(third->wait_for("online: watching HOSTA vs GUESTB", match_ms)) << third->log();
    const fs::path membership = third->data() / "room2.txt";
    ASSERT_TRUE(fs::exists(membership));
    ASSERT_TRUE(host->wait_for("the room's match over for this player", match_ms)) << host->log();
    const auto over = std::chrono::steady_clock::now();
    // The watch ends by itself (the match over, or no frame for a while), the member in the line.
    const auto watch_ended = [&] {
        const std::string log = third->log();
        return log.find("(still in the room's line)") != std::string::npos || log.find(": let go") != std::string::npos;
    };
    const auto until = over + std::chrono::seconds(40);
    while (!watch_ended() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(watch_ended()) << third->log();
    // 46 s after the match's end nobody is called yet; the member is still in the room.
    std::this_thread::sleep_until(over + std::chrono::seconds(46));
    {
        const std::string log = third->log();
        EXPECT_EQ(log.find("at the table with "), std::string::npos) << log;
        EXPECT_EQ(log.find("Zavid 2: left room"), std::string::npos) << log;
        EXPECT_EQ(log.find("Zavid 2: out of room"), std::string::npos) << log;
        EXPECT_TRUE(fs::exists(membership)) << "the membership file kept";
    }
    // Then the line moves on: the third member stood first in it and is called.
    ASSERT_TRUE(third->wait_for("Zavid 2: getting ready", match_ms)) << third->log();
    ASSERT_TRUE(third->wait_for("at the table with ", match_ms)) << third->log();
    EXPECT_GE(std::chrono::steady_clock::now() - over, std::chrono::seconds(45));
    ASSERT_TRUE(third->wait_for("online: the match begins", match_ms)) << third->log();
    const std::string log = third->log();
    EXPECT_EQ(log.find("Zavid 2: left room"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(membership)) << "the membership file kept";
    for (Copy* copy : {third.get(), guest.get(), host.get()}) EXPECT_EQ(copy->quit().code, 0) << copy->log();
}

// The table's holder is told its seat 32 s after the other side (the stand-in keeps it out of
// the holder's state that long): the other side, given 50 s, is still there and the match
// starts. Both told the lobby they were connecting, with the table's match number.
TEST_F(OnlineRuns, a_table_match_whose_holder_answers_after_30_s_still_starts) {
    std::string error;
    ASSERT_TRUE(lobby.set(R"({"codes":["KMP7QX"],"room2_holder_seat_ms":32000,"room2_connect_ms":120000})", error))
        << error;
    for (Copy* copy : {host.get(), guest.get()}) {
        copy->env["QZ3_ROOM2_READY"] = "now";
        copy->env["QZ3_ROOM2_FIGHT"] = "win";
    }
    host->env["QZ3_ROOM2_CREATE"] = "1";
    guest->env["QZ3_ROOM2_ENTER"] = "KMP7QX";
    host->start(zip());
    ASSERT_TRUE(host->wait_for("KMP-7QX", start_ms)) << host->log();
    guest->start(zip());
    // The creator took seat a first and holds the table; the second member connects at once.
    ASSERT_TRUE(guest->wait_for("at the table with HOSTA (match 1, side b, its guest", match_ms)) << guest->log();
    const auto seated = std::chrono::steady_clock::now();
    ASSERT_TRUE(host->wait_for("at the table with GUESTB (match 1, side a, the session's host", match_ms))
        << host->log();
    EXPECT_GE(std::chrono::steady_clock::now() - seated, std::chrono::seconds(30));
    for (Copy* copy : {host.get(), guest.get()})
        ASSERT_TRUE(copy->wait_for("online: the match begins", match_ms)) << host->log() << guest->log();
    EXPECT_GE(connecting_count(received(), 1), 2);
    for (Copy* copy : {guest.get(), host.get()}) EXPECT_EQ(copy->quit().code, 0) << copy->log();
}

}  // namespace
