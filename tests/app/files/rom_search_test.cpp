// The ROM folder search over synthetic sets of two small games, a base game "qz3" and its
// edition "qz3tm" that shares two files with it: the chosen folder and where the search looks
// next, damaged zips and the reason shown first, the side folder's copy, the user played by the
// test (boxes and picker), the list of sets a zip and its siblings supply, the picker's
// callback, and Game > Add Troupe Match from its row to its outcome.
#include "app/files/rom_search.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "tests/board/mini_game/mini_game.h"
#include "tests/board/rom_sets.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using qz3test::TempDir;
using qz3test::ZipBuilder;

namespace {

constexpr tk::RomFile base_roms[] = {
    {"a.rom", 0x1111AAAA, 3, 0, 2, 2, false},
    {"b.rom", 0x2222BBBB, 3, 0x100, 2, 2, false},
    {"c.rom", 0x3333CCCC, 4, 0, 2, 2, false},
};
// Its own program file, and the base game's two others, taken from the base game's zip.
constexpr tk::RomFile edition_roms[] = {
    {"tm-a.rom", 0x4444DDDD, 3, 0, 2, 2, false},
    {"b.rom", 0x2222BBBB, 3, 0x100, 2, 2, false},
    {"c.rom", 0x3333CCCC, 4, 0, 2, 2, false},
};

tk::GameDesc make_game(const char* id, const char* title, const char* parent, const tk::RomFile* roms) {
    tk::GameDesc game = qz3test::mini_game;
    game.id = id;
    game.title = title;
    game.parent = parent;
    game.roms = roms;
    game.rom_count = 3;
    return game;
}
const tk::GameDesc base = make_game("qz3", "Small Base", nullptr, base_roms);
const tk::GameDesc edition = make_game("qz3tm", "Small Edition", "qz3", edition_roms);
const tk::GameDesc* const games[] = {&base, &edition, nullptr};

constexpr uint64_t small = 64;

void write_zip(ZipBuilder& zip, const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::string error;
    ASSERT_TRUE(zip.write(path, error)) << error;
}

// The base game's whole set.
void write_base(const fs::path& path) {
    ZipBuilder zip;
    qz3test::add_roms(zip, base, 0, 3, small);
    write_zip(zip, path);
}
// The edition's own file only: it needs the base game's zip beside it.
void write_edition_alone(const fs::path& path) {
    ZipBuilder zip;
    qz3test::add_roms(zip, edition, 0, 1, small);
    write_zip(zip, path);
}
// Both games in one zip.
void write_both(const fs::path& path) {
    ZipBuilder zip;
    qz3test::add_roms(zip, base, 0, 3, small);
    qz3test::add_roms(zip, edition, 0, 1, small);
    write_zip(zip, path);
}
// Not a zip at all.
void write_garbage(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::string error;
    ASSERT_TRUE(qz3test::write_file(path, std::vector<uint8_t>(100, 0x5A), error)) << error;
}
// A directory that lists the whole base set, with a.rom's bytes not matching its CRC.
void write_bad_crc(const fs::path& path) {
    ZipBuilder zip;
    qz3test::add_roms(zip, base, 0, 3, small);
    ZipBuilder bad;
    for (const ZipBuilder::Entry& e : zip.entries()) {
        ZipBuilder::Entry& copy = bad.add(e.name, e.data);
        if (e.name == "a.rom") {
            copy.stated_crc = base_roms[0].crc;
            copy.data[0] ^= 0xFF;
        }
    }
    write_zip(bad, path);
}

std::vector<uint8_t> rom_bytes(const fs::path& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(qz3test::read_file(path, bytes, error)) << error;
    return bytes;
}

std::string unreadable(const fs::path& zip) { return "Couldn't read " + zip.string() + " as a zip file."; }

// Counts the lines of `log` that hold `text`.
int lines_with(const std::string& log, const std::string& text) {
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

struct Search {
    bool found = false;
    std::string rom_zip, link, log;
};

Search search(const fs::path& data, const fs::path& side, const fs::path& chosen, bool hidden = true,
              const RomSearchDialogs& dialogs = {}) {
    Search s;
    testing::internal::CaptureStderr();
    s.found = RomFolderSearch(data.string(), side.string(), chosen.string(), s.rom_zip, s.link, hidden, games, dialogs);
    s.log = testing::internal::GetCapturedStderr();
    return s;
}

TEST(RomFolderChoice, the_option_then_the_switch_then_the_setting_against_the_data_folder) {
    const auto no_env = [](const char*) -> const char* { return nullptr; };
    const std::string cwd = fs::current_path().string();
    struct Row {
        const char* what;
        std::string option;
        std::optional<std::string> roms_switch;
        std::string setting;
        std::string folder, log_line;
    };
    const Row rows[] = {
        {"--roms first", "/r/opt", "/r/env", "/r/set", "/r/opt", "ROM folder (--roms): /r/opt\n"},
        {"a relative --roms, against the working folder", "sets/", std::nullopt, "", cwd + "/sets",
         "ROM folder (--roms): " + cwd + "/sets\n"},
        {"QZ3_ROMS next", "", "'/r/env' ", "/r/set", "/r/env", "ROM folder (QZ3_ROMS): /r/env\n"},
        {"the setting, against the data folder", "", std::nullopt, "mine", "/data/mine",
         "ROM folder (settings.ini): /data/mine\n"},
        {"a blank option counts as none", "  ", std::nullopt, "/r/set", "/r/set",
         "ROM folder (settings.ini): /r/set\n"},
        {"none", "", std::nullopt, "", "", "ROM folder: /data/roms\n"},
    };
    for (const Row& row : rows) {
        const RomFolderChoice c = choose_rom_folder(row.option, row.roms_switch, row.setting, "/data", no_env);
        EXPECT_EQ(c.folder, row.folder) << row.what;
        EXPECT_EQ(c.log_line, row.log_line) << row.what;
    }
}

TEST(RomFolderSearch, a_set_in_the_chosen_folder_is_played_from_there) {
    TempDir dir;
    write_base(dir / "mine" / "qz3.zip");
    const Search s = search(dir / "data", dir / "side", dir / "mine");
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.rom_zip, (dir / "mine" / "qz3.zip").string());
    EXPECT_EQ(s.log, "the game from the ROM folder " + (dir / "mine").string() + "\n");
    EXPECT_FALSE(fs::exists(dir / "side")) << "a chosen folder keeps no copy";
    EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST(RomFolderSearch, a_missing_chosen_folder_is_said_and_the_data_folder_looked_in_next) {
    TempDir dir;
    const fs::path data_roms = dir / "data" / "roms";
    const std::string said = "ROM folder: no qz3.zip or qz3tm.zip in " + (dir / "gone").string() +
                             " (no such folder): looking in " + data_roms.string() + " next\n";

    Search s = search(dir / "data", "", dir / "gone");
    EXPECT_FALSE(s.found) << "nothing anywhere, hidden: no question";
    EXPECT_EQ(s.log, said + "no qz3.zip in " + (dir / "gone").string() + "\n");

    write_edition_alone(data_roms / "qz3tm.zip");
    write_base(data_roms / "qz3.zip");
    s = search(dir / "data", "", dir / "gone");
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.rom_zip, (data_roms / "qz3.zip").string()) << "the table's first set zip that names a game";
    EXPECT_EQ(s.log, said + "the game from " + data_roms.string() + "\n");

    // An existing folder without a set is not called missing.
    fs::create_directories(dir / "empty");
    s = search(dir / "data", "", dir / "empty");
    EXPECT_TRUE(s.found);
    EXPECT_EQ(lines_with(s.log, "no qz3.zip or qz3tm.zip in " + (dir / "empty").string() + ": looking in"), 1);
}

TEST(RomFolderSearch, a_damaged_zip_in_the_chosen_folder_gives_its_reason_and_stays_untouched) {
    struct Row {
        const char* what;
        std::function<void(const fs::path&)> write;
        std::function<std::string(const fs::path&)> reason;
    };
    const Row rows[] = {
        {"not a zip", write_garbage, unreadable},
        {"a file whose bytes fail their CRC", write_bad_crc,
         [](const fs::path&) {
             return std::string("This isn't a complete Small Base set, \"qz3\". Not usable: a.rom");
         }},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const fs::path damaged = dir / "mine" / "qz3.zip";
        row.write(damaged);
        const std::vector<uint8_t> before = rom_bytes(damaged);

        const Search s = search(dir / "data", "", dir / "mine");
        EXPECT_FALSE(s.found) << row.what;
        EXPECT_EQ(s.log, "the game from the ROM folder " + (dir / "mine").string() + "\n" + row.reason(damaged) +
                             "\n\nno qz3.zip in " + (dir / "mine").string() + "\n")
            << row.what;
        EXPECT_EQ(rom_bytes(damaged), before) << row.what;
    }

    // A good set in the data folder's "roms" folder is taken after the damaged one.
    TempDir dir;
    write_garbage(dir / "mine" / "qz3.zip");
    write_base(dir / "data" / "roms" / "qz3.zip");
    const Search s = search(dir / "data", "", dir / "mine");
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.rom_zip, (dir / "data" / "roms" / "qz3.zip").string());
}

