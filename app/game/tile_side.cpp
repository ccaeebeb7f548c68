// The host's tile generator side over the video library. Each call hands on to the piece that
// does the work; what is left here is the translation between the host's plain records (the
// frame data as bytes, the sky's header, the plate boxes, the tracker's record) and the video
// library's own types.
#include "app/game/tile_side.h"

#include <cstring>
#include <type_traits>

#include "app/game/game.h"
#include "board/tarsus.h"
#include "video/layer_shift.h"
#include "video/name_plates.h"
#include "video/rom_pictures.h"
#include "video/tile_gen.h"
#include "video/tile_worker.h"

namespace {

static_assert(sizeof(video::LayerScrolls) == tile_frame_data_size);
static_assert(std::is_trivially_copyable_v<video::LayerScrolls>);
static_assert(sizeof(video::SkyLag) <= sizeof(SkyLagRecord));
static_assert(sizeof(video::FlagBoxes) == sizeof(PlateBoxes));
static_assert(sizeof(video::RomBoxOverhang::pixels) / sizeof(uint32_t) ==
              size_t(video::overhang_width) * video::overhang_height);

class VideoTiles final : public TileSide {
public:
    void attach(tk::Tarsus& board) override { worker = std::make_unique<video::TileWorker>(&gen, &board); }

    void line(unsigned number) override {
        if (worker) worker->line(number);
    }
    bool worker_running() const override { return worker && worker->started(); }
    void post(std::function<void()> job) override {
        if (worker)
            worker->post(std::move(job));
        else if (job)
            job();
    }
    void sync() override {
        if (worker) worker->sync();
    }

    const uint8_t* frame_data() const override { return reinterpret_cast<const uint8_t*>(&gen.scrolls); }
    void set_select_flags(bool select_fill, bool fresh, bool diagnostic) override {
        // The lines of the next frame read the flags on the worker's thread; the line queue's
        // lock orders these writes before them.
        gen.select_screen = select_fill ? 1 : 0;
        gen.select_wide = select_fill && diagnostic ? 1 : 0;
        select_fresh = fresh;
    }
    bool select_fill() const override { return gen.select_screen != 0; }
    void copy_layers(Picture& back, Picture& front) override { gen.copy_layers(back, front); }
    void wide_picture(Picture& wide) override { gen.wide_picture(wide); }
    void select_pictures(Picture& select, Picture& select_wide) override { gen.select_pictures(select, select_wide); }
    void sky_past(const tk::Tarsus& board, int rows_a, int rows_b, Picture& wide) override {
        gen.sky_past(board, rows_a, rows_b, wide);
    }
    void make_sky(const tk::Tarsus& board, SkyPicture& out) override;
    std::string stage_report(const tk::Tarsus& board) const override { return gen.stage_report(board); }

    bool layer_shift(const uint8_t* data_before, const uint8_t* data_now, const Picture& back_before,
                     const Picture& back_now, float& x, float& y) override {
        // The host keeps the frame data as bytes; the estimate reads them as the generator's record.
        std::memcpy(&scrolls_before, data_before, sizeof scrolls_before);
        std::memcpy(&scrolls_now, data_now, sizeof scrolls_now);
        return video::layer_shift(scrolls_before, scrolls_now, back_before, back_now, x, y);
    }
    bool draw_name_plates(Game& host, Picture& front, const std::string& first, const std::string& second,
                          PlateBoxes& boxes) override;
    void draw_plate_texts(Game& host, Picture& front, const std::string& first, const std::string& second) override {
        video::draw_plate_texts(host.board, front, first, second);
    }
    void draw_rom_picture_box(Game& host, Picture& front, RomBox& box) override;

    void sky_lag_step(const video::Scene& before, const video::Scene& now, bool shift_found, float x,
                      float y) override {
        lag.step(before, now, shift_found, x, y);
        keep_lag_record();
    }
    float sky_lag_now() const override { return lag.out[1]; }
    float sky_lag_now_x() const override { return lag.out[0]; }
    float sky_lag_before() const override { return lag.prev_out[1]; }
    void zero_sky_lag() override {
        lag.reset();
        keep_lag_record();
    }
    const SkyLagRecord& sky_lag() const override { return lag_record; }

private:
    void keep_lag_record() {
        lag_record.fill(0);
        std::memcpy(lag_record.data(), &lag, sizeof lag);
    }

    // Declared before the worker, which draws with it and is stopped first.
    video::TileGen gen;
    std::unique_ptr<video::TileWorker> worker;
    // The select sub-state is new; kept for the select fill, which the generator does not read.
    bool select_fresh = false;
    video::LayerScrolls scrolls_before = {};
    video::LayerScrolls scrolls_now = {};
    video::SkyPicture sky;  // the generator's own, whose pixels persist until their key changes
    video::RomBoxCache rom_box_cache;
    video::RomBoxOverhang rom_box_overhang;
    video::SkyLag lag;
    SkyLagRecord lag_record = {};
};

void VideoTiles::make_sky(const tk::Tarsus& board, SkyPicture& out) {
    gen.make_sky(board, sky);
    take_sky(sky, out);
}

bool VideoTiles::draw_name_plates(Game& host, Picture& front, const std::string& first, const std::string& second,
                                  PlateBoxes& boxes) {
    // The players' flags as the online glue sized them at the match's start: the plates leave
    // their room and record where they go; the window draws them there from the flag sheet.
    video::FlagPicture flags[2];
    for (int side = 0; side < 2; ++side) {
        const PlateTexts::FlagBox& box = host.plates.flags[side];
        flags[side].width = int32_t(box.width);
        flags[side].height = int32_t(box.height);
        flags[side].pixels = box.pixels;
    }
    video::FlagBoxes drawn;
    if (!video::draw_name_plates(host.board, front, first, second, &flags[0], &flags[1], &drawn)) return false;
    std::memcpy(boxes.data(), &drawn, sizeof drawn);
    return true;
}

void VideoTiles::draw_rom_picture_box(Game& host, Picture& front, RomBox& box) {
    box.drawn = video::draw_rom_picture_box(host.board, gen, front, rom_box_cache, &rom_box_overhang);
    if (box.drawn) box.picture.assign(rom_box_overhang.pixels.begin(), rom_box_overhang.pixels.end());
}

}  // namespace

void take_sky(const video::SkyPicture& made, SkyPicture& record) {
    record.valid = made.valid != 0;
    const int32_t place[4] = {made.width, made.height, made.x0, made.y0};
    const uint32_t colours[2] = {made.top_colour, made.bottom_colour};
    static_assert(sizeof place == sizeof record.place && sizeof colours == sizeof record.extra);
    std::memcpy(record.place, place, sizeof place);
    std::memcpy(record.extra, colours, sizeof colours);
    const int32_t tiles[6] = {made.vram_tiles, made.rom_compared, made.rom_equal,
                              made.rom_tiles,  made.rom_index,    made.empty_cells};
    std::memcpy(record.tiles, tiles, sizeof tiles);
    if (!record.valid) return;
    if (record.key != made.generation || record.pixels.size() != made.pixels.size()) {
        record.pixels = made.pixels;
        record.key = made.generation;
    }
}

std::unique_ptr<TileSide> make_tile_side() { return std::make_unique<VideoTiles>(); }
