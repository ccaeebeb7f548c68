// Fonts and engine resources: the menu font table against the real files, face choice by
// weight and style, fallback faces in a replaceable order, characters no face has, and the
// release and making again of textures and glyphs.

#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"
#include "ui/core_state.h"
#include "ui/element_state.h"
#include "ui/menu_font_files.h"

namespace {

using uitest::page;

TEST(MenuFontFiles, every_entry_names_the_face_its_file_holds) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    for (const ui::MenuFontFile& f : ui::menu_font_files) {
        const std::string path = uitest::assets_folder() + "/fonts/" + f.file;
        FT_Face face;
        ASSERT_EQ(FT_New_Face(library, path.c_str(), f.face_index, &face), 0) << path;
        EXPECT_STREQ(face->family_name, f.face_family) << f.name;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    EXPECT_EQ(ui::find_menu_font("NotoSansJP-Bold.ttf")->face_index, 0);
    EXPECT_STREQ(ui::find_menu_font("NotoSansCyr-SemiBold.ttf")->file, "NotoSans-Bold.ttf");
    EXPECT_EQ(ui::find_menu_font("Arial.ttf"), nullptr);
}

class Fonts : public uitest::EngineTest {
protected:
    // The faces that the glyphs of an element's first text were drawn with.
    std::vector<ui::FaceDescription> faces(Rml::Element* e) {
        e->GetOffsetWidth();  // brings layout up to date
        std::vector<ui::FaceDescription> out;
        for (const ui::PlacedGlyph& g : e->GetChild(0)->engine_state().glyphs) out.push_back(ui::describe(*g.face));
        return out;
    }
    float text_width(Rml::Element* e) {
        auto* text = dynamic_cast<Rml::ElementText*>(e->GetChild(0));
        return text && !text->GetLines().empty() ? text->GetLines()[0].width : 0;
    }
};

TEST_F(Fonts, faces_are_chosen_by_weight_and_style) {
    auto* doc = load(page("div { font-family: 'Barlow Condensed'; font-size: 20px; }",
                          "<div id='m'>Aa</div><div id='s' style='font-weight: 600'>Aa</div>"
                          "<div id='b' style='font-weight: bold; font-style: italic'>Aa</div>"
                          "<div id='n' style='font-weight: 400'>Aa</div>"
                          "<div id='u' style='font-family: Nowhere Sans'>Aa</div>"));
    struct Case {
        const char* id;
        int weight;
        Rml::Style::FontStyle style;
    } cases[] = {{"m", 500, Rml::Style::FontStyle::Normal},
                 {"s", 600, Rml::Style::FontStyle::Normal},
                 {"b", 700, Rml::Style::FontStyle::Italic},
                 {"n", 500, Rml::Style::FontStyle::Normal},   // 400 takes the nearest above, up to 500
                 {"u", 500, Rml::Style::FontStyle::Normal}};  // an unknown family: the first main face's family
    for (const Case& c : cases) {
        const auto f = faces(doc->GetElementById(c.id));
        ASSERT_EQ(f.size(), 2u) << c.id;
        EXPECT_EQ(f[0].family, "Barlow Condensed") << c.id;
        EXPECT_EQ(f[0].weight, c.weight) << c.id;
        EXPECT_EQ(f[0].style, c.style) << c.id;
    }
}

TEST_F(Fonts, fallback_faces_draw_what_the_main_face_lacks_in_the_order_given) {
    auto* doc = load(page("div { font-family: 'Barlow Condensed'; font-size: 24px; }",
                          "<div id='t'>A直</div><div id='ru'>Язык</div>"));
    Rml::SetFontFallbackOrder({"Noto Sans JP", "Noto Sans KR"});
    auto f = faces(doc->GetElementById("t"));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].family, "Barlow Condensed");
    EXPECT_EQ(f[1].family, "Noto Sans JP");
    EXPECT_TRUE(f[1].fallback);
    EXPECT_EQ(f[1].weight, 500);
    // The order is replaced at run time; text is measured again with it.
    Rml::SetFontFallbackOrder({"Noto Sans KR", "Noto Sans JP"});
    f = faces(doc->GetElementById("t"));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1].family, "Noto Sans KR");
    // The CJK faces hold Cyrillic too: which face draws Russian depends on the order alone.
    for (const auto& face : faces(doc->GetElementById("ru"))) EXPECT_EQ(face.family, "Noto Sans KR");
    Rml::SetFontFallbackOrder({"Noto Sans Cyr", "Noto Sans JP", "Noto Sans KR", "Noto Sans SC", "Noto Sans TC"});
    for (const auto& face : faces(doc->GetElementById("ru"))) EXPECT_EQ(face.family, "Noto Sans Cyr");
    EXPECT_EQ(faces(doc->GetElementById("t"))[1].family, "Noto Sans JP");
}

