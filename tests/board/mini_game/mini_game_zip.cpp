// mini-game-zip OUT.zip: writes the mini game's two files as a ROM set archive (deflated, in a
// folder), for the scripts that load it through the ROM set loader.
#include <cstdio>

#include "tests/board/mini_game/mini_game.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: mini-game-zip OUT.zip\n", stderr);
        return 2;
    }
    std::string error;
    if (!qz3test::write_mini_game_zip(argv[1], qz3test::ZipBuilder::Method::deflated, "mini/", error)) {
        std::fprintf(stderr, "mini-game-zip: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
