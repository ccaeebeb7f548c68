// The online players' flags: 257 two-letter country codes, each one's cell in the flag sheet
// (the assets folder's /ui/flags.png, 20 cells of 50 x 38 pixels to a row, each holding a
// 48 x 36 flag inside a one-pixel margin), and the two players' flag textures cut from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

inline constexpr int flag_code_count = 257;
inline constexpr int flag_width = 48, flag_height = 36;
inline constexpr int flag_cells_per_row = 20, flag_cell_width = 50, flag_cell_height = 38;

// The codes in the sheet's order, lower case.
extern const char flag_codes[flag_code_count][3];

// The index of a two-letter code in any case; -1 for one the list does not hold.
int flag_index(std::string_view code);
// The top-left pixel of the index's flag in a sheet of the given size; false when the cell
// reaches past the sheet.
bool flag_cell(int index, int sheet_width, int sheet_height, int& x, int& y);

class FlagSheet {
public:
    explicit FlagSheet(std::string assets_folder);
    FlagSheet(const FlagSheet&) = delete;
    FlagSheet& operator=(const FlagSheet&) = delete;
    ~FlagSheet();

    // Player 0 or 1's flag for `code`, made when the player's texture shows another code; null
    // for an unknown code, a cell outside the sheet or a sheet that cannot be loaded.
    SDL_Texture* texture(SDL_Renderer* renderer, int player, std::string_view code);
    // Forgets the two textures and their codes (the renderer was reset); the sheet is kept.
    void drop();

    SDL_Texture* textures[2] = {};
    int shown[2] = {-1, -1};  // the index each texture shows

private:
    bool load();

    std::string folder;
    bool tried = false;
    std::vector<uint32_t> sheet;  // red in the lowest byte, alpha on top
    int sheet_w = 0, sheet_h = 0;
};
