// The tile successor model taught from the name tables once a frame: where runs of consecutive
// codes wrap, where the codes jump, and how far apart in codes the rows lie.
#include <algorithm>
#include <vector>

#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace video {

void TileGen::learn_tile_runs(const tk::Tarsus& board) { learn_runs(board); }

void TileGen::learn_runs(const tk::Tarsus& board) {
    const uint8_t* ram = board.tile_ram.data();
    const uint32_t* regs = current_regs(board);
    std::vector<uint32_t> strides(4097);
    for (int n = 0; n < 4; ++n) {
        TileModel& model = tile_models[size_t(n)];
        const LayerLine layer = layer_line(ram, regs, n, 0);
        if (!layer.on || layer.front) {
            model.runs.clear();
            model.row_stride = 0;
            continue;
        }
        std::fill(strides.begin(), strides.end(), 0);
        const uint32_t s = (layer.x_scroll >> 3) & 63;
        int32_t codes[63], above[63];
        bool above_predictable = false, any_predictable = false;
        for (uint32_t r = 0; r < 64; ++r) {
            for (uint32_t j = 0; j < 63; ++j) codes[j] = name_entry(ram, n, r, (s + j) & 63) & 0x3FFF;
            int predicted = 0;
            for (int j = 0; j < 62; ++j) predicted += next_tile(n, codes[j], 1) == codes[j + 1];
            if (predicted < 47) {
                above_predictable = false;
                continue;
            }
            any_predictable = true;
            if (above_predictable)
                for (int j = 0; j < 63; ++j) {
                    const uint32_t d = uint32_t(codes[j] - above[j]);
                    if (d >= 32 && d <= 4096) ++strides[d];
                }
            for (int h = 1; h < 63; ++h) {
                const int32_t m = codes[h - 1], o = codes[h];
                const bool before_follows = h == 1 || codes[h - 2] == m - 1;
                const bool after_follows = h == 62 || codes[h + 1] == o + 1;
                if (o == m + 1) {
                    // A run that ends at m is wrong: the codes go on past it.
                    auto run = model.runs.upper_bound(m);
                    if (run != model.runs.begin() && (--run)->first + run->second == m + 1) model.runs.erase(run);
                } else if (o == m) {
                } else if (m - o >= 31 && m - o <= 4095) {
                    if (before_follows && after_follows) record_run(n, o, m - o + 1);
                } else if (h >= 2 && h <= 61 && before_follows && after_follows) {
                    model.right[m] = o;
                    model.left[o] = m;
                }
            }
            std::copy(codes, codes + 63, above);
            above_predictable = true;
        }
        if (!any_predictable) {
            model.runs.clear();
            model.row_stride = 0;
            continue;
        }
        const auto most = std::max_element(strides.begin(), strides.end());
        if (*most >= 32) model.row_stride = int32_t(most - strides.begin());
    }
}

}  // namespace video
