// Where a picture shows: the blocks kept, the runs and rectangles made of them, the one-block
// margin a filtered texture needs, and the rectangle an upload sends between two pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "display/picture_content.h"
#include "video/row_pool.h"

namespace {

struct Picture {
    int w, h;
    std::vector<uint32_t> pixels;
    Picture(int w, int h) : w(w), h(h), pixels(size_t(w) * size_t(h), 0) {}
    void set(int x, int y, uint32_t p) { pixels[size_t(y) * size_t(w) + size_t(x)] = p; }
    PictureContent content(uint32_t shows, int block, row_pool* pool = nullptr) const {
        return find_content(pixels.data(), w, h, size_t(w), shows, block, block, pool);
    }
};

bool inside(const ContentRect& r, int x, int y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }

// Every showing pixel lies in exactly one rectangle with a block's margin around it inside the
// rectangles too, and no two rectangles share a pixel.
void expect_covered(const Picture& p, const PictureContent& c, uint32_t shows, int block) {
    ASSERT_TRUE(c.known);
    for (size_t i = 0; i < c.rects.size(); ++i)
        for (size_t j = i + 1; j < c.rects.size(); ++j) {
            const ContentRect &a = c.rects[i], &b = c.rects[j];
            EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) << "rects " << i << " and " << j;
        }
    const auto covered = [&](int x, int y) {
        int n = 0;
        for (const ContentRect& r : c.rects) n += inside(r, x, y);
        return n;
    };
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            if (!(p.pixels[size_t(y) * size_t(p.w) + size_t(x)] & shows)) continue;
            ASSERT_EQ(covered(x, y), 1) << "pixel " << x << ", " << y;
            // The block's own neighbours: any pixel of theirs.
            for (int dy : {-block, 0, block})
                for (int dx : {-block, 0, block}) {
                    const int nx = (x / block) * block + dx, ny = (y / block) * block + dy;
                    if (nx < 0 || ny < 0 || nx >= p.w || ny >= p.h) continue;
                    EXPECT_EQ(covered(nx, ny), 1) << nx << ", " << ny;
                }
        }
}

TEST(PictureContent, blocks_runs_and_rectangles) {
    struct Case {
        const char* what;
        int w, h;
        std::vector<std::tuple<int, int, uint32_t>> pixels;
        uint32_t shows;
        std::vector<ContentRect> rects;
    };
    const Case cases[] = {
        {"nothing shows", 64, 48, {}, premultiplied_shows, {}},
        {"a premultiplied pixel of light alone shows",
         64,
         48,
         {{20, 20, 0x00000010}},
         premultiplied_shows,
         {{8, 8, 32, 32}}},
        {"under plain blending it does not", 64, 48, {{20, 20, 0x00FFFFFF}}, alpha_shows, {}},
        {"a corner pixel: its block and the neighbours inside the picture",
         64,
         48,
         {{0, 0, 0xFF000000}},
         alpha_shows,
         {{0, 0, 16, 16}}},
        {"the last pixel of a picture not a whole number of blocks",
         61,
         45,
         {{60, 44, 0x01000000}},
         alpha_shows,
         {{48, 32, 61, 45}}},
        {"a gap of one block between two margins is bridged",
         96,
         8,
         {{4, 4, 0xFF000000}, {36, 4, 0xFF000000}},
         alpha_shows,
         {{0, 0, 48, 8}}},
        {"a wider gap is not",
         96,
         8,
         {{4, 4, 0xFF000000}, {44, 4, 0xFF000000}},
         alpha_shows,
         {{0, 0, 16, 8}, {32, 0, 56, 8}}},
        {"a column of blocks is one tall rectangle",
         64,
         64,
         {{28, 20, 0xFF000000}, {28, 44, 0xFF000000}},
         alpha_shows,
         {{16, 8, 40, 56}}},
        {"a run that changes width starts a new rectangle",
         64,
         64,
         {{28, 4, 0xFF000000}, {36, 20, 0xFF000000}},
         alpha_shows,
         {{16, 0, 40, 8}, {16, 8, 48, 16}, {24, 16, 48, 32}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Picture p(k.w, k.h);
        for (const auto& [x, y, colour] : k.pixels) p.set(x, y, colour);
        const PictureContent c = p.content(k.shows, 8);
        EXPECT_TRUE(c.known);
        EXPECT_EQ(c.rects, k.rects);
        expect_covered(p, c, k.shows, 8);
    }
}

// Scattered pictures of many sizes, found on one thread and over a pool: the same rectangles,
// and every showing pixel covered once with its margin.
TEST(PictureContent, scattered_pictures_are_covered_once) {
    std::mt19937 random(62);
    row_pool pool(3);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int w = 1 + int(random() % 300), h = 1 + int(random() % 200), block = round % 2 ? 8 : 32;
        Picture p(w, h);
        const int dots = int(random() % 40);
        for (int i = 0; i < dots; ++i) {
            const int x = int(random() % unsigned(w)), y = int(random() % unsigned(h));
            const int rw = 1 + int(random() % 40), rh = 1 + int(random() % 40);
            const uint32_t colour = uint32_t(random()) | (i % 3 ? 0x01000000u : 0);
            for (int yy = y; yy < std::min(h, y + rh); ++yy)
                for (int xx = x; xx < std::min(w, x + rw); ++xx) p.set(xx, yy, colour);
        }
        for (uint32_t shows : {premultiplied_shows, alpha_shows}) {
            const PictureContent alone = p.content(shows, block);
            EXPECT_EQ(p.content(shows, block, &pool).rects, alone.rects);
            expect_covered(p, alone, shows, block);
        }
    }
}

TEST(PictureContent, the_upload_sends_the_old_content_and_the_new) {
    PictureContent unknown, none, left, right;
    none.known = left.known = right.known = true;
    left.rects = {{0, 10, 20, 30}, {0, 40, 8, 48}};
    right.rects = {{100, 0, 120, 16}};
    struct Case {
        const char* what;
        const PictureContent &held, &now;
        ContentRect rect;
    };
    const Case cases[] = {
        {"a texture of unknown content gets it all", unknown, left, {0, 0, 200, 100}},
        {"so does a picture of unknown content", left, unknown, {0, 0, 200, 100}},
        {"nothing held, nothing new: nothing sent", none, none, {}},
        {"the new content alone", none, left, {0, 10, 20, 48}},
        {"the old one is cleared", right, none, {100, 0, 120, 16}},
        {"both", left, right, {0, 0, 120, 48}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const ContentRect r = upload_rect(k.held, k.now, 200, 100);
        if (k.rect.empty())
            EXPECT_TRUE(r.empty());
        else
            EXPECT_EQ(r, k.rect);
    }
}

}  // namespace
