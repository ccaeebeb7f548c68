// A stand-in for the tile generator side that the host drives, for the host's tests, its
// benchmarks and host-run. It draws nothing real: the line worker is a thread of its own, as the
// real one is, and the fake records what the host asked of it and gives what a test sets.
//
// What the fake records is written on the thread that calls them (the line worker for the
// frame-end job's calls) and read by tests after the host's wait for idle, which orders it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/game/video_side.h"

namespace apptest {

class FakeTiles : public TileSide {
public:
    // What the fake gives back.
    struct Setup {
        bool shift_found = false;
        float shift_x = 0;
        float shift_y = 0;
        bool plates_drawn = true;
        bool rom_box_drawn = true;
        bool sky_valid = true;
        uint64_t sky_key = 1;
        size_t sky_pixels = 64;
        float lag_now = 0;  // the sky-lag tracker's offsets
        float lag_before = 0;
        float lag_now_x = 0;
    };
    // What the host asked.
    struct Seen {
        uint64_t lines = 0;  // handed to the worker
        uint64_t lines_done = 0;
        uint64_t jobs_on_worker = 0;  // frame-end jobs that ran on the worker's thread
        uint64_t layer_copies = 0;
        uint64_t syncs = 0;
        int rows_a = -1;  // the last sky_past's
        int rows_b = -1;
        uint64_t skies_made = 0;
        bool select_fill = false;  // the last flags set
        bool fresh = false;
        bool diagnostic = false;
        uint64_t select_pictures = 0;
        std::string names[2];  // the last name plates drawn
        std::string texts[2];
        uint64_t plate_calls = 0;
        uint64_t rom_box_calls = 0;
        uint64_t lag_steps = 0;
        uint64_t lag_zeroed = 0;
        uint64_t step_serials[2] = {};  // the last step's scenes, before and now
        bool step_found = false;
        float step_x = 0;
        float step_y = 0;
    };

    ~FakeTiles() override;

    void attach(tk::Tarsus& board) override { board_ = &board; }
    void line(unsigned number) override;
    bool worker_running() const override { return worker.joinable(); }
    void post(std::function<void()> job) override;
    void sync() override;

    const uint8_t* frame_data() const override { return data.data(); }
    void set_select_flags(bool select_fill, bool fresh, bool diagnostic) override;
    bool select_fill() const override { return seen.select_fill; }
    void copy_layers(Picture& back, Picture& front) override;
    void wide_picture(Picture& wide) override;
    void select_pictures(Picture& select, Picture& select_wide) override;
    void sky_past(const tk::Tarsus& board, int rows_a, int rows_b, Picture& wide) override;
    void make_sky(const tk::Tarsus& board, SkyPicture& sky) override;
    bool layer_shift(const uint8_t* data_before, const uint8_t* data_now, const Picture& back_before,
                     const Picture& back_now, float& x, float& y) override;
    bool draw_name_plates(Game& host, Picture& front, const std::string& first, const std::string& second,
                          PlateBoxes& boxes) override;
    void draw_plate_texts(Game& host, Picture& front, const std::string& first, const std::string& second) override;
    void draw_rom_picture_box(Game& host, Picture& front, RomBox& box) override;
    void sky_lag_step(const video::Scene& before, const video::Scene& now, bool shift_found, float x, float y) override;
    float sky_lag_now() const override { return setup.lag_now; }
    float sky_lag_before() const override { return setup.lag_before; }
    float sky_lag_now_x() const override { return setup.lag_now_x; }
    void zero_sky_lag() override;
    const SkyLagRecord& sky_lag() const override { return lag; }

    Setup setup;
    Seen seen;
    SkyLagRecord lag = {};  // byte 0 counts the steps since it was zeroed

private:
    void run();

    tk::Tarsus* board_ = nullptr;
    std::vector<uint8_t> data = std::vector<uint8_t>(tile_frame_data_size, 0);
    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    uint64_t queued = 0;     // lines snapshotted and not yet emptied by sync
    uint64_t processed = 0;  // of those, done by the worker
    uint64_t frame_lines = 0;
    std::function<void()> job;
    bool job_running = false;
    bool stop = false;
};

// The tile side made of the fake, with a pointer to it for the test to keep.
struct FakeVideo {
    FakeTiles* tiles;
    std::unique_ptr<TileSide> side;
};
FakeVideo fake_video();

}  // namespace apptest
