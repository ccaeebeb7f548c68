// The menu engine: the one object through which the host, the in-game pages and the online
// pages show menus over the running game. It owns the document engine's state (the context
// "menu" with its menu, overlay and screen documents), the stack of open pages, the selection
// on the top page, the key capture of the controls pages, and the overlay that stays up while
// the menu is closed (notice card, toast, banner, VS banner, link line, frame rate).
//
// Main thread only; nothing is locked. The operations live in these files:
//   game_menu.cpp       construction, destruction and the plain operations
//   start.cpp           init: the SDL backends, the fonts and the three documents
//   selection.cpp       selection, movement, the note and the key capture
//   page_stack.cpp      the page stack and the row actions
//   render_page.cpp     a page into markup, and the language of the documents
//   input.cpp           events, the document listener and the per-frame update
//   overlay.cpp         toast, notice, banner and their visibility
//   match_overlay.cpp   the VS banner and the link statistics
//   overlay_drawing.cpp the spinner, the VS backdrop and the link line
//   layout_checks.cpp   the layout self-checks
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SDL3/SDL.h>

#include "menu/match_overlay.h"
#include "menu/menu_page.h"
#include "ui/rml.h"

class game_menu;

// Receives the menu and screen documents' mouseover and click events.
class menu_listener : public Rml::EventListener {
public:
    ~menu_listener() override = default;
    void ProcessEvent(Rml::Event& event) override;

    game_menu* menu = nullptr;
};

// The document engine's state, filled by game_menu::init.
struct menu_ui {
    SDL_Window* window = nullptr;      // not owned
    SDL_Renderer* renderer = nullptr;  // not owned
    std::unique_ptr<SystemInterface_SDL> system;
    std::unique_ptr<RenderInterface_SDL> render;
    Rml::Context* context = nullptr;              // "menu", owned by the engine
    Rml::ElementDocument* menu_doc = nullptr;     // "/ui/menu.rml"; the menu is ready while loaded
    Rml::ElementDocument* overlay_doc = nullptr;  // "/ui/overlay.rml", shown once and never hidden
    bool mono_font = false;                       // JetBrains Mono loaded
    Rml::ElementDocument* screen_doc = nullptr;   // "/ui/screen.rml"
    menu_listener listener;
};

class game_menu {
public:
    game_menu();
    ~game_menu();
    game_menu(const game_menu&) = delete;
    game_menu& operator=(const game_menu&) = delete;

    // --- start-up (start.cpp)
    // False when the engine does not start, a main font or the menu document does not load,
    // or the context cannot be made; the overlay and screen documents are optional.
    bool init(SDL_Window* window, SDL_Renderer* renderer, const std::string& assets);

    // --- plain operations (game_menu.cpp)
    bool ready() const;
    SDL_Window* window() const;
    // After a renderer reset: every texture is made again on next use.
    void release_textures();
    void set_fps(const std::string& text);
    void set_title(const std::string& text);
    void set_version(const std::string& text);
    // The layout height in UI units: the menus are laid out for 1280 x 720 scaled uniformly.
    float layout_height() const;
    void sync_text_input();
    void close();

    // --- selection, movement and key capture (selection.cpp)
    void select(int index);
    void move(int delta);
    void move_spatial(int dx, int dy);
    // The row of a clicked element "r" + n, or -1 when the markup on screen is not the page's.
    int row_at(int n) const;
    bool row_shown(int index) const;
    bool row_box(int index, Rml::Rectanglef& box) const;
    void fit_rows();
    void update_note();
    void capture(std::string prompt, std::function<bool(const SDL_Event&)> handler, std::function<void()> done);

    // --- the page stack (page_stack.cpp)
    void push(menu_page page);
    void open_root(menu_page page);
    // index: the row to select; negative keeps the selection on the row of the same id.
    void replace(menu_page page, int index);
    void back();
    void refresh();
    void rebuild();
    void change(int delta);
    void change_wrapping(int delta);
    void activate();
    void secondary();
    void end_capture();
    const menu_page& top_page() const;

    // --- rendering (render_page.cpp)
    void render_page();
    void apply_language();

