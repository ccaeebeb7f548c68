// Name plates and status texts on a synthetic fight screen: layer 0 (front, 4-bit) holds the
// game's name band in tile rows 6 and 7, its own names beside it, and status words in rows 1
// and 2 written in a font of tiles the way the game lays its font out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "tests/video/tile_scenes.h"
#include "video/layer_pictures.h"
#include "video/name_plates.h"
#include "video/tile_gen.h"

namespace {

using tiletest::layer_on;
using tiletest::rgb555;

const tk::GameDesc troupe_desc = [] {
    tk::GameDesc d{};
    d.id = "qz3tm";
    return d;
}();
const tk::GameDesc base_desc = [] {
    tk::GameDesc d{};
    d.id = "qz3";
    return d;
}();

// The game font's tile of a character (upper half, or lower with 16 added), as the game lays it out.
uint16_t font_tile(unsigned char c, bool lower) {
    uint32_t t = ((((c / 16u) + 12) * 32) & 0x3FF) | (c & 15u);
    if (lower) t += 16;
    bool own_bank = (c >= 'A' && c <= 'Z') || (c >= '[' && c <= '_');
    return uint16_t(t | (own_bank ? 0 : 0x4000));
}

struct FightScreen {
    int band_first = 16;
    int band_last = 45;
    const char* left_name = "KAZUKI";   // the game's own, at column 3
    const char* right_name = "DRAVEN";  // at column 52
    const char* left_status = "CHALLENGER";
    const char* right_status = "CHAMPION  3 WINS";  // from column 40
    bool font = true;                               // the game's font has its glyphs
    uint32_t layer0 = layer_on;
};

void put_text(tk::Tarsus& b, int row, int column, const char* text) {
    for (int k = 0; text[k]; ++k) {
        auto c = static_cast<unsigned char>(text[k]);
        if (c == ' ') continue;
        tiletest::set_entry(b, 0, row, column + k, font_tile(c, false));
        tiletest::set_entry(b, 0, row + 1, column + k, font_tile(c, true));
    }
}

std::unique_ptr<tk::Tarsus> fight_board(const FightScreen& s) {
    auto b = tiletest::make_tile_board();
    tiletest::set_palette(*b, 0, 0x8000);  // tile 0: blank and clear
    uint8_t px[64];
    // The game's font: every character from 0x21 to 0x5F a blocky glyph of colour 1 (2 for its
    // shadow), in both tile halves; other colours of its bank clear.
    if (s.font) {
        for (unsigned c = 0x21; c <= 0x5F; ++c)
            for (bool lower : {false, true}) {
                for (int i = 0; i < 64; ++i) {
                    int x = i % 8, y = i / 8;
                    bool stroke = x >= 1 && x <= 5 &&
                                  ((lower ? y <= 4 : y >= 2) &&
                                   ((x == 1 || x == 5) || (y == (lower ? 4 : 2)) || ((c * 7 + x * 3 + y) % 5 == 0)));
                    px[i] = stroke ? 1 : (x == 6 && y >= 3 && y <= 6) ? 2 : 0;
                }
                uint16_t e = font_tile(uint8_t(c), lower);
                tiletest::set_tile4(*b, 2u * (e & 0x3FFFu), px);
            }
    }
    for (uint32_t bank = 0x1C0; bank < 0x280; bank += 16)
        for (uint32_t high : {0u, 0x4000u}) {
            tiletest::set_palette(*b, high | bank, 0x8000);
            tiletest::set_palette(*b, high | (bank + 1), high ? rgb555(31, 28, 8) : rgb555(31, 31, 28));
            tiletest::set_palette(*b, high | (bank + 2), rgb555(4, 4, 8));
            for (uint32_t i = 3; i < 16; ++i) tiletest::set_palette(*b, high | (bank + i), 0x8000);
        }
    // The band: a bar of tiles counting up, 0x300 + k in row 6, 0x340 + k in row 7.
    for (int k = 0; k < 64; ++k)
        for (int half = 0; half < 2; ++half) {
            for (int i = 0; i < 64; ++i) {
                int y = i / 8 + 8 * half;
                px[i] = uint8_t(y == 0 || y == 15 ? 1 : 2 + (y + (k / 4)) % 6);
            }
            tiletest::set_tile4(*b, 2u * (0x300u + 0x40u * uint32_t(half) + uint32_t(k)), px);
        }
    for (uint32_t bank = 0x300; bank < 0x380; bank += 16) {
        tiletest::set_palette(*b, bank + 1, rgb555(31, 31, 20));
        for (uint32_t i = 2; i < 8; ++i) tiletest::set_palette(*b, bank + i, rgb555(31 - 3 * i, 6 + 3 * i, 2));
    }
    for (int c = s.band_first; c <= s.band_last; ++c) {
        tiletest::set_entry(*b, 0, 6, c, uint16_t(0x300 + c));
        tiletest::set_entry(*b, 0, 7, c, uint16_t(0x340 + c));
    }
    put_text(*b, 6, 3, s.left_name);
    put_text(*b, 6, 52, s.right_name);
    put_text(*b, 8, 4, "TEAM");  // the edition's team line, under the name
    put_text(*b, 1, 3, s.left_status);
    put_text(*b, 1, 40, s.right_status);
    tiletest::set_reg(*b, 0x20, 0x1100);  // layer 0 in front, 4-bit
    tiletest::set_reg(*b, 0x60, s.layer0);
    tiletest::set_all_line_masks(*b, 0xFFFF0000);
    return b;
}

std::vector<uint32_t> front_picture(tk::Tarsus& b) {
    video::TileGen gen;
    tiletest::draw_frame(gen, b);
    video::LayerPictures pictures;
    gen.copy_layers(pictures.back, pictures.front);
    return pictures.front;
}

uint32_t at(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * 496 + size_t(x)]; }

