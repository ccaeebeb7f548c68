#include <cstdio>

#include "localisation/tr.h"
#include "menu/game_menu.h"
#include "menu/markup.h"
#include "ui/menu_font_files.h"

bool game_menu::init(SDL_Window* window, SDL_Renderer* renderer, const std::string& assets) {
    ui->window = window;
    ui->renderer = renderer;
    ui->system = std::make_unique<SystemInterface_SDL>(window);
    ui->render = std::make_unique<RenderInterface_SDL>(renderer);
    Rml::SetSystemInterface(ui->system.get());
    Rml::SetRenderInterface(ui->render.get());
    if (!Rml::Initialise()) return false;

    // The menu fonts by the names the menus know them by; ui/menu_font_files.h maps each onto
    // the font file the assets folder holds.
    const std::string fonts = assets + "/fonts";
    for (const ui::MenuFontFile& font : ui::menu_font_files) {
        switch (font.role) {
        case ui::MenuFontFile::Role::Main:
            if (!ui::load_menu_font(fonts, font)) return false;
            break;
        case ui::MenuFontFile::Role::Fallback:
            if (!ui::load_menu_font(fonts, font))
                std::fprintf(stderr, "menu: %s isn't there: its language's letters not drawn\n", font.name);
            break;
        case ui::MenuFontFile::Role::Mono: ui->mono_font = ui::load_menu_font(fonts, font); break;
        }
    }

    int width = 0, height = 0;
    if (window) SDL_GetWindowSizeInPixels(window, &width, &height);
    ui->context = Rml::CreateContext("menu", {width, height});
    if (!ui->context) return false;

    ui->menu_doc = ui->context->LoadDocument(assets + "/ui/menu.rml");
    if (!ui->menu_doc) return false;
    if (Rml::Element* title = ui->menu_doc->GetElementById("title"))
        title->SetInnerRML(escape_rml(tr::c_str(tr::TITLE_PAUSED)));

    ui->overlay_doc = ui->context->LoadDocument(assets + "/ui/overlay.rml");
    if (ui->overlay_doc) {
        ui->overlay_doc->Show();
        for (const char* id : {"notice", "vs", "banner"})
            if (Rml::Element* e = ui->overlay_doc->GetElementById(id)) e->SetProperty("visibility", "hidden");
        if (!ui->mono_font)
            if (Rml::Element* net = ui->overlay_doc->GetElementById("net"))
                net->SetProperty("font-family", "Barlow Condensed");
    }
    ui->screen_doc = ui->context->LoadDocument(assets + "/ui/screen.rml");

    ui->listener.menu = this;
    for (Rml::ElementDocument* doc : {ui->menu_doc, ui->screen_doc}) {
        if (!doc) continue;
        doc->AddEventListener(Rml::EventId::Mouseover, &ui->listener);
        doc->AddEventListener(Rml::EventId::Click, &ui->listener);
    }
    gamepad_hints = SDL_HasGamepad();
    apply_language();
    return true;
}
