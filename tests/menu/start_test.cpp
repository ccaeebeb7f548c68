#include "localisation/tr.h"
#include "tests/menu/menu_test_support.h"

namespace menutest {
namespace {

using Start = MenuTest;

TEST_F(Start, documents_and_their_first_state) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(menu->ready());
    EXPECT_EQ(menu->window(), window);
    EXPECT_EQ(menu->ui->context->GetName(), "menu");
    EXPECT_FALSE(menu->ui->menu_doc->IsShown());
    EXPECT_TRUE(menu->ui->overlay_doc->IsShown());
    for (const char* id : {"notice", "vs", "banner"})
        EXPECT_EQ(element(menu->ui->overlay_doc, id)->GetComputedValues().visibility, Rml::Style::Visibility::Hidden)
            << id;
    for (const char* id : {"title", "crumb", "rows", "note", "hint", "ver"})
        EXPECT_NE(element(menu->ui->menu_doc, id), nullptr) << id;
    for (const char* id : {"toast", "net", "fps"}) EXPECT_NE(element(menu->ui->overlay_doc, id), nullptr) << id;
    for (const char* id : {"screen", "pagenote", "pagehelp"})
        EXPECT_NE(element(menu->ui->screen_doc, id), nullptr) << id;
    EXPECT_EQ(element(menu->ui->menu_doc, "title")->GetInnerRML(), "PAUSED");
    EXPECT_TRUE(menu->ui->mono_font);
    EXPECT_EQ(menu->ui->menu_doc->GetClassNames(), "lang-en");
    EXPECT_FLOAT_EQ(menu->layout_height(), 720);
}

TEST_F(Start, layout_height_by_window) {
    const struct {
        int w, h;
        float height;
    } cases[] = {{1920, 1080, 720}, {1280, 1024, 1024}, {2560, 1080, 720}, {1024, 768, 960}};
    {
        game_menu none;
        EXPECT_FLOAT_EQ(none.layout_height(), 720);
    }
    ASSERT_TRUE(start());
    for (const auto& c : cases) {
        menu->ui->context->SetDimensions({c.w, c.h});
        EXPECT_FLOAT_EQ(menu->layout_height(), c.height) << c.w << " x " << c.h;
    }
}

TEST_F(Start, a_missing_noto_face_is_logged_and_the_menu_still_opens) {
    testing::internal::CaptureStderr();
    const bool started = start(1280, 720, assets_copy("no-cjk-bold", {"NotoSansCJK-Bold.ttc"}, {}));
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started);
    const std::string line = "menu: NotoSansJP-Bold.ttf isn't there: its language's letters not drawn\n";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos);
    menudemo::open_page(*menu, state, "pause");
    EXPECT_TRUE(menu->open);
}

TEST_F(Start, without_the_overlay_or_the_screen_document) {
    ASSERT_TRUE(start(1280, 720, assets_copy("no-overlay", {}, {{"overlay.rml", ""}, {"screen.rml", ""}})));
    EXPECT_EQ(menu->ui->overlay_doc, nullptr);
    EXPECT_EQ(menu->ui->screen_doc, nullptr);
    menu->toast("Saved", 4);
    EXPECT_EQ(menu->toast_text, "");
    EXPECT_EQ(menu->toast_left, 0);
    menu->notice("A", "B", "C");
    EXPECT_EQ(menu->notice_key, "\n\n");
    menudemo::open_page(*menu, state, "room");
    // Screen pages fall back to rows.
    EXPECT_NE(element(menu->ui->menu_doc, "r0"), nullptr);
    frame();
}

TEST_F(Start, fails_without_a_main_face_or_the_menu_document) {
    EXPECT_FALSE(start(1280, 720, assets_copy("no-barlow", {"BarlowCondensed-SemiBold.ttf"}, {})));
    EXPECT_FALSE(menu->ready());
    menu->close();
    menu->update(false);
    menu->open_root(menudemo::pause_page(*menu, state));
    EXPECT_FALSE(menu->open);
    menu.reset();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    renderer = nullptr;
    window = nullptr;
    EXPECT_FALSE(start(1280, 720, assets_copy("no-menu", {}, {{"menu.rml", ""}})));
    EXPECT_FALSE(menu->ready());
}

}  // namespace
}  // namespace menutest
