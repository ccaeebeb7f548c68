// The widescreen fill of one select picture as the window would show it: the fill made with a
// synchronous solve, the game picture (front layer over back layer, or the select picture alone)
// in the middle with the fill's inner columns laid over it, cropped to the window's width.
#include <SDL3/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/png_surface.h"
#include "extras/select_fill.h"
#include "platform/png_writer.h"
#include "tools/command_line.h"

namespace {

const char* const usage =
    "usage: wide-select-fill SELECT.png OUT.png --screen N --option K --aspect 16:9|64:27\n"
    "                        [--front F.png --back B.png] [--wide W.png]\n"
    "  SELECT.png  the select-screen layer, 496 x 384 with alpha (undrawn pixels transparent)\n"
    "  --screen    the select screen, 18 to 20\n"
    "  --option    the fill, 1 to 6\n"
    "  --front, --back  the 2D layers above and below the 3D picture (default: the select picture)\n"
    "  --wide      the layer rendered 1008 wide, for option 4\n";

bool load(const std::string& path, int width, int height, wide_select::Picture& out) {
    SDL_Surface* s = load_png_surface(path);
    if (!s) {
        std::fprintf(stderr, "wide-select-fill: can't read %s\n", path.c_str());
        return false;
    }
    const bool fits = s->w == width && s->h == height;
    if (fits) {
        out.resize(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(out.data() + size_t(y) * width, static_cast<const uint8_t*>(s->pixels) + size_t(y) * s->pitch,
                        size_t(width) * 4);
    } else {
        std::fprintf(stderr, "wide-select-fill: %s is %d x %d, not %d x %d\n", path.c_str(), s->w, s->h, width, height);
    }
    SDL_DestroySurface(s);
    return fits;
}

}  // namespace

int main(int argc, char** argv) {
    tooloptions::CommandLine cl("wide-select-fill", usage, argc, argv);
    std::string paths[2], front_path, back_path, wide_path;
    int named = 0, screen = -1, option = -1;
    double aspect = 0;
    while (cl.next()) {
        if (cl.help()) {
            cl.print_usage();
            return 0;
        }
        const std::string_view o = cl.option();
        if (o == "--screen" || o == "--option") {
            int& into = o == "--screen" ? screen : option;
            if (!cl.values(1) ||
                !tooloptions::read_int(cl.value(0), o == "--screen" ? 18 : 1, o == "--screen" ? 20 : 6, into))
                return cl.error(std::string(o) + " needs a number in range");
        } else if (o == "--aspect") {
            if (!cl.values(1)) return cl.error("--aspect needs 16:9 or 64:27");
            const std::string v = cl.value(0);
            if (v == "16:9")
                aspect = 16.0 / 9.0;
            else if (v == "64:27")
                aspect = 64.0 / 27.0;
            else
                return cl.error("--aspect needs 16:9 or 64:27");
        } else if (o == "--front" || o == "--back" || o == "--wide") {
            if (!cl.values(1)) return cl.error(std::string(o) + " needs a file");
            (o == "--front" ? front_path : o == "--back" ? back_path : wide_path) = cl.value(0);
        } else if (o.empty() || o[0] == '-' || named == 2) {
            return cl.unknown_option();
        } else {
            paths[named++] = std::string(o);
        }
    }
    if (named != 2 || screen < 0 || option < 0 || aspect == 0)
        return cl.error("SELECT.png, OUT.png, --screen, --option and --aspect are needed");
    if (front_path.empty() != back_path.empty()) return cl.error("--front and --back go together");

    using wide_select::Picture;
    Picture select, front, back, wide;
    if (!load(paths[0], 496, 384, select)) return 1;
    if (!front_path.empty()) {
        if (!load(front_path, 496, 384, front) || !load(back_path, 496, 384, back)) return 1;
    } else {
        front.assign(select.size(), 0);
        back = select;
    }
    if (!wide_path.empty() && !load(wide_path, 1008, 384, wide)) return 1;

    wide_select::settings().sync = true;
    const int count = int(std::ceil((aspect * 0.75 - 1) * 496 * 0.5)) + 2;
    wide_select::FillState state;
    Picture side;
    // The fill needs a few steady pictures before it solves; it shows at once after that.
    for (uint64_t frame = 1; frame <= 8; ++frame)
        wide_select::update(option, screen, select, wide, side, state, count, front, back, frame);
    Picture top = front;
    if (option != 4) wide_select::edge_rows(top, select, side, count, 0, 0);
    if (state.result)
        std::printf("fill: %.1f ms, %d candidates, %d patches%s\n", state.result->ms, state.result->candidates,
                    state.result->patches, state.result->has_background ? "" : " (no background)");

    const Picture game = wide_select::composite(top, back);
    const int margin = count - 2, out_w = 496 + 2 * margin;
    Picture out(size_t(out_w) * 384, 0xFF000000u);
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < out_w; ++x) {
            const int sx = 256 - margin + x;
            uint32_t p = side[size_t(y) * 1008 + sx];
            const int c = sx - 256;
            if (c >= 0 && c < 496) {
                const bool inner = c < 8 || c >= 486;
                if (!(inner && (p >> 24) != 0)) p = game[size_t(y) * 496 + c];
            }
            out[size_t(y) * out_w + x] = (p >> 24) != 0 ? p : 0xFF000000u;
        }
    if (!write_png(paths[1], out.data(), out_w, 384)) {
        std::fprintf(stderr, "wide-select-fill: can't write %s\n", paths[1].c_str());
        return 1;
    }
    return 0;
}
