// Reads PNG pictures into RGBA pixels: every colour type at every bit depth, with a palette's
// transparency; interlaced pictures are refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// rgba receives width x height pixels of straight (not premultiplied) alpha, rows top to
// bottom. False with an error text for a file that is not a PNG it can read.
bool decode_png(const std::vector<uint8_t>& file, std::vector<uint8_t>& rgba, int& width, int& height,
                std::string& error);

}  // namespace ui
