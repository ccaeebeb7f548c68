// Lookups by id, the English fallback of the translations, and the current language.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "localisation/lookup.h"
#include "localisation/lookup_tables.h"
#include "localisation/pseudo.h"
#include "localisation/text_table.h"

namespace {

struct restore_language {
    ~restore_language() { tr::set_current(0); }
};

TEST(lookup, gives_the_last_text_and_empty_texts_past_the_table_in_every_language) {
    for (int language = 0; language < tr::language_count; ++language) {
        EXPECT_STRNE(tr::lookup_in(787, language), "") << language;
        EXPECT_STREQ(tr::lookup_in(788, language), "") << language;
        EXPECT_STREQ(tr::lookup_in(65535, language), "") << language;
    }
    EXPECT_STREQ(tr::lookup_in(787, 0), "Couldn't make the picture's texture.");
    EXPECT_EQ(tr::lookup_in(787, 13), tr::pseudo("Couldn't make the picture's texture."));
    // An index that names no language reads as English.
    EXPECT_STREQ(tr::lookup_in(tr::ON.id, 14), "On");
    EXPECT_STREQ(tr::lookup_in(tr::ON.id, -1), "On");
}

TEST(lookup, follows_the_current_language) {
    restore_language restore;
    tr::set_current(13);
    EXPECT_EQ(tr::current(), 13);
    const char* pseudo_on = tr::c_str(tr::ON);
    EXPECT_STREQ(pseudo_on, "[Öñ ]");
    EXPECT_STREQ(tr::lookup(tr::ON.id), pseudo_on);
    EXPECT_EQ(tr::str(tr::ON), pseudo_on);
    EXPECT_EQ(tr::format(tr::N_PERCENT, {{"n", "50"}}), "[50% ]");

    tr::set_current(5);
    EXPECT_EQ(tr::str(tr::BACK_HELP), tr::c_str(tr::BACK_HELP));
    EXPECT_STREQ(tr::c_str(tr::BACK_HELP), tr::lookup_in(tr::BACK_HELP.id, 5));

    tr::set_current(0);
    EXPECT_STREQ(tr::c_str(tr::BACK_HELP), "Back to the previous page.");
    EXPECT_EQ(tr::format(tr::D_WINDOW_N, {{"n", "2"}, {"w", "1024"}, {"h", "768"}}), "2x (1024 x 768)");
    EXPECT_EQ(tr::str(tr::text(788)), "");
    // Pointers handed out before stay valid and keep their language.
    EXPECT_STREQ(pseudo_on, "[Öñ ]");
}

TEST(lookup, translations_fall_back_to_english_entry_by_entry) {
    const tr::entry german[] = {
        {tr::ON, "An"},
        {tr::OFF, ""},                     // empty: skipped
        {tr::AUTO, nullptr},               // null: skipped
        {std::uint16_t{800}, "Nirgends"},  // not an id: skipped
        {tr::BACK, "Zurück"},
        {tr::BACK, "Zurück!"},  // the later of two wins
        {tr::FAIL_TEXTURE, "Textur?"},
    };
    std::array<const tr::entry*, tr::language_count> tables{};
    std::array<std::size_t, tr::language_count> counts{};
    tables[9] = german;
    counts[9] = std::size(german);
    const tr::lookup_tables built = tr::build_tables(tables.data(), counts.data());

    const auto& de = built.by_language[9];
    ASSERT_EQ(de.size(), tr::text_count);
    EXPECT_STREQ(de[tr::ON.id], "An");
    EXPECT_STREQ(de[tr::OFF.id], "Off");
    EXPECT_STREQ(de[tr::AUTO.id], "Auto");
    EXPECT_STREQ(de[tr::BACK.id], "Zurück!");
    EXPECT_STREQ(de[tr::FAIL_TEXTURE.id], "Textur?");
    EXPECT_STREQ(de[tr::CANCEL.id], "Cancel");
    for (int language = 0; language < 13; ++language) {
        ASSERT_EQ(built.by_language[language].size(), tr::text_count);
        if (language != 9) {
            EXPECT_EQ(built.by_language[language][tr::ON.id], tr::english_texts[tr::ON.id]) << language;
        }
    }
    EXPECT_STREQ(built.by_language[13][tr::ON.id], "[Öñ ]");
}

TEST(lookup, first_lookups_from_two_threads_see_the_same_tables) {
    std::latch start(2);
    std::array<const char*, 2> seen{};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            seen[t] = tr::lookup_in(tr::LANG_AUTO_IS.id, 13);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_STREQ(seen[0], "[Áüţö ({lang}) ~~]");
}

TEST(id_of, finds_names_exactly) {
    EXPECT_EQ(tr::id_of("ON"), 0);
    EXPECT_EQ(tr::id_of("LANG_AUTO"), 16);
    EXPECT_EQ(tr::id_of("LANG_AUTO_IS"), 17);
    EXPECT_EQ(tr::id_of("FAIL_TEXTURE"), 787);
    EXPECT_EQ(tr::id_of("on"), -1);
    EXPECT_EQ(tr::id_of("ON "), -1);
    EXPECT_EQ(tr::id_of(""), -1);
    EXPECT_EQ(tr::id_of(nullptr), -1);
}

}  // namespace
