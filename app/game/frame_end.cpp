// Finishing a frame on whichever thread runs the board, and the main thread's copy of its
// products into the display side. The 2D layers are finished on the line worker while the scene
// is built here; the sync before the sky orders the job's writes before everything after it.
#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/game/game.h"

namespace {

double milliseconds_since(uint64_t start_ns) { return double(SDL_GetTicksNS() - start_ns) / 1e6; }

constexpr uint32_t sheet = tk::texture_sheet_size;
constexpr size_t row_bytes = size_t(sheet) * sizeof(uint16_t);
constexpr size_t most_rectangles_copied = 256;  // more, and the whole sheet is copied
constexpr size_t most_rectangles_kept = 512;    // more, and the list becomes the whole sheet
const tk::TextureUpload whole_sheet{0, 0, sheet, sheet};

// Rows to fill past the screen for a sky-lag extent; the threshold is the single-precision 0.01.
int rows_past(float extent) {
    if (!(extent > 0.01f)) return 0;
    return int(std::min(std::ceil(extent) + 2.0f, 64.0f));
}

// A byte of main RAM at a guest address, or nothing when the address lies outside it.
bool ram_byte(const tk::Tarsus& board, uint64_t address, uint8_t& value) {
    if (address >= board.ram.size()) return false;
    value = board.ram[address ^ 3];
    return true;
}

}  // namespace

void Game::finish_frame(bool keep, bool pictures) {
    uint64_t start = SDL_GetTicksNS();
    board.end_frame();
    const uint64_t ended = SDL_GetTicksNS();
    frame_times.board_ms += double(ended - start) / 1e6;

    if (!sound_thread.joinable()) sound_start();

    // The frame's sound commands to the sound thread.
    command_scratch.clear();
    if (command_source) {
        command_source(command_scratch);
    } else {
        command_scratch.assign(board.sound_queue.begin(), board.sound_queue.end());
        board.sound_queue.clear();
    }
    {
        std::unique_lock<std::mutex> lock(sound_mutex);
        if (bound_stream) {
            // The thread keeps the stream fed on its own clock and polls for these.
            pending_commands.insert(pending_commands.end(), command_scratch.begin(), command_scratch.end());
            ++frame_times.frames;
        } else {
            sound_cv.wait(lock, [this] { return !sound_busy; });
            ++frame_times.frames;
            frame_times.sound_wait_ms += milliseconds_since(ended);
            frame_samples.insert(frame_samples.end(), produced_samples.begin(), produced_samples.end());
            produced_samples.clear();
            pending_commands.swap(command_scratch);
            sound_keep = keep;
            sound_busy = true;
            lock.unlock();
            sound_cv.notify_all();
        }
    }

    ++frames_finished;
    if (!pictures) {
        tiles->sync();
        scene_paired = false;
        tiles->zero_sky_lag();
        sky_shift.lag_valid = false;
        return;
    }

    scene_slot ^= 1;
    if (tiles->worker_running())
        tiles->post([this] { finish_layer_pictures(); });
    else
        finish_layer_pictures();

    start = SDL_GetTicksNS();
    scene_builder.build(board, scenes[scene_slot]);
    frame_times.scene_ms += milliseconds_since(start);
    scene_paired = frames_finished > 1;

    start = SDL_GetTicksNS();
    tiles->sync();
    frame_times.layers_ms += milliseconds_since(start);
    start = SDL_GetTicksNS();

    // The back layer's scroll since the previous frame, then this frame's inputs kept for the next.
    const uint8_t* data_now = tiles->frame_data();
    float x = 0, y = 0;
    const bool found =
        tiles->layer_shift(sky_shift.data_before.data(), data_now, sky_shift.back_before, layers.back, x, y);
    sky_shift.found = found && scene_paired;
    sky_shift.x = x;
    sky_shift.y = y;
    sky_shift.data_before.assign(data_now, data_now + tile_frame_data_size);
    sky_shift.back_before = layers.back;

    // The rows of sky to fill above and below the screen follow the sky's lag behind the scroll.
    static const bool sky_lag_off = std::getenv("QZ3_SKY_LAG") != nullptr;
    bool extents = true;
    float low = 0, high = 0;
    sky_shift.lag_valid = scene_paired && !sky_lag_off;
    sky_shift.lag[0] = sky_shift.lag[1] = 0;
    if (sky_shift.lag_valid) {
        tiles->sky_lag_step(scenes[scene_slot ^ 1], scenes[scene_slot], sky_shift.found, x, y);
        const float s = sky_shift.found ? y : 0.0f;
        const float y_now = tiles->sky_lag_now();
        const float y_before = tiles->sky_lag_before();
        low = std::min(-y_now, s - y_before);
        high = std::max(-y_now, s - y_before);
        sky_shift.lag[0] = tiles->sky_lag_now_x();
        sky_shift.lag[1] = y_now;
    } else {
        tiles->zero_sky_lag();
        extents = sky_shift.found;
        if (extents) {
            low = std::min(-0.0f, y);
            high = std::max(-0.0f, y);
        }
    }
    const int rows_a = extents ? rows_past(high) : 0;
    const int rows_b = extents ? rows_past(-low) : 0;
    tiles->sky_past(board, rows_a, rows_b, layers.wide);

    if (scene_builder.sky_switch)
        tiles->make_sky(board, sky);
    else
        sky.valid = false;

    // The facts of the game's screen.
    FrameFacts& facts = frame_facts;
    facts.has_3d = std::any_of(scenes[scene_slot].viewports.begin(), scenes[scene_slot].viewports.end(),
                               [](const video::Viewport& v) { return !v.instances.empty(); });
    uint8_t state = 0, sub = 0;
    const uint32_t at = board.desc ? board.desc->mode_byte_at : 0;
    const bool known = at != 0 && ram_byte(board, at, state) && ram_byte(board, uint64_t(at) + 8, sub);
    facts.select_states = known && (state == 4 || state == 5 || state == 16 || state == 17);
    facts.state_7 = known && !facts.select_states && state == 7;
    facts.select_fill = known && state == 5 && sub >= 18 && sub <= 20;
    facts.select_sub = known && state == 5 ? sub : 0;
    bool fresh;
    if (int64_t(facts.select_sub) != facts.select_sub_before) {
        fresh = true;
        facts.select_sub_run = 0;
    } else if (facts.select_sub_run <= 118) {
        fresh = true;
        ++facts.select_sub_run;
    } else {
        fresh = false;
    }
    tiles->set_select_flags(wide_select_allowed.load() && facts.select_fill, fresh,
                            wide_select_diag.load() && facts.select_fill);
    facts.select_sub_before = int32_t(facts.select_sub);
    frame_times.sky_ms += milliseconds_since(start);
}