    // --- input and the frame (input.cpp)
    bool handle_event(const SDL_Event& event);
    void update(bool show_fps);

    // --- overlay messages (overlay.cpp, match_overlay.cpp, overlay_drawing.cpp)
    void toast(const std::string& text, double seconds);
    void notice(const std::string& title, const std::string& text, const std::string& small);
    void banner(const std::string& title, const std::string& sub, const std::string& button, bool high);
    void sync_overlay(bool force);
    void vs_banner(const vs_banner_text& t, double seconds);
    void link_stats(const link_stats_info& s);
    void set_net(const std::string& markup, const std::string& classes);
    void quality_dots(const std::string& text, int level);
    void draw_spinner();
    void draw_vs_backdrop(int width, int height);

    // --- layout self-checks (layout_checks.cpp); they change nothing on screen
    std::string page_fit() const;
    std::vector<std::string> overflow() const;
    std::vector<std::string> clashes() const;
    std::vector<std::string> misaligned() const;
    // The toast, the notice card and the page's note line as shown: each one box that holds all
    // its lines, clear of the open page's rows.
    std::vector<std::string> message_faults() const;
    std::string class_text(const std::string& classes) const;
    std::vector<Rml::Rectanglef> boxes(const std::string& cls) const;
    // Pixels as whole dp: "12dp".
    std::string dp_text(float px) const;

    // --- state. The host reads open directly.
    bool vs_hidden = false;  // "vs" hidden because the menu opened over a running VS banner
    std::string vs_markup;   // the VS banner's last markup
    std::unique_ptr<menu_ui> ui;
    bool open = false;
    std::string banner_key = "\n\n";  // title, sub line, button, and "\nhigh" for the high form
    std::string fps_text;
    std::string net_key = "-";        // the link line's markup, "\n", its classes
    std::string notice_key = "\n\n";  // title, text, small line; "\n\n": no notice
    uint64_t toast_until = 0;         // ticks; 0 while no toast time runs
    double toast_left = 0;            // seconds held back while the toast cannot be read
    uint64_t vs_start = 0;            // ticks
    uint64_t vs_until = 0;            // ticks; 0: no VS banner
    std::string toast_text;
    std::string overlay_key;           // the visibility state last applied
    int screen_height = 0;             // layout height (UI units, rounded) of the last screen render
    std::vector<menu_page> pages;      // the last is the top page
    std::vector<int> saved_selection;  // per page under the top, its selection at the push
    int selected = 0;
    int stick_x = 0;  // -1, 0, 1: the left stick's last direction, for edge triggering
    int stick_y = 0;
    bool gamepad_hints = false;     // prompts name pad buttons
    bool text_input = false;        // SDL text input is on for the window
    bool text_input_fresh = false;  // the key being handled started text input
    bool mouse_moved = false;       // since the last render; mouseover selects only then
    bool left_down = false;         // a left press on the menu is in progress
    bool rebuild_deferred = false;  // a rebuild waits for the left button's release
    bool mouse_known = false;
    int mouse_x = 0, mouse_y = 0;                                    // output pixels
    std::vector<std::pair<std::string, std::string>> rendered_rows;  // id, label
    size_t rendered_depth = 0;
    std::string rendered_title;
    bool rebuild_pending = false;  // a live screen page renders again at the next update
    uint64_t rebuild_at = 0;       // ticks of the next timed redraw of the open page; 0 none
    std::string scroll_title;      // the screen page whose scroll is remembered
    float scroll_top = 0;
    std::function<bool(const SDL_Event&)> capture_handler;
    std::string capture_prompt;
    std::function<void()> capture_done;
    int unmatched_clicks = 0;  // clicks on row elements that matched no current row

    // SDL's millisecond clock and the left button's state; tests put their own.
    uint64_t (*ticks)() = SDL_GetTicks;
    bool (*left_button_held)() = nullptr;

private:
    Rml::ElementDocument* page_document() const;
    bool page_notes() const;
    bool left_is_down() const;
    // Ends a key capture the Escape way: the handler dropped, the finish callback run once.
    void finish_capture();
};
