// Filling places and rendering lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localisation/line.h"
#include "localisation/lookup.h"
#include "localisation/places.h"
#include "localisation/pseudo.h"

namespace {

TEST(fill_places, follows_the_scan_of_braces) {
    const struct {
        const char* templ;
        const char* filled;
    } cases[] = {
        {"{n}%", "50%"},
        {"{a}, {b}", "x, y"},
        {"{n} and {n}", "50 and 50"},
        {"Auto ({lang})", "Auto ({lang})"},
        {"a {b", "a {b"},
        {"a} {n}", "a} 50"},
        {"{}", "{}"},
        {"{{n}}", "{{n}}"},
        {"", ""},
        {"{n}{a}", "50x"},
        {"no places", "no places"},
        {"{n", "{n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tr::fill_places(c.templ, {{"n", "50"}, {"a", "x"}, {"b", "y"}}), c.filled) << c.templ;
}

TEST(fill_places, copies_values_unscanned_and_takes_the_first_of_two_names) {
    EXPECT_EQ(tr::fill_places("[{a}]", {{"a", "{b}"}, {"b", "no"}}), "[{b}]");
    EXPECT_EQ(tr::fill_places("{n}", {{"n", "first"}, {"n", "second"}}), "first");
    EXPECT_EQ(tr::fill_places("{}", {{"", "empty name"}}), "empty name");
    EXPECT_EQ(tr::fill_places("{n}", {}), "{n}");
    EXPECT_EQ(tr::substitute("{a}-{b}", {{"b", "2"}, {"a", "1"}, {"c", "unused"}}), "1-2");
}

TEST(places_of, lists_names_in_order_with_repeats) {
    EXPECT_EQ(tr::places_of("{a} {b} {a}"), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(tr::places_of(tr::lookup_in(tr::D_WINDOW_N.id, 0)), (std::vector<std::string>{"n", "w", "h"}));
    EXPECT_EQ(tr::places_of("{{n}} {"), (std::vector<std::string>{"{n"}));
    EXPECT_EQ(tr::places_of("}{}"), (std::vector<std::string>{""}));
    EXPECT_TRUE(tr::places_of("").empty());
    EXPECT_TRUE(tr::places_of(nullptr).empty());
}

TEST(line, renders_its_id_with_its_arguments_and_copies_deeply) {
    tr::line lost(tr::ROOM2_LOST_NEXT, {{"name", tr::line::from_text("KAITO")}});
    const tr::line copy = lost;
    EXPECT_EQ(lost.english(), "YOU LOST: NEXT IS KAITO");
    lost.clear();
    EXPECT_EQ(lost.id, -1);
    EXPECT_TRUE(lost.raw.empty());
    EXPECT_TRUE(lost.args.empty());
    EXPECT_TRUE(lost.empty());
    EXPECT_EQ(lost.english(), "");
    EXPECT_EQ(copy.english(), "YOU LOST: NEXT IS KAITO");
    EXPECT_FALSE(copy.empty());

    tr::line assigned;
    assigned = copy;
    EXPECT_EQ(assigned.args.at(0).first, "name");
    EXPECT_EQ(assigned.english(), copy.english());

    // An argument that is itself a line with an id, rendered in the same language.
    const tr::line nested(tr::PLAYER_COULDNT_JOIN, {{"why", tr::line(tr::NEVER_REACHED)}});
    EXPECT_EQ(nested.english(), "A player couldn't join: they never reached this side.");
    EXPECT_EQ(nested.text_in(13), tr::fill_places(tr::pseudo("A player couldn't join: {why}"),
                                                  {{"why", tr::pseudo("they never reached this side.")}}));
}

TEST(line, leaves_unnamed_places_and_ids_outside_the_table) {
    EXPECT_EQ(tr::line(tr::LANG_AUTO_IS).english(), "Auto ({lang})");
    EXPECT_EQ(tr::line(tr::text(788)).english(), "");
    tr::line far;
    far.id = 70000;
    EXPECT_EQ(far.text_in(0), "");
}

TEST(line, raw_network_texts_are_translated_outside_english_only) {
    const tr::line raw = tr::line::from_text("Connection interrupted");
    EXPECT_EQ(raw.english(), "Connection interrupted");
    EXPECT_EQ(raw.text_in(13), tr::pseudo("Connection interrupted"));

    tr::set_current(13);
    EXPECT_EQ(raw.text(), tr::pseudo("Connection interrupted"));
    tr::set_current(0);
    EXPECT_EQ(raw.text(), "Connection interrupted");

    // A raw argument that happens to be a network text is translated like any raw text; one that
    // is not stays as it is in every language.
    const tr::line why(tr::COULDNT_OPEN_ROOM_WHY, {{"why", tr::line::from_text("The host couldn't take you.")}});
    EXPECT_EQ(why.english(), "Couldn't open a room: The host couldn't take you.");
    EXPECT_EQ(why.text_in(13), tr::fill_places(tr::pseudo("Couldn't open a room: {why}"),
                                               {{"why", tr::pseudo("The host couldn't take you.")}}));
    const tr::line plain(tr::ROOM2_LOST_NEXT, {{"name", tr::line::from_text("Connection lost?")}});
    EXPECT_EQ(plain.text_in(13),
              tr::fill_places(tr::pseudo("YOU LOST: NEXT IS {name}"), {{"name", "Connection lost?"}}));

    // A recognised text with pieces: the pieces are raw lines too.
    const tr::line port = tr::line::from_text("Couldn't use port 7700 (another program may have it): Address in use");
    EXPECT_EQ(port.text_in(13),
              tr::fill_places(tr::pseudo("Couldn't use port {port} (another program may have it): {why}"),
                              {{"port", "7700"}, {"why", "Address in use"}}));

    for (int language = 0; language < tr::language_count; ++language) {
        EXPECT_EQ(tr::line::from_text("").text_in(language), "");
        EXPECT_EQ(tr::line::from_text("Kaito").text_in(language), "Kaito");
        EXPECT_EQ(tr::line().text_in(language), "");
    }
}

}  // namespace
