#include "tests/menu/menu_test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "localisation/tr.h"

namespace menutest {

std::string assets_folder() { return QZ3_ASSETS_DIR; }

std::string output_folder() {
    const std::string folder = QZ3_MENU_OUTPUT;
    std::filesystem::create_directories(folder);
    return folder;
}

std::string assets_copy(const std::string& name, const std::vector<std::string>& dropped_fonts,
                        const std::map<std::string, std::string>& ui_files) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(output_folder()) / ("assets-" + name);
    fs::remove_all(root);
    fs::create_directories(root / "fonts");
    fs::create_directories(root / "ui");
    for (const auto& entry : fs::directory_iterator(fs::path(assets_folder()) / "fonts")) {
        const std::string file = entry.path().filename().string();
        if (std::find(dropped_fonts.begin(), dropped_fonts.end(), file) == dropped_fonts.end())
            fs::create_symlink(entry.path(), root / "fonts" / file);
    }
    for (const auto& entry : fs::directory_iterator(fs::path(assets_folder()) / "ui"))
        if (!ui_files.count(entry.path().filename().string()))
            fs::copy_file(entry.path(), root / "ui" / entry.path().filename());
    for (const auto& [file, text] : ui_files) {
        if (text.empty()) continue;
        std::ofstream(root / "ui" / file, std::ios::binary) << text;
    }
    return root.string();
}

uint64_t now_ms = 100000;
uint64_t test_ticks() { return now_ms; }
bool left_held = false;
bool test_left_button() { return left_held; }

menu_item labelled(const std::string& label, const std::string& help, const std::string& id) {
    menu_item row;
    row.label = label;
    row.help = help;
    row.id = id;
    return row;
}

menu_page titled(const std::string& title, std::vector<menu_item> rows) {
    menu_page page;
    page.title = title;
    page.rows = std::move(rows);
    return page;
}

void MenuTest::SetUp() {
    if (!SDL_getenv("SDL_VIDEO_DRIVER")) SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    tr::set_current(language);
    now_ms = 100000;
    left_held = false;
}

void MenuTest::TearDown() {
    menu.reset();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    renderer = nullptr;
    window = nullptr;
    tr::set_current(0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool MenuTest::start(int width, int height, const std::string& assets) {
    window = SDL_CreateWindow("menu test", width, height, 0);
    if (!window) return false;
    renderer = SDL_CreateRenderer(window, "software");
    if (!renderer) return false;
    menu = std::make_unique<game_menu>();
    menu->ticks = test_ticks;
    menu->left_button_held = test_left_button;
    if (!menu->init(window, renderer, assets)) return false;
    menu->update(false);
    return true;
}

void MenuTest::frame() {
    SDL_SetRenderDrawColor(renderer, 20, 30, 60, 255);
    SDL_RenderClear(renderer);
    menu->update(false);
}

Rml::Element* MenuTest::element(Rml::ElementDocument* doc, const std::string& id) {
    return doc ? doc->GetElementById(id) : nullptr;
}

}  // namespace menutest
