// mini-game-zip [--sound | --select | --match | --stage] OUT.zip: writes the mini game's files as
// a ROM set archive (deflated, in a folder), for the scripts that load it through the ROM set
// loader and for runs by hand. Without an option it writes the plain set; --sound the sound
// variant, which also shows a picture; --select the same files, which qz3-mini plays as a select
// screen under QZ3_MINI_SELECT; --match the match variant (QZ3_MINI_MATCH); --stage the stage
// variant (QZ3_MINI_STAGE).
#include <cstdio>
#include <cstring>

#include "tests/board/mini_game/mini_game.h"

namespace {

struct Variant {
    const char* option;
    const tk::GameDesc* game;
    const char* folder;
};

const Variant variants[] = {
    {"--sound", &qz3test::mini_game_sound, "minisnd/"},
    {"--select", &qz3test::mini_game_select, "minisnd/"},
    {"--match", &qz3test::mini_game_match, "minimatch/"},
    {"--stage", &qz3test::mini_game_stage, "ministage/"},
};

}  // namespace

int main(int argc, char** argv) {
    const Variant* variant = nullptr;
    if (argc == 3)
        for (const Variant& v : variants)
            if (std::strcmp(argv[1], v.option) == 0) variant = &v;
    if (argc != 2 + (variant ? 1 : 0) || argv[argc - 1][0] == '-') {
        std::fputs("usage: mini-game-zip [--sound | --select | --match | --stage] OUT.zip\n", stderr);
        return 2;
    }
    std::string error;
    const bool written = variant ? qz3test::write_game_zip(argv[2], *variant->game,
                                                           qz3test::ZipBuilder::Method::deflated, variant->folder, error)
                                 : qz3test::write_mini_game_zip(argv[1], qz3test::ZipBuilder::Method::deflated, "mini/",
                                                                error);
    if (!written) {
        std::fprintf(stderr, "mini-game-zip: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
