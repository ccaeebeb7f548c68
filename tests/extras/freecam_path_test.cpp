// The camera path file: each kind of line read into its record or refused with the exact reason,
// running times, comments, the pieces of an over-long line, and the file that cannot be opened.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "extras/freecam_path.h"
#include "tests/support/files.h"

namespace freecam_path_test {

using freecam::Path;

constexpr float deg = freecam::degree;

struct Reading {
    bool ok = false;
    Path path;
    std::string file;
};

Reading read_text(const qz3test::TempDir& dir, const std::string& text) {
    Reading r;
    r.file = (dir / "path.txt").string();
    std::ofstream(r.file, std::ios::binary) << text;
    r.ok = freecam::read_path(r.path, r.file);
    return r;
}

TEST(FreeCameraPathFile, lines_become_keys_orbits_events_and_settings) {
    qz3test::TempDir dir;
    const Reading r = read_text(dir,
                                "# a camera path\n"
                                "\n"
                                "   \t  \r\n"
                                "notoast and anything after it\n"
                                "aim 150 # above their middle\n"
                                "key 0 game lookat game\n"
                                "key 60 pos 10 -20.5 30 look 90 -10 words after a whole key\n"
                                "key +30 rel 400 90 120 lookat fighters\n"
                                "orbit 100 +200 through 360 radius 500\n"
                                "at +0 on\n"
                                "orbit +10 320 through -45 height 80 radius 900 height\n"
                                "orbit 400 410 through 5 radius\n"
                                "at 600 quit\n");
    ASSERT_TRUE(r.ok) << r.path.error;
    const Path& p = r.path;
    EXPECT_TRUE(p.loaded);
    EXPECT_TRUE(p.notoast);
    EXPECT_EQ(p.aim, 150);

    ASSERT_EQ(p.keys.size(), 3u);
    EXPECT_EQ(p.keys[0].time, 0);
    EXPECT_EQ(p.keys[0].place, 0);
    EXPECT_EQ(p.keys[0].look, 0);
    EXPECT_EQ(p.keys[1].time, 60);
    EXPECT_EQ(p.keys[1].place, 2);
    EXPECT_EQ(p.keys[1].values[0], 10);
    EXPECT_EQ(p.keys[1].values[1], -20.5f);
    EXPECT_EQ(p.keys[1].values[2], 30);
    EXPECT_EQ(p.keys[1].look, 2);
    EXPECT_FLOAT_EQ(p.keys[1].yaw, 90 * deg);
    EXPECT_FLOAT_EQ(p.keys[1].pitch, -10 * deg);
    // "+30" after the key at 60.
    EXPECT_EQ(p.keys[2].time, 90);
    EXPECT_EQ(p.keys[2].place, 1);
    EXPECT_EQ(p.keys[2].values[0], 400);
    EXPECT_NEAR(p.keys[2].values[1], M_PI / 2, 1e-6);
    EXPECT_EQ(p.keys[2].values[2], 120);
    EXPECT_EQ(p.keys[2].look, 1);

    ASSERT_EQ(p.orbits.size(), 3u);
    EXPECT_EQ(p.orbits[0].start, 100);
    EXPECT_EQ(p.orbits[0].end, 300);
    EXPECT_NEAR(p.orbits[0].sweep, 2 * M_PI, 1e-5);
    EXPECT_TRUE(p.orbits[0].has_radius);
    EXPECT_EQ(p.orbits[0].radius, 500);
    EXPECT_FALSE(p.orbits[0].has_height);
    EXPECT_FALSE(p.orbits[0].started);
    // The running time was the event's 300; a last name without a value is ignored.
    EXPECT_EQ(p.orbits[1].start, 310);
    EXPECT_EQ(p.orbits[1].end, 320);
    EXPECT_EQ(p.orbits[1].height, 80);
    EXPECT_EQ(p.orbits[1].radius, 900);
    EXPECT_TRUE(p.orbits[1].has_height && p.orbits[1].has_radius);
    EXPECT_FALSE(p.orbits[2].has_radius);  // a sixth word alone is ignored

    ASSERT_EQ(p.events.size(), 2u);
    EXPECT_EQ(p.events[0].time, 300);  // "+0" after the orbit's end
    EXPECT_EQ(p.events[0].word, "on");
    EXPECT_FALSE(p.events[0].done);
    EXPECT_EQ(p.events[1].time, 600);
    EXPECT_EQ(p.events[1].word, "quit");
}

TEST(FreeCameraPathFile, a_line_it_does_not_understand_names_the_file_and_the_line) {
    const char* bad_lines[] = {
        "key 0 game look 10",              // one angle only
        "key 0 game lookat",               // too few words
        "key 0 game lookat sky",           // an unknown look
        "key 0 rel 1 2 3 lookat",          // too few words for a rel key
        "key 0 pos 1 2 lookat game",       // a missing coordinate
        "key 0 near lookat game",          // an unknown place
        "key 0",                           //
        "orbit 100 100 through 90",        // the end is not after the start
        "orbit 100 +0 through 90",         //
        "orbit 100 200 round 90",          // no "through"
        "orbit 100 200 through",           // no sweep
        "orbit 100 200 through 9 size 3",  // an unknown name
        "aim",                             //
        "aim 1 2",                         //
        "at 5 on now",                     //
        "at 5",                            //
        "fly 1 2 3",                       // no such word
    };
    qz3test::TempDir dir;
    for (const char* bad : bad_lines) {
        SCOPED_TRACE(bad);
        const Reading r = read_text(dir, std::string("key 0 game lookat game\n# fine\n\naim 3\n") + bad + "\n");
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.path.loaded);
        EXPECT_EQ(r.path.error, r.file + " line 5: not understood");
        // What came before stays in the record.
        EXPECT_EQ(r.path.keys.size(), 1u);
        EXPECT_EQ(r.path.aim, 3);
    }
}

