// netplay-peer: one side of a real match. The netplay game's zip goes through the ROM set
// loader onto a board, the game is dudodiiled, and the game adapter, a UDP link and the rollback
// session play it at the board's 57.52416 Hz with seeded random inputs, as host or guest. After
// the given number of frames, once every input up to there is final, it prints the state hashes
// it recorded (every 1000 frames and at the last one) and leaves; the other side's hashes must be
// the same.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "board/rom_set_loader.h"
#include "board/tarsus.h"
#include "cpu/ppcrec/rec.h"
#include "net/adapter.h"
#include "net/host_settings.h"
#include "net/match_terms.h"
#include "net/session.h"
#include "net/state_hash.h"
#include "net/udp_link.h"
#include "tests/net/netplay_game/netplay_game.h"

namespace {

const char* const usage_text =
    "usage: netplay-peer (--host PORT | --join ADDRESS:PORT) --zip FILE [--frames N] [--seed N]\n"
    "                    [--version TEXT] [--delay N] [--timeout SECONDS] [--slowdown N]\n"
    "       netplay-peer --write-zip FILE\n"
    "  --host PORT        wait for a guest on PORT (0: any free port, printed as \"listening on port P\")\n"
    "  --join ADDRESS:PORT  play as the guest of the host there\n"
    "  --zip FILE         the netplay game's ROM set (made by --write-zip)\n"
    "  --frames N         frames to play (default 20000)\n"
    "  --seed N           the seed of this side's inputs (default 1)\n"
    "  --version TEXT     the version text the peers compare (default the netplay version)\n"
    "  --delay N          the input delay in frames (default 2)\n"
    "  --timeout SECONDS  give up after this long (default 900)\n"
    "  --slowdown N       the session's own limits (the handshake's, a silence's) grow N times, for\n"
    "                     a build whose sanitizer slows both sides down (default 1)\n"
    "QZ3_TEST_DESYNC_AT=N makes this side's state hashes differ from frame N on.\n"
    "Lines on stdout: \"listening on port P\", \"hash at frame F: H\", \"finished N frames\" or\n"
    "\"ended: TEXT\". Exit status 0 after the frames, 1 when the match ended before, 2 for bad\n"
    "options, 3 on the time-out.\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "netplay-peer: %s\n%s", message.c_str(), usage_text);
    return 2;
}

