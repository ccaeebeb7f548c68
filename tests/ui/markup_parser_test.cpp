// The markup reader: what a handler hears for well-formed and damaged markup.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/markup_parser.h"
#include "ui/utf8.h"

namespace {

// Writes what the handler hears as one line: <tag a=v> for openings, </tag>, and [text].
class Transcript : public ui::MarkupHandler {
public:
    void open_element(const std::string& tag, std::vector<ui::MarkupAttribute>& attributes) override {
        out += "<" + tag;
        for (const auto& a : attributes) out += " " + a.name + "=" + a.value;
        out += ">";
    }
    void close_element(const std::string& tag) override { out += "</" + tag + ">"; }
    void text(const std::string& text) override { out += "[" + text + "]"; }
    std::string out;
};

struct Case {
    const char* name;
    const char* markup;
    const char* heard;
};

const Case cases[] = {
    {"nested elements and text", "<div class=\"row\" id=\"r0\"><span>Back</span></div>",
     "<div class=row id=r0><span>[Back]</span></div>"},
    {"tags and attribute names are lowered", "<DIV Class='x'>a</DIV>", "<div class=x>[a]</div>"},
    {"void and self-closed elements close at once", "<img sprite=\"flag-fr\"/><br>x<div/>",
     "<img sprite=flag-fr></img><br></br>[x]<div></div>"},
    {"entities in text and attributes", "<div title=\"a&amp;b\">&lt;b&gt; &amp;amp;&nbsp;&#65;&#x42;</div>",
     "<div title=a&b>[<b> &amp;\u00A0AB]</div>"},
    {"unknown entities stay as written", "a &bogus; & b &#xZZ;", "[a &bogus; & b &#xZZ;]"},
    {"unquoted and valueless attributes", "<div data-row=3 hidden>x</div>", "<div data-row=3 hidden=>[x]</div>"},
    {"comments and declarations are skipped", "<!DOCTYPE rml><!-- <div> -->a<?x?>b", "[a][b]"},
    {"a stray closing tag is ignored", "a</span>b", "[a][b]"},
    {"a closing tag closes the elements inside its element", "<div><span>a</div>b", "<div><span>[a]</span></div>[b]"},
    {"elements open at the end are closed", "<div><span>a", "<div><span>[a]</span></div>"},
    {"a less-than sign that starts no tag is text", "1 < 2 <3", "[1 < 2 <3]"},
    {"style content is raw", "<style>a > b { x: \"&amp;\" }</style>", "<style>[a > b { x: \"&amp;\" }]</style>"},
    {"a tag cut off at the end", "<div class=\"a", "<div class=a></div>"},
    {"UTF-8 text passes unchanged", "<span>ゲーム — Язык</span>", "<span>[ゲーム — Язык]</span>"},
};

TEST(MarkupParser, reports_elements_text_and_entities) {
    for (const Case& c : cases) {
        Transcript t;
        ui::parse_markup(c.markup, t);
        EXPECT_EQ(t.out, c.heard) << c.name;
    }
}

TEST(MarkupParser, warns_about_damage_it_repairs) {
    Transcript t;
    std::vector<std::string> warnings;
    ui::parse_markup("<div><span>a</div></p>", t, &warnings);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("<span> closed by </div>"), std::string::npos);
    EXPECT_NE(warnings[1].find("</p>"), std::string::npos);
}

TEST(Utf8, decodes_and_cuts_at_character_starts) {
    const std::string text = "a\u00E9\u30B2\U0001F600";
    size_t pos = 0;
    std::vector<char32_t> cps;
    while (pos < text.size()) cps.push_back(ui::utf8_next(text, pos));
    EXPECT_EQ(cps, (std::vector<char32_t>{U'a', 0xE9, 0x30B2, 0x1F600}));
    // A cut inside a sequence moves back to its first byte.
    EXPECT_EQ(ui::utf8_cut(text, 2), 1u);
    EXPECT_EQ(ui::utf8_cut(text, 3), 3u);
    EXPECT_EQ(ui::utf8_cut(text, 5), 3u);
    EXPECT_EQ(ui::utf8_cut(text, 100), text.size());
    // Broken sequences decode as replacement characters, one byte at a time.
    const std::string broken = "\xE3\x82";
    pos = 0;
    EXPECT_EQ(ui::utf8_next(broken, pos), 0xFFFDu);
    EXPECT_EQ(pos, 1u);
}

}  // namespace