void Game::finish_layer_pictures() {
    tiles->copy_layers(layers.back, layers.front);

    const uint8_t on_bits = plates.on_bits.load();
    const std::string first = (on_bits & 1) ? plates.names[0] : std::string();
    const std::string second = (on_bits & 2) ? plates.names[1] : std::string();
    if (first.empty() || !tiles->draw_name_plates(*this, layers.front, first, second, plates.boxes))
        plates.boxes = no_plate_boxes;

    if (plates.texts_on) {
        std::string text_first, text_second;
        {
            std::lock_guard<std::mutex> lock(plate_text_mutex);
            if (on_bits & 1) text_first = plates.texts[0];
            if (on_bits & 2) text_second = plates.texts[1];
        }
        tiles->draw_plate_texts(*this, layers.front, text_first, text_second);
    }

    rom_box.drawn = false;
    if (rom_picture_mode.load() != 0) tiles->draw_rom_picture_box(*this, layers.front, rom_box);

    tiles->wide_picture(layers.wide);
    if (tiles->select_fill())
        tiles->select_pictures(select_picture, select_wide);
    else
        select_picture.clear();
}

void Game::copy_sky() {
    FramePictures& shown = frame_pictures;
    shown.sky_valid = sky.valid;
    std::memcpy(shown.sky_place, sky.place, sizeof sky.place);
    std::memcpy(shown.sky_extra, sky.extra, sizeof sky.extra);
    std::memcpy(shown.sky_tiles, sky.tiles, sizeof sky.tiles);
    // The free camera draws the whole map behind the turned scene: the sky picture with its size,
    // a new stamp whenever its pixels change.
    auto& whole = shown.free_camera_sky;
    whole.valid = sky.valid;
    if (!sky.valid) return;
    std::memcpy(&whole.width, sky.place, sizeof whole.width);
    std::memcpy(&whole.height, sky.place + 4, sizeof whole.height);
    if (sky.key == shown.sky_key && sky.pixels.size() == shown.sky_pixels.size()) return;
    shown.sky_pixels = sky.pixels;
    shown.sky_key = sky.key;
    whole.pixels = sky.pixels;
    whole.stamp += 1;
}