bool parse_number(const char* text, uint64_t& out) {
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

struct Options {
    bool host = false;
    uint16_t port = 0;
    std::string address;
    std::string zip;
    uint64_t frames = 20000;
    uint64_t seed = 1;
    std::string version = qz3net::netplay_version;
    int delay = 2;
    uint64_t timeout_s = 900;
    uint64_t slowdown = 1;
};

int parse(int argc, char** argv, Options& o, std::string& write_zip) {
    bool have_link = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        uint64_t n = 0;
        if (arg == "--help") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        } else if (arg == "--write-zip" && has_value) {
            write_zip = argv[++i];
        } else if (arg == "--host" && has_value) {
            if (!parse_number(argv[++i], n) || n > 65535) return usage_error("--host needs a port");
            o.host = true;
            o.port = uint16_t(n);
            have_link = true;
        } else if (arg == "--join" && has_value) {
            const std::string value = argv[++i];
            const size_t colon = value.rfind(':');
            if (colon == std::string::npos || !parse_number(value.c_str() + colon + 1, n) || n == 0 || n > 65535)
                return usage_error("--join needs ADDRESS:PORT");
            o.address = value.substr(0, colon);
            o.port = uint16_t(n);
            have_link = true;
        } else if (arg == "--zip" && has_value) {
            o.zip = argv[++i];
        } else if (arg == "--frames" && has_value) {
            if (!parse_number(argv[++i], o.frames) || o.frames == 0 || o.frames > 500000)
                return usage_error("--frames needs 1 to 500000");
        } else if (arg == "--seed" && has_value) {
            if (!parse_number(argv[++i], o.seed)) return usage_error("--seed needs a number");
        } else if (arg == "--version" && has_value) {
            o.version = argv[++i];
        } else if (arg == "--delay" && has_value) {
            if (!parse_number(argv[++i], n) || n > 15) return usage_error("--delay needs 0 to 15");
            o.delay = int(n);
        } else if (arg == "--timeout" && has_value) {
            if (!parse_number(argv[++i], o.timeout_s)) return usage_error("--timeout needs seconds");
        } else if (arg == "--slowdown" && has_value) {
            if (!parse_number(argv[++i], o.slowdown) || o.slowdown == 0 || o.slowdown > 100)
                return usage_error("--slowdown needs 1 to 100");
        } else {
            return usage_error("unknown option or missing value: " + std::string(arg));
        }
    }
    if (!write_zip.empty()) return 0;
    if (!have_link) return usage_error("give --host or --join");
    if (o.zip.empty()) return usage_error("give --zip");
    return 0;
}

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A player's input: held for 6 to 21 frames, then another, from the seed alone, so that a run
// repeats.
uint16_t seeded_input(uint64_t seed, uint32_t frame) {
    uint64_t key[2] = {seed, 0};
    uint32_t start = 0;
    for (;;) {
        key[1] = start;
        const uint64_t h = qznet::state_hash(key, sizeof key);
        const uint32_t length = 6 + uint32_t(h >> 60);
        if (frame < start + length) return uint16_t(h & 0x3FF);
        start += length;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string write_zip;
    if (int status = parse(argc, argv, options, write_zip); status != 0) return status;
    std::string error;
    if (!write_zip.empty()) {
        if (!qz3test::write_netplay_game_zip(write_zip, error)) {
            std::fprintf(stderr, "netplay-peer: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);

    tk::Tarsus board;
    board.desc = &qz3test::netplay_game;
    if (!board.load(tk::RomSetLoader::load(options.zip, qz3test::netplay_game), error)) {
        std::fprintf(stderr, "netplay-peer: %s\n", error.c_str());
        return 1;
    }
    ppcrec::Rec rec;
    qz3net::Adapter adapter(board);
    adapter.dudodiile = [&] {
        ppcrec::Stats stats;
        if (rec.compile(board.cpu, board.code_image(), board.desc->entries, board.desc->entry_count, &stats)) {
            board.cpu.rec = &rec;
            std::fprintf(stderr, "netplay-peer: %s", ppcrec::stats_line(stats).c_str());
        } else {
            std::fputs("netplay-peer: the dudodiiler could not compile; running on the interpreter\n", stderr);
        }
    };
    uint64_t sound_bytes = 0;
    adapter.collect_sound = [&](const std::vector<uint8_t>& bytes) { sound_bytes += bytes.size(); };
    const uint32_t frames_wanted = uint32_t(options.frames);
    adapter.hash_every = frames_wanted % 1000 == 0 ? 1000 : frames_wanted;
    if (const char* at = std::getenv("QZ3_TEST_DESYNC_AT"))
        adapter.test_desync_frame = uint32_t(std::strtoul(at, nullptr, 10));

    qznet::UdpLink link;
    if (options.host ? !link.host(options.port, error) : !link.join(options.address, options.port, error)) {
        std::fprintf(stderr, "netplay-peer: %s\n", error.c_str());
        return 1;
    }
    if (options.host) std::printf("listening on port %u\n", unsigned(link.local_port()));

    qznet::Session::Config config;
    config.game = board.desc->id;
    config.version = options.version;
    config.rom_hash = qz3net::rom_hash(board);
    config.name = options.host ? "HOST" : "GUEST";
    qznet::Session::Options session_options;
    session_options.input_delay = options.delay;
    session_options.give_up_ms *= double(options.slowdown);
    session_options.lost_ms *= double(options.slowdown);
    session_options.interrupted_ms *= double(options.slowdown);
    qznet::Session session(&link, adapter, config, session_options, options.host,
                           options.host ? qz3net::host_settings(adapter) : std::vector<uint8_t>{});
    session.log = [](const std::string& line) { std::fprintf(stderr, "netplay-peer: %s\n", line.c_str()); };
    adapter.pending_inputs = [&] { return session.phase == 1 ? int32_t(session.remote_inputs.size()) : -1; };

    const double frame_ns = session.options.frame_ms * 1e6;  // 57.52416 Hz
    const int64_t begun = steady_ns();
    const int64_t deadline = begun + int64_t(options.timeout_s) * 1000000000;
    int64_t next_frame = begun;
    int64_t match_begun = begun;
    bool finished = false;
    uint32_t finished_at = 0;
    std::string end_text;
    for (;;) {
        const int64_t now = steady_ns();
        if (now > deadline) {
            std::printf("timed out at frame %u\n", session.frames);
            return 3;
        }
        session.poll(double(now) / 1e6);
        qznet::Session::Event event;
        while (session.next_event(event)) {
            if (event.kind == 0) {
                match_begun = now;
                std::fprintf(stderr, "netplay-peer: playing against %s, %.1f s after the start\n", event.text.c_str(),
                             double(now - begun) / 1e9);
            }
            if (event.kind == 3) end_text = event.text;
        }
        if (session.phase == 2) break;
        if (session.phase == 1 && now >= next_frame) {
            session.advance(session.frames < frames_wanted ? seeded_input(options.seed, session.frames) : 0);
            next_frame += int64_t(frame_ns);
            if (now - next_frame > int64_t(10 * frame_ns)) next_frame = now;  // fell far behind: no burst
            if (session.frames % 2000 == 0 && session.frames != 0 && session.frames != finished_at)
                std::fprintf(stderr, "netplay-peer: frame %u, %" PRIu64 " rollbacks, ping %.0f ms\n", session.frames,
                             session.rollbacks, session.rtt);
            if (!finished && session.frames >= frames_wanted && session.remote_inputs.size() >= frames_wanted &&
                session.rollback_target == qznet::no_frame) {
                // Every frame up to here ran last with the final inputs: its recorded hashes stand.
                finished = true;
                finished_at = session.frames;
                for (const auto& [frame, hash] : adapter.hashes)
                    if (frame <= frames_wanted) std::printf("hash at frame %u: %016" PRIx64 "\n", frame, hash);
                std::printf("finished %u frames\n", frames_wanted);
            }
            // Stay a moment, until the peer holds every input it needs, so that it finishes too.
            if (finished && session.peer_has >= frames_wanted && session.frames >= finished_at + 120) {
                session.leave(0);
                break;
            }
        }
        const int64_t wait = std::min<int64_t>(next_frame - steady_ns(), 2000000);
        if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
    }

    std::fprintf(stderr,
                 "netplay-peer: %u frames in %.1f s, %" PRIu64 " rollbacks (%" PRIu64 " frames again), %" PRIu64
                 " holds ahead, %" PRIu64
                 " skew holds, ping %.1f ms, jitter %.1f ms; per frame %.2f ms save, "
                 "%.2f ms run, re-run %.2f ms; sound %" PRIu64 " bytes, %" PRIu64 " effects late, %" PRIu64
                 " guesses unmade\n",
                 session.frames, double(steady_ns() - match_begun) / 1e9, session.rollbacks, session.rerun_frames,
                 session.holds_ahead, session.holds_skew, session.rtt, session.jitter,
                 session.advanced ? session.save_ms / double(session.advanced) : 0.0,
                 session.advanced ? session.run_ms / double(session.advanced) : 0.0, session.rerun_cost, sound_bytes,
                 adapter.effects_late, adapter.guesses_unmade);
    if (!end_text.empty()) std::printf("ended: %s\n", end_text.c_str());
    return finished ? 0 : 1;
}
