// The document engine per frame: update and render of a menu page of 40 rows (unchanged, and
// with the selection moving), the page built again from its markup, and the rebuild after a
// change of language (fonts released, glyphs rasterised again). The engine's own work is
// measured against a render interface that draws nothing; one case draws through SDL's
// software renderer at 1920 x 1080.

#include <benchmark/benchmark.h>

#include "tests/ui/demo_pages.h"
#include "tests/ui/window_canvas.h"
#include "ui/menu_font_files.h"
#include "ui/rml.h"

namespace {

class NullRender : public Rml::RenderInterface {
public:
    void RenderGeometry(const Rml::Vertex*, int num_vertices, const int*, int, Rml::TextureHandle,
                        Rml::Vector2f) override {
        vertices += num_vertices;
        ++calls;
    }
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(Rml::Rectanglei) override {}
    bool LoadTexture(Rml::TextureHandle& handle, Rml::Vector2i& size, const std::string&) override {
        handle = next++;
        size = {384, 32};
        return true;
    }
    bool GenerateTexture(Rml::TextureHandle& handle, const uint8_t*, Rml::Vector2i) override {
        handle = next++;
        return true;
    }
    void ReleaseTexture(Rml::TextureHandle) override {}
    long vertices = 0, calls = 0;
    Rml::TextureHandle next = 1;
};

struct Engine {
    explicit Engine(Rml::RenderInterface& render) {
        Rml::SetRenderInterface(&render);
        Rml::Initialise();
        for (const ui::MenuFontFile& f : ui::menu_font_files)
            ui::load_menu_font(std::string(QZ3_ASSETS_DIR) + "/fonts", f);
        context = Rml::CreateContext("menu", {1920, 1080});
        context->SetDensityIndependentPixelRatio(1.5f);
        menu = context->LoadDocument(std::string(QZ3_UI_FIXTURES) + "/menu.rml");
        menu->Show();
        uitest::apply_language(uitest::Language::English, &menu, 1);
        uitest::fill_menu(*menu, uitest::Language::English, 40, 0);
        frame();
    }
    ~Engine() {
        Rml::Shutdown();
        Rml::SetRenderInterface(nullptr);
    }
    void frame() {
        context->Update();
        context->Render();
    }
    Rml::Context* context = nullptr;
    Rml::ElementDocument* menu = nullptr;
};

void menu_frame_unchanged(benchmark::State& state) {
    NullRender render;
    Engine engine(render);
    for (auto _ : state) engine.frame();
    state.counters["draw_calls"] = static_cast<double>(render.calls) / static_cast<double>(state.iterations() + 1);
}
BENCHMARK(menu_frame_unchanged)->Unit(benchmark::kMicrosecond);

void menu_frame_selection_moves(benchmark::State& state) {
    NullRender render;
    Engine engine(render);
    int selected = 0;
    for (auto _ : state) {
        engine.menu->GetElementById("r" + std::to_string(selected))->SetClass("selected", false);
        selected = (selected + 1) % 40;
        engine.menu->GetElementById("r" + std::to_string(selected))->SetClass("selected", true);
        engine.frame();
    }
}
BENCHMARK(menu_frame_selection_moves)->Unit(benchmark::kMicrosecond);

void menu_page_rebuilt(benchmark::State& state) {
    NullRender render;
    Engine engine(render);
    int selected = 0;
    for (auto _ : state) {
        uitest::fill_menu(*engine.menu, uitest::Language::English, 40, selected++ % 40);
        engine.frame();
    }
}
BENCHMARK(menu_page_rebuilt)->Unit(benchmark::kMicrosecond);

void menu_rebuilt_after_language_change(benchmark::State& state) {
    NullRender render;
    Engine engine(render);
    const uitest::Language languages[] = {uitest::Language::Japanese, uitest::Language::Russian,
                                          uitest::Language::English};
    int i = 0;
    for (auto _ : state) {
        const uitest::Language language = languages[i++ % 3];
        uitest::apply_language(language, &engine.menu, 1);
        uitest::fill_menu(*engine.menu, language, 40, 0);
        engine.frame();
    }
}
BENCHMARK(menu_rebuilt_after_language_change)->Unit(benchmark::kMillisecond);

void menu_frame_software_renderer(benchmark::State& state) {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    uitest::WindowCanvas canvas(1920, 1080, "software");
    if (!canvas.ok()) {
        state.SkipWithError(canvas.error().c_str());
        return;
    }
    RenderInterface_SDL render(canvas.renderer());
    Engine engine(render);
    for (auto _ : state) {
        canvas.clear({0, 0, 0, 255});
        render.BeginFrame();
        engine.frame();
        render.EndFrame();
        SDL_FlushRenderer(canvas.renderer());
    }
}
BENCHMARK(menu_frame_software_renderer)->Unit(benchmark::kMillisecond);

}  // namespace