void Game::publish_frame() {
    FramePictures& shown = frame_pictures;
    shown.shown_slot ^= 1;
    shown.shown_scenes[shown.shown_slot] = scenes[scene_slot];

    shown.scene_paired = scene_paired;
    shown.has_3d = frame_facts.has_3d;
    shown.select_states = frame_facts.select_states;
    shown.state_7 = frame_facts.state_7;
    shown.select_shown = frame_facts.select_fill && !select_picture.empty();
    if (shown.select_shown) {
        shown.select_picture = select_picture;
        shown.select_wide = select_wide;
    }
    shown.select_sub = frame_facts.select_sub;
    shown.shift_ok = sky_shift.found;
    // The pictures between the last shown frame and this one take the layers from where that
    // frame's picture put them to where this one's does: that frame's shift, counted against
    // this frame's layers, which have moved by this frame's shift since.
    const float now[2] = {sky_shift.x, sky_shift.y};
    for (int i = 0; i < 2; ++i) {
        shown.shift_before[i] = shown.shift[i] - now[i];
        shown.shift[i] = now[i];
    }
    shown.sky_lag_valid = sky_shift.lag_valid;
    shown.sky_lag_offset[0] = sky_shift.lag[0];
    shown.sky_lag_offset[1] = sky_shift.lag[1];

    shown.back = layers.back;
    shown.front = layers.front;
    copy_sky();
    shown.rom_box_drawn = rom_box.drawn;
    shown.plate_boxes = plates.boxes;
    shown.rom_box_picture = rom_box.picture;
    shown.wide = layers.wide;
    shown.sky_lag = tiles->sky_lag();

    // What the side fills need of the game's screen: a full-screen viewport with models lets the
    // letterbox sides show; the select screens keep them off and have a fill of their own, whose
    // rows 266 to 369 stay the game's while the frame carries a sky.
    const std::vector<video::Viewport>& viewports = scenes[scene_slot].viewports;
    shown.full = std::any_of(viewports.begin(), viewports.end(),
                             [](const video::Viewport& v) { return v.full_screen && !v.instances.empty(); });
    shown.side_off = frame_facts.select_states;
    shown.band = shown.select_shown && shown.sky_valid;

    // Texture RAM: the rows of the rectangles changed since the last publish, whole rows each.
    const std::vector<uint16_t>& texels = board.texture_ram;
    const size_t sheet_bytes = texels.size() * sizeof(uint16_t);
    const uint8_t* source = reinterpret_cast<const uint8_t*>(texels.data());
    if (shown.texture_copy.size() == sheet_bytes && board.uploads.size() <= most_rectangles_copied) {
        const uint32_t rows_held = uint32_t(sheet_bytes / row_bytes);
        for (const tk::TextureUpload& r : board.uploads) {
            const uint32_t y = r.y % sheet;
            if (y >= rows_held) continue;
            const uint32_t rows = std::min({r.height, sheet - y, rows_held - y});
            std::memcpy(shown.texture_copy.data() + y * row_bytes, source + y * row_bytes, rows * row_bytes);
            shown.texture_changes.push_back(r);
        }
        if (shown.texture_changes.size() > most_rectangles_kept) shown.texture_changes.assign(1, whole_sheet);
    } else {
        shown.texture_copy.assign(source, source + sheet_bytes);
        shown.texture_changes.assign(1, whole_sheet);
    }
    board.uploads.clear();
}

void Game::rebuild_shown_scene() {
    scene_builder.build(board, scenes[scene_slot]);
    frame_pictures.shown_scenes[frame_pictures.shown_slot] = scenes[scene_slot];
    if (scene_builder.sky_switch)
        tiles->make_sky(board, sky);
    else
        sky.valid = false;
    copy_sky();
}
