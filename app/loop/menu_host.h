// The host's side of the in-game pages: the pages' interface filled in from the run (its settings,
// flags, game, window, picture and controls), and the controls' rows and button set-up that the
// Controls pages call. SDL_main makes one after start-up and keeps it for the run.
#pragma once

#include <memory>

#include "display/button_setup.h"
#include "display/controls_rows.h"
#include "display/menu_calls.h"
#include "menu/host_menu.h"
#include "menu/in_game_pages.h"

struct PassContext;
struct Settings;

// The pointers into the settings record that the pages change.
MenuSettings menu_settings_of(Settings& settings);

// The controls' view of the menu engine.
class EngineMenuCalls : public MenuCalls {
public:
    explicit EngineMenuCalls(game_menu& menu_) : menu(menu_) {}
    void capture(std::string prompt, std::function<bool(const SDL_Event&)> handler,
                 std::function<void()> done) override;
    void end_capture() override;
    bool capturing() const override;
    void toast(const std::string& text, double seconds) override;
    void refresh() override;

private:
    game_menu& menu;
};

class MenuHost {
public:
    // Needs the run's menu (parts.menu); without one nothing opens.
    explicit MenuHost(PassContext& pass);
    MenuHost(const MenuHost&) = delete;
    MenuHost& operator=(const MenuHost&) = delete;

    // Esc and the other menu keys.
    void open_pause_menu();
    // The pause page with its Online row selected and the online page over it.
    void open_online_pages();
    // Once per pass after the events: the button set-up's reading of its pad.
    void after_events();

    HostMenu host;
    bool service_menu_request = false;

private:
    PassContext& pass;
    std::unique_ptr<EngineMenuCalls> calls;
    std::unique_ptr<ControlsRows> rows;
    std::unique_ptr<ButtonSetup> setup;
    std::unique_ptr<InGamePages> pages;
};
