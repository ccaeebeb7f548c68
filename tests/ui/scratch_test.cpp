#include "tests/ui/ui_test_support.h"
#include "ui/menu_font_files.h"

namespace {

class Scratch : public uitest::EngineTest {
public:
    Scratch() : uitest::EngineTest(nullptr) {}
};

TEST(ScratchRender, menu) {
    uitest::SoftwareCanvas canvas(1280, 720);
    RenderInterface_SDL render(canvas.renderer());
    Rml::SetRenderInterface(&render);
    ASSERT_TRUE(Rml::Initialise());
    for (const auto& f : ui::menu_font_files) ui::load_menu_font(uitest::assets_folder() + "/fonts", f);
    Rml::SetFontFallbackOrder({"Noto Sans JP", "Noto Sans Cyr"});
    Rml::Context* ctx = Rml::CreateContext("menu", {1280, 720});
    auto* doc = ctx->LoadDocumentFromMemory(uitest::page(
        "body { font-family: Barlow Condensed; font-size: 28dp; color: #fff; width: 100%; height: 100%; }"
        "#panel { position: absolute; left: 80dp; top: 60dp; width: 520dp; padding: 20dp; background: #101830e0; border: 2dp #f2d14b; }"
        ".row { padding: 6dp 12dp; } .row.selected { background-color: #f2d14b; color: #101830; }"
        ".value { position: absolute; right: 12dp; } .key { display: inline-block; padding: 0 6dp; border: 1dp #fff; font-size: 20dp; }",
        "<div id='panel'><div class='row'>Display<span class='value'>1920 x 1080</span></div>"
        "<div class='row selected' style='position: relative'>Sound<span class='value'>&lt; 80 &gt;</span></div>"
        "<div class='row'>ゲーム設定 — Язык: Русский</div><div class='row'>A long help text that should wrap over more than one line in the panel, quite long indeed.</div>"
        "<div><span class='key'>Esc</span> back &nbsp; <span class='key'>Enter</span> select</div></div>"), "");
    doc->Show();
    canvas.clear({40, 60, 40, 255});
    render.BeginFrame();
    ctx->Update();
    ctx->Render();
    render.EndFrame();
    EXPECT_TRUE(canvas.save("scratch.png"));
    Rml::Shutdown();
}

}  // namespace