TEST(FreeCameraPathFile, a_file_that_cannot_be_opened_says_so) {
    qz3test::TempDir dir;
    Path path;
    const std::string missing = (dir / "none.txt").string();
    EXPECT_FALSE(freecam::read_path(path, missing));
    EXPECT_EQ(path.error, "can't open " + missing);
    EXPECT_FALSE(path.loaded);
}

TEST(FreeCameraPathFile, an_over_long_line_is_read_in_pieces_that_count_as_lines) {
    qz3test::TempDir dir;
    // 511 characters fill the first piece; the rest of the line is a second piece on line 2.
    const std::string first = "aim 7" + std::string(506, ' ');
    const Reading fine = read_text(dir, first + "notoast\nat 9 off\n");
    ASSERT_TRUE(fine.ok) << fine.path.error;
    EXPECT_EQ(fine.path.aim, 7);
    EXPECT_TRUE(fine.path.notoast);
    const Reading bad = read_text(dir, first + "nonsense\n");
    EXPECT_EQ(bad.path.error, bad.file + " line 2: not understood");
}

TEST(FreeCameraPathFile, numbers_are_read_like_the_c_library_in_its_own_locale) {
    struct Case {
        const char* text;
        double value;
        size_t used;
    };
    const Case cases[] = {
        {"12.5", 12.5, 4}, {"-3", -3, 2}, {"+4.25e1x", 42.5, 7},  {"  7", 7, 3},
        {".5", 0.5, 2},    {"abc", 0, 0}, {"0x1p4", 16, 5},       {"0x", 0, 1},
        {"1,5", 1, 1},     {"-", 0, 0},   {"1e999", HUGE_VAL, 5}, {"1e-999", 0, 6},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        EXPECT_EQ(freecam::read_number(c.text, &end), c.value);
        EXPECT_EQ(size_t(end - c.text), c.used);
    }
}

}  // namespace freecam_path_test