TEST(RomFolderSearch, a_program_folder_installation_keeps_one_copy_in_the_side_folder) {
    TempDir dir;
    const fs::path program = dir / "program", side = dir / "user";
    write_base(program / "roms" / "qz3.zip");
    write_edition_alone(program / "roms" / "qz3tm.zip");
    const fs::path side_roms = side / "roms";

    Search s = search(program, side, "");
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.rom_zip, (program / "roms" / "qz3.zip").string());
    EXPECT_EQ(s.log, "a copy of qz3.zip kept in " + side_roms.string() + " (for the next update)\n" +
                         "a copy of qz3tm.zip kept in " + side_roms.string() + " (for the next update)\n");
    EXPECT_EQ(rom_bytes(side_roms / "qz3.zip"), rom_bytes(program / "roms" / "qz3.zip"));
    EXPECT_EQ(rom_bytes(side_roms / "qz3tm.zip"), rom_bytes(program / "roms" / "qz3tm.zip"));

    s = search(program, side, "");
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.log, "") << "the copies of the same size stay";

    // A copy of another size is replaced; one missing is made again.
    write_both(program / "roms" / "qz3.zip");
    fs::remove(side_roms / "qz3tm.zip");
    s = search(program, side, "");
    EXPECT_EQ(lines_with(s.log, "a copy of"), 2) << s.log;
    EXPECT_EQ(rom_bytes(side_roms / "qz3.zip"), rom_bytes(program / "roms" / "qz3.zip"));

    // A new installation with an empty "roms" folder finds the set in the side folder.
    const fs::path fresh = dir / "fresh";
    fs::create_directories(fresh / "roms");
    s = search(fresh, side, "");
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.rom_zip, (side_roms / "qz3.zip").string());
    EXPECT_EQ(s.log, "the game from " + side_roms.string() + "\n");
}

