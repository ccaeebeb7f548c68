// Texture packets: 16-bit tiles in their order, mip-level placement, 8-bit lanes, the FIFO's
// limits, video ROM loads, rectangles that wrap round the sheet, and the bound on a frame's work.
#include <gtest/gtest.h>

#include <vector>

#include "tests/board/board_harness.h"

namespace boardtest {
namespace {

constexpr uint32_t type_mipmapped = 0x00000000, type_level0 = 0x01000000, type_mips_only = 0x02000000;
constexpr uint32_t sixteen_bit = 1u << 23, lane_low = 1u << 21, lane_high = 1u << 22;

uint32_t header(uint32_t type, uint32_t x, uint32_t y, uint32_t width_field = 0, uint32_t height_field = 0) {
    return type | (y >= 1024 ? 1u << 20 : 0) | (width_field << 14) | (height_field << 17) | (((y % 1024) / 32) << 7) |
           (x / 32);
}

// A packet as the FIFO holds it: the length that puts the next packet right after this one,
// the header, the 16-bit values two a word, the first in the low half.
std::vector<uint32_t> packet(uint32_t header_word, const std::vector<uint16_t>& values) {
    uint32_t data_words = uint32_t(values.size() + 1) / 2;
    std::vector<uint32_t> words = {8 * (data_words + 2) - 4, header_word};
    for (size_t i = 0; i < values.size(); i += 2)
        words.push_back(values[i] | (i + 1 < values.size() ? uint32_t(values[i + 1]) << 16 : 0));
    return words;
}

std::vector<uint16_t> counting(size_t n, uint16_t first = 0) {
    std::vector<uint16_t> values(n);
    for (size_t i = 0; i < n; ++i) values[i] = uint16_t(first + i);
    return values;
}

// Decodes the packets as one FIFO, with the upload list emptied first.
void decode(tk::Tarsus& board, const std::vector<std::vector<uint32_t>>& packets) {
    board.uploads.clear();
    board.texture_fifo.clear();
    for (const auto& p : packets) board.texture_fifo.insert(board.texture_fifo.end(), p.begin(), p.end());
    board.process_fifo();
}

uint16_t texel(const tk::Tarsus& board, uint32_t row, uint32_t column) {
    return board.texture_ram[row * 2048 + column];
}

using Uploads = std::vector<tk::TextureUpload>;

TEST(Textures, sixteen_bit_texels_follow_the_tile_order) {
    auto board = make_board();
    decode(*board, {packet(header(type_level0 | sixteen_bit, 0, 0), counting(1024))});
    struct Row {
        uint32_t row, column;
        uint16_t value;
    };
    const Row rows[] = {
        {0, 0, 1},      {0, 1, 0},  {0, 2, 5},  {0, 3, 4},  {0, 4, 9},
        {1, 0, 3},      {2, 0, 17}, {7, 7, 62}, {0, 8, 65},  // the second tile of the row
        {8, 0, 257},                                         // the first tile of the second tile row, four tiles on
        {31, 31, 1022},
    };
    for (const Row& r : rows)
        EXPECT_EQ(texel(*board, r.row, r.column), r.value) << "texel " << r.row << "," << r.column;
    EXPECT_EQ(board->uploads, (Uploads{{0, 0, 32, 32}}));
    EXPECT_TRUE(board->texture_fifo.empty());
}

TEST(Textures, mip_levels_fill_the_right_and_lower_quarters) {
    auto board = make_board();
    int count_before = board->upload_count;
    decode(*board, {packet(header(type_mipmapped | sixteen_bit, 64, 96), counting(1364))});
    EXPECT_EQ(board->uploads, (Uploads{{64, 96, 32, 32},
                                       {1024 + 32, 512 + 48, 16, 16},
                                       {1536 + 16, 768 + 24, 8, 8},
                                       {1792 + 8, 896 + 12, 4, 4},
                                       {1920 + 4, 960 + 6, 2, 2}}));
    EXPECT_EQ(board->upload_count, count_before + 5);
    // The data runs on through the levels; narrow levels take the smaller order tables.
    EXPECT_EQ(texel(*board, 560, 1056), 1024 + 1);
    EXPECT_EQ(texel(*board, 908, 1800), 1344 + 1);  // 4 wide
    EXPECT_EQ(texel(*board, 908, 1802), 1344 + 5);
    EXPECT_EQ(texel(*board, 909, 1800), 1344 + 3);
    EXPECT_EQ(texel(*board, 966, 1924), 1360 + 1);  // 2 wide
    EXPECT_EQ(texel(*board, 966, 1925), 1360 + 0);
    EXPECT_EQ(texel(*board, 967, 1924), 1360 + 3);

    decode(*board, {packet(header(type_mipmapped | sixteen_bit, 0, 1024), counting(1364))});
    EXPECT_EQ(board->uploads[1], (tk::TextureUpload{1024, 1024 + 512, 16, 16})) << "in the sheet's lower half";
}

TEST(Textures, type_2_has_the_mip_levels_only) {
    auto board = make_board();
    decode(*board, {packet(header(type_mips_only | sixteen_bit, 0, 0), counting(340))});
    EXPECT_EQ(board->uploads.size(), 4u);
    EXPECT_EQ(board->uploads[0], (tk::TextureUpload{1024, 512, 16, 16}));
    EXPECT_EQ(texel(*board, 512, 1024), 1) << "level 1 takes the first data";
    EXPECT_EQ(texel(*board, 0, 0), 0);
}

TEST(Textures, eight_bit_texels_go_to_their_lanes) {
    struct Row {
        const char* what;
        uint32_t lanes;
        uint16_t first, second;  // texels (0,0) and (0,1), over an old value of 0xABCD
    };
    const Row rows[] = {
        {"low lane", lane_low, 0xAB03, 0xAB02},
        {"high lane", lane_high, 0x03CD, 0x02CD},
        {"both lanes: the byte twice", lane_low | lane_high, 0x0303, 0x0202},
        {"no lane: nothing written", 0, 0xABCD, 0xABCD},
    };
    std::vector<uint16_t> values(512);  // each value holds two texel bytes: 2k + 1 high, 2k low
    for (size_t k = 0; k < values.size(); ++k) values[k] = uint16_t((2 * k + 1) << 8 | (2 * k & 0xFF));
    for (const Row& row : rows) {
        auto board = make_board();
        std::fill(board->texture_ram.begin(), board->texture_ram.end(), 0xABCD);
        decode(*board, {packet(header(type_level0 | row.lanes, 0, 0), values)});
        EXPECT_EQ(texel(*board, 0, 0), row.first) << row.what;
        EXPECT_EQ(texel(*board, 0, 1), row.second) << row.what;
        EXPECT_EQ(board->uploads, (Uploads{{0, 0, 32, 32}})) << row.what;
    }
    auto board = make_board();
    decode(*board, {packet(header(type_level0 | lane_low | lane_high, 0, 0), values)});
    EXPECT_EQ(texel(*board, 1, 0), 0x0101);
    EXPECT_EQ(texel(*board, 1, 1), 0x0000);
    EXPECT_EQ(texel(*board, 0, 8), 0x4343) << "a tile takes 32 values: the second starts at value 32";
}

TEST(Textures, packets_end_at_a_short_length_and_skip_bad_headers) {
    auto board = make_board();
    std::vector<uint32_t> ended = {3, header(type_level0 | sixteen_bit, 0, 0), 0x00070007};
    auto good = packet(header(type_level0 | sixteen_bit, 64, 0), counting(1024, 1));
    decode(*board, {ended, good});
    EXPECT_TRUE(board->uploads.empty()) << "a length of 3 ends the FIFO";
    EXPECT_TRUE(board->texture_fifo.empty()) << "emptied anyway";

    auto bad = packet(0x03000000, counting(4));
    decode(*board, {bad, good});
    EXPECT_EQ(board->uploads, (Uploads{{64, 0, 32, 32}})) << "the header above 0x2FFFFFF is skipped";

    board->texture_fifo = {0x100C, header(type_level0 | sixteen_bit, 0, 0)};
    board->process_fifo();
    EXPECT_TRUE(board->texture_fifo.empty());
    EXPECT_EQ(texel(*board, 0, 0), 0) << "two words are no packet";

    decode(*board, {{0x100C, header(type_level0 | sixteen_bit, 128, 0), 0x00020001}});
    EXPECT_EQ(texel(*board, 0, 128), 2) << "data past the FIFO's end reads 0";
    EXPECT_EQ(texel(*board, 0, 129), 1);
    EXPECT_EQ(texel(*board, 0, 130), 0);
}

TEST(Textures, rectangles_that_wrap_list_the_texels_they_changed) {
    auto board = make_board();
    board->change_stamp = 9;
    // 64 x 64 at (2016, 2016): runs off both edges of the sheet.
    decode(*board, {packet(header(type_level0 | sixteen_bit, 2016, 2016, 1, 1), counting(4096))});
    EXPECT_EQ(board->uploads, (Uploads{{2016, 2016, 32, 32}, {0, 2016, 32, 32}, {2016, 0, 32, 32}, {0, 0, 32, 32}}));
    EXPECT_EQ(texel(*board, 0, 0), 36 * 64 + 1) << "tile row 4, column 4 wrapped to the corner";
    const auto& stamps = board->regions[tk::region_texture_ram].stamps;
    EXPECT_EQ(stamps[2016], 9u);
    EXPECT_EQ(stamps[2047], 9u);
    EXPECT_EQ(stamps[39], 9u) << "the rows and one tile height more";
    EXPECT_EQ(stamps[40], 0u);
    EXPECT_EQ(stamps[2015], 0u);

    // Wider than the sheet: one whole-width span.
    decode(*board, {packet(header(type_level0 | sixteen_bit, 0, 0, 7, 0), {0})});
    EXPECT_EQ(board->uploads, (Uploads{{0, 0, 2048, 32}}));
}

TEST(Textures, the_fifo_holds_at_most_a_megabyte) {
    auto board = make_board();
    for (uint32_t i = 0; i < 0x40010; ++i) board->write32(0x94000000, i);
    EXPECT_EQ(board->texture_fifo.size(), 0x40000u);
    board->vrom[0] = 0x1000;
    board->write32(0x90000000, 0);
    EXPECT_EQ(board->texture_fifo.size(), 0x40000u) << "a video ROM load into a full FIFO adds nothing";
}

TEST(Textures, video_rom_loads_append_a_whole_packet) {
    auto board = make_board();
    auto words = packet(header(type_level0 | sixteen_bit, 256, 64), counting(1024, 0x100));
    std::copy(words.begin(), words.end(), board->vrom.begin() + 0x100);
    board->write32(0x90000000, __builtin_bswap32(0x100));
    EXPECT_EQ(board->texture_fifo, words);
    board->uploads.clear();
    board->write32(0x88000000, 0);
    EXPECT_EQ(board->uploads, (Uploads{{256, 64, 32, 32}}));
    EXPECT_EQ(texel(*board, 64, 256), 0x101);

    // Word indexes wrap at 16M words.
    board->vrom[0xFFFFFF] = 12;  // two words
    board->vrom[0] = 0xCAFE;
    board->write32(0x90000000, __builtin_bswap32(0xFFFFFF));
    EXPECT_EQ(board->texture_fifo, (std::vector<uint32_t>{12, 0xCAFE}));
}

TEST(Textures, a_frame_decodes_a_bounded_number_of_texels) {
    auto board = make_board();
    // 4096 x 4096 levels of 16M texels each: two take a frame's whole allowance.
    uint32_t huge = header(type_level0 | sixteen_bit, 0, 0, 7, 7);
    decode(*board, {{20, huge, 0}, {20, huge, 0}, {20, huge, 0}, {20, huge, 0}});
    EXPECT_EQ(board->uploads, (Uploads{{0, 0, 2048, 2048}, {0, 0, 2048, 2048}})) << "the third level is dropped";
    EXPECT_TRUE(board->texture_fifo.empty());
    board->begin_frame();  // a new frame, a new allowance
    decode(*board, {{20, huge, 0}});
    EXPECT_EQ(board->uploads.size(), 1u);
}

}  // namespace
}  // namespace boardtest
