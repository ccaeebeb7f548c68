// Drawing through SDL's renderers: colours and their blending, opacity, text, clipping,
// sprites, gradients, and a renderer reset, probed pixel by pixel. Runs on the software
// renderer (straight alpha) and on OpenGL (premultiplied alpha) where it can be made. Each
// case leaves a PNG of what it drew in the build's ui-pictures folder.

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/ui/demo_pages.h"
#include "tests/ui/ui_test_support.h"
#include "tests/ui/window_canvas.h"
#include "ui/menu_font_files.h"

namespace {

using uitest::page;

class Rendering : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        canvas = std::make_unique<uitest::WindowCanvas>(640, 360, GetParam());
        if (!canvas->ok()) GTEST_SKIP() << canvas->error();
        render = std::make_unique<RenderInterface_SDL>(canvas->renderer());
        system = std::make_unique<SystemInterface_SDL>(canvas->window());
        Rml::SetRenderInterface(render.get());
        Rml::SetSystemInterface(system.get());
        ASSERT_TRUE(Rml::Initialise());
        for (const ui::MenuFontFile& f : ui::menu_font_files)
            ASSERT_TRUE(ui::load_menu_font(uitest::assets_folder() + "/fonts", f));
        context = Rml::CreateContext("test", {640, 360});
    }
    void TearDown() override {
        Rml::Shutdown();
        Rml::SetRenderInterface(nullptr);
        Rml::SetSystemInterface(nullptr);
        system.reset();
        render.reset();
        canvas.reset();
    }
    // Draws the context over black and reads the picture back.
    void draw(const std::string& picture) {
        canvas->clear({0, 0, 0, 255});
        render->BeginFrame();
        context->Update();
        context->Render();
        render->EndFrame();
        ASSERT_TRUE(canvas->read());
        std::string error;
        EXPECT_TRUE(canvas->save(uitest::output_folder() + "/" + picture + "-" + GetParam() + ".png", error)) << error;
    }
    void expect_near(int x, int y, SDL_Color want, int tolerance = 3) {
        const SDL_Color got = canvas->pixel(x, y);
        EXPECT_NEAR(got.r, want.r, tolerance) << x << "," << y;
        EXPECT_NEAR(got.g, want.g, tolerance) << x << "," << y;
        EXPECT_NEAR(got.b, want.b, tolerance) << x << "," << y;
    }
    // Pixels brighter than half within a rectangle.
    int bright(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += canvas->pixel(x, y).r > 128;
        return n;
    }

    std::unique_ptr<uitest::WindowCanvas> canvas;
    std::unique_ptr<RenderInterface_SDL> render;
    std::unique_ptr<SystemInterface_SDL> system;
    Rml::Context* context = nullptr;
};

TEST_P(Rendering, boxes_blend_their_colours_and_opacity) {
    EXPECT_EQ(render->straight_alpha(), std::string(GetParam()) == "software");
    auto* doc = context->LoadDocumentFromMemory(
        page("div { position: absolute; width: 100px; height: 50px; }"
             "#red { left: 20px; top: 20px; background-color: #ff0000; }"
             "#half { left: 140px; top: 20px; background-color: #ffffff80; }"
             "#faded { left: 260px; top: 20px; opacity: 0.5; }"
             "#faded div { left: 0; top: 0; background-color: #0000ff; }"
             "#framed { left: 380px; top: 20px; border: 4px #00ff00; }"
             "#grad { left: 20px; top: 100px; decorator: vertical-gradient(#ff0000 #0000ff); }",
             "<div id='red'></div><div id='half'></div><div id='faded'><div></div></div>"
             "<div id='framed'></div><div id='grad'></div>"),
        uitest::fixture_folder());
    doc->Show();
    draw("boxes");
    expect_near(70, 45, {255, 0, 0, 255});
    expect_near(19, 45, {0, 0, 0, 255});
    expect_near(120, 45, {0, 0, 0, 255});
    expect_near(190, 45, {128, 128, 128, 255});
    expect_near(310, 45, {0, 0, 128, 255});
    expect_near(382, 45, {0, 255, 0, 255});
    expect_near(430, 45, {0, 0, 0, 255});  // inside the border
    expect_near(70, 101, {252, 0, 3, 255}, 8);
    expect_near(70, 148, {3, 0, 252, 255}, 8);
}

