// The English table as transcribed: its shape, its characters and the places of its texts.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "localisation/places.h"
#include "localisation/text_table.h"

namespace {

std::set<std::string> names_with(const char* piece) {
    std::set<std::string> names;
    for (std::size_t id = 0; id < tr::text_count; ++id) {
        if (std::strstr(tr::english_texts[id], piece)) names.insert(tr::id_names[id]);
    }
    return names;
}

// The code points outside ASCII in a UTF-8 text.
std::vector<char32_t> non_ascii(const char* text) {
    std::vector<char32_t> points;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int length = *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : 2;
        char32_t c = *p & (0x7F >> length);
        for (int i = 1; i < length; ++i) c = (c << 6) | (p[i] & 0x3F);
        points.push_back(c);
        p += length;
    }
    return points;
}

TEST(text_table, ids_run_from_on_to_fail_texture_with_the_constants_of_their_names) {
    EXPECT_STREQ(tr::id_names[0], "ON");
    EXPECT_STREQ(tr::english_texts[0], "On");
    EXPECT_STREQ(tr::id_names[787], "FAIL_TEXTURE");
    EXPECT_STREQ(tr::english_texts[787], "Couldn't make the picture's texture.");
    const struct {
        tr::text id;
        unsigned number;
        const char* name;
    } spots[] = {
        {tr::LANG_AUTO, 16, "LANG_AUTO"},
        {tr::LANG_AUTO_IS, 17, "LANG_AUTO_IS"},
        {tr::CPU_NOTICE, 130, "CPU_NOTICE"},
        {tr::UPD_TOAST, 184, "UPD_TOAST"},
        {tr::SETUP_TIMEOUT, 317, "SETUP_TIMEOUT"},
        {tr::BANNER_PRESS, 318, "BANNER_PRESS"},
        {tr::HINT_SELECT, 471, "HINT_SELECT"},
        {tr::HINT_BACK, 475, "HINT_BACK"},
        {tr::HINT_CHANGE, 482, "HINT_CHANGE"},
        {tr::P_SETTINGS, 552, "P_SETTINGS"},
        {tr::OS_DELAY, 553, "OS_DELAY"},
        {tr::NET_HOST_SETTINGS, 715, "NET_HOST_SETTINGS"},
        {tr::NET_WATCH_START, 737, "NET_WATCH_START"},
        {tr::LINK_FINISH_FIRST, 776, "LINK_FINISH_FIRST"},
        {tr::ROMS_CHOOSE, 779, "ROMS_CHOOSE"},
        {tr::FAIL_VIDEO, 784, "FAIL_VIDEO"},
    };
    for (const auto& spot : spots) {
        EXPECT_EQ(spot.id.id, spot.number) << spot.name;
        EXPECT_STREQ(tr::id_names[spot.number], spot.name);
    }
}

TEST(text_table, names_are_unique_upper_case_words_and_no_text_is_empty_or_padded) {
    std::set<std::string> seen;
    for (std::size_t id = 0; id < tr::text_count; ++id) {
        const std::string name = tr::id_names[id];
        EXPECT_TRUE(seen.insert(name).second) << name;
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(name[0] >= 'A' && name[0] <= 'Z') << name;
        for (const char c : name) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') << name;
        const std::string english = tr::english_texts[id];
        ASSERT_FALSE(english.empty()) << name;
        EXPECT_NE(english.front(), ' ') << name;
        EXPECT_NE(english.back(), ' ') << name;
    }
}

