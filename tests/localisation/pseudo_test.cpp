#include <gtest/gtest.h>

#include <string>

#include "localisation/lookup.h"
#include "localisation/pseudo.h"
#include "localisation/text_table.h"

namespace {

TEST(pseudo, brackets_accents_and_pads_by_the_visible_characters) {
    const struct {
        const char* english;
        const char* pseudo;
    } cases[] = {
        {"On", "[Öñ ]"},
        {"Back", "[Báçķ ~]"},
        {"{n}%", "[{n}% ]"},
        {"", "[]"},
        {"Auto ({lang})", "[Áüţö ({lang}) ~~]"},
        {"Back to the previous page.", "[Báçķ ţö ţĥé pŕévíöüš páğé. ~~~~ ~~~~ ]"},
        {"Français", "[Fŕáñçáíš ~~~]"},
        {"a {b", "[á {b ~]"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "[ÁBÇĐÉFĞĤÍĴĶĹMÑÖPQŔŠŢÜVŴXÝŽ ~~~~ ~~~~ ]"},
        {"abcdefghijklmnopqrstuvwxyz", "[ábçđéƒğĥíĵķĺmñöpqŕšţüvŵxýž ~~~~ ~~~~ ]"},
        // Control characters are copied and never counted.
        {"a\n\nb", "[á\n\nb ]"},
    };
    for (const auto& c : cases) EXPECT_EQ(tr::pseudo(c.english), c.pseudo) << c.english;
}

TEST(pseudo, is_language_13_of_the_lookup) {
    EXPECT_STREQ(tr::lookup_in(tr::ON.id, 13), "[Öñ ]");
    for (std::size_t id = 0; id < tr::text_count; ++id)
        ASSERT_EQ(tr::lookup_in(static_cast<std::uint16_t>(id), 13), tr::pseudo(tr::english_texts[id]))
            << tr::id_names[id];
}

}  // namespace
