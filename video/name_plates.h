// The host's own texts in the game's fight screen: the two players' names with their flags in the
// name fields, and a status text on each side, drawn into the front layer picture in place of
// the game's. The fields are found in layer 0's name table (tile rows 6 and 7 for the names, 1
// and 2 for the status words); the board is only read.
//
// Both operations need layer 0 on and unscrolled; otherwise they draw nothing and return false.
// Names come from other players: every byte is looked up as an unsigned value, and a byte that
// is not in the built-in font draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/tarsus.h"

namespace video {

// A player's flag; used only when width > 0.
struct FlagPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // width x height, row after row
};

// Where a side's flag was drawn: x, and y 49; both -1 when none was drawn there.
struct FlagBox {
    int32_t x = -1;
    int32_t y = -1;
};

// The flag boxes of the two sides, left first.
struct FlagBoxes {
    FlagBox side[2];
};

// The band's first and last columns (L, R): the names go left of L and right of R.
struct NameFields {
    int first = 0;
    int last = 0;
};

// Draws the names (left, right; an empty name leaves its side as the game drew it) and their
// flags (either may be null). True when both name fields were found and the plates drawn. The
// boxes (may be null) receive where the flags went.
bool draw_name_plates(const tk::Tarsus& board, std::vector<uint32_t>& front, std::string_view left,
                      std::string_view right, const FlagPicture* left_flag, const FlagPicture* right_flag,
                      FlagBoxes* boxes);
// Replaces the game's status words in tile rows 1 and 2 with the host's texts (empty: only the
// game's challenger and champion words are erased); drawn in the game's own font when it has
// every character, else in the built-in one.
bool draw_plate_texts(const tk::Tarsus& board, std::vector<uint32_t>& front, std::string_view left,
                      std::string_view right);

// --- inner steps ----------------------------------------------------------------------------
bool is_band_column(const uint8_t* ram, int column);
bool find_name_fields(const uint8_t* ram, NameFields& fields);
// The smallest and largest column from first to last whose entry in tile row 6 or 7 is not
// blank; false when there is none.
bool field_text_extent(const uint8_t* ram, int first, int last, int& from, int& to);
// Width in the built-in font: a blank 5, every other byte 10, minus 3 (0 for an empty text).
int builtin_text_width(std::string_view text);
void draw_builtin_text(std::vector<uint32_t>& picture, int x, int y, std::string_view text);
void draw_plate_flag(std::vector<uint32_t>& picture, int side, const FlagPicture& flag, int x, FlagBoxes* boxes);
// One flag per character of a status row: the characters of the words the game shows there
// for the challenger and the champion (with a following count of wins).
std::vector<uint8_t> status_spans_to_erase(std::string_view text);

}  // namespace video
