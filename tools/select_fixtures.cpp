// Writes the tests' synthetic select screens as PNG files with alpha: select_N.png for screens 18
// to 20, front.png (the text layer) and back_N.png, into the folder given.
#include <cstdio>
#include <string>

#include "platform/png_writer.h"
#include "tests/extras/select_screens.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: select-fixtures OUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    for (int screen = 18; screen <= 20; ++screen) {
        const fixtures::Picture p = fixtures::select_screen(screen);
        ok = write_png_alpha(folder + "/select_" + std::to_string(screen) + ".png", p.data(), fixtures::width,
                             fixtures::height) &&
             ok;
    }
    const fixtures::Picture front = fixtures::front_text();
    ok = write_png_alpha(folder + "/front.png", front.data(), fixtures::width, fixtures::height) && ok;
    if (!ok) std::fprintf(stderr, "select-fixtures: couldn't write into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
