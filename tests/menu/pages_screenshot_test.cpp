// Every in-game page, built by the real builders on the fake host, drawn in a real window under
// a private X server at 720p and 4K in each language: a picture of each under the build folder,
// and the layout checks (rows that scroll, cut help, overflowing or clashing texts, misaligned
// rows) empty on every one.

#include "localisation/languages.h"
#include "localisation/tr.h"
#include "tests/menu/fake_menu_host.h"
#include "tests/menu/menu_test_support.h"
#include "tests/ui/png_writer.h"

namespace menutest {
namespace {

struct Shot {
    int language;
    int width, height;
};

using Opener = std::function<void(FakeMenuHost&, InGamePages&, game_menu&)>;

struct PageToShoot {
    const char* name;
    Opener open;
};

// Each opens the whole stack from the pause page, as the player reaches it.
Opener over_root(std::function<void(InGamePages&, game_menu&)> rest) {
    return [rest](FakeMenuHost&, InGamePages& p, game_menu& m) {
        m.close();
        p.open_pause_menu();
        rest(p, m);
    };
}

Opener pushed(std::function<menu_page(InGamePages&)> build) {
    return over_root([build](InGamePages& p, game_menu& m) { m.push(build(p)); });
}

const PageToShoot pages_to_shoot[] = {
    {"pause", over_root([](InGamePages&, game_menu&) {})},
    {"pause-match",
     [](FakeMenuHost& h, InGamePages& p, game_menu& m) {
         h.online_mode = 3;
         m.close();
         p.open_pause_menu();
         h.online_mode = 0;
     }},
    {"game", pushed([](InGamePages& p) { return p.game_page(); })},
    {"version-switch", over_root([](InGamePages& p, game_menu& m) {
         m.push(p.game_page());
         p.version_switch_page();
     })},
    {"arcade", over_root([](InGamePages& p, game_menu&) { p.arcade_page(); })},
    {"cheats", pushed([](InGamePages& p) { return p.cheats_page(); })},
    {"sound", pushed([](InGamePages& p) { return p.sound_page(); })},
    {"controls", pushed([](InGamePages& p) { return p.controls_page(); })},
    {"player-1", pushed([](InGamePages& p) { return p.player_page(0); })},
    {"keyboard-1", pushed([](InGamePages& p) { return p.keyboard_page(0, 0, false); })},
    {"keyboard-2-second", pushed([](InGamePages& p) { return p.keyboard_page(1, 1, false); })},
    {"combinations", pushed([](InGamePages& p) { return p.keyboard_page(0, 0, true); })},
    {"pad-1", pushed([](InGamePages& p) { return p.pad_page(0, 0); })},
    {"pad-2-second", pushed([](InGamePages& p) { return p.pad_page(1, 1); })},
    {"display", pushed([](InGamePages& p) { return p.display_page(); })},
    {"picture", pushed([](InGamePages& p) { return p.picture_page(); })},
    {"quality", pushed([](InGamePages& p) { return p.quality_page(); })},
    {"screen", over_root([](InGamePages& p, game_menu&) { p.screen_page(); })},
};

class PageShots : public MenuTest, public ::testing::WithParamInterface<Shot> {};

TEST_P(PageShots, every_page_fits_and_is_drawn) {
    const Shot shot = GetParam();
    language = shot.language;
    tr::set_current(language);
    ASSERT_TRUE(start(shot.width, shot.height)) << SDL_GetError();
    menu->apply_language();
    menu->set_version("v0.1.0");
    FakeMenuHost fake(*menu);
    // The longer forms: the update note, the colour rows' status lines, a lowered scale.
    fake.note_due = true;
    fake.settings.update_tag = "v12.10.3";
    fake.settings.crt_colours = 1;
    fake.crt_failed = true;
    fake.settings.scale = 4;
    fake.scale_cuts = 1;
    fake.scale.in_force = 3;
    fake.settings.antialiasing = 3;
    fake.settings.window_scale = 2;
    fake.shape = 3;

    const std::string code = tr::code_of(unsigned(language));
    const std::string size = std::to_string(shot.width) + "x" + std::to_string(shot.height);
    for (const PageToShoot& page : pages_to_shoot) {
        page.open(fake, *fake.pages, *menu);
        menu->select(menu->top_page().first_selectable());
        SDL_SetRenderDrawColor(renderer, 38, 52, 92, 255);
        SDL_RenderClear(renderer);
        menu->update(false);
        SDL_RenderClear(renderer);
        menu->update(false);

        std::vector<std::string> found;
        if (std::string fit = menu->page_fit(); !fit.empty()) found.push_back(fit);
        for (const auto& list : {menu->overflow(), menu->clashes(), menu->misaligned()})
            found.insert(found.end(), list.begin(), list.end());
        for (const std::string& f : found) ADD_FAILURE() << code << " " << size << " " << page.name << ": " << f;

        SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
        ASSERT_NE(read, nullptr) << SDL_GetError();
        SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32);
        SDL_DestroySurface(read);
        ASSERT_NE(rgba, nullptr);
        const std::string path = output_folder() + "/page-" + page.name + "-" + code + "-" + size + ".png";
        std::string error;
        EXPECT_TRUE(uitest::write_png(path, static_cast<uint8_t*>(rgba->pixels), rgba->w, rgba->h, rgba->pitch, error))
            << error;
        SDL_DestroySurface(rgba);
    }
    menu->close();
}

std::vector<Shot> every_language() {
    std::vector<Shot> shots;
    for (int language = 0; language < tr::language_count; ++language) {
        shots.push_back({language, 1280, 720});
        shots.push_back({language, 3840, 2160});
    }
    return shots;
}

std::string shot_name(const ::testing::TestParamInfo<Shot>& info) {
    std::string code = tr::code_of(unsigned(info.param.language));
    for (char& c : code)
        if (c == '-') c = '_';
    return code + "_" + std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

INSTANTIATE_TEST_SUITE_P(Languages, PageShots, ::testing::ValuesIn(every_language()), shot_name);

}  // namespace
}  // namespace menutest
