// The pause page in a real window under a private X server, at 720p and 4K, in English,
// Japanese, Russian and the pseudo-language: pictures to look at, and probes on the selected
// row.

#include "localisation/languages.h"
#include "localisation/tr.h"
#include "tests/menu/menu_test_support.h"
#include "tests/ui/png_writer.h"

namespace menutest {
namespace {

struct Shot {
    int language;
    int width, height;
};

class Screenshot : public MenuTest, public ::testing::WithParamInterface<Shot> {};

SDL_Color pixel_at(SDL_Surface* s, int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST_P(Screenshot, pause_page) {
    const Shot shot = GetParam();
    language = shot.language;
    tr::set_current(language);
    ASSERT_TRUE(start(shot.width, shot.height)) << SDL_GetError();
    menu->apply_language();
    menudemo::open_page(*menu, state, "pause");
    menu->set_version("v0.1.0");
    menu->select(2);
    menu->update(false);
    // A stand-in for the game's picture, then the menu over it.
    SDL_SetRenderDrawColor(renderer, 38, 52, 92, 255);
    SDL_RenderClear(renderer);
    menu->update(false);
    SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
    ASSERT_NE(read, nullptr) << SDL_GetError();
    SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(read);
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(rgba->w, shot.width);
    const std::string path = output_folder() + "/pause-" + tr::code_of(language) + "-" + std::to_string(shot.width) +
                             "x" + std::to_string(shot.height) + ".png";
    std::string error;
    EXPECT_TRUE(uitest::write_png(path, static_cast<uint8_t*>(rgba->pixels), rgba->w, rgba->h, rgba->pitch, error))
        << error;

    Rml::Rectanglef row;
    ASSERT_TRUE(menu->row_box(2, row));
    const float s = std::min(shot.width / 1280.0f, shot.height / 720.0f);
    EXPECT_NEAR(row.bottom - row.top, 30 * s, 1);  // 29 dp and its 1 dp rule
    // The selected row's gradient at its left end, between the label and the value.
    const SDL_Color selected = pixel_at(rgba, static_cast<int>(row.left + 4 * s), static_cast<int>(row.top + 4 * s));
    EXPECT_GT(selected.r, 220);
    EXPECT_GT(selected.g, 180);
    EXPECT_LT(selected.b, 100);
    // Another row: the panel's dark blue.
    Rml::Rectanglef other;
    ASSERT_TRUE(menu->row_box(4, other));
    const SDL_Color plain = pixel_at(rgba, static_cast<int>(other.right - 8 * s), static_cast<int>(other.top + 4 * s));
    EXPECT_LT(plain.r, 60);
    EXPECT_LT(plain.g, 70);
    EXPECT_GT(plain.b, plain.r);
    // Some of the label's ink on the selected row is dark.
    int dark = 0;
    for (int x = static_cast<int>(row.left); x < static_cast<int>(row.left + 200 * s); ++x)
        if (pixel_at(rgba, x, static_cast<int>((row.top + row.bottom) / 2)).r < 100) ++dark;
    EXPECT_GT(dark, 3);
    SDL_DestroySurface(rgba);
}

std::string shot_name(const ::testing::TestParamInfo<Shot>& info) {
    std::string code = tr::code_of(info.param.language);
    for (char& c : code)
        if (c == '-') c = '_';
    return code + "_" + std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

INSTANTIATE_TEST_SUITE_P(Languages, Screenshot,
                         ::testing::Values(Shot{0, 1280, 720}, Shot{0, 3840, 2160}, Shot{2, 1280, 720},
                                           Shot{2, 3840, 2160}, Shot{8, 1280, 720}, Shot{8, 3840, 2160},
                                           Shot{13, 1280, 720}, Shot{13, 3840, 2160}),
                         shot_name);

}  // namespace
}  // namespace menutest
