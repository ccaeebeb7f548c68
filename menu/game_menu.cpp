#include "menu/game_menu.h"

#include <algorithm>

#include "menu/markup.h"

game_menu::game_menu() : ui(std::make_unique<menu_ui>()) {}

game_menu::~game_menu() {
    // The engine goes first, while the SDL interfaces handed to it still exist; it releases
    // the documents itself. An init that failed half way also leaves the engine running on
    // these interfaces: it is shut down too, so that it keeps no pointer to them.
    if (ui->context) Rml::RemoveContext(ui->context->GetName());
    if (ui->render && Rml::GetRenderInterface() == ui->render.get()) {
        Rml::Shutdown();
        Rml::SetRenderInterface(nullptr);
        Rml::SetSystemInterface(nullptr);
    }
}

bool game_menu::ready() const { return ui->menu_doc != nullptr; }

SDL_Window* game_menu::window() const { return ui->window; }

void game_menu::release_textures() {
    if (ui->menu_doc) Rml::ReleaseTextures();
}

void game_menu::set_fps(const std::string& text) {
    if (!ui->overlay_doc || text == fps_text) return;
    fps_text = text;
    if (Rml::Element* e = ui->overlay_doc->GetElementById("fps")) e->SetInnerRML(escape_rml(text));
}

void game_menu::set_title(const std::string& text) {
    if (!ui->menu_doc) return;
    if (Rml::Element* e = ui->menu_doc->GetElementById("title")) e->SetInnerRML(escape_rml(text));
}

void game_menu::set_version(const std::string& text) {
    if (!ui->menu_doc) return;
    if (Rml::Element* e = ui->menu_doc->GetElementById("ver")) e->SetInnerRML(escape_rml(text));
}

float game_menu::layout_height() const {
    if (!ui->context) return 720;
    const Rml::Vector2i d = ui->context->GetDimensions();
    if (d.x <= 0 || d.y <= 0) return 720;
    const float s = std::min(d.x / 1280.0f, d.y / 720.0f);
    return d.y / s;
}

void game_menu::sync_text_input() {
    const bool wanted = open && !pages.empty() && pages.back().screen && pages.back().text_entry && !gamepad_hints;
    if (wanted == text_input || !ui->window) return;
    text_input = wanted;
    if (wanted)
        SDL_StartTextInput(ui->window);
    else
        SDL_StopTextInput(ui->window);
}

void game_menu::close() {
    if (!ui->menu_doc) return;
    capture_handler = nullptr;
    // The finish callback runs while the pages are still on the stack.
    if (std::function<void()> done = std::exchange(capture_done, nullptr)) done();
    ui->menu_doc->Hide();
    if (ui->screen_doc) ui->screen_doc->Hide();
    open = false;
    pages.clear();
    sync_text_input();
    SDL_HideCursor();
}

Rml::ElementDocument* game_menu::page_document() const {
    if (!pages.empty() && pages.back().screen && ui->screen_doc) return ui->screen_doc;
    return ui->menu_doc;
}

bool game_menu::page_notes() const { return open && !pages.empty() && pages.back().screen && pages.back().shows_notes; }

bool game_menu::left_is_down() const {
    if (left_button_held) return left_button_held();
    return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
}