TEST(RomFolderSearch, nothing_anywhere_under_hidden_creates_nothing) {
    TempDir dir;
    const Search s = search(dir / "data", dir / "side", "");
    EXPECT_FALSE(s.found);
    EXPECT_EQ(s.log, "no qz3.zip in " + (dir / "data" / "roms").string() + "\n");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The user, played by the test: what the boxes said, and one answer per picker opened.
struct User {
    bool can_show = true;
    int started = 0;
    std::vector<std::string> shown;
    std::vector<std::function<void(ZipPickerState&)>> answers;
    size_t pickers = 0;

    RomSearchDialogs dialogs() {
        return {
            [this] { ++started; },
            [this](const std::string& text) {
                shown.push_back(text);
                return can_show;
            },
            [this](SDL_Window* parent, std::shared_ptr<ZipPickerState> state) {
                EXPECT_EQ(parent, nullptr) << "the boxes and the picker come before the window";
                ASSERT_LT(pickers, answers.size()) << "more pickers than answers";
                answers[pickers++](*state);
            },
        };
    }
};

std::function<void(ZipPickerState&)> pick(const fs::path& path) {
    return [path](ZipPickerState& state) {
        const std::string file = path.string();
        const char* const list[] = {file.c_str(), nullptr};
        zip_picker_done(&state, list, 0);
    };
}
void cancel(ZipPickerState& state) {
    const char* const none[] = {nullptr};
    zip_picker_done(&state, none, -1);
}
void no_picker(ZipPickerState& state) { zip_picker_done(&state, nullptr, -1); }

// A picker that answers at once.
ZipPickerOpener answering(std::function<void(ZipPickerState&)> answer) {
    return [answer](SDL_Window*, std::shared_ptr<ZipPickerState> state) { answer(*state); };
}

std::string copied_into(const fs::path& folder) {
    return "It's copied into " + folder.string() + ", so you only do this once.";
}

TEST(RomFolderSearch, the_user_picks_a_set_which_is_copied_into_the_rom_folder) {
    struct Row {
        const char* what;
        std::function<void(const fs::path&)> write_picked;
        const char* copied_as;
    };
    const Row rows[] = {
        {"the base game", write_base, "qz3.zip"},
        {"a zip holding the edition, whatever its name", write_both, "qz3tm.zip"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const fs::path picked = dir / "downloads" / "my set.zip";
        row.write_picked(picked);
        User user;
        user.answers = {pick(picked)};
        const Search s = search(dir / "data", "", "", false, user.dialogs());
        const fs::path target = dir / "data" / "roms";
        EXPECT_TRUE(s.found) << row.what;
        EXPECT_EQ(s.rom_zip, (target / row.copied_as).string()) << row.what;
        EXPECT_EQ(rom_bytes(target / row.copied_as), rom_bytes(picked)) << row.what;
        EXPECT_EQ(user.started, 1) << row.what;
        ASSERT_EQ(user.shown.size(), 1u) << row.what;
        EXPECT_EQ(user.shown[0],
                  "Choose your copy of Quazar 3: the \"qz3\" set (qz3.zip, Revision D), or its Troupe "
                  "Match, \"qz3tm\" (qz3tm.zip).\n\n" +
                      copied_into(target))
            << row.what;
    }
}

TEST(RomFolderSearch, a_damaged_zip_in_the_chosen_folder_sends_the_picked_set_to_the_data_folder) {
    TempDir dir;
    const fs::path damaged = dir / "mine" / "qz3.zip", picked = dir / "elsewhere" / "qz3.zip";
    write_garbage(damaged);
    write_base(picked);
    const std::vector<uint8_t> before = rom_bytes(damaged);
    User user;
    user.answers = {pick(picked)};

    const Search s = search(dir / "data", "", dir / "mine", false, user.dialogs());
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].rfind(unreadable(damaged) + "\n\nChoose your copy of Quazar 3", 0), 0u)
        << "the reason first: " << user.shown[0];
    EXPECT_NE(user.shown[0].find(copied_into(dir / "data" / "roms")), std::string::npos) << user.shown[0];
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.rom_zip, (dir / "data" / "roms" / "qz3.zip").string());
    EXPECT_EQ(rom_bytes(damaged), before);
}

