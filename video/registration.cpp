// Keeping each layer's seen memory registered at line 0: which map point each screen pixel of
// the layer shows this frame.
#include "video/tile_gen.h"
#include "video/tile_ram.h"

namespace video {

void TileGen::register_seen_layers(const tk::Tarsus& board) { search_maps(board); }

void TileGen::search_maps(const tk::Tarsus&) {}

}  // namespace video