TEST(text_table, places_are_those_of_the_english_texts) {
    std::map<std::string, int> texts_per_place;
    int texts_with_places = 0;
    for (std::size_t id = 0; id < tr::text_count; ++id) {
        const std::vector<std::string> places = tr::places_of(tr::english_texts[id]);
        if (!places.empty()) ++texts_with_places;
        for (const std::string& place : std::set<std::string>(places.begin(), places.end())) {
            ++texts_per_place[place];
            for (const char c : place) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << place;
        }
        // Only one text names a place twice.
        if (std::set<std::string>(places.begin(), places.end()).size() != places.size()) {
            EXPECT_STREQ(tr::id_names[id], "ROOM2_PAIR_BARRED");
        }
    }
    EXPECT_EQ(texts_with_places, 148);
    const std::map<std::string, int> expected = {
        {"n", 36},     {"name", 32}, {"code", 18},  {"why", 15},   {"control", 6}, {"address", 5}, {"mine", 5},
        {"game", 4},   {"now", 4},   {"theirs", 4}, {"a", 3},      {"b", 3},       {"folder", 3},  {"ms", 3},
        {"player", 3}, {"terms", 3}, {"what", 3},   {"button", 2}, {"h", 2},       {"of", 2},      {"p1", 2},
        {"p2", 2},     {"todo", 2},  {"v", 2},      {"w", 2},      {"where", 2},   {"c", 1},       {"file", 1},
        {"flag", 1},   {"frame", 1}, {"from", 1},   {"host", 1},   {"keys", 1},    {"lang", 1},    {"limit", 1},
        {"list", 1},   {"other", 1}, {"pad", 1},    {"pct", 1},    {"port", 1},    {"room", 1},    {"settings", 1},
        {"status", 1}, {"then", 1},  {"time", 1},   {"to", 1},     {"version", 1}, {"watched", 1},
    };
    EXPECT_EQ(texts_per_place, expected);
    EXPECT_EQ(tr::places_of(tr::english_texts[tr::ROOM2_PAIR_BARRED.id]), (std::vector<std::string>{"name", "name"}));
    EXPECT_NE(std::strstr(tr::english_texts[tr::CODE_PASTE.id], "with{keys}"), nullptr);
}

TEST(text_table, characters_outside_ascii_line_breaks_and_runs_of_blanks_are_kept) {
    std::map<char32_t, std::set<std::string>> users;
    for (std::size_t id = 0; id < tr::text_count; ++id) {
        for (const char32_t c : non_ascii(tr::english_texts[id])) users[c].insert(tr::id_names[id]);
    }
    ASSERT_EQ(users.size(), 5u);
    EXPECT_EQ(users[U'\u00B7'].size(), 11u);
    EXPECT_EQ(users[U'\u00A0'], std::set<std::string>{"P1_VS_P2"});
    EXPECT_EQ(users[U'\u2014'], std::set<std::string>{"ROOM2_GET_READY_N"});
    EXPECT_EQ(users[U'\u2026'], std::set<std::string>{"ROOM2_MORE_N"});
    EXPECT_EQ(users[U'\u2013'], std::set<std::string>{"ROWS_RANGE"});
    // A blank and a no-break space on each side of "vs".
    EXPECT_STREQ(tr::english_texts[tr::P1_VS_P2.id], "{p1} \xC2\xA0vs\xC2\xA0 {p2}");

    EXPECT_EQ(names_with("\n"),
              (std::set<std::string>{"ROMS_CHOOSE", "ROMS_NO_PICKER", "ROMS_NOT_A_SET", "ROMS_NO_COPY"}));
    EXPECT_STREQ(tr::english_texts[tr::ROMS_NO_COPY.id],
                 "Couldn't copy it into {folder}: {why}\n\nChoose your qz3.zip.");
    EXPECT_STREQ(tr::english_texts[tr::ROMS_CHOOSE.id],
                 "Choose your copy of Quazar 3: the \"qz3\" set (qz3.zip, Revision D), or its Troupe Match, \"qz3tm\" "
                 "(qz3tm.zip).\n\n{where}");

    EXPECT_EQ(names_with("   "),
              (std::set<std::string>{"LINE_HOSTING_A_ROOM", "LINE_HOSTING_ROOM", "LINE_HOSTING_AT"}));
    EXPECT_EQ(names_with("  "), (std::set<std::string>{"LINE_HOSTING_A_ROOM", "LINE_HOSTING_ROOM", "LINE_HOSTING_AT",
                                                       "ROOM_NAME_LETTERS", "NAME_LETTERS"}));
    EXPECT_STREQ(tr::english_texts[tr::ROOM_NAME_LETTERS.id], "Letters, numbers and  !  .  -  '");
}

}  // namespace
