// The kept-fills file: damaged files, round trips, writers in quick succession, failed writes, and
// fills made on their own threads, kept and read back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <thread>

#include "extras/fill_result.h"
#include "extras/fill_solver.h"
#include "extras/select_fill.h"
#include "tests/extras/select_screens.h"

// The largest allocation asked for while `watching` is set: a damaged length must never reach
// an allocation. The replaced operators pair malloc with free, which the compiler cannot see.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};
}  // namespace

void* operator new(size_t n) {
    if (watching.load(std::memory_order_relaxed) && n > largest.load(std::memory_order_relaxed)) largest.store(n);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using wide_select::FillResult;
using wide_select::KeptFill;

namespace fs = std::filesystem;

// A small well-formed fill of `columns` columns.
std::shared_ptr<FillResult> small_fill(uint32_t columns, int seed, bool with_base = true) {
    auto r = std::make_shared<FillResult>();
    r->columns = columns;
    const size_t cells = size_t(columns + 8) * 384;
    for (wide_select::FillSide& s : r->side) {
        s.pixels.assign(cells * 3, int16_t(seed));
        s.mask.assign(cells, 1);
        s.edge_width.assign(384, 4);
        s.edge_colour.assign(1152, int16_t(seed + 1));
        if (with_base) {
            s.edge_base.assign(1152, 1.5f * seed);
            s.edge_slope.assign(1152, -0.25f);
        }
    }
    r->masked_rows.assign(384, 0);
    r->ramp = 96;
    r->mean_light = 100 + seed;
    r->has_background = true;
    return r;
}

std::vector<uint8_t> file_of(std::vector<KeptFill> fills) { return wide_select::kept_file_bytes(fills); }

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Offsets inside the file of two fills of 2 columns each (header 24 bytes).
constexpr size_t header = 24;
constexpr size_t fill_head = 28;
constexpr size_t cells = size_t(2 + 8) * 384;
constexpr size_t side_bytes = (4 + cells * 6) + (4 + cells) + (4 + 384) + (4 + 2304) + (4 + 4608) * 2;
constexpr size_t fill_bytes = fill_head + 2 * side_bytes + 4 + 384;

TEST(kept_fills, damaged_files_leave_nothing_kept) {
    const std::vector<uint8_t> good = file_of({{20, small_fill(2, 1)}, {18, small_fill(2, 2)}});
    ASSERT_EQ(good.size(), header + 2 * fill_bytes);
    const size_t second = header + fill_bytes;
    const size_t pixels_length = second + fill_head;
    const size_t base_length = pixels_length + (4 + cells * 6) + (4 + cells) + (4 + 384) + (4 + 2304);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        size_t fills;
        bool fault;
    };
    const Case cases[] = {
        {"well formed", [](auto&) {}, 2, false},
        {"cut in the header", [](auto& b) { b.resize(10); }, 0, true},
        {"cut in a fill's head", [&](auto& b) { b.resize(second + 10); }, 0, true},
        {"cut in the pixels", [&](auto& b) { b.resize(pixels_length + 100); }, 0, true},
        {"cut in the masked rows", [&](auto& b) { b.resize(b.size() - 1); }, 0, true},
        {"another magic", [](auto& b) { b[0] ^= 1; }, 0, false},
        {"version 3", [](auto& b) { put32(b, 4, 3); }, 0, false},
        {"another width", [](auto& b) { put32(b, 8, 512); }, 0, false},
        {"another overlap", [](auto& b) { put32(b, 16, 16); }, 0, false},
        {"count 0", [](auto& b) { put32(b, 20, 0); }, 0, false},
        {"count 1: the rest is ignored", [](auto& b) { put32(b, 20, 1); }, 1, false},
        {"a second fill with columns 0", [&](auto& b) { put32(b, second + 4, 0); }, 0, true},
        {"columns 4097", [&](auto& b) { put32(b, second + 4, 4097); }, 0, true},
        {"a ramp of 0", [&](auto& b) { put32(b, second + 16, 0); }, 0, true},
        {"a ramp not finite", [&](auto& b) { put32(b, second + 16, 0x7FC00000); }, 0, true},
        {"a pixel length of 0xFFFFFFFF", [&](auto& b) { put32(b, pixels_length, 0xFFFFFFFF); }, 0, true},
        {"a pixel length one short", [&](auto& b) { put32(b, pixels_length, uint32_t(cells * 3 - 1)); }, 0, true},
        {"an edge base of another length", [&](auto& b) { put32(b, base_length, 1151); }, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        std::vector<KeptFill> fills;
        largest = 0;
        watching = true;
        const bool ok = wide_select::read_kept_bytes(bytes.data(), bytes.size(), fills);
        watching = false;
        EXPECT_EQ(ok, !c.fault);
        EXPECT_EQ(fills.size(), c.fills);
        EXPECT_LT(largest.load(), size_t(1) << 20) << "no allocation beyond what a fill needs";
    }
}

TEST(kept_fills, base_without_slope_and_fills_without_background) {
    auto no_slope = small_fill(2, 1);
    no_slope->side[1].edge_slope.clear();
    std::vector<KeptFill> fills;
    std::vector<uint8_t> bytes = file_of({{20, no_slope}});
    EXPECT_FALSE(wide_select::read_kept_bytes(bytes.data(), bytes.size(), fills));

    auto neither = small_fill(2, 1, false);
    bytes = file_of({{20, neither}});
    EXPECT_TRUE(wide_select::read_kept_bytes(bytes.data(), bytes.size(), fills));
    EXPECT_EQ(fills.size(), 1u) << "neither base nor slope is allowed";

    auto empty = small_fill(2, 1);
    empty->has_background = false;
    bytes = file_of({{20, empty}, {18, small_fill(2, 3)}});
    EXPECT_TRUE(wide_select::read_kept_bytes(bytes.data(), bytes.size(), fills));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].key, 18u);
}