TEST_F(Fonts, a_character_no_face_has_is_not_drawn) {
    auto* doc = load(page("div { font-family: 'Barlow Condensed'; font-size: 24px; }",
                          "<div id='with'>A\U000F0000B</div><div id='without'>AB</div>"));
    Rml::Element* with = doc->GetElementById("with");
    EXPECT_EQ(faces(with).size(), 2u);
    EXPECT_FLOAT_EQ(text_width(with), text_width(doc->GetElementById("without")));
}

TEST_F(Fonts, a_missing_font_file_is_refused) {
    EXPECT_FALSE(Rml::LoadFontFace(uitest::assets_folder() + "/fonts/NotoSansJP-Bold.ttf", true));
    EXPECT_FALSE(Rml::LoadFontFace(uitest::fixture_folder() + "/menu.rml", 0, "X", Rml::Style::FontStyle::Normal,
                                   Rml::Style::FontWeight::Normal, true));
}

class Resources : public uitest::EngineTest {};

TEST_F(Resources, textures_are_released_after_a_reset_and_made_again) {
    auto* doc = load_file("overlay.rml");
    ASSERT_NE(doc, nullptr);
    doc->GetElementById("toast")->SetInnerRML("<span>Saved <img sprite='flag-fr'/></span>");
    context->Update();
    context->Render();
    // The glyph atlas and the flag sheet.
    ASSERT_EQ(recording.live.size(), 2u);
    EXPECT_EQ(recording.loaded, 1);
    const size_t calls = recording.calls.size();

    Rml::ReleaseTextures();
    EXPECT_TRUE(recording.live.empty());
    EXPECT_EQ(recording.released, 2);
    recording.calls.clear();
    context->Render();
    EXPECT_EQ(recording.live.size(), 2u);
    EXPECT_EQ(recording.loaded, 2);
    EXPECT_EQ(recording.calls.size(), calls);

    // A new glyph changes the atlas: its texture is made again, the old one released.
    const int generated = recording.generated;
    doc->GetElementById("fps")->SetInnerRML("60 FPS");
    context->Render();
    EXPECT_EQ(recording.generated, generated + 1);
    EXPECT_EQ(recording.live.size(), 2u);

    // Nothing is left behind at shutdown.
    Rml::Shutdown();
    EXPECT_TRUE(recording.live.empty());
}

TEST_F(Resources, font_resources_are_made_again_after_their_release) {
    auto* doc = load(page("div { font-family: 'Barlow Condensed'; font-size: 30px; }", "<div id='a'>Options</div>"));
    Rml::Element* a = doc->GetElementById("a");
    context->Render();
    const float width = a->GetChild(0)->engine_state().lines.at(0).width;
    ASSERT_GT(width, 0);
    const uint32_t generation = ui::core()->fonts.generation();
    Rml::ReleaseFontResources();
    EXPECT_NE(ui::core()->fonts.generation(), generation);
    const int generated = recording.generated;
    recording.calls.clear();
    context->Render();
    EXPECT_GT(recording.generated, generated);
    EXPECT_FALSE(recording.calls.empty());
    EXPECT_FLOAT_EQ(dynamic_cast<Rml::ElementText*>(a->GetChild(0))->GetLines().at(0).width, width);
}

TEST(EngineLife, starts_once_shuts_down_safely_and_names_contexts_once) {
    uitest::RecordingRender render;
    Rml::Shutdown();  // not started: nothing happens
    Rml::SetRenderInterface(nullptr);
    EXPECT_FALSE(Rml::Initialise());
    EXPECT_EQ(Rml::CreateContext("menu", {10, 10}), nullptr);
    Rml::Shutdown();
    Rml::SetRenderInterface(&render);
    ASSERT_TRUE(Rml::Initialise());
    EXPECT_TRUE(Rml::Initialise());
    Rml::Context* menu = Rml::CreateContext("menu", {1280, 720});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Rml::CreateContext("menu", {1, 1}), nullptr);
    EXPECT_EQ(Rml::CreateContext("bad", {-1, 1}), nullptr);
    EXPECT_EQ(Rml::GetContext("menu"), menu);
    // Without fonts, text takes no room and nothing fails.
    auto* doc = menu->LoadDocumentFromMemory("<body>text</body>");
    doc->Show();
    menu->Update();
    menu->Render();
    EXPECT_TRUE(Rml::RemoveContext("menu"));
    EXPECT_FALSE(Rml::RemoveContext("menu"));
    Rml::Shutdown();
    Rml::Shutdown();
    EXPECT_FALSE(Rml::IsInitialised());
    Rml::SetRenderInterface(nullptr);
}

}  // namespace