TEST(RomFolderSearch, a_bad_pick_is_asked_again_and_a_cancel_or_no_picker_ends_the_search) {
    TempDir dir;
    const fs::path target = dir / "data" / "roms";
    const fs::path bad = dir / "downloads" / "other.zip";
    write_garbage(bad);

    User again;
    again.answers = {pick(bad), cancel};
    Search s = search(dir / "data", "", "", false, again.dialogs());
    EXPECT_FALSE(s.found);
    ASSERT_EQ(again.shown.size(), 2u);
    EXPECT_EQ(again.shown[1], "other.zip: " + unreadable(bad) +
                                  "\n\nChoose the \"qz3\" set (qz3.zip) or \"qz3tm\" (qz3tm.zip).\n\n" +
                                  copied_into(target));
    EXPECT_FALSE(fs::exists(target)) << "a cancel copies nothing and makes no folder";

    User none;
    none.answers = {no_picker};
    s = search(dir / "data", "", "", false, none.dialogs());
    EXPECT_FALSE(s.found);
    ASSERT_EQ(none.shown.size(), 2u);
    EXPECT_EQ(none.shown[1],
              "There's no file picker here. Put your qz3.zip (or qz3tm.zip) in this folder, then start "
              "the game again:\n\n" +
                  target.string());
    EXPECT_TRUE(fs::is_directory(target)) << "the folder is made for the user to fill";

    User mute;
    mute.can_show = false;
    s = search(dir / "other_data", "", "", false, mute.dialogs());
    EXPECT_FALSE(s.found);
    EXPECT_EQ(mute.pickers, 0u) << "no box, no picker";
}

