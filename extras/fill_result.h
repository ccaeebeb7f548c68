// A finished widescreen fill of one select-screen picture, the solve in flight that makes one, and
// the fills kept for a screen's return, in memory and in the kept-fills file.
//
// Per-side arrays count x outward from the picture's edge: on the left x = 0 is the column just
// left of the picture, on the right the first column right of its last real column (493). The
// eight x < 0 are picture columns next to the edge.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wide_select {

using Picture = std::vector<uint32_t>;

inline constexpr int picture_width = 496;
inline constexpr int picture_height = 384;
inline constexpr int overlap = 8;  // picture columns stored in front of each side's fill

struct FillSide {
    std::vector<int16_t> pixels;       // (columns + 8) x 384 triples, channel 0 the pixel's lowest byte
    std::vector<uint8_t> mask;         // (columns + 8) x 384: 1 where `pixels` holds a fill
    std::vector<uint8_t> edge_width;   // 384: edge pixels that formed the row's reference colour (1..16)
    std::vector<int16_t> edge_colour;  // 384 x 3: their mean colour when the fill was made
    std::vector<float> edge_base;      // empty or 384 x 3: the colour the fill was built on
    std::vector<float> edge_slope;     // as long as edge_base: colour change per pixel outward
};

// Never changed once published; shared by the state showing it, the kept list and writers.
struct FillResult {
    uint32_t columns = 0;              // fill columns per side: max(asked, 96) + 2
    FillSide side[2];                  // left, right
    std::vector<uint8_t> masked_rows;  // 384: rows whose edge is covered, no colour reference
    float ramp = 96.0f;                // pixels over which edge_slope saturates outward
    bool vignette = false;             // the fill may take the vignette curve when painted
    double mean_light = 0;             // mean R + G + B over every seventh drawn pixel of the select picture
    double ms = 0;                     // time the solve took
    int32_t patches = 0;
    int32_t candidates = 0;
    bool has_background = false;  // without it the fill is neither painted nor kept
    bool quick = false;           // made with fewer candidates for a first showing; never kept

    size_t at(int row, int x) const { return size_t(row) * (columns + overlap) + size_t(x + overlap); }
};

// One solve in flight: the thread fills `result` in, then sets `done` (release); the reader
// tests `done` (acquire) before it touches `result`.
struct FillJob {
    std::atomic<bool> done{false};
    FillResult result;
};

struct KeptFill {
    uint32_t key = 0;  // the select screen the fill was made for
    std::shared_ptr<const FillResult> result;
};

inline constexpr size_t most_kept = 8;

// Newest first, at most 8. Main thread only; writers work on snapshots.
extern std::vector<KeptFill> kept;
// The kept-fills file; empty until `load_kept` ran.
extern std::string kept_path;

// Reads the kept-fills file into `kept` (left empty after any fault) and remembers the path.
void load_kept(const std::string& path);
// Writes `kept` to the file on a detached writer thread; nothing while `kept_path` is empty.
void save_kept();
// Puts a finished fill at the front of `kept`, drops the ninth, and saves.
void add_kept(uint32_t screen, std::shared_ptr<const FillResult> result);

// The file's bytes for a list of fills, and the fills read back from bytes: false after a fault
// (`fills` then empty); fills without background are skipped.
std::vector<uint8_t> kept_file_bytes(const std::vector<KeptFill>& fills);
bool read_kept_bytes(const uint8_t* data, size_t length, std::vector<KeptFill>& fills);

// Waits until no kept-fills writer runs (tests and tools); false when `ms` passed first.
bool wait_for_writers(int ms);

// Starts the detached fill thread: it solves copies of the pictures, moves the result into the
// job and sets done last.
void start_fill_thread(std::shared_ptr<FillJob> job, const Picture& select, const Picture& composite, int screen,
                       int columns, bool quick);

}  // namespace wide_select
