// mini-game-zip [--sound] OUT.zip: writes the mini game's files as a ROM set archive (deflated,
// in a folder), for the scripts that load it through the ROM set loader. With --sound it writes
// the sound variant, which also shows a picture.
#include <cstdio>
#include <cstring>

#include "tests/board/mini_game/mini_game.h"

int main(int argc, char** argv) {
    const bool sound = argc == 3 && std::strcmp(argv[1], "--sound") == 0;
    if (argc != 2 + (sound ? 1 : 0) || argv[argc - 1][0] == '-') {
        std::fputs("usage: mini-game-zip [--sound] OUT.zip\n", stderr);
        return 2;
    }
    std::string error;
    const bool written =
        sound ? qz3test::write_game_zip(argv[2], qz3test::mini_game_sound, qz3test::ZipBuilder::Method::deflated,
                                        "minisnd/", error)
              : qz3test::write_mini_game_zip(argv[1], qz3test::ZipBuilder::Method::deflated, "mini/", error);
    if (!written) {
        std::fprintf(stderr, "mini-game-zip: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