// Pixels in a rectangle drawn in the built-in font's colours (not the outline).
int ramp_pixels(const std::vector<uint32_t>& p, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint32_t v = at(p, x, y);
            n += (v >> 16) == 0xFFFF && v != 0xFFFF0000u;
        }
    return n;
}

// Something drawn in tile column `column` of tile rows 1 and 2.
bool status_drawn(const std::vector<uint32_t>& p, int column) {
    for (int y = 6; y < 22; ++y)
        for (int x = 8 * column - 2; x < 8 * column + 6; ++x)
            if (x >= 0 && at(p, x, y) != 0) return true;
    return false;
}

video::FlagPicture flag(int w, int h) {
    video::FlagPicture f{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.pixels[size_t(y * w + x)] = y < h / 3 ? 0xFF2020E0 : y < 2 * h / 3 ? 0xFFF0F0F0 : 0xFFE03020;
    return f;
}

TEST(name_plates, a_fight_screen_with_plates_and_texts) {
    for (const tk::GameDesc* desc : {&base_desc, &troupe_desc}) {
        FightScreen s;
        auto b = fight_board(s);
        b->desc = desc;
        std::vector<uint32_t> front = front_picture(*b);
        const std::vector<uint32_t> game = front;
        video::FlagPicture left_flag = flag(16, 10), right_flag = flag(14, 8);
        video::FlagBoxes boxes;
        ASSERT_TRUE(video::draw_name_plates(*b, front, "ARKADY", "NOVA-7 ?!", &left_flag, &right_flag, &boxes));
        ASSERT_TRUE(video::draw_plate_texts(*b, front, "READY", "GG wp"));
        std::filesystem::create_directories(QZ3_VIDEO_OUT_DIR);
        std::string name = std::string(QZ3_VIDEO_OUT_DIR) + "/fight_screen_" + desc->id;
        ASSERT_TRUE(tiletest::write_picture(name + "_game.png", game, 496, 384));
        ASSERT_TRUE(tiletest::write_picture(name + ".png", front, 496, 384));

        EXPECT_EQ(boxes.side[0].x, 17);
        EXPECT_EQ(boxes.side[0].y, 49);
        const int right_width = video::builtin_text_width("NOVA-7 ?!");
        EXPECT_EQ(boxes.side[1].x, 475 - (14 + 4 + right_width) + right_width + 4);
        EXPECT_EQ(at(front, 17, 49), 0xFF2020E0u) << "the flag's first pixel";
        EXPECT_EQ(at(front, 16, 48), 0xFF000000u) << "its border";
        EXPECT_GT(ramp_pixels(front, 37, 100, 49, 59), 100) << "the left name";
        EXPECT_GT(ramp_pixels(front, 380, 470, 49, 59), 100) << "the right name";
        // The game's "CHALLENGER" goes; the host's text takes the game's font at column 2; the
        // right text has lower-case letters: the built-in font, ending at 475.
        for (int c = 7; c <= 12; ++c) {
            EXPECT_TRUE(status_drawn(game, c));
            EXPECT_FALSE(status_drawn(front, c)) << "the challenger word is erased, column " << c;
        }
        EXPECT_TRUE(status_drawn(front, 2)) << "the R of READY";
        EXPECT_GT(ramp_pixels(front, 400, 476, 9, 19), 40);
        EXPECT_EQ(ramp_pixels(front, 476, 496, 0, 30), 0);
    }
}

TEST(name_plates, nothing_is_drawn_unless_layer_0_is_on_and_unscrolled) {
    const struct {
        const char* name;
        uint32_t layer0;
    } cases[] = {{"x scroll 1", layer_on | 1}, {"y scroll 1", layer_on | (1u << 16)}, {"layer off", 0}};
    for (const auto& c : cases) {
        FightScreen s;
        auto b = fight_board(s);
        b->desc = &base_desc;
        std::vector<uint32_t> front(496 * 384, 0x11111111);
        tiletest::set_reg(*b, 0x60, c.layer0);
        video::FlagBoxes boxes{{{5, 5}, {5, 5}}};
        video::FlagPicture f = flag(8, 8);
        EXPECT_FALSE(video::draw_name_plates(*b, front, "A", "B", &f, &f, &boxes)) << c.name;
        EXPECT_EQ(boxes.side[0].x, -1) << c.name;
        EXPECT_EQ(boxes.side[1].y, -1) << c.name;
        EXPECT_FALSE(video::draw_plate_texts(*b, front, "A", "B")) << c.name;
        EXPECT_TRUE(std::all_of(front.begin(), front.end(), [](uint32_t p) { return p == 0x11111111; })) << c.name;
    }
}

TEST(name_plates, the_band_and_its_columns) {
    const struct {
        int first, last;
        bool found;
        int band_first, band_last;
    } cases[] = {
        {16, 45, true, 16, 45}, {14, 50, true, 14, 45}, {22, 39, true, 22, 39},
        {10, 41, true, 14, 41}, {23, 45, false, 0, 0},
    };
    for (auto c : cases) {
        FightScreen s;
        s.band_first = c.first;
        s.band_last = c.last;
        auto b = fight_board(s);
        video::NameFields fields;
        ASSERT_EQ(video::find_name_fields(b->tile_ram.data(), fields), c.found) << c.first << "-" << c.last;
        if (!c.found) continue;
        EXPECT_EQ(fields.first, c.band_first) << c.first << "-" << c.last;
        EXPECT_EQ(fields.last, c.band_last) << c.first << "-" << c.last;
    }
    EXPECT_FALSE(video::is_band_column(fight_board({})->tile_ram.data(), 63)) << "no column 64 to count on";
}

// The left flag needs 8L - 3 >= f + 21 + h; the clearing and the flag move by the name's width,
// whether or not its characters are in the font.
TEST(name_plates, widths_flags_and_clearing) {
    struct Case {
        const char* name;
        int band_first;
        std::string left, right;
        int flag_width;
        int left_box, right_box;
        int cleared_to;  // the left band is cleared up to this x (exclusive)
    };
    const Case cases[] = {
        {"a flag that fits", 16, "ABC", "", 16, 17, -1, 16 + 4 + 27 + 19},
        {"a 48-pixel flag with a wide name and the band at 14", 14, "ABCDEFGHIJ", "", 48, -1, -1, 8 * 14 - 3},
        {"a 20-character name: cleared to 8L - 3", 16, std::string(20, 'W'), "", 0, -1, -1, 8 * 16 - 3},
        {"lower case moves the flag like upper case", 16, "", "abc", 10, -1, 475 - (10 + 4 + 27) + 27 + 4, 0},
        {"", 16, "", "ABC", 10, -1, 475 - (10 + 4 + 27) + 27 + 4, 0},
    };
    for (const Case& c : cases) {
        FightScreen s;
        s.band_first = c.band_first;
        s.left_name = "KA";  // at columns 3 and 4: 8 x a0 = 24, so clearing starts at 15
        auto b = fight_board(s);
        b->desc = &base_desc;
        std::vector<uint32_t> front = front_picture(*b);
        video::FlagPicture f = flag(c.flag_width, 10);
        video::FlagBoxes boxes;
        ASSERT_TRUE(video::draw_name_plates(*b, front, c.left, c.right, &f, &f, &boxes)) << c.name;
        EXPECT_EQ(boxes.side[0].x, c.left_box) << c.name;
        EXPECT_EQ(boxes.side[1].x, c.right_box) << c.name;
        if (c.cleared_to > 0) {
            EXPECT_EQ(at(front, c.cleared_to - 1, 46), 0u) << c.name;
            EXPECT_EQ(at(front, c.cleared_to - 1, 61), 0u) << c.name;
            EXPECT_NE(at(front, 8 * c.band_first - 2 + 1, 46), 0u) << c.name << ": the band stays";
        }
        if (c.right == "abc") {
            EXPECT_EQ(ramp_pixels(front, 300, 496, 40, 70), 0) << "lower case draws nothing";
        }
    }
    // A long name runs on to the edge of the picture.
    FightScreen s;
    auto b = fight_board(s);
    std::vector<uint32_t> front = front_picture(*b);
    ASSERT_TRUE(video::draw_name_plates(*b, front, std::string(60, 'M'), "", nullptr, nullptr, nullptr));
    EXPECT_GT(ramp_pixels(front, 480, 496, 49, 59), 0);
}

// Names come from other players: bytes from 0x80 up are not in the font and draw nothing.
TEST(name_plates, high_bytes_draw_nothing) {
    std::string name;
    for (int c = 0x80; c <= 0xFF; ++c) name += char(c);
    FightScreen s;
    auto b = fight_board(s);
    b->desc = &base_desc;
    std::vector<uint32_t> front = front_picture(*b);
    ASSERT_TRUE(video::draw_name_plates(*b, front, name.substr(0, 10), name.substr(100), nullptr, nullptr, nullptr));
    EXPECT_EQ(ramp_pixels(front, 0, 496, 40, 70), 0);
    EXPECT_EQ(std::count(front.begin() + 46 * 496, front.begin() + 62 * 496, 0xFF000000u), 0) << "no outline either";
    ASSERT_TRUE(video::draw_plate_texts(*b, front, name.substr(0, 5), name.substr(50, 5)));
    EXPECT_EQ(ramp_pixels(front, 0, 496, 0, 30), 0);
}

TEST(name_plates, status_words_to_erase) {
    const struct {
        const char* text;
        const char* flags;
    } cases[] = {
        {"CHALLENGER", "1111111111"},
        {"  CHALLENGER  ", "00111111111100"},
        {"CHAMPION  3 WINS", "1111111111111111"},
        {"CHAMPION 3 WIN X", "1111111111111100"},
        {"CHAMPION 12", "11111111111"},
        {"CHAMPION 12  ", "1111111111100"},
        {"CHAMPION WINS", "1111111100000"},
        {"CHAMPION", "11111111"},
        {"CHAMPIONS", "111111110"},
        {"X CHAMPION 7WINSX", "00111111111111110"},
        {"NEW CHALLENGER CHAMPION", "00001111111111011111111"},
        {"CHAMPIO", "0000000"},
    };
    for (auto c : cases) {
        std::vector<uint8_t> flags = video::status_spans_to_erase(c.text);
        std::string got;
        for (uint8_t f : flags) got += f ? '1' : '0';
        EXPECT_EQ(got, c.flags) << '"' << c.text << '"';
    }
}

// Status words and host texts in tile rows 1 and 2.
TEST(name_plates, plate_texts) {
    {
        // No host text: the champion's phrase goes, the challenger's word goes.
        FightScreen s;
        s.right_status = "CHAMPION  3 WINS X";
        auto b = fight_board(s);
        std::vector<uint32_t> front = front_picture(*b);
        ASSERT_TRUE(status_drawn(front, 40));
        ASSERT_TRUE(video::draw_plate_texts(*b, front, "", ""));
        for (int c = 40; c < 56; ++c) EXPECT_FALSE(status_drawn(front, c)) << "column " << c;
        EXPECT_TRUE(status_drawn(front, 57)) << "the X stays";
        for (int c = 3; c < 13; ++c) EXPECT_FALSE(status_drawn(front, c)) << "column " << c;
    }
    {
        // "CHAMPION 12": the word and the number.
        FightScreen s;
        s.right_status = "CHAMPION 12";
        s.left_status = "";
        auto b = fight_board(s);
        std::vector<uint32_t> front = front_picture(*b);
        ASSERT_TRUE(video::draw_plate_texts(*b, front, "", ""));
        for (int c = 40; c < 51; ++c) EXPECT_FALSE(status_drawn(front, c)) << "column " << c;
    }
    {
        // A right text of 8 characters in the game's font starts at column 52.
        FightScreen s;
        s.right_status = "";
        auto b = fight_board(s);
        std::vector<uint32_t> front = front_picture(*b);
        ASSERT_TRUE(video::draw_plate_texts(*b, front, "", "ROUND 1!"));
        EXPECT_FALSE(status_drawn(front, 51));
        EXPECT_TRUE(status_drawn(front, 52));
        EXPECT_TRUE(status_drawn(front, 59));
        EXPECT_FALSE(status_drawn(front, 57)) << "the blank";
        EXPECT_EQ(ramp_pixels(front, 0, 496, 0, 30), 0) << "not the built-in font";
    }
    {
        // A lower-case letter takes the built-in font even with the game's font complete; so
        // does a text the game's font lacks.
        for (bool font : {true, false}) {
            FightScreen s;
            s.font = font;
            auto b = fight_board(s);
            std::vector<uint32_t> front = front_picture(*b);
            ASSERT_TRUE(video::draw_plate_texts(*b, front, font ? "Ready" : "READY", ""));
            EXPECT_GT(ramp_pixels(front, 17, 70, 9, 19), 40) << font;
        }
    }
}

}  // namespace
