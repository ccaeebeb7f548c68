// ui-layout-dump: lays out one document with the menu fonts at one pixel per dp and prints
// the border box of every element that has an id, one per line: "id left top right bottom".
// The outside-reference test compares these boxes with a browser's.
//
//   ui-layout-dump <document> <width> <height> [<fonts folder>]

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "ui/menu_font_files.h"
#include "ui/rml.h"

namespace {

// Draws nothing; pictures are 1 x 1.
class NoRender : public Rml::RenderInterface {
public:
    void RenderGeometry(const Rml::Vertex*, int, const int*, int, Rml::TextureHandle, Rml::Vector2f) override {}
    void EnableScissorRegion(bool) override {}
    void SetScissorRegion(Rml::Rectanglei) override {}
    bool LoadTexture(Rml::TextureHandle& h, Rml::Vector2i& size, const std::string&) override {
        h = 1;
        size = {1, 1};
        return true;
    }
    bool GenerateTexture(Rml::TextureHandle& h, const uint8_t*, Rml::Vector2i) override {
        h = 1;
        return true;
    }
    void ReleaseTexture(Rml::TextureHandle) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fputs("usage: ui-layout-dump <document> <width> <height> [<fonts folder>]\n", stderr);
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (width <= 0 || height <= 0) {
        std::fputs("ui-layout-dump: the size must be positive\n", stderr);
        return 2;
    }
    const std::string fonts = argc == 5 ? argv[4] : std::string(QZ3_ASSETS_DIR) + "/fonts";
    NoRender render;
    Rml::SetRenderInterface(&render);
    if (!Rml::Initialise()) return 1;
    for (const ui::MenuFontFile& f : ui::menu_font_files)
        if (!ui::load_menu_font(fonts, f)) return 1;
    // What the reference page names in its font-family lists after the main family.
    Rml::SetFontFallbackOrder({"Noto Sans Cyr", "Noto Sans JP"});
    Rml::Context* context = Rml::CreateContext("dump", {width, height});
    Rml::ElementDocument* doc = context->LoadDocument(argv[1]);
    if (!doc) return 1;
    doc->Show();
    context->Update();
    std::function<void(Rml::Element&)> walk = [&](Rml::Element& e) {
        if (!e.GetId().empty()) {
            const Rml::Vector2f p = e.GetAbsoluteOffset();
            const Rml::Vector2f s = e.GetSize();
            std::printf("%s %.3f %.3f %.3f %.3f\n", e.GetId().c_str(), p.x, p.y, p.x + s.x, p.y + s.y);
        }
        for (int i = 0; i < e.GetNumChildren(); ++i) walk(*e.GetChild(i));
    };
    walk(*doc);
    Rml::Shutdown();
    return 0;
}
