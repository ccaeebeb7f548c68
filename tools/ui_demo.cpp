// ui-demo: lays out the fixture menu, overlay and screen documents in English, Japanese and
// Russian, draws them off screen through the SDL renderer and writes a PNG of each, to look at.
//
//   ui-demo [--out <folder>] [--fixtures <folder>] [--assets <folder>] [--size <w>x<h>]
//           [--renderer <name>]
//
// The window is 1920 x 1080 by default; the documents are laid out for 1280 x 720 dp and
// scaled by min(width / 1280, height / 720), as the menus are.

#include <cstdio>
#include <cstring>
#include <string>

#include <SDL3/SDL.h>

#include "tests/ui/demo_pages.h"
#include "tests/ui/window_canvas.h"
#include "ui/menu_font_files.h"
#include "ui/rml.h"

namespace {

struct Options {
    std::string out = ".";
    std::string fixtures = QZ3_UI_FIXTURES;
    std::string assets = QZ3_ASSETS_DIR;
    int width = 1920, height = 1080;
    std::string renderer = "software";
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (arg == "--out")
            o.out = value;
        else if (arg == "--fixtures")
            o.fixtures = value;
        else if (arg == "--assets")
            o.assets = value;
        else if (arg == "--renderer")
            o.renderer = value;
        else if (arg == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 64 || o.height < 64 ||
                o.width > 8192 || o.height > 8192)
                return false;
        } else
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs(
            "usage: ui-demo [--out <folder>] [--fixtures <folder>] [--assets <folder>] [--size <w>x<h>] "
            "[--renderer <name>]\n",
            stderr);
        return 2;
    }
    if (!SDL_getenv("SDL_VIDEO_DRIVER")) SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    uitest::WindowCanvas canvas(o.width, o.height, o.renderer);
    if (!canvas.ok()) {
        std::fprintf(stderr, "ui-demo: %s\n", canvas.error().c_str());
        return 1;
    }
    int status = 0;
    {
        SystemInterface_SDL system(canvas.window());
        RenderInterface_SDL render(canvas.renderer());
        Rml::SetSystemInterface(&system);
        Rml::SetRenderInterface(&render);
        if (!Rml::Initialise()) {
            std::fputs("ui-demo: the document engine does not start\n", stderr);
            return 1;
        }
        for (const ui::MenuFontFile& f : ui::menu_font_files)
            if (!ui::load_menu_font(o.assets + "/fonts", f)) std::fprintf(stderr, "ui-demo: %s isn't there\n", f.file);
        Rml::Context* context = Rml::CreateContext("menu", {o.width, o.height});
        context->SetDensityIndependentPixelRatio(std::min(o.width / 1280.0f, o.height / 720.0f));
        Rml::ElementDocument* menu = context->LoadDocument(o.fixtures + "/menu.rml");
        Rml::ElementDocument* overlay = context->LoadDocument(o.fixtures + "/overlay.rml");
        Rml::ElementDocument* screen = context->LoadDocument(o.fixtures + "/screen.rml");
        if (!menu || !overlay || !screen) {
            std::fputs("ui-demo: the fixture documents do not load\n", stderr);
            Rml::Shutdown();
            return 1;
        }
        overlay->Show();
        overlay->PullToFront();
        Rml::ElementDocument* documents[] = {menu, overlay, screen};

        auto shoot = [&](const std::string& name) {
            canvas.backdrop();
            render.BeginFrame();
            context->Update();
            context->Render();
            render.EndFrame();
            std::string error;
            const std::string path = o.out + "/" + name + ".png";
            if (!canvas.read() || !canvas.save(path, error)) {
                std::fprintf(stderr, "ui-demo: %s: %s\n", path.c_str(), error.c_str());
                status = 1;
                return;
            }
            std::printf("%s\n", path.c_str());
        };

        for (uitest::Language language :
             {uitest::Language::English, uitest::Language::Japanese, uitest::Language::Russian}) {
            const std::string code = uitest::language_code(language);
            uitest::apply_language(language, documents, 3);
            uitest::fill_menu(*menu, language, 9, 1);
            uitest::fill_overlay(*overlay, language);
            // The menu open: of the overlay only the link line and the frame rate.
            overlay->GetElementById("notice")->SetProperty("visibility", "hidden");
            overlay->GetElementById("toast")->SetInnerRML("");
            menu->Show();
            screen->Hide();
            shoot("menu-" + code);
            // The menu closed: the notice card, a toast and the link line over the game.
            menu->Hide();
            uitest::fill_overlay(*overlay, language);
            shoot("overlay-" + code);
            // A screen page.
            overlay->GetElementById("notice")->SetProperty("visibility", "hidden");
            overlay->GetElementById("toast")->SetInnerRML("");
            screen->GetElementById("screen")->SetInnerRML(uitest::room_code_screen(language, 0));
            screen->Show();
            shoot("screen-" + code);
            screen->Hide();
        }
        Rml::Shutdown();
        Rml::SetRenderInterface(nullptr);
        Rml::SetSystemInterface(nullptr);
    }
    return status;
}