TEST(kept_fills, count_12_reads_8) {
    std::vector<KeptFill> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back({uint32_t(18 + i % 3), small_fill(1, i)});
    const std::vector<uint8_t> bytes = file_of(twelve);
    std::vector<KeptFill> fills;
    EXPECT_TRUE(wide_select::read_kept_bytes(bytes.data(), bytes.size(), fills));
    ASSERT_EQ(fills.size(), 8u);
    EXPECT_EQ(fills[7].result->mean_light, 107.0);
}

TEST(kept_fills, a_solved_fill_comes_back_equal) {
    const wide_select::Picture select = fixtures::select_screen(20);
    auto solved = std::make_shared<FillResult>(wide_select::solve(select, select, 20, 98, false));
    ASSERT_TRUE(solved->has_background);
    const std::vector<uint8_t> bytes = file_of({{19, solved}});
    std::vector<KeptFill> fills;
    ASSERT_TRUE(wide_select::read_kept_bytes(bytes.data(), bytes.size(), fills));
    ASSERT_EQ(fills.size(), 1u);
    const FillResult& back = *fills[0].result;
    EXPECT_EQ(fills[0].key, 19u);
    EXPECT_EQ(back.columns, solved->columns);
    EXPECT_EQ(back.ramp, solved->ramp);
    EXPECT_EQ(back.vignette, solved->vignette);
    EXPECT_EQ(back.mean_light, solved->mean_light);
    EXPECT_EQ(back.masked_rows, solved->masked_rows);
    EXPECT_FALSE(back.quick);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(back.side[s].pixels, solved->side[s].pixels);
        EXPECT_EQ(back.side[s].mask, solved->side[s].mask);
        EXPECT_EQ(back.side[s].edge_width, solved->side[s].edge_width);
        EXPECT_EQ(back.side[s].edge_colour, solved->side[s].edge_colour);
        EXPECT_EQ(back.side[s].edge_base, solved->side[s].edge_base);
        EXPECT_EQ(back.side[s].edge_slope, solved->side[s].edge_slope);
    }
}

class KeptFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("qz3_kept_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = (folder / "wide_select.cache").string();
    }
    void TearDown() override {
        EXPECT_TRUE(wide_select::wait_for_writers(20000));
        wide_select::kept.clear();
        wide_select::kept_path.clear();
        fs::remove_all(folder);
    }
    std::vector<uint8_t> read_file() const {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void write_file(const std::vector<uint8_t>& bytes) const {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    fs::path folder;
    std::string path;
};

TEST_F(KeptFile, loading_logs_what_it_kept) {
    setenv("QZ3_WIDE_SELECT_LOG", "1", 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t kept;
        const char* suffix;
    };
    std::vector<uint8_t> version_3 = file_of({{20, small_fill(2, 1)}});
    put32(version_3, 4, 3);
    std::vector<uint8_t> columns_0 = file_of({{20, small_fill(2, 1)}, {18, small_fill(2, 2)}});
    put32(columns_0, header + fill_bytes + 4, 0);
    const Case cases[] = {
        {"two fills", file_of({{20, small_fill(2, 1)}, {18, small_fill(2, 2)}}), 2, ""},
        {"version 3", version_3, 0, ""},
        {"a second fill with columns 0", columns_0, 0, " (not this version's: ignored)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(c.bytes);
        wide_select::kept.push_back({20, small_fill(2, 9)});
        ::testing::internal::CaptureStderr();
        wide_select::load_kept(path);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(wide_select::kept.size(), c.kept);
        EXPECT_EQ(wide_select::kept_path, path);
        EXPECT_EQ(log, "(wide select) " + std::to_string(c.kept) + " kept fills read from " + path + c.suffix + "\n");
    }
    fs::remove(path);
    ::testing::internal::CaptureStderr();
    wide_select::load_kept(path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a missing file says nothing";
    EXPECT_TRUE(wide_select::kept.empty());
    unsetenv("QZ3_WIDE_SELECT_LOG");
}

TEST_F(KeptFile, writers_in_quick_succession_leave_the_newest_snapshot) {
    wide_select::load_kept(path);
    for (int i = 0; i < 10; ++i) wide_select::add_kept(uint32_t(18 + i % 3), small_fill(2, i));
    ASSERT_EQ(wide_select::kept.size(), 8u);
    EXPECT_EQ(wide_select::kept.front().result->mean_light, 109.0) << "newest first";
    EXPECT_EQ(wide_select::kept.back().result->mean_light, 102.0) << "the two oldest dropped";
    ASSERT_TRUE(wide_select::wait_for_writers(20000));
    EXPECT_EQ(read_file(), wide_select::kept_file_bytes(wide_select::kept));
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    const std::vector<KeptFill> before = wide_select::kept;
    wide_select::load_kept(path);
    ASSERT_EQ(wide_select::kept.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(wide_select::kept[i].result->mean_light, before[i].result->mean_light);
}

// The whole road on real threads: the fill threads' quick and full solves taken by the painter,
// the full one kept and written by a writer while the main thread goes on painting, and a fresh
// visit of the screen taking it back from the file at once.
TEST_F(KeptFile, fills_solved_on_their_threads_are_taken_kept_written_and_read_back) {
    wide_select::load_kept(path);
    const wide_select::Picture select = fixtures::select_screen(20);
    const wide_select::Picture front = fixtures::front_text(), back = fixtures::back_layer(20);
    wide_select::Picture side(size_t(1008) * 384, 0);
    wide_select::FillState state;
    bool quick_seen = false;
    uint64_t frame = 1;
    for (; frame < 20000 && !(state.result && !state.result->quick); ++frame) {
        wide_select::fill(20, select, front, back, side, state, 85, false, frame);
        quick_seen = quick_seen || (state.result && state.result->quick);
        if (state.job) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(state.result && !state.result->quick) << "no full fill after " << frame << " frames";
    EXPECT_TRUE(quick_seen) << "a quick fill shows first";
    ASSERT_EQ(wide_select::kept.size(), 1u) << "only the full fill is kept";
    EXPECT_EQ(wide_select::kept.front().result, state.result);
    for (int more = 0; more < 20; ++more)
        wide_select::fill(20, select, front, back, side, state, 85, false, frame++);  // while the writer runs
    ASSERT_TRUE(wide_select::wait_for_writers(20000));
    EXPECT_EQ(read_file(), wide_select::kept_file_bytes(wide_select::kept));

    wide_select::load_kept(path);
    ASSERT_EQ(wide_select::kept.size(), 1u);
    wide_select::FillState again;
    wide_select::fill(20, select, front, back, side, again, 85, false, 1);
    ASSERT_TRUE(again.result) << "the kept fill fits at once";
    EXPECT_FALSE(again.job);
    EXPECT_EQ(again.result->side[0].pixels, state.result->side[0].pixels);
    EXPECT_EQ(again.result->side[1].pixels, state.result->side[1].pixels);
}

TEST_F(KeptFile, a_failed_write_leaves_the_old_file_and_no_temporary_file) {
    // The path is a folder with a file in it: the move over it fails.
    fs::create_directories(path);
    std::ofstream(fs::path(path) / "old") << "old";
    wide_select::kept_path = path;
    wide_select::add_kept(20, small_fill(2, 1));
    ASSERT_TRUE(wide_select::wait_for_writers(20000));
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::exists(fs::path(path) / "old"));
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    wide_select::kept_path.clear();
    wide_select::save_kept();
    EXPECT_TRUE(wide_select::wait_for_writers(100)) << "nothing is started without a path";
}

}  // namespace
