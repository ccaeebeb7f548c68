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
#include "tools/command_line.h"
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

constexpr const char* usage_text =
    "usage: ui-demo [--out <folder>] [--fixtures <folder>] [--assets <folder>] [--size <w>x<h>] [--renderer <name>]\n";

// -1 to go on, else the status to exit with.
int parse(int argc, char** argv, Options& o) {
    tooloptions::CommandLine line("ui-demo", usage_text, argc, argv);
    while (line.next()) {
        if (line.help()) {
            line.print_usage();
            return 0;
        }
        if (line.option() == "--size" && line.values(1)) {
            if (!tooloptions::read_size(line.value(0), 64, 8192, o.width, o.height))
                return line.error("--size wants <w>x<h>, each 64 to 8192");
        } else if (line.option() == "--out" && line.values(1))
            o.out = line.value(0);
        else if (line.option() == "--fixtures" && line.values(1))
            o.fixtures = line.value(0);
        else if (line.option() == "--assets" && line.values(1))
            o.assets = line.value(0);
        else if (line.option() == "--renderer" && line.values(1))
            o.renderer = line.value(0);
        else
            return line.unknown_option();
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (int status = parse(argc, argv, o); status >= 0) return status;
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
