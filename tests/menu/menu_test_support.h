// Shared parts of the menu tests: an off-screen window with SDL's software renderer, a menu
// started on the build's assets, events made by hand, and a clock the tests move.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "menu/game_menu.h"
#include "menu/markup.h"
#include "tests/menu/demo_pages.h"
#include "tests/support/sdl_events.h"

namespace menutest {

std::string assets_folder();
std::string output_folder();

// A copy of the assets folder for one test: fonts linked except the dropped ones, the ui files
// copied except those replaced (by their new text) or removed (an empty text).
std::string assets_copy(const std::string& name, const std::vector<std::string>& dropped_fonts,
                        const std::map<std::string, std::string>& ui_files);

// The test clock: game_menu::ticks reads it.
extern uint64_t now_ms;
uint64_t test_ticks();
// The left button as the tests hold it: game_menu::left_button_held reads it.
extern bool left_held;
bool test_left_button();

menu_item labelled(const std::string& label, const std::string& help = "", const std::string& id = "");
menu_page titled(const std::string& title, std::vector<menu_item> rows);

using qz3test::key_down;
using qz3test::key_up;
using qz3test::mouse_button;
using qz3test::mouse_motion;
using qz3test::pad_axis;
using qz3test::pad_button;
using qz3test::wheel;

// A window of the given size and a menu started in it on the assets (or another folder).
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the menu; false when init fails.
    bool start(int width = 1280, int height = 720, const std::string& assets = assets_folder());
    // One frame: the menu's update over a cleared picture, and the picture read back.
    void frame();
    // The element of the shown document, or null.
    Rml::Element* element(Rml::ElementDocument* doc, const std::string& id);

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<game_menu> menu;
    menudemo::DemoState state;
    int language = 0;
};

}  // namespace menutest