TEST(RomFolderSearch, a_copy_that_fails_is_said_and_asked_again) {
    TempDir dir;
    const fs::path target = dir / "data" / "roms";
    const fs::path picked = dir / "downloads" / "qz3.zip";
    write_base(picked);
    fs::create_directories(target / "qz3.zip");  // a folder where the copy must go

    User user;
    user.answers = {pick(picked), cancel};
    const Search s = search(dir / "data", "", "", false, user.dialogs());
    EXPECT_FALSE(s.found);
    ASSERT_EQ(user.shown.size(), 2u);
    EXPECT_EQ(user.shown[1].rfind("Couldn't copy it into " + target.string() + ": ", 0), 0u) << user.shown[1];
    EXPECT_NE(user.shown[1].find("\n\nChoose your qz3.zip."), std::string::npos) << user.shown[1];
}

TEST(RomFolderSearch, a_link_dropped_while_the_picker_is_open_is_kept) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    static const std::string long_link = "ru3zudizo://qz3/join/ABCDEF" + std::string(60, 'x');
    std::thread answering;
    User user;
    user.answers = {[&](ZipPickerState&) {}};
    RomSearchDialogs dialogs = user.dialogs();
    dialogs.open_picker = [&](SDL_Window*, std::shared_ptr<ZipPickerState> state) {
        for (const char* dropped : {"/some/file.zip", long_link.c_str()}) {
            SDL_Event e{};
            e.type = SDL_EVENT_DROP_FILE;
            e.drop.data = dropped;
            SDL_PushEvent(&e);
        }
        // The system's picker answers later, on a thread of its own.
        answering = std::thread([state] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            cancel(*state);
        });
    };
    TempDir dir;
    const Search s = search(dir / "data", "", "", false, dialogs);
    answering.join();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    EXPECT_FALSE(s.found);
    EXPECT_EQ(s.link, long_link.substr(0, 64));
}

TEST(ListRomSets, each_game_from_the_zip_named_after_it_else_the_first_that_holds_it) {
    struct Row {
        const char* what;
        std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> zips;
        const char* given;
        const char* base_from;  // empty: not listed
        const char* edition_from;
    };
    const Row rows[] = {
        {"a zip holding both with qz3.zip beside it",
         {{"mine.zip", write_both}, {"qz3.zip", write_base}},
         "mine.zip",
         "qz3.zip",
         "mine.zip"},
        {"the base game alone", {{"qz3.zip", write_base}}, "qz3.zip", "qz3.zip", ""},
        {"the edition's own files beside its parent",
         {{"qz3.zip", write_base}, {"qz3tm.zip", write_edition_alone}},
         "qz3.zip",
         "qz3.zip",
         "qz3tm.zip"},
        {"given the edition's zip",
         {{"qz3.zip", write_base}, {"qz3tm.zip", write_both}},
         "qz3tm.zip",
         "qz3.zip",
         "qz3tm.zip"},
        {"a damaged sibling is passed over",
         {{"mine.zip", write_both}, {"qz3.zip", write_garbage}},
         "mine.zip",
         "mine.zip",
         "mine.zip"},
        {"nothing usable", {{"qz3.zip", write_garbage}}, "qz3.zip", "", ""},
    };
    for (const Row& row : rows) {
        TempDir dir;
        for (const auto& [name, write] : row.zips) write(dir / name);
        const std::vector<RomSetChoice> sets = list_rom_sets((dir / row.given).string(), games);
        std::map<std::string, std::string> from;
        for (const RomSetChoice& c : sets) from[c.desc->id] = fs::path(c.zip).filename().string();
        const size_t expected = (*row.base_from ? 1 : 0) + (*row.edition_from ? 1 : 0);
        ASSERT_EQ(sets.size(), expected) << row.what;
        if (*row.base_from) {
            EXPECT_EQ(sets[0].desc, &base) << row.what << ": the table's order";
            EXPECT_EQ(from["qz3"], row.base_from) << row.what;
        }
        if (*row.edition_from) {
            EXPECT_EQ(from["qz3tm"], row.edition_from) << row.what;
        }
    }
}

