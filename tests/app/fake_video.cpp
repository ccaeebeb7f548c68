#include "tests/app/fake_video.h"

#include <algorithm>
#include <cstring>

#include "board/tarsus.h"

namespace apptest {

namespace {

constexpr unsigned last_line = 383;

}  // namespace

FakeTiles::~FakeTiles() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
}

void FakeTiles::line(unsigned number) {
    if (number > last_line) return;
    if (!worker.joinable()) worker = std::thread(&FakeTiles::run, this);
    if (number == 0) sync();
    bool wake_up;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++queued;
        ++seen.lines;
        wake_up = number % 16 == 15 || number == last_line;
    }
    if (wake_up) wake.notify_one();
}

void FakeTiles::post(std::function<void()> posted) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        job = std::move(posted);
    }
    wake.notify_one();
}

void FakeTiles::sync() {
    std::unique_lock<std::mutex> lock(mutex);
    ++seen.syncs;
    wake.notify_one();
    done.wait(lock, [this] { return processed == queued && !job && !job_running; });
    queued = processed = 0;
}

void FakeTiles::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stop || processed < queued || job; });
        if (stop) return;
        if (processed < queued) {
            seen.lines_done += queued - processed;
            frame_lines += queued - processed;
            processed = queued;
        }
        if (job) {
            std::function<void()> taken = std::move(job);
            job = nullptr;
            job_running = true;
            ++seen.jobs_on_worker;
            lock.unlock();
            taken();
            lock.lock();
            job_running = false;
        }
        done.notify_all();
    }
}

void FakeTiles::set_select_flags(bool select_fill, bool fresh, bool diagnostic) {
    seen.select_fill = select_fill;
    seen.fresh = fresh;
    seen.diagnostic = diagnostic;
}

void FakeTiles::copy_layers(Picture& back, Picture& front) {
    // The board's frame number in the back layer, the lines drawn for it in the front layer.
    const uint32_t frame = board_ ? uint32_t(board_->frame_count) : 0;
    std::fill(back.begin(), back.end(), 0xFF000000u | frame);
    uint64_t lines;
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines = frame_lines;
        frame_lines = 0;
    }
    std::fill(front.begin(), front.end(), uint32_t(lines));
    std::memcpy(data.data(), &frame, sizeof frame);
    ++seen.layer_copies;
}

void FakeTiles::wide_picture(Picture& wide) {
    if (!wide.empty()) wide[0] = board_ ? uint32_t(board_->frame_count) : 0;
}

void FakeTiles::select_pictures(Picture& select, Picture& select_wide) {
    select.assign(size_t(layer_width) * layer_height, 0xFF00FF00u);
    select_wide.assign(size_t(wide_width) * layer_height, 0xFF00FF00u);
    ++seen.select_pictures;
}

void FakeTiles::sky_past(const tk::Tarsus&, int rows_a, int rows_b, Picture&) {
    seen.rows_a = rows_a;
    seen.rows_b = rows_b;
}

void FakeTiles::make_sky(const tk::Tarsus&, SkyPicture& sky) {
    sky.valid = setup.sky_valid;
    sky.key = setup.sky_key;
    sky.place[0] = uint8_t(setup.sky_key);
    sky.pixels.assign(setup.sky_pixels, uint32_t(setup.sky_key));
    ++seen.skies_made;
}

bool FakeTiles::layer_shift(const uint8_t*, const uint8_t*, const Picture&, const Picture&, float& x, float& y) {
    x = setup.shift_x;
    y = setup.shift_y;
    return setup.shift_found;
}

bool FakeTiles::draw_name_plates(Game&, Picture&, const std::string& first, const std::string& second,
                                 PlateBoxes& boxes) {
    seen.names[0] = first;
    seen.names[1] = second;
    ++seen.plate_calls;
    if (!setup.plates_drawn) return false;
    for (size_t i = 0; i < boxes.size(); ++i) boxes[i] = uint8_t(i);
    return true;
}

void FakeTiles::draw_plate_texts(Game&, Picture&, const std::string& first, const std::string& second) {
    seen.texts[0] = first;
    seen.texts[1] = second;
}

void FakeTiles::draw_rom_picture_box(Game&, Picture&, RomBox& box) {
    ++seen.rom_box_calls;
    box.drawn = setup.rom_box_drawn;
}

void FakeTiles::sky_lag_step(const video::Scene& before, const video::Scene& now, bool shift_found, float x, float y) {
    ++seen.lag_steps;
    seen.step_serials[0] = before.serial;
    seen.step_serials[1] = now.serial;
    seen.step_found = shift_found;
    seen.step_x = x;
    seen.step_y = y;
    ++lag[0];
}

void FakeTiles::zero_sky_lag() {
    lag.fill(0);
    ++seen.lag_zeroed;
}

FakeVideo fake_video() {
    auto tiles = std::make_unique<FakeTiles>();
    FakeVideo video{tiles.get(), std::move(tiles)};
    return video;
}

}  // namespace apptest
