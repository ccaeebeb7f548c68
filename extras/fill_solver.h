// The quilted widescreen fill of one select-screen picture: each side grown outward with patches
// of the picture's own background over a base that continues each row's edge colour and its
// gradient. Deterministic; touches nothing but its inputs and its result.
#pragma once

#include "extras/fill_result.h"

namespace wide_select {

// `columns` per side; `quick` thins the candidate windows to at most 1200.
FillResult solve(const Picture& select, const Picture& composite, int screen, int columns, bool quick);

}  // namespace wide_select

namespace wide_select {

// A candidate source window's top-left corner in the picture.
struct Window {
    int x = 0;
    int y = 0;
};
struct Windows {
    int width = 40;  // the patch size the windows were found for
    int height = 24;
    std::vector<Window> list;
};
// The windows lying wholly on background pixels (`background`: 496 x 384, 1 for background):
// 40 x 24 ones, or 20 x 12 ones when 999 or fewer of the large size fit.
Windows candidate_windows(const std::vector<uint8_t>& background, bool portrait);
// Quick mode keeps every k-th of more than 1200 windows, k = count / 1200 + 1.
void thin_candidates(std::vector<Window>& list, bool quick);

}  // namespace wide_select