TEST(ZipPicker, the_callback_fills_the_state_and_says_done_last) {
    const std::string a = "/x/a.zip", b = "/x/b.zip";
    const char* const two[] = {a.c_str(), b.c_str(), nullptr};
    const char* const none[] = {nullptr};
    struct Row {
        const char* what;
        const char* const* list;
        bool failed;
        std::vector<std::string> files;
    };
    const Row rows[] = {
        {"no list: no picker here", nullptr, true, {}},
        {"an empty list: cancelled", none, false, {}},
        {"the files chosen", two, false, {a, b}},
    };
    for (const Row& row : rows) {
        ZipPickerState state;
        EXPECT_FALSE(state.done.load());
        zip_picker_done(&state, row.list, 0);
        EXPECT_TRUE(state.done.load()) << row.what;
        EXPECT_EQ(state.failed, row.failed) << row.what;
        EXPECT_EQ(state.files, row.files) << row.what;
    }
}

TEST(AddTroupeMatch, the_row_opens_one_picker_and_only_offline) {
    int opened = 0;
    SDL_Window* const window = reinterpret_cast<SDL_Window*>(0x1234);
    const ZipPickerOpener open = [&](SDL_Window* parent, std::shared_ptr<ZipPickerState>) {
        EXPECT_EQ(parent, window);
        ++opened;
    };
    struct Row {
        const char* what;
        bool online_board;
        int32_t mode;
        bool opens;
    };
    const Row rows[] = {
        {"offline and idle", false, 0, true},
        {"the board holds an online match's NVRAM", true, 0, false},
        {"hosting", false, 1, false},
        {"watching", false, 4, false},
    };
    for (const Row& row : rows) {
        opened = 0;
        TroupeMatchRequest request;
        request.error = tr::G_ADD_NOT_TM;
        EXPECT_EQ(pick_troupe_match_zip(request, window, row.online_board, row.mode, open), row.opens) << row.what;
        EXPECT_EQ(opened, row.opens ? 1 : 0) << row.what;
        EXPECT_EQ(request.choosing(), row.opens) << row.what;
        EXPECT_EQ(request.error.empty(), row.opens) << row.what << ": the old failure is cleared when it opens";
    }

    TroupeMatchRequest request;
    opened = 0;
    ASSERT_TRUE(pick_troupe_match_zip(request, window, false, 0, open));
    const std::shared_ptr<ZipPickerState> first = request.picker;
    EXPECT_FALSE(pick_troupe_match_zip(request, window, false, 0, open)) << "one picker at a time";
    cancel(*first);
    EXPECT_FALSE(request.choosing());
    EXPECT_TRUE(pick_troupe_match_zip(request, window, false, 0, open)) << "a done picker is replaced";
    EXPECT_NE(request.picker, first);
    EXPECT_EQ(opened, 2);
}

