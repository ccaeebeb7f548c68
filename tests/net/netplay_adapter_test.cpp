// The game adapter on the netplay game, dudodiiled: starting from the host's blob, equal states
// on two boards, rollbacks that re-run identically, blobs and states it refuses without a trace;
// the blob's layout, the ROM identity with the patches in and out; and the sound of each frame
// under rollback.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/games.h"
#include "cpu/ppcrec/rec.h"
#include "net/adapter.h"
#include "net/host_settings.h"
#include "net/input_word.h"
#include "net/state_hash.h"
#include "tests/board/mini_game/mini_game.h"
#include "tests/net/netplay_game/netplay_game.h"
#include "tests/support/files.h"

namespace {

using qz3net::Adapter;

// A board with the netplay game, its dudodiiler and an adapter whose hooks count their calls.
struct NetBoard {
    tk::Tarsus board;
    ppcrec::Rec rec;
    std::unique_ptr<Adapter> adapter;
    int waits = 0, resets = 0, compiles = 0;
    std::vector<uint32_t> progress;
    std::string error;

    explicit NetBoard(const tk::GameDesc* desc = nullptr) {
        if (!qz3test::load_netplay_game(board, error)) return;
        if (desc != nullptr) board.desc = desc;
        adapter = std::make_unique<Adapter>(board);
        adapter->wait_idle = [this] { ++waits; };
        adapter->reset_av = [this] { ++resets; };
        adapter->boot_progress = [this](uint32_t i) { progress.push_back(i); };
        adapter->dudodiile = [this] {
            ++compiles;
            if (rec.compile(board.cpu, board.code_image(), board.desc->entries, board.desc->entry_count, nullptr))
                board.cpu.rec = &rec;
        };
    }
    bool ok() const { return adapter != nullptr; }

    // The state without the board's header, which differs between boards and saves.
    std::vector<uint8_t> body() {
        std::vector<uint8_t> state;
        adapter->save(state);
        return std::vector<uint8_t>(state.begin() + tk::state_header_size, state.end());
    }
    // The body's hash, saved into a buffer kept for the next call rather than copied out.
    uint64_t hash() {
        adapter->save(saved);
        return body_hash(saved);
    }
    static uint64_t body_hash(const std::vector<uint8_t>& state) {
        return qznet::state_hash(state.data() + tk::state_header_size, state.size() - tk::state_header_size);
    }
    std::vector<uint8_t> saved;
    void steps(const std::vector<std::pair<uint16_t, uint16_t>>& inputs, bool replaying = false) {
        for (auto [p1, p2] : inputs) {
            const uint16_t pair[2] = {p1, p2};
            adapter->step(pair, replaying);
        }
    }
};

std::vector<std::pair<uint16_t, uint16_t>> random_inputs(uint32_t seed, int frames) {
    std::mt19937 rng(seed);
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (int i = 0; i < frames; ++i) out.push_back({uint16_t(rng() & 0x3FF), uint16_t(rng() & 0x3FF)});
    return out;
}

std::vector<uint8_t> sample_blob(NetBoard& host) {
    host.board.backup[100] = 0x5C;
    host.board.eeprom.contents[3] = 0x1234;
    return qz3net::host_settings(*host.adapter);
}

TEST(GameAdapter, two_boards_from_one_blob_keep_equal_states) {
    NetBoard a, b;
    ASSERT_TRUE(a.ok() && b.ok()) << a.error << b.error;
    const std::vector<uint8_t> blob = sample_blob(a);
    ASSERT_EQ(blob.size(), qz3net::blob_size);
    a.adapter->hash_every = 50;
    b.adapter->hash_every = 50;
    ASSERT_TRUE(a.adapter->start(blob));
    ASSERT_TRUE(b.adapter->start(blob));
    EXPECT_EQ(b.compiles, 1);
    EXPECT_NE(b.board.cpu.rec, nullptr);
    EXPECT_EQ(b.resets, 1);
    EXPECT_EQ(b.progress, (std::vector<uint32_t>{59}));  // the 60 boot frames
    EXPECT_EQ(b.board.backup[100], 0x5C);
    EXPECT_EQ(b.board.eeprom.contents[3], 0x1234);
    EXPECT_EQ(qz3test::ram_word(b.board, qz3test::netplay_ram::versus_count), blob[qz3net::blob_versus_at] & 15u);
    EXPECT_EQ(b.adapter->frame, 0u);
    EXPECT_EQ(a.hash(), b.hash());

    const auto inputs = random_inputs(1, 300);
    for (int i = 0; i < 300; i += 30) {
        const std::vector<std::pair<uint16_t, uint16_t>> some(inputs.begin() + i, inputs.begin() + i + 30);
        a.steps(some);
        b.steps(some);
        ASSERT_EQ(a.hash(), b.hash()) << "after frame " << i + 30;
    }
    EXPECT_EQ(a.adapter->hashes.size(), 6u);
    EXPECT_EQ(a.adapter->hashes, b.adapter->hashes);

    // The inputs shape the state: another player 2 makes another game.
    NetBoard c;
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.adapter->start(blob));
    auto other = inputs;
    other[150].second ^= qz3net::input_punch;
    c.steps(other);
    EXPECT_NE(c.hash(), a.hash());
}

