#include <gtest/gtest.h>

#include "menu/markup.h"

namespace {

TEST(MenuMarkup, escape_rml_escapes_the_three_markup_characters_once) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"<b>", "&lt;b&gt;"},
        {"&amp;", "&amp;amp;"},
        {"\"it's\"", "\"it's\""},
        {"Ça & ça <ok>", "Ça &amp; ça &lt;ok&gt;"},
        {"一時停止", "一時停止"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escape_rml(c.in), c.out) << c.in;
        EXPECT_EQ(escaped(c.in), c.out) << c.in;
    }
}

TEST(MenuMarkup, key_cap_and_row_markup) {
    EXPECT_EQ(key_cap("Esc"), "<span class=\"key\">Esc</span>");
    EXPECT_EQ(key_cap("<"), "<span class=\"key\">&lt;</span>");
    const struct {
        int index, selected;
        const char* classes;
        const char* out;
    } cases[] = {
        {3, 3, "btn", "class=\"row btn selected\" id=\"r3\""},
        {0, 2, "", "class=\"row\" id=\"r0\""},
        {12, 12, "", "class=\"row selected\" id=\"r12\""},
        {5, 0, "item wide", "class=\"row item wide\" id=\"r5\""},
    };
    for (const auto& c : cases) EXPECT_EQ(row_markup(c.index, c.selected, c.classes), c.out) << c.out;
}

TEST(MenuMarkup, flag_img_knows_the_country_list_in_any_case) {
    const std::string fr = "<img class=\"vflag\" sprite=\"flag-fr\"/>";
    const struct {
        const char* code;
        std::string out;
    } cases[] = {
        {"FR", fr},
        {"fr", fr},
        {"Fr", fr},
        {"xx", "<img class=\"vflag\" sprite=\"flag-xx\"/>"},
        {"ZW", "<img class=\"vflag\" sprite=\"flag-zw\"/>"},
        {"ad", "<img class=\"vflag\" sprite=\"flag-ad\"/>"},
        {"zz", ""},
        {"f", ""},
        {"fra", ""},
        {"", ""},
        // Setting bit 5 makes "\x06r" "&r", which is no code.
        {"\x06r", ""},
        {"f ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(flag_img(c.code), c.out) << c.code;
}

TEST(MenuMarkup, country_list_is_sorted_and_complete) {
    EXPECT_EQ(country_index("ad"), 0);
    EXPECT_EQ(country_index("us"), 238);
    EXPECT_EQ(country_index("zw"), country_count - 1);
    for (int i = 1; i < country_count; ++i)
        EXPECT_LT(std::string(country_codes + (i - 1) * 3, 2), std::string(country_codes + i * 3, 2));
    for (const char* extra : {"cp", "dg", "eu", "ic", "pc", "un", "xk", "xx"}) EXPECT_GE(country_index(extra), 0);
}

TEST(MenuMarkup, utf8_prefix_never_cuts_a_character) {
    const std::string e_acute = "\xC3\xA9";        // 2 bytes
    const std::string kana = "\xE3\x81\x82";       // 3 bytes
    const std::string smile = "\xF0\x9F\x98\x80";  // 4 bytes
    const struct {
        std::string text;
        size_t max;
        std::string out;
    } cases[] = {
        {"ABCDEFGHIJK", 9, "ABCDEFGHI"},
        {"short", 9, "short"},
        {"ABCDEFGH" + e_acute + "Z", 9, "ABCDEFGH"},
        {"ABCDEFG" + e_acute + "Z", 9, "ABCDEFG" + e_acute},
        {"ABCDEFG" + kana, 9, "ABCDEFG"},
        {"ABCDEF" + kana + "Z", 9, "ABCDEF" + kana},
        {"ABCDEF" + smile, 9, "ABCDEF"},
        {kana + kana + kana + kana, 9, kana + kana + kana},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.max), c.out) << c.text;
}

TEST(MenuMarkup, fixed_text_writes_numbers_as_the_c_locale_does) {
    EXPECT_EQ(fixed_text(73.293335f, 6), "73.293335");
    EXPECT_EQ(fixed_text(27.6f, 6), "27.600000");
    EXPECT_EQ(fixed_text(0.4, 6), "0.400000");
    EXPECT_EQ(fixed_text(2.5, 0), "2");
    EXPECT_EQ(fixed_text(-1.25, 1), "-1.2");
    EXPECT_EQ(fixed_text(12.0, 1), "12.0");
}

}  // namespace