TEST(AddTroupeMatch, the_chosen_zip_becomes_the_edition_beside_the_base_game) {
    const std::string added_tail = "; the game starts again in Troupe Match\n";
    struct Row {
        const char* what;
        std::function<void(const fs::path& roms, const fs::path& chosen)> prepare;
        bool choose_target;  // the chosen file is the target itself
        TroupeMatchOutcome::Kind kind;
        const char* error;  // English of the failure
        bool target_is_chosen_copy;
    };
    using Kind = TroupeMatchOutcome::Kind;
    const Row rows[] = {
        {"a zip holding the edition", [](const fs::path&, const fs::path& c) { write_both(c); }, false, Kind::added, "",
         true},
        {"the edition's own files, which need the base game beside the target",
         [](const fs::path&, const fs::path& c) { write_edition_alone(c); }, false, Kind::added, "", true},
        {"the target itself", [](const fs::path& r, const fs::path&) { write_both(r / "qz3tm.zip"); }, true,
         Kind::added, "", true},
        {"the base game: copied, found wanting, removed", [](const fs::path&, const fs::path& c) { write_base(c); },
         false, Kind::failed, "That zip isn't Troupe Match: choose the qz3tm.zip set.", false},
        {"not the edition, with a file at the target",
         [](const fs::path& r, const fs::path& c) {
             write_garbage(c);
             write_garbage(r / "qz3tm.zip");
         },
         false, Kind::failed, "That zip isn't Troupe Match: choose the qz3tm.zip set.", false},
        {"a copy that fails",
         [](const fs::path& r, const fs::path& c) {
             write_both(c);
             fs::create_directories(r / "qz3tm.zip");
         },
         false, Kind::failed, "Couldn't copy it: couldn't write ", false},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const fs::path roms = dir / "roms", chosen = dir / "downloads" / "picked.zip";
        write_base(roms / "qz3.zip");
        row.prepare(roms, chosen);
        const fs::path target = roms / "qz3tm.zip";
        const fs::path file = row.choose_target ? target : chosen;
        const bool target_was_there = fs::exists(target);
        const std::vector<uint8_t> target_before =
            fs::is_regular_file(target) ? rom_bytes(target) : std::vector<uint8_t>();

        TroupeMatchRequest request;
        ASSERT_TRUE(pick_troupe_match_zip(request, nullptr, false, 0, answering(pick(file))));
        const TroupeMatchOutcome out = add_troupe_match(request, (roms / "qz3.zip").string(), games);
        EXPECT_EQ(out.kind, row.kind) << row.what;
        EXPECT_EQ(request.picker, nullptr) << row.what << ": the request is freed";
        if (row.kind == Kind::added) {
            EXPECT_EQ(out.game_id, "qz3tm") << row.what;
            EXPECT_EQ(out.target, target.string()) << row.what;
            EXPECT_EQ(out.log_line,
                      "Game > Add Troupe Match: " + file.string() + " copied to " + target.string() + added_tail)
                << row.what;
            EXPECT_TRUE(request.error.empty()) << row.what;
            EXPECT_EQ(rom_bytes(target), rom_bytes(file)) << row.what;
            EXPECT_EQ(list_rom_sets((roms / "qz3.zip").string(), games).size(), 2u) << row.what;
        } else {
            EXPECT_EQ(out.error.english().rfind(row.error, 0), 0u) << row.what << ": " << out.error.english();
            EXPECT_EQ(out.log_line, "Game > Add Troupe Match: " + out.error.english() + "\n") << row.what;
            EXPECT_EQ(request.error.english(), out.error.english()) << row.what << ": the row shows it";
            EXPECT_EQ(fs::exists(target), target_was_there) << row.what;
            if (fs::is_regular_file(target)) {
                EXPECT_EQ(rom_bytes(target), target_before) << row.what;
            }
        }
    }
}

TEST(AddTroupeMatch, a_picker_still_open_no_picker_and_no_file) {
    TroupeMatchRequest request;
    EXPECT_EQ(add_troupe_match(request, "/r/qz3.zip", games).kind, TroupeMatchOutcome::Kind::waiting) << "no picker";

    ASSERT_TRUE(pick_troupe_match_zip(request, nullptr, false, 0, [](SDL_Window*, std::shared_ptr<ZipPickerState>) {}));
    EXPECT_EQ(add_troupe_match(request, "/r/qz3.zip", games).kind, TroupeMatchOutcome::Kind::waiting);
    EXPECT_TRUE(request.choosing()) << "an open picker is kept";

    no_picker(*request.picker);
    TroupeMatchOutcome out = add_troupe_match(request, "/r/qz3.zip", games);
    EXPECT_EQ(out.kind, TroupeMatchOutcome::Kind::failed);
    EXPECT_EQ(out.error.id, tr::G_ADD_NO_PICKER.id);
    EXPECT_EQ(out.log_line,
              "Game > Add Troupe Match: No file picker here: put your qz3tm.zip beside your qz3.zip, "
              "then start the game again.\n");

    ASSERT_TRUE(pick_troupe_match_zip(request, nullptr, false, 0, answering(cancel)));
    EXPECT_TRUE(request.error.empty());
    out = add_troupe_match(request, "/r/qz3.zip", games);
    EXPECT_EQ(out.kind, TroupeMatchOutcome::Kind::nothing);
    EXPECT_EQ(out.log_line, "");
    EXPECT_EQ(request.picker, nullptr);
}

}  // namespace
