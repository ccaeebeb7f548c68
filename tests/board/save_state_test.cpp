// Save states on the mini game: the layout and its index, the round trip that replays the same
// frames, deltas that copy only the pages changed, loads that restore only what differs, and the
// states that are refused with the board left exactly as it was.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "board/tarsus.h"
#include "tests/board/mini_game/mini_game.h"

namespace boardtest {
namespace {

constexpr uint64_t fixed = 28180504;

std::unique_ptr<tk::Tarsus> mini_board(int frames = 0) {
    auto board = std::make_unique<tk::Tarsus>();
    std::string error;
    EXPECT_TRUE(qz3test::load_mini_game(*board, error)) << error;
    board->rtc_time = 0;
    for (int i = 0; i < frames; ++i) board->run_frame();
    return board;
}

std::vector<uint8_t> saved(tk::Tarsus& board, std::vector<tk::StateSection>* index = nullptr) {
    std::vector<uint8_t> state;
    board.save_state(state, index);
    return state;
}

uint64_t section(const std::vector<tk::StateSection>& index, std::string_view name) {
    for (const tk::StateSection& s : index)
        if (name == s.name) return s.offset;
    ADD_FAILURE() << "no section " << name;
    return 0;
}

// Field offsets inside the tail sections.
namespace cpu_at {
constexpr uint64_t cr = 384, pc = 412, next_pc = 416, reserve = 636, tb_divider = 660, tick_remainder = 664,
                   tb_base = 668, dec_base = 672, cycles_left = 688, error = 696;
}
namespace board_at {
constexpr uint64_t eeprom_command_phase = 164, eeprom_address = 165, taps = 174, tap_size = 26, jtag_state = 434,
                   jtag_last_tck = 438, scsi_halted = 578, inputs = 580, frame_done = 612, sound_count = 897;
}
namespace chip3d_at {
constexpr uint64_t status = 28, status_seen = 29, fifo_pending = 34, culling_high_count = 53;
}

uint64_t get64(const std::vector<uint8_t>& state, uint64_t at) {
    uint64_t v;
    std::memcpy(&v, &state[at], 8);
    return v;
}

// Where the three counted lists of the "chip3d" section begin: culling RAM (high)'s deferred
// writes, polygon RAM's, the FIFO words.
struct Chip3dLists {
    uint64_t culling_high, polygon, fifo;
};
Chip3dLists chip3d_lists(const std::vector<uint8_t>& state, const std::vector<tk::StateSection>& index) {
    Chip3dLists at;
    at.culling_high = section(index, "chip3d") + chip3d_at::culling_high_count;
    at.polygon = at.culling_high + 8 + 8 * get64(state, at.culling_high);
    at.fifo = at.polygon + 8 + 8 * get64(state, at.polygon);
    return at;
}

void put32(std::vector<uint8_t>& state, uint64_t at, uint32_t value) { std::memcpy(&state[at], &value, 4); }
void put64(std::vector<uint8_t>& state, uint64_t at, uint64_t value) { std::memcpy(&state[at], &value, 8); }
uint32_t get32(const std::vector<uint8_t>& state, uint64_t at) {
    uint32_t v;
    std::memcpy(&v, &state[at], 4);
    return v;
}

// Main RAM as stored, word-wise FNV-1a.
uint64_t ram_hash(const tk::Tarsus& board) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (size_t i = 0; i + 4 <= board.ram.size(); i += 4) {
        uint32_t word;
        std::memcpy(&word, board.ram.data() + i, 4);
        hash = (hash ^ word) * 0x100000001B3ull;
    }
    return hash;
}

std::vector<uint64_t> run_hashes(tk::Tarsus& board, int frames) {
    std::vector<uint64_t> hashes;
    for (int i = 0; i < frames; ++i) {
        board.run_frame();
        hashes.push_back(ram_hash(board));
    }
    return hashes;
}

// Everything of the board a load may change, including what a state does not carry.
struct Everything {
    std::vector<uint8_t> state;  // without the header's change stamp
    std::vector<std::vector<uint32_t>> stamps;
    std::vector<tk::TextureUpload> uploads;
    int upload_count;
    bool textures_loaded;
    const uint8_t* bank_window;

