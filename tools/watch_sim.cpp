// watch-sim: a watched match, simulated in one process. Two rollback sessions play it over an
// impaired in-memory wire; the host's feed and snapshots go to an in-process stand-in for the
// lobby through a network that delays and loses answers; one watcher follows from the start and
// one arrives at frame K and catches up from a snapshot. It prints the marks each watcher matched,
// its lag and the snapshot's figures, and exits 0 only when every mark matched.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/net/spectate_boards.h"
#include "tests/net/spectate_sim.h"
#include "tools/command_line.h"

namespace {

const char* const usage_text =
    "usage: watch-sim [--mini-game] [--frames N] [--late K] [--seed N] [--flip F] [--log]\n"
    "  --mini-game  play the netplay game on boards through the real game adapter (default: the\n"
    "               fake game of the netplay tests)\n"
    "  --frames N   the match's length in frames (default 24000)\n"
    "  --late K     the second watcher arrives at frame K (default 20000; 0: none)\n"
    "  --seed N     the seed of the inputs, the wire and the lobby's delays (default 1)\n"
    "  --flip F     the lobby serves frame F's side-1 word with bit 0 flipped (a fault on purpose)\n"
    "  --log        progress lines on stderr\n"
    "Exit status 0 when every watcher matched every mark it could check and ended with the host's\n"
    "final state, 1 otherwise, 2 for bad options.\n";

bool number(const char* text, uint64_t& out) {
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    tooloptions::CommandLine line("watch-sim", usage_text, argc, argv);
    qz3test::WatchSimOptions options;
    bool mini_game = false;
    while (line.next()) {
        uint64_t n = 0;
        if (line.help()) {
            line.print_usage();
            return 0;
        } else if (line.option() == "--mini-game") {
            mini_game = true;
        } else if (line.option() == "--log") {
            options.log = true;
        } else if (line.option() == "--frames" || line.option() == "--late" || line.option() == "--seed" ||
                   line.option() == "--flip") {
            if (!line.values(1) || !number(line.value(0), n))
                return line.error("bad value for " + std::string(line.option()));
            if (line.option() == "--frames") {
                if (n < 1 || n > 500000) return line.error("--frames must be 1 to 500000");
                options.frames = uint32_t(n);
            } else if (line.option() == "--late") {
                if (n > 500000) return line.error("--late must be at most 500000");
                options.late = uint32_t(n);
            } else if (line.option() == "--seed") {
                options.seed = n;
            } else {
                options.flip_frame = int64_t(n);
            }
        } else {
            return line.unknown_option();
        }
    }
    if (options.late >= options.frames) options.late = 0;

    qz3test::WatchFakeGames fakes;
    qz3test::WatchBoards boards;
    qz3test::WatchSimGames games;
    if (mini_game) {
        std::string error;
        if (!boards.open(error)) {
            std::fprintf(stderr, "watch-sim: %s\n", error.c_str());
            return 1;
        }
        games = boards.games();
    } else {
        games = fakes.games();
    }

    const qz3test::WatchSimResult r = qz3test::run_watch_sim(options, games);
    for (const std::string& text : qz3test::describe(r)) std::printf("%s\n", text.c_str());
    if (!r.error.empty()) {
        std::printf("error: %s\n", r.error.c_str());
        return 1;
    }
    bool all = true;
    uint32_t matched = 0, expected = 0;
    for (const qz3test::WatcherResult& w : r.watchers) {
        if (!w.present) continue;
        matched += w.matched;
        expected += w.expected;
        if (w.state != 5 || w.matched != w.expected || !w.final_equal) all = false;
    }
    std::printf("%s: %u of %u marks matched\n", all ? "every mark matched" : "NOT every mark matched", matched,
                expected);
    return all ? 0 : 1;
}