TEST(GameAdapter, the_game_sees_each_players_word) {
    NetBoard n;
    ASSERT_TRUE(n.ok()) << n.error;
    ASSERT_TRUE(n.adapter->start(qz3net::host_settings(*n.adapter)));
    // Ports 8 and 12 are active low: punch bit 0, kick 1, guard 2, escape 3, down 4, up 5,
    // right 6, left 7.
    n.steps({{qz3net::input_punch | qz3net::input_up, qz3net::input_left}});
    const uint32_t ports = qz3test::ram_word(n.board, qz3test::netplay_ram::ports);
    EXPECT_EQ(ports & 0xFF, 0xFFu & ~(0x01u | 0x20u));
    EXPECT_EQ((ports >> 8) & 0xFF, 0xFFu & ~0x80u);
}

TEST(GameAdapter, a_seven_frame_rollback_reruns_identically) {
    NetBoard n;
    ASSERT_TRUE(n.ok()) << n.error;
    ASSERT_TRUE(n.adapter->start(qz3net::host_settings(*n.adapter)));
    n.steps(random_inputs(2, 20));

    // Saves into slots the way the session's ring does: the same vectors, delta after delta.
    std::vector<std::vector<uint8_t>> ring(9);
    for (auto& slot : ring) n.adapter->save(slot);
    const auto guessed = random_inputs(3, 7), real = random_inputs(4, 7);
    // The hash of the state before each frame: copies of the states themselves would cost a
    // state's worth of page faults each.
    auto run = [&](const std::vector<std::pair<uint16_t, uint16_t>>& inputs, bool replaying) {
        std::vector<uint64_t> states;
        for (size_t i = 0; i < inputs.size(); ++i) {
            n.adapter->save(ring[i]);
            states.push_back(NetBoard::body_hash(ring[i]));
            n.steps({inputs[i]}, replaying);
        }
        return states;
    };
    const uint32_t start_frame = n.adapter->frame;
    const auto first = run(real, false);
    const uint64_t real_hash = n.hash();
    const std::vector<uint8_t> start_state = ring[0];

    ASSERT_TRUE(n.adapter->load(start_state));
    EXPECT_EQ(n.adapter->frame, start_frame);
    run(guessed, true);
    EXPECT_NE(n.hash(), real_hash);

    ASSERT_TRUE(n.adapter->load(ring[0]));
    const auto again = run(real, true);
    EXPECT_EQ(n.hash(), real_hash);
    EXPECT_EQ(n.adapter->frame, start_frame + 7);
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], again[i]) << "the state before frame " << i;
}

