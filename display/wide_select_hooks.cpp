// The picture drawer's select fill bound to the widescreen fill, which keeps one state per drawer.
#include <memory>

#include "display/drawer_hooks.h"
#include "extras/select_fill.h"

WideSelectHooks wide_select_hooks() {
    auto state = std::make_shared<wide_select::FillState>();
    WideSelectHooks hooks;
    // A fresh state holds no screen and no segment lists.
    hooks.in_use = [state] { return state->screen != -1 || state->segment_screen != -1 || state->cached_screen != -1; };
    hooks.reset = [state] { *state = wide_select::FillState(); };
    hooks.update = [state](int option, int32_t screen, const Picture& select, const Picture& wide, Picture& side,
                           int count, const Picture& front, const Picture& back, uint64_t frame) {
        wide_select::update(option, screen, select, wide, side, *state, count, front, back, frame);
    };
    hooks.edge_rows = [](Picture& select_front, const Picture& select, Picture& side, int count, int first, int end) {
        wide_select::edge_rows(select_front, select, side, count, first, end);
    };
    return hooks;
}