TEST_P(Rendering, text_sprites_and_clipping) {
    auto* doc = context->LoadDocumentFromMemory(
        page("@spritesheet flags { src: flags.png; flag-fr: 0px 0px 48px 32px; }"
             "body { font-family: 'Barlow Condensed'; color: #ffffff; font-size: 40px; line-height: 48px; }"
             "#text { position: absolute; left: 20px; top: 20px; }"
             "#flag { position: absolute; left: 300px; top: 20px; }"
             "#clip { position: absolute; left: 20px; top: 200px; width: 60px; height: 40px; overflow: hidden; }"
             "#clip div { width: 300px; height: 100px; background-color: #ff0000; }",
             "<div id='text'>Quazar 3 — ゲーム</div><img id='flag' sprite='flag-fr'/>"
             "<div id='clip'><div></div></div>"),
        uitest::fixture_folder());
    doc->Show();
    draw("text");
    Rml::Element* text = doc->GetElementById("text");
    const int right = static_cast<int>(text->GetAbsoluteLeft() + text->GetOffsetWidth());
    EXPECT_GT(right, 200);
    // Glyphs inside the text's box, nothing past it.
    EXPECT_GT(bright(20, 20, right, 68), 400);
    EXPECT_EQ(bright(right + 2, 20, 298, 68), 0);
    // The flag's three stripes.
    expect_near(307, 36, {0, 85, 164, 255}, 6);
    expect_near(323, 36, {255, 255, 255, 255}, 6);
    expect_near(340, 36, {239, 65, 53, 255}, 6);
    // The clipped child shows only inside its parent.
    expect_near(50, 220, {255, 0, 0, 255});
    expect_near(100, 220, {0, 0, 0, 255});
    expect_near(50, 250, {0, 0, 0, 255});

    // After a renderer reset the textures are made again and the picture is the same.
    const SDL_Color glyph_probe = canvas->pixel(30, 45), flag_probe = canvas->pixel(307, 36);
    const int lit = bright(20, 20, right, 68);
    Rml::ReleaseTextures();
    draw("text-after-reset");
    EXPECT_EQ(bright(20, 20, right, 68), lit);
    EXPECT_EQ(canvas->pixel(30, 45).r, glyph_probe.r);
    EXPECT_EQ(canvas->pixel(307, 36).b, flag_probe.b);
}

TEST_P(Rendering, fixture_menu_in_three_languages) {
    context->SetDimensions({640, 360});
    context->SetDensityIndependentPixelRatio(0.5f);
    auto* menu = context->LoadDocument(uitest::fixture_folder() + "/menu.rml");
    ASSERT_NE(menu, nullptr);
    menu->Show();
    for (uitest::Language language :
         {uitest::Language::English, uitest::Language::Japanese, uitest::Language::Russian}) {
        uitest::apply_language(language, &menu, 1);
        uitest::fill_menu(*menu, language, 9, 1);
        draw(std::string("menu-") + uitest::language_code(language));
        // The selected row's bar is gold; the row above it is the panel's dark blue.
        Rml::Element* row = menu->GetElementById("r1");
        const Rml::Vector2f p = row->GetAbsoluteOffset();
        expect_near(static_cast<int>(p.x + 3), static_cast<int>(p.y + 3), {242, 209, 75, 255});
        const SDL_Color above = canvas->pixel(static_cast<int>(p.x + 3), static_cast<int>(p.y - 3));
        EXPECT_LT(above.r, 60);
        // Its label is drawn in the dark text colour over the gold.
        int dark = 0;
        for (int x = static_cast<int>(p.x); x < static_cast<int>(p.x + 100); ++x)
            for (int y = static_cast<int>(p.y); y < static_cast<int>(p.y + row->GetOffsetHeight()); ++y)
                dark += canvas->pixel(x, y).r < 100;
        EXPECT_GT(dark, 20) << uitest::language_code(language);
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, Rendering, ::testing::Values("software", "opengl"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