TEST(GameAdapter, refused_blobs_change_nothing) {
    NetBoard n;
    ASSERT_TRUE(n.ok()) << n.error;
    ASSERT_TRUE(n.adapter->start(qz3net::host_settings(*n.adapter)));
    n.steps(random_inputs(5, 10));
    const std::vector<uint8_t> before = n.body();
    const uint32_t frame = n.adapter->frame;

    const std::vector<uint8_t> plain = qz3net::host_settings(*n.adapter);
    n.adapter->expect_tail = true;
    const std::vector<uint8_t> tailed = qz3net::host_settings(*n.adapter);
    n.adapter->expect_tail = false;
    ASSERT_EQ(tailed.size(), qz3net::blob_size_with_tail);
    auto changed = [](std::vector<uint8_t> blob, size_t at, uint8_t value) {
        blob[at] = value;
        return blob;
    };
    struct Row {
        const char* what;
        std::vector<uint8_t> blob;
        bool tail, patches_on, mismatch;
    };
    const size_t t = qz3net::blob_tail_at;
    const Row rows[] = {
        {"a byte short", std::vector<uint8_t>(plain.begin(), plain.end() - 1), false, false, false},
        {"a byte long", changed(tailed, 0, 'Q'), false, false, false},
        {"another magic", changed(plain, 3, 'X'), false, false, false},
        {"tail expected, none", plain, true, false, false},
        {"tail expected, no QZ3H", changed(tailed, t + 3, 'h'), true, false, false},
        {"tail's fifth byte not 1", changed(tailed, t + 4, 2), true, false, false},
        {"stage byte 2", changed(tailed, t + 5, 2), true, false, false},
        {"Ostrel byte 2", changed(tailed, t + 6, 2), true, false, false},
        {"Ostrel on, not here", changed(tailed, t + 6, 1), true, false, true},
        {"Ostrel on both sides, no patch table", changed(tailed, t + 6, 1), true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int waits = n.waits, resets = n.resets;
        n.adapter->expect_tail = row.tail;
        n.adapter->patches_on = row.patches_on;
        EXPECT_FALSE(n.adapter->start(row.blob));
        EXPECT_EQ(n.adapter->patches_mismatch, row.mismatch);
        EXPECT_EQ(n.resets, resets);
        EXPECT_EQ(n.waits, waits);
        EXPECT_EQ(n.adapter->frame, frame);
        EXPECT_TRUE(n.body() == before);
    }
}

TEST(GameAdapter, refused_states_change_neither_the_board_nor_the_frame) {
    NetBoard n;
    ASSERT_TRUE(n.ok()) << n.error;
    ASSERT_TRUE(n.adapter->start(qz3net::host_settings(*n.adapter)));
    n.steps(random_inputs(6, 12));
    std::vector<uint8_t> good;
    n.adapter->save(good);
    n.steps(random_inputs(7, 25));
    const std::vector<uint8_t> before = n.body();
    ASSERT_EQ(n.adapter->frame, 37u);

    auto changed = [](std::vector<uint8_t> state, size_t at, uint8_t value) {
        state[at] = value;
        return state;
    };
    struct Row {
        const char* what;
        std::vector<uint8_t> state;
    };
    const Row rows[] = {
        {"three bytes", {1, 2, 3}},
        {"a byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},  // its last 4 bytes are no frame
        {"another magic", changed(good, 0, 'X')},
        {"another version", changed(good, 4, 9)},
        {"just the frame", std::vector<uint8_t>(good.end() - 4, good.end())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(n.adapter->load(row.state));
        EXPECT_EQ(n.adapter->frame, 37u);
        EXPECT_TRUE(n.body() == before);
    }
    ASSERT_TRUE(n.adapter->load(good));
    EXPECT_EQ(n.adapter->frame, 12u);
}

TEST(GameAdapter, load_at_takes_a_state_only_as_its_own_frame) {
    NetBoard n;
    ASSERT_TRUE(n.ok()) << n.error;
    ASSERT_TRUE(n.adapter->start(qz3net::host_settings(*n.adapter)));
    n.steps(random_inputs(8, 40));
    std::vector<uint8_t> at40;
    n.adapter->save(at40);
    n.steps(random_inputs(9, 5));
    n.adapter->hashes[10] = 1;
    const std::vector<uint8_t> at45 = n.body();

    EXPECT_FALSE(n.adapter->load_at(at40, {}, 41));
    EXPECT_EQ(n.adapter->frame, 45u);
    EXPECT_TRUE(n.body() == at45);
    EXPECT_FALSE(n.adapter->load_at(std::vector<uint8_t>(at40.begin(), at40.begin() + 1000), {}, 40));
    EXPECT_EQ(n.adapter->frame, 45u);

    ASSERT_TRUE(n.adapter->load_at(at40, {1, 2}, 40));
    EXPECT_EQ(n.adapter->frame, 40u);
    EXPECT_EQ(n.adapter->sound_cursor, 40u);
    EXPECT_TRUE(n.adapter->hashes.empty());
    EXPECT_EQ(n.adapter->history_base, 40);
}

uint32_t fnv1a(const std::string& text) {
    uint32_t h = 0x811c9dc5u;
    for (unsigned char c : text) h = (h ^ c) * 0x01000193u;
    return h;
}

TEST(GameAdapter, identity_offsets_and_bounds) {
    tk::Tarsus board;
    board.desc = &tk::qz3_game;
    Adapter adapter(board);
    EXPECT_EQ(adapter.format_id(), fnv1a("qz3|v0.1.7-online-preview|qz3|2|8388608|131072|8"));
    board.desc = &tk::qz3tm_game;
    EXPECT_NE(adapter.format_id(), 0u);

    const std::pair<uint32_t, size_t> offsets[] = {{0, 24}, {499, 24}, {500, 25}, {100000, 25}};
    for (auto [frame, offset] : offsets) {
        adapter.frame = frame;
        EXPECT_EQ(adapter.hash_offset(), 24u);
        adapter.test_desync_frame = 500;
        EXPECT_EQ(adapter.hash_offset(), offset) << frame;
        adapter.test_desync_frame = 0;
    }
    EXPECT_EQ(adapter.state_bounds().min, tk::state_fixed_size + 4);
    EXPECT_EQ(adapter.state_bounds().max, tk::state_fixed_size + 4 + 0x2000000);
    std::vector<uint8_t> extra = {1, 2, 3};
    adapter.snapshot_extra(7, extra);
    EXPECT_TRUE(extra.empty());

    NetBoard n;
    ASSERT_TRUE(n.ok()) << n.error;
    n.adapter->frame = 500;
    std::vector<uint8_t> state;
    n.adapter->save(state);
    EXPECT_EQ(std::vector<uint8_t>(state.end() - 4, state.end()), (std::vector<uint8_t>{0xF4, 0x01, 0, 0}));
    n.adapter->frame = 3;
    ASSERT_TRUE(n.adapter->load(state));
    EXPECT_EQ(n.adapter->frame, 500u);
}

TEST(HostSettings, the_blob_from_the_boards_settings) {
    const uint32_t rounds_at = qz3net::blob_backup_at + 0x1E000 + 3;
    const uint32_t team_at = qz3net::blob_backup_at + 0x1E000 + 35;
    struct Row {
        const tk::GameDesc* game;
        uint8_t rounds, team;
        int32_t spare;
        bool tail;
        uint8_t blob_rounds, blob_team;
    };
    const Row rows[] = {
        {&tk::qz3_game, 1, 0, -1, false, 1, 0},  {&tk::qz3_game, 4, 0, -1, false, 3, 0},
        {&tk::qz3_game, 2, 0, -1, true, 3, 0},   {&tk::qz3_game, 6, 0, -1, false, 6, 0},
        {&tk::qz3tm_game, 1, 1, 0, false, 3, 0},  // three a side never plays one round
        {&tk::qz3tm_game, 1, 0, 1, false, 1, 1}, {&tk::qz3tm_game, 1, 0, -1, false, 3, 0},
        {&tk::qz3_game, 1, 0, 0, false, 1, 0},  // the base game has no team byte
    };
    for (const Row& row : rows) {
        tk::Tarsus board;
        board.desc = row.game;
        board.backup.assign(tk::backup_size, 0);
        board.backup[0x1E000 + 3] = row.rounds;
        board.backup[0x1E000 + 35] = row.team;
        board.eeprom.contents[0] = 0xBEEF;
        Adapter adapter(board);
        adapter.spare = row.spare;
        adapter.expect_tail = row.tail;
        adapter.terms_flag = 1;
        adapter.patches_on = false;
        const std::vector<uint8_t> blob = qz3net::host_settings(adapter);
        SCOPED_TRACE(std::string(row.game->id) + " rounds " + std::to_string(row.rounds));
        ASSERT_EQ(blob.size(), row.tail ? tk::backup_size + 141 : tk::backup_size + 133);
        EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "QZ3B");
        EXPECT_EQ(blob[rounds_at], row.blob_rounds);
        EXPECT_EQ(blob[team_at], row.blob_team);
        EXPECT_EQ(blob[qz3net::blob_eeprom_at], 0xEF);
        EXPECT_EQ(blob[qz3net::blob_eeprom_at + 1], 0xBE);
        EXPECT_LE(blob[qz3net::blob_versus_at], 15);
        if (row.tail) {
            EXPECT_EQ(std::vector<uint8_t>(blob.end() - 8, blob.end()),
                      (std::vector<uint8_t>{'Q', 'Z', '3', 'H', 1, 1, 0, 0}));
        }
    }
}

TEST(HostSettings, test_rounds_from_the_environment_text) {
    const std::pair<const char*, int> rows[] = {{nullptr, 3}, {"9", 5}, {"4", 4}, {"0", 1},
                                                {"-2", 1},    {"x", 1}, {"1", 1}};
    for (auto [text, rounds] : rows) EXPECT_EQ(qz3net::test_vs_rounds(text), rounds) << (text ? text : "unset");
}

TEST(HostSettings, versus_count_and_seed_go_to_their_words) {
    NetBoard n;
    ASSERT_TRUE(n.ok()) << n.error;
    qz3net::set_versus_count(n.board, 9);
    qz3net::set_game_seed(n.board, 0x12345678);
    EXPECT_EQ(qz3test::ram_word(n.board, qz3test::netplay_ram::versus_count), 9u);
    EXPECT_EQ(qz3test::ram_word(n.board, qz3test::netplay_ram::seed), 0x12345678u);

    // The versus-count byte of the blob, its low four bits.
    std::vector<uint8_t> blob = qz3net::host_settings(*n.adapter);
    blob[qz3net::blob_versus_at] = 0x37;
    ASSERT_TRUE(n.adapter->start(blob));
    EXPECT_EQ(qz3test::ram_word(n.board, qz3test::netplay_ram::versus_count), 7u);

    // A description without the words: nothing is written.
    tk::Tarsus mini;
    ASSERT_TRUE(qz3test::load_mini_game(mini, n.error)) << n.error;
    const std::vector<uint8_t> ram = mini.ram;
    qz3net::set_versus_count(mini, 9);
    qz3net::set_game_seed(mini, 9);
    EXPECT_TRUE(mini.ram == ram);
}

// The netplay game with a FREE PLAY patch and a patch table over unused words of its code.
constexpr uint32_t patched_at = 0x3074;
const tk::PatchCheck patch_checks[] = {{0x3070, 0xAABBCCDD}};
const tk::PatchWord patch_words[] = {{patched_at, 0x01020304, 0x05060708}};
const tk::PatchTable patch_table = {
    patch_checks, 1, patch_words, 1, nullptr, 0, 0x200000, 0x200100, 0, 0, 0, 0, 1,
};
tk::GameDesc patched_desc() {
    tk::GameDesc desc = qz3test::netplay_game;
    desc.press_start_text = 0x3000;
    desc.free_play_text = 0x3020;
    desc.credit_text = 0x3040;
    desc.free_play_check_at = 0x3060;
    desc.free_play_check_word = 0x11223344;
    desc.free_play_call_at = 0x3064;
    desc.free_play_call_word = 0x48000001;
    desc.patch_table = &patch_table;
    return desc;
}
const tk::GameDesc patched_game = patched_desc();

void write_code(tk::Tarsus& board, uint32_t offset, const void* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i)
        board.fixed_rom[(board.desc->code_offset + offset + i) ^ 3] = static_cast<const uint8_t*>(bytes)[i];
}
void write_code_word(tk::Tarsus& board, uint32_t offset, uint32_t word) {
    const uint8_t b[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
    write_code(board, offset, b, 4);
}

TEST(RomIdentity, the_same_with_the_patches_in_or_out_and_leaves_them) {
    NetBoard n(&patched_game);
    ASSERT_TRUE(n.ok()) << n.error;
    write_code(n.board, 0x3000, "PRESS START BUTTON   ", 21);
    write_code(n.board, 0x3020, "     FREE PLAY       ", 21);
    write_code(n.board, 0x3040, "CREDIT", 6);
    write_code_word(n.board, 0x3060, 0x11223344);
    write_code_word(n.board, 0x3064, 0x48000001);
    write_code_word(n.board, 0x3070, 0xAABBCCDD);
    write_code_word(n.board, patched_at, 0x01020304);
    const uint64_t plain = qz3net::rom_hash(n.board);

    ASSERT_EQ(n.board.patch_free_play(), 2u);
    ASSERT_EQ(n.board.apply_patches(true, false, false), 1u);
    n.board.ram[0x200010] = 0x77;  // in the patch table's RAM range
    const std::vector<uint8_t> rom = n.board.fixed_rom;
    EXPECT_EQ(qz3net::rom_hash(n.board), plain);
    EXPECT_TRUE(n.board.fixed_rom == rom);  // still patched
    EXPECT_EQ(n.board.free_play_undo.size(), 2u);
    EXPECT_EQ(n.board.patches.size(), 1u);
    EXPECT_EQ(n.board.ram[0x200010], 0x77);

    n.board.samples[12345] ^= 1;
    EXPECT_NE(qz3net::rom_hash(n.board), plain);
    n.board.samples[12345] ^= 1;

    // A match with the patch table: the start applies it, and takes it out again without.
    n.adapter->patches_on = true;
    n.adapter->expect_tail = true;
    std::vector<uint8_t> blob = qz3net::host_settings(*n.adapter);
    ASSERT_TRUE(n.adapter->start(blob));
    EXPECT_EQ(n.board.patches.size(), 1u);
    EXPECT_EQ(n.board.free_play_undo.size(), 2u);
    n.adapter->patches_on = false;
    n.adapter->expect_tail = false;
    ASSERT_TRUE(n.adapter->start(qz3net::host_settings(*n.adapter)));
    EXPECT_TRUE(n.board.patches.empty());
    EXPECT_EQ(qz3net::rom_hash(n.board), plain);
}

// A set loaded from its zip brings the load's map of the ROM pages that hold data to the board,
// and the identity skips the pages left out: garbage there changes nothing, while the same board
// without the map reads every page and gives the same value once the garbage is gone.
TEST(RomIdentity, a_loaded_set_is_hashed_without_reading_the_pages_no_file_wrote) {
    qz3test::TempDir dir;
    std::string error;
    ASSERT_TRUE(qz3test::write_netplay_game_zip(dir / "mini-net.zip", error)) << error;
    tk::Tarsus board;
    board.desc = &qz3test::netplay_game;
    ASSERT_TRUE(board.load((dir / "mini-net.zip").string(), error)) << error;
    ASSERT_TRUE(board.banked_rom_pages.known() && board.vrom_pages.known());
    const uint64_t loaded = qz3net::rom_hash(board);

    uint8_t* video = reinterpret_cast<uint8_t*>(board.vrom.data());
    const uint64_t page = tk::WrittenPages::page;
    uint64_t video_page = 0;
    while (board.vrom_pages.may_hold_data(video_page)) ++video_page;
    ASSERT_FALSE(board.banked_rom_pages.may_hold_data(0)) << "the set has no banked ROM file";
    ASSERT_TRUE(board.vrom_pages.may_hold_data(0)) << "the set's textures are at the video ROM's start";
    board.banked_rom[100] = 0x5A;
    video[video_page * page + 100] = 0x5A;
    EXPECT_EQ(qz3net::rom_hash(board), loaded);

    board.banked_rom_pages = {};
    board.vrom_pages = {};
    EXPECT_NE(qz3net::rom_hash(board), loaded);
    board.banked_rom[100] = 0;
    video[video_page * page + 100] = 0;
    EXPECT_EQ(qz3net::rom_hash(board), loaded);
}

// --- the sound of each frame -------------------------------------------------------------------

const std::vector<uint8_t> E1 = {0xA0, 0x11, 0x01}, E2 = {0xA0, 0x12, 0x02}, M = {0xA0, 0x20, 0x01};

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct SoundRun {
    tk::Tarsus board;
    Adapter adapter{board};
    int32_t confirmed = -1;
    SoundRun() {
        adapter.pending_inputs = [this] { return confirmed; };
    }
    // Runs frame `frame` making `bytes`, with the inputs of frames below `c` final.
    std::vector<uint8_t> frame(uint32_t f, const std::vector<uint8_t>& bytes, int32_t c) {
        adapter.frame = f;
        confirmed = c;
        board.sound_queue.assign(bytes.begin(), bytes.end());
        std::vector<uint8_t> out;
        qz3net::read_game_events(adapter, out);
        EXPECT_TRUE(adapter.events_taken);
        EXPECT_TRUE(board.sound_queue.empty());
        return out;
    }
};

TEST(MatchSound, outside_a_match_every_frame_plays_as_it_is) {
    SoundRun run;
    run.adapter.pending_inputs = nullptr;
    EXPECT_EQ(run.frame(0, cat({E1, M}), 0), cat({E1, M}));
    EXPECT_EQ(run.frame(1, {0xA0, 0x11}, 0), (std::vector<uint8_t>{0xA0, 0x11}));  // not whole records: raw
    run.adapter.pending_inputs = [] { return -1; };
    EXPECT_EQ(run.frame(2, E2, 0), E2);
    EXPECT_EQ(run.adapter.sound_cursor, 3u);
}

TEST(MatchSound, guesses_and_rollbacks_are_heard_once) {
    struct Step {
        uint32_t frame;
        std::vector<uint8_t> bytes;
        int32_t confirmed;
        std::vector<uint8_t> heard;
    };
    struct Scenario {
        const char* what;
        std::vector<Step> steps;
        uint64_t late, unmade, held, behind;
    };
    const Scenario scenarios[] = {
        {"an effect guessed right is not heard again",
         {{5, E1, 5, E1}, {6, {}, 5, {}}, {5, E1, 7, {}}, {6, E2, 7, E2}},
         1,
         0,
         0,
         0},
        {"the final run makes the guessed effect two frames later",
         {{5, E1, 5, E1}, {6, {}, 5, {}}, {7, {}, 5, {}}, {5, {}, 8, {}}, {6, {}, 8, {}}, {7, E1, 8, {}}},
         0,
         0,
         0,
         0},
        {"a guess never made is counted when the frame four after it settles",
         {{2, E1, 2, E1}, {2, {}, 3, {}}, {3, {}, 4, {}}, {4, {}, 5, {}}, {5, {}, 6, {}}, {6, {}, 7, {}}},
         0,
         1,
         0,
         0},
        {"music waits for its inputs, and effects behind it",
         {{3, M, 3, {}}, {4, E1, 3, {}}, {3, cat({M, E2}), 5, cat({M, E2})}, {4, E1, 5, E1}},
         2,
         0,
         1,
         1},
        {"bytes that are no records wait like music and come raw",
         {{0, {0xA0, 0x11}, 0, {}}, {1, {}, 1, {0xA0, 0x11}}},
         0,
         0,
         1,
         0},
        {"a rollback's re-runs are silent until they settle",
         {{0, E1, 0, E1}, {1, E2, 0, E2}, {0, E1, 0, {}}, {1, E2, 0, {}}, {2, {}, 3, {}}},
         0,
         0,
         0,
         0},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        SoundRun run;
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step& step = s.steps[i];
            EXPECT_EQ(run.frame(step.frame, step.bytes, step.confirmed), step.heard) << "step " << i;
        }
        EXPECT_EQ(run.adapter.effects_late, s.late);
        EXPECT_EQ(run.adapter.guesses_unmade, s.unmade);
        EXPECT_EQ(run.adapter.music_held, s.held);
        EXPECT_EQ(run.adapter.effects_behind, s.behind);
    }
}

TEST(MatchSound, records_are_kept_for_eight_settled_frames) {
    SoundRun run;
    for (uint32_t f = 0; f < 30; ++f) run.frame(f, E1, int32_t(f));
    ASSERT_FALSE(run.adapter.sound_frames.empty());
    EXPECT_GE(run.adapter.sound_frames.begin()->first + 8, run.adapter.sound_cursor);
    EXPECT_LE(run.adapter.sound_frames.size(), 10u);
}

TEST(MatchSound, step_hands_the_sound_on_by_its_switch) {
    NetBoard n;
    ASSERT_TRUE(n.ok()) << n.error;
    ASSERT_TRUE(n.adapter->start(qz3net::host_settings(*n.adapter)));
    std::vector<std::vector<uint8_t>> collected, queued;
    n.adapter->collect_sound = [&](const std::vector<uint8_t>& b) { collected.push_back(b); };
    n.adapter->queue_sound = [&](const std::vector<uint8_t>& b) { queued.push_back(b); };
    std::vector<uint32_t> done;
    n.adapter->frame_done = [&](uint32_t f) { done.push_back(f); };
    // The game sends an effect while a punch is held.
    n.steps({{qz3net::input_punch, 0}, {0, 0}, {0, 0}});
    ASSERT_EQ(collected.size(), 1u);  // only frames with sound
    EXPECT_EQ(collected[0].size(), 3u);
    EXPECT_EQ(collected[0][0], 0xA0);
    EXPECT_EQ(collected[0][1], 0x11);
    n.adapter->sound_to_queue = true;
    n.steps({{0, 0}, {0, qz3net::input_punch}});
    EXPECT_EQ(queued.size(), 2u);  // every frame, also a silent one
    EXPECT_TRUE(queued[0].empty());
    EXPECT_EQ(queued[1].size(), 3u);
    EXPECT_EQ(done, (std::vector<uint32_t>{0, 1, 2, 3, 4}));

    // A frame runner that takes the sound itself: step leaves it alone.
    int runs = 0;
    n.adapter->run_frame = [&](bool replaying, const uint8_t* bytes, const uint16_t* inputs) {
        ++runs;
        EXPECT_TRUE(replaying);
        EXPECT_EQ(bytes[2 * 8 + 1], 1);  // player 2's punch byte
        EXPECT_EQ(inputs[1], qz3net::input_punch);
        std::vector<uint8_t> out;
        qz3net::read_game_events(*n.adapter, out);
    };
    n.steps({{0, qz3net::input_punch}}, true);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queued.size(), 2u);
}

}  // namespace