    explicit Everything(tk::Tarsus& board)
        : state(saved(board)),
          uploads(board.uploads),
          upload_count(board.upload_count),
          textures_loaded(board.textures_loaded),
          bank_window(board.bank_window) {
        std::memset(&state[16], 0, 8);
        for (const tk::TrackedRegion& region : board.regions) stamps.push_back(region.stamps);
    }
    bool operator==(const Everything&) const = default;
};

TEST(SaveState, the_layout_and_its_index) {
    auto board = mini_board(3);
    board->sound_queue.assign({1, 2, 3});
    board->pending_culling_high.clear();
    board->pending_polygon.assign(1, {7, 9});
    board->texture_fifo.assign(5, 0xABCD);
    std::vector<tk::StateSection> index{{"stale", 1}};
    const std::vector<uint8_t> state = saved(*board, &index);

    EXPECT_EQ(board->state_size(), fixed);
    EXPECT_EQ(state.size(), fixed + 1937 + 3 + 8 + 4 * 5);
    EXPECT_EQ(std::memcmp(state.data(), "QZ3S", 4), 0);
    EXPECT_EQ(get32(state, 4), 2u);
    EXPECT_EQ(get32(state, 8), board->session_id);
    EXPECT_EQ(get32(state, 12), board->load_count);
    EXPECT_EQ(get32(state, 16), board->change_stamp - 1) << "the stamp at saving; then it grows";
    EXPECT_EQ(get32(state, 20), 0u);

    const std::pair<const char*, uint64_t> expected[] = {
        {"ram", 24},
        {"backup", 0x800018},
        {"security", 0x820018},
        {"tile ram", 0x840018},
        {"culling ram", 0x960018},
        {"culling ram (high)", 0xDA0018},
        {"polygon ram", 0xEE0018},
        {"texture ram", 0x12E0018},
        {"cpu", fixed},
        {"board", fixed + 697},
        {"tile generator", fixed + 697 + 906 + 3},
        {"chip3d", fixed + 697 + 906 + 3 + 257},
        {"end", state.size()},
    };
    ASSERT_EQ(index.size(), std::size(expected));
    for (size_t i = 0; i < index.size(); ++i) {
        EXPECT_STREQ(index[i].name, expected[i].first);
        EXPECT_EQ(index[i].offset, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(std::memcmp(&state[24], board->ram.data(), board->ram.size()), 0) << "RAM as stored";
    EXPECT_EQ(get32(state, fixed + 4 * 31), board->cpu.gpr[31]);
    EXPECT_EQ(state[section(index, "board") + board_at::sound_count + 8], 1) << "the queued sound bytes";
}

TEST(SaveState, loading_replays_the_same_frames) {
    auto board = mini_board(40);
    std::vector<uint8_t> delta_state = saved(*board);  // a vector that will hold a delta next
    board->run_frame();

    for (bool delta : {false, true}) {
        std::vector<uint8_t> state;
        if (delta) state.swap(delta_state);
        board->save_state(state);
        const std::vector<uint64_t> first = run_hashes(*board, 30);
        ASSERT_EQ(board->cpu.error, 0) << board->cpu.error_text;
        ASSERT_TRUE(board->load_state(state.data(), state.size())) << (delta ? "delta" : "whole");
        EXPECT_EQ(run_hashes(*board, 30), first) << (delta ? "delta" : "whole");
    }

    // On another board, with another session: the same frames from the same state.
    std::vector<uint8_t> state = saved(*board);
    auto other = mini_board(7);
    ASSERT_TRUE(other->load_state(state.data(), state.size()));
    EXPECT_EQ(run_hashes(*other, 30), run_hashes(*board, 30));
    EXPECT_EQ(other->texture_ram, board->texture_ram);
    EXPECT_EQ(other->tile_ram, board->tile_ram);
    EXPECT_EQ(other->polygon_ram, board->polygon_ram);
}

TEST(SaveState, a_delta_copies_only_the_pages_changed_since) {
    auto board = mini_board(20);
    std::vector<uint8_t> state = saved(*board);
    const uint64_t tile = 0x840018, quiet_page = tile + 100 * 4096;  // the game writes tile page 0 only

    state[quiet_page] ^= 0xFF;
    state[tile] ^= 0xFF;
    state[24 + 0x200000] ^= 0xFF;  // RAM is copied whole every time
    const uint32_t stamp = get32(state, 16);
    board->save_state(state);
    EXPECT_EQ(get32(state, 16), stamp + 1);
    EXPECT_EQ(state[quiet_page], uint8_t(board->tile_ram[100 * 4096] ^ 0xFF)) << "no frame: no page copied";
    EXPECT_EQ(state[tile], uint8_t(board->tile_ram[0] ^ 0xFF));
    EXPECT_EQ(state[24 + 0x200000], board->ram[0x200000]);

    board->run_frame();
    board->save_state(state);
    EXPECT_EQ(state[tile], board->tile_ram[0]) << "the page the frame wrote";
    EXPECT_EQ(state[quiet_page], uint8_t(board->tile_ram[100 * 4096] ^ 0xFF)) << "an untouched page";

    // Without the poisoned byte, a delta is the whole state.
    state[quiet_page] ^= 0xFF;
    board->run_frame();
    board->save_state(state);
    std::vector<uint8_t> whole = saved(*board);
    std::memset(&whole[16], 0, 4);
    std::memset(&state[16], 0, 4);
    EXPECT_TRUE(whole == state);
}

TEST(SaveState, a_delta_whose_tail_grew_is_the_whole_state_in_the_same_buffer) {
    auto board = mini_board(20);
    std::vector<uint8_t> state = saved(*board);
    const uint8_t* buffer = state.data();
    for (int frame = 0; frame < 3; ++frame) {
        board->run_frame();
        // More queued work than the state before held, in every list of the tail.
        board->sound_queue.insert(board->sound_queue.end(), 100 * (frame + 1), uint8_t(frame));
        board->pending_polygon.push_back({uint32_t(frame), 5});
        board->pending_culling_high.push_back({uint32_t(frame), 6});
        board->texture_fifo.insert(board->texture_fifo.end(), 300, 0x1234u + frame);
        const uint64_t before = state.size();
        board->save_state(state);
        ASSERT_GT(state.size(), before) << "frame " << frame;
        EXPECT_EQ(state.data(), buffer) << "frame " << frame << ": the state was not moved to grow";

        std::vector<uint8_t> whole = saved(*board);
        std::memset(&whole[16], 0, 4);  // the stamps at saving differ
        std::vector<uint8_t> delta = state;
        std::memset(&delta[16], 0, 4);
        EXPECT_TRUE(delta == whole) << "frame " << frame;
    }
}

TEST(SaveState, loading_the_state_just_saved_copies_nothing) {
    auto board = mini_board(20);
    board->uploads.clear();
    const std::vector<uint8_t> state = saved(*board);
    const Everything before(*board);
    ASSERT_TRUE(board->load_state(state.data(), state.size()));
    EXPECT_TRUE(Everything(*board) == before) << "no page stamped, no upload added";
    EXPECT_TRUE(board->uploads.empty());
}

TEST(SaveState, a_state_from_before_a_reset_restores_every_differing_page) {
    auto board = mini_board(0);
    std::fill_n(board->texture_ram.begin() + 10 * 2048, 2 * 2048, 0x1234);  // rows 10 and 11
    board->tile_ram[5000] = 0x77;
    const std::vector<uint8_t> state = saved(*board);
    const Everything taken(*board);

    board->reset_memories();
    board->uploads.clear();
    const int uploads = board->upload_count;
    ASSERT_TRUE(board->load_state(state.data(), state.size()));
    EXPECT_EQ(board->texture_ram[10 * 2048], 0x1234);
    EXPECT_EQ(board->tile_ram[5000], 0x77);
    ASSERT_EQ(board->uploads.size(), 1u) << "two restored rows, one rectangle";
    EXPECT_EQ(board->uploads[0], (tk::TextureUpload{0, 10, 2048, 2}));
    EXPECT_EQ(board->upload_count, uploads + 1);
    EXPECT_TRUE(board->textures_loaded);
    EXPECT_EQ(board->regions[tk::region_tile_ram].stamps[1], board->change_stamp) << "a copied page is stamped";
    EXPECT_EQ(board->regions[tk::region_tile_ram].stamps[2], 0u) << "an equal page is not";

    // What a state carries is back: a state saved now has the same bytes.
    std::vector<uint8_t> now = saved(*board);
    EXPECT_EQ(std::memcmp(&now[24], &taken.state[24], fixed - 24), 0);
    EXPECT_EQ(now.size(), taken.state.size());
    EXPECT_EQ(std::memcmp(&now[fixed], &taken.state[fixed], now.size() - fixed), 0);
}

// The board keeps its 24 input bytes interleaved (2 x input + player); the state holds player
// 1's twelve in input order, then player 2's. Each input pressed alone lands on its own byte,
// and comes back from that byte alone.
TEST(SaveState, the_inputs_are_player_1s_twelve_then_player_2s) {
    const char* const names[12] = {"coin",  "start", "test",  "service", "up",    "down",
                                   "left",  "right", "punch", "kick",    "guard", "escape"};
    auto board = mini_board(2);
    std::vector<tk::StateSection> index;
    const std::vector<uint8_t> plain = saved(*board, &index);
    const uint64_t at = section(index, "board") + board_at::inputs;
    for (int player = 0; player < 2; ++player) {
        for (int input = 0; input < 12; ++input) {
            SCOPED_TRACE(testing::Message() << "player " << player + 1 << " " << names[input]);
            std::memset(board->inputs, 0, sizeof board->inputs);
            board->inputs[2 * input + player] = 1;
            const std::vector<uint8_t> state = saved(*board);
            for (int k = 0; k < 24; ++k) EXPECT_EQ(state[at + k], k == 12 * player + input ? 1 : 0) << "byte " << k;

            std::vector<uint8_t> pressed = plain;
            pressed[at + 12 * player + input] = 1;
            std::memset(board->inputs, 0, sizeof board->inputs);
            ASSERT_TRUE(board->load_state(pressed.data(), pressed.size()));
            for (int k = 0; k < 24; ++k)
                EXPECT_EQ(board->inputs[k], k == 2 * input + player ? 1 : 0) << "board input " << k;
        }
    }
}

// A state carries the processor's error flag without its text: a loaded error says where it
// came from instead of the board's own, unrelated message, and a state without one clears it.
TEST(SaveState, an_error_loaded_with_a_state_is_the_saved_states) {
    auto board = mini_board(2);
    std::vector<uint8_t> state = saved(*board);
    ASSERT_EQ(state[fixed + cpu_at::error], 0);
    board->cpu.fail("invalid instruction", 0x12345678);
    ASSERT_NE(std::string(board->cpu.error_text).find("invalid instruction"), std::string::npos);
    state[fixed + cpu_at::error] = 1;
    ASSERT_TRUE(board->load_state(state.data(), state.size()));
    EXPECT_EQ(board->cpu.error, 1);
    EXPECT_STREQ(board->cpu.error_text, "an error in the saved state");

    state[fixed + cpu_at::error] = 0;
    ASSERT_TRUE(board->load_state(state.data(), state.size()));
    EXPECT_EQ(board->cpu.error, 0);
    EXPECT_STREQ(board->cpu.error_text, "");
}

TEST(SaveState, values_out_of_range_are_brought_into_range) {
    auto board = mini_board(5);
    std::vector<tk::StateSection> index;
    std::vector<uint8_t> state = saved(*board, &index);
    const uint64_t b = section(index, "board");
    state[b + board_at::eeprom_address] = 0x7F;
    put32(state, b + board_at::taps + 1, 9);                          // tap 0's value slot
    put32(state, b + board_at::taps + 17, 0);                         // tap 0's shift length
    put32(state, b + board_at::taps + board_at::tap_size + 17, 100);  // tap 1's
    ASSERT_TRUE(board->load_state(state.data(), state.size()));
    EXPECT_EQ(board->eeprom.address, 0x3Fu);
    EXPECT_EQ(board->jtag.taps[0].value_slot, -1);
    EXPECT_EQ(board->jtag.taps[0].shift_length, 1u);
    EXPECT_EQ(board->jtag.taps[1].shift_length, 64u);
}

TEST(SaveState, a_refused_state_leaves_the_board_as_it_was) {
    struct Row {
        const char* what;
        // Damages a state of `board` (with its index); may return a longer or shorter length.
        void (*damage)(tk::Tarsus& board, std::vector<uint8_t>& state, const std::vector<tk::StateSection>& index);
    };
    using Index = std::vector<tk::StateSection>;
    const Row rows[] = {
        {"bad magic", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) { s[0] = 'X'; }},
        {"version 1", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) { put32(s, 4, 1); }},
        {"one byte short of the fixed part", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) { s.resize(fixed - 1); }},
        {"a tail cut short", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) { s.pop_back(); }},
        {"one byte too many", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) { s.push_back(0); }},
        {"the CPU's error flag 2", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) { s[fixed + cpu_at::error] = 2; }},
        {"a condition field of 16", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) { s[fixed + cpu_at::cr + 3] = 16; }},
        {"a PC not on a word", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) { put32(s, fixed + cpu_at::pc, 0x1002); }},
        {"a next PC of 0x800000", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) {
             put32(s, fixed + cpu_at::next_pc, 0x800000);
         }},
        {"a next PC just below the fixed ROM", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) {
             put32(s, fixed + cpu_at::next_pc, 0xFF7FFFFC);
         }},
        {"a time-base divider of 0", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) {
             put32(s, fixed + cpu_at::tb_divider, 0);
         }},
        {"a reservation flag of 2", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) {
             put32(s, fixed + cpu_at::reserve, 2);
         }},
        {"a tick remainder of -1", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) {
             put32(s, fixed + cpu_at::tick_remainder, 0xFFFFFFFF);
         }},
        {"a tick remainder of a whole tick", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) {
             put32(s, fixed + cpu_at::tick_remainder, get32(s, fixed + cpu_at::tb_divider));
         }},
        {"a tick remainder near INT32_MAX", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) {
             put32(s, fixed + cpu_at::tick_remainder, 0x7FFFFFFE);
         }},
        {"cycles left above the time base's base", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) {
             put32(s, fixed + cpu_at::tb_base, 5);
             put32(s, fixed + cpu_at::dec_base, 9);
             put32(s, fixed + cpu_at::cycles_left, 6);
         }},
        {"a decrementer base 2^31 cycles past cycles left", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) {
             put32(s, fixed + cpu_at::dec_base, 0x7FFFFFFF);
             put32(s, fixed + cpu_at::cycles_left, 0xFFFFFFFF);
         }},
        {"cycles left of INT32_MIN", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index&) {
             put32(s, fixed + cpu_at::cycles_left, 0x80000000);
         }},
        {"the EEPROM's command phase 2", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             s[section(i, "board") + board_at::eeprom_command_phase] = 2;
         }},
        {"a TAP's has-id 2", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             s[section(i, "board") + board_at::taps + 3 * board_at::tap_size] = 2;
         }},
        {"a JTAG state of 16", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             put32(s, section(i, "board") + board_at::jtag_state, 16);
         }},
        {"the JTAG clock 2", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             s[section(i, "board") + board_at::jtag_last_tck] = 2;
         }},
        {"the 53C810 halted 2", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             s[section(i, "board") + board_at::scsi_halted] = 2;
         }},
        {"an input byte of 2", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             s[section(i, "board") + board_at::inputs + 23] = 2;
         }},
        {"frame done 2", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             s[section(i, "board") + board_at::frame_done] = 2;
         }},
        {"more sound bytes than the state holds", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             put64(s, section(i, "board") + board_at::sound_count, 1u << 20);
         }},
        {"65,537 sound bytes", [](tk::Tarsus& b, std::vector<uint8_t>& s, const Index&) {
             b.sound_queue.assign(65537, 0x42);
             b.save_state(s);
             b.sound_queue.clear();
         }},
        {"the tile flag 2", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             s[section(i, "tile generator") + 256] = 2;
         }},
        {"the chipset's status 2", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             s[section(i, "chip3d") + chip3d_at::status] = 2;
         }},
        {"the status seen 2", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             s[section(i, "chip3d") + chip3d_at::status_seen] = 2;
         }},
        {"FIFO pending 2", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             s[section(i, "chip3d") + chip3d_at::fifo_pending] = 2;
         }},
        {"more deferred writes than allowed", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             put64(s, section(i, "chip3d") + chip3d_at::culling_high_count, 16777217);
         }},
        {"more deferred writes than the state holds", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             const uint64_t at = chip3d_lists(s, i).polygon;
             put64(s, at, get64(s, at) + (s.size() - at) / 8);
         }},
        {"a deferred write past culling RAM (high)", [](tk::Tarsus& b, std::vector<uint8_t>& s, const Index&) {
             b.pending_culling_high.push_back({0x4FFFF, 1});
             std::vector<tk::StateSection> index;
             b.save_state(s, &index);
             b.pending_culling_high.pop_back();
             put32(s, chip3d_lists(s, index).polygon - 8, 0x50000);  // the last entry's index
         }},
        {"a deferred write past polygon RAM", [](tk::Tarsus& b, std::vector<uint8_t>& s, const Index&) {
             b.pending_polygon.push_back({0xFFFFF, 1});
             std::vector<tk::StateSection> index;
             b.save_state(s, &index);
             b.pending_polygon.pop_back();
             put32(s, chip3d_lists(s, index).fifo - 8, 0x100000);
         }},
        {"more FIFO words than the state holds", [](tk::Tarsus&, std::vector<uint8_t>& s, const Index& i) {
             const uint64_t at = chip3d_lists(s, i).fifo;
             put64(s, at, get64(s, at) + 1);
         }},
        {"a FIFO over 1 MB", [](tk::Tarsus& b, std::vector<uint8_t>& s, const Index&) {
             b.texture_fifo.assign(0x40001, 7);
             b.save_state(s);
             b.texture_fifo.clear();
         }},
    };
    auto board = mini_board(12);
    for (const Row& row : rows) {
        std::vector<tk::StateSection> index;
        std::vector<uint8_t> state = saved(*board, &index);
        board->run_frame();  // the board moves on: a load would change it
        row.damage(*board, state, index);
        const Everything before(*board);
        EXPECT_FALSE(board->load_state(state.data(), state.size())) << row.what;
        EXPECT_TRUE(Everything(*board) == before) << row.what;
    }
    std::vector<uint8_t> state = saved(*board);
    EXPECT_FALSE(board->load_state(nullptr, state.size()));
    tk::Tarsus unloaded;
    EXPECT_FALSE(unloaded.load_state(state.data(), state.size())) << "an unloaded board takes no state";
}

