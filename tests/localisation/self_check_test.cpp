// The self-check on the shipped tables and on broken copies of them.

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "localisation/languages.h"
#include "localisation/self_check.h"
#include "localisation/text_table.h"

namespace {

using messages = std::vector<std::string>;

std::vector<std::string> missing_ids(const std::string& code) {
    messages result;
    for (std::size_t id = 0; id < tr::text_count; ++id)
        result.push_back(code + ": " + tr::id_names[id] + " isn't translated");
    return result;
}

std::string first_few(const messages& list) {
    std::string text;
    for (std::size_t i = 0; i < list.size() && i < 30; ++i) text += "\n  " + list[i];
    return text + (list.size() > 30 ? "\n  ..." : "");
}

// Copies of the shipped tables that a test may break.
struct fixture_tables {
    std::array<const char*, tr::text_count> names;
    std::array<const char*, tr::text_count> english;
    std::array<const tr::entry*, tr::language_count> translations{};
    std::array<std::size_t, tr::language_count> counts{};
    // A complete translation whose texts are the English ones.
    std::vector<tr::entry> complete;

    fixture_tables() {
        std::copy(std::begin(tr::id_names), std::end(tr::id_names), names.begin());
        std::copy(std::begin(tr::english_texts), std::end(tr::english_texts), english.begin());
        for (std::size_t id = 0; id < tr::text_count; ++id)
            complete.emplace_back(static_cast<std::uint16_t>(id), tr::english_texts[id]);
    }
    tr::checked_tables view() const { return {names.data(), english.data(), translations.data(), counts.data()}; }
    // Every language complete except the ones given their own entries.
    void give_all_complete() {
        for (int language = 1; language < 13; ++language) {
            translations[language] = complete.data();
            counts[language] = complete.size();
        }
    }
};

messages check(const std::vector<tr::entry>& entries) {
    messages result;
    tr::check_language("de", entries.data(), entries.size(), result);
    return result;
}

std::vector<tr::entry> complete_but(std::vector<tr::entry> extra, std::uint16_t without = 0xFFFF) {
    std::vector<tr::entry> entries;
    for (std::size_t id = 0; id < tr::text_count; ++id) {
        if (id != without) entries.emplace_back(static_cast<std::uint16_t>(id), tr::english_texts[id]);
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

TEST(self_check, passes_on_the_shipped_tables) {
    const messages found = tr::self_check();
    EXPECT_TRUE(found.empty()) << found.size() << " problems:" << first_few(found);
    EXPECT_EQ(tr::self_check(), found);
}

TEST(self_check, reports_names_and_english_first_then_each_language_in_order) {
    fixture_tables tables;
    tables.give_all_complete();
    EXPECT_TRUE(tr::self_check(tables.view()).empty());

    tables.names[5] = "ON";
    tables.english[7] = "";
    tables.english[9] = nullptr;
    const std::vector<tr::entry> ja_entries = complete_but({}, tr::CANCEL.id);
    tables.translations[2] = ja_entries.data();
    tables.counts[2] = ja_entries.size();
    const std::vector<tr::entry> ko_entries = complete_but({{tr::ON, "켜기 {n}"}});
    tables.translations[1] = ko_entries.data();
    tables.counts[1] = ko_entries.size();
    tables.translations[12] = nullptr;
    tables.counts[12] = 0;

    messages expected = {
        "the ID ON is in en twice",   "DETAILED: no English",         "BACK_HELP: no English",
        "ko: ON is translated twice", "ko: ON has {n}, English none", "ja: CANCEL isn't translated",
    };
    const messages missing = missing_ids("tr");
    expected.insert(expected.end(), missing.begin(), missing.end());
    // The renamed id 5 is reported under its new name wherever it is named.
    for (std::string& message : expected) {
        if (message == "tr: AUTO_IS isn't translated") message = "tr: ON isn't translated";
    }
    EXPECT_EQ(tr::self_check(tables.view()), expected);
}

TEST(check_language, reports_each_broken_entry) {
    EXPECT_TRUE(check(complete_but({})).empty());
    EXPECT_EQ(check(complete_but({{tr::ON, "An"}})), messages{"de: ON is translated twice"});
    EXPECT_EQ(check(complete_but({{tr::ON, "An"}, {tr::ON, "Ein"}})),
              (messages{"de: ON is translated twice", "de: ON is translated twice"}));
    EXPECT_EQ(check(complete_but({{std::uint16_t{800}, "Nirgends"}})),
              messages{"de: an entry for an ID that isn't in en"});
    EXPECT_EQ(check(complete_but({{tr::AUTO_N, "Auto"}}, tr::AUTO_N.id)),
              messages{"de: AUTO_N has no places, English {n}"});
    EXPECT_EQ(check(complete_but({{tr::ON, "An {n}"}}, tr::ON.id)), messages{"de: ON has {n}, English none"});
    EXPECT_EQ(check(complete_but({{tr::ROWS_RANGE, "{n}: {to}–{from}"}}, tr::ROWS_RANGE.id)), messages{});
    EXPECT_EQ(check(complete_but({{tr::ROOM2_PAIR_BARRED, "{name}"}}, tr::ROOM2_PAIR_BARRED.id)),
              messages{"de: ROOM2_PAIR_BARRED has {name}, English {name}{name}"});
    EXPECT_EQ(check(complete_but({{tr::NET_OPPONENT_VERSION, "{theirs} {mine} {why}"}}, tr::NET_OPPONENT_VERSION.id)),
              messages{"de: NET_OPPONENT_VERSION has {mine}{theirs}{why}, English {mine}{theirs}"});
    // An empty text is an entry: it is reported as empty, not as missing.
    EXPECT_EQ(check(complete_but({{tr::CANCEL, ""}}, tr::CANCEL.id)), messages{"de: CANCEL is empty"});
    EXPECT_EQ(check(complete_but({{tr::CANCEL, nullptr}}, tr::CANCEL.id)), messages{"de: CANCEL is empty"});
    // Missing ids come after every message about the entries.
    EXPECT_EQ(check(complete_but({{std::uint16_t{900}, "x"}}, tr::BACK.id)),
              (messages{"de: an entry for an ID that isn't in en", "de: BACK isn't translated"}));
}

}  // namespace