// A whole state of the mini game after 120 frames, saved by an earlier build (from a board as
// mini_board(120) makes it, then gzip -9) and kept beside the tests: states written before a
// change of the board's code must load after it.
std::vector<uint8_t> kept_state(std::string& error) {
    const std::filesystem::path path = std::filesystem::path(QZ3_BOARD_STATES_DIR) / "mini_game_frame120.state.gz";
    std::vector<uint8_t> bytes;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open " + path.string();
        return bytes;
    }
    uint8_t chunk[65536];
    int n;
    while ((n = gzread(file, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    if (n < 0) error = "cannot read " + path.string();
    gzclose(file);
    return bytes;
}

TEST(SaveState, a_state_kept_from_an_earlier_build_loads_and_runs_on) {
    std::string error;
    const std::vector<uint8_t> kept = kept_state(error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_GT(kept.size(), fixed);

    auto board = mini_board(0);
    ASSERT_TRUE(board->load_state(kept.data(), kept.size()));
    EXPECT_EQ(board->frame_count, 120u);
    // Read and written again, every byte after the header (whose session is another) comes back.
    const std::vector<uint8_t> again = saved(*board);
    ASSERT_EQ(again.size(), kept.size());
    EXPECT_EQ(std::memcmp(&again[24], &kept[24], kept.size() - 24), 0);

    // The frame after it is the one a fresh run makes (when the mini game's program has changed,
    // this part fails: keep a state of the new program then).
    auto fresh = mini_board(120);
    board->run_frame();
    fresh->run_frame();
    const std::vector<uint8_t> next = saved(*board), expected = saved(*fresh);
    ASSERT_EQ(next.size(), expected.size());
    EXPECT_EQ(std::memcmp(&next[24], &expected[24], next.size() - 24), 0);
}

}  // namespace
}  // namespace boardtest
