// board-run: builds a board from the mini game, raw region images or a zipped ROM set, runs frames
// on the interpreter (or through the dudodiiler with --native) and prints, per frame, its number
// and a hash of main RAM; with --dump, the processor snapshot of ppc-run and memory after the last
// frame.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "board/rom_set_loader.h"
#include "board/tarsus.h"
#include "cpu/ppcrec/rec.h"
#include "platform/file_read.h"
#include "tests/board/mini_game/mini_game.h"
#include "tools/command_line.h"
#include "tools/ppc_machine.h"

namespace {

const char* const usage_text =
    "usage: board-run (--mini-game | --rom REGION OFFSET FILE... | --zip FILE) [--game ID] [--frames N]\n"
    "                 [--dump [ADDR LEN]]... [--native]\n"
    "  --mini-game              the test program of tests/board/mini_game with its descriptor\n"
    "  --rom REGION OFFSET FILE place a raw image at a byte offset of a region: fixed (8 MB, seen at\n"
    "                           FF800000), banked (128 MB), video (64 MB), sound (512 KB) or samples\n"
    "                           (16 MB); program ROM images are big-endian, as objcopy writes them\n"
    "  --zip FILE               a ROM set's zip archive, read by the ROM set loader\n"
    "  --game ID                the descriptor for raw images or a zip: qz3, qz3tm or mini (default qz3)\n"
    "  --frames N               frames to run (default 60)\n"
    "  --dump [ADDR LEN]        after the frames, print the processor snapshot of ppc-run, and LEN\n"
    "                           bytes from ADDR (RAM and program ROM; other addresses read 0)\n"
    "  --native                 dudodiile the game's code image and run it natively\n"
    "Each frame prints \"frame N HASH\": the frames completed and a 64-bit hash of main RAM. The clock\n"
    "reads 1 January 1970, so two runs print the same lines. Addresses and offsets are hexadecimal;\n"
    "N and LEN are decimal, or hexadecimal after 0x.\n";

struct RomImage {
    std::string region;
    uint64_t offset;
    std::string path;
};

struct Dump {
    uint32_t address;
    uint32_t length;
};

struct Options {
    bool mini_game = false;
    std::vector<RomImage> images;
    std::string zip;
    std::string game = "qz3";
    uint64_t frames = 60;
    bool dump = false;
    std::vector<Dump> dumps;
    bool native = false;
};

// Returns 0 when the options are good, otherwise the exit status.
int parse(tooloptions::CommandLine& line, Options& options, bool& help) {
    help = false;
    while (line.next()) {
        std::string_view arg = line.option();
        if (line.help()) {
            help = true;
            return 0;
        } else if (arg == "--mini-game") {
            options.mini_game = true;
        } else if (arg == "--native") {
            options.native = true;
        } else if (arg == "--rom") {
            RomImage image;
            if (!line.values(3) || !ppctool::parse_number(line.value(1), 16, image.offset))
                return line.error("--rom needs a region, a hex offset and a file");
            image.region = line.value(0);
            image.path = line.value(2);
            options.images.push_back(image);
        } else if (arg == "--zip") {
            if (!line.values(1)) return line.error("--zip needs a file");
            options.zip = line.value(0);
        } else if (arg == "--game") {
            if (!line.values(1)) return line.error("--game needs qz3 or qz3tm");
            options.game = line.value(0);
        } else if (arg == "--frames") {
            if (!line.values(1) || !ppctool::parse_number(line.value(0), 10, options.frames))
                return line.error("--frames needs a number");
        } else if (arg == "--dump") {
            options.dump = true;
            // An address and a length may follow.
            if (line.value_follows()) {
                uint64_t address, length;
                if (!line.values(2) || !ppctool::parse_number(line.value(0), 16, address) || address > 0xFFFFFFFFull ||
                    !ppctool::parse_number(line.value(1), 10, length) || length > 0x10000000)
                    return line.error("--dump takes a hex address and a length up to 256 MB, or nothing");
                options.dumps.push_back({uint32_t(address), uint32_t(length)});
            }
        } else {
            return line.unknown_option();
        }
    }
    int sources = int(options.mini_game) + int(!options.images.empty()) + int(!options.zip.empty());
    if (sources != 1)
        return line.error(sources ? "--mini-game, --rom and --zip do not go together"
                                  : "nothing to run: give --mini-game, --rom or --zip");
    return 0;
}

// The raw images placed into a whole ROM set; program ROM bytes become host-order words.
bool make_raw_set(const Options& options, tk::RomSet& set, std::string& error) {
    set = qz3test::zeroed_rom_set();
    for (const RomImage& image : options.images) {
        struct Region {
            const char* name;
            uint8_t* memory;
            size_t size;
            bool words;
        };
        const Region regions[] = {
            {"fixed", set.fixed_rom.data(), set.fixed_rom.size(), true},
            {"banked", set.banked_rom.data(), set.banked_rom.size(), true},
            {"video", set.video_rom.data(), set.video_rom.size(), false},
            {"sound", set.sound_program.data(), set.sound_program.size(), false},
            {"samples", set.samples.data(), set.samples.size(), false},
        };
        const Region* region = nullptr;
        for (const Region& r : regions)
            if (image.region == r.name) region = &r;
        if (region == nullptr) {
            error = "unknown region " + image.region + " (fixed, banked, video, sound, samples)";
            return false;
        }
        std::vector<uint8_t> bytes;
        if (!read_whole_file(image.path, bytes, error)) return false;
        uint8_t* memory = region->memory;
        if (image.offset > region->size || bytes.size() > region->size - image.offset) {
            error = image.path + ": " + std::to_string(bytes.size()) + " bytes do not fit in the " + image.region +
                    " region at that offset";
            return false;
        }
        for (size_t i = 0; i < bytes.size(); ++i)
            memory[region->words ? (image.offset + i) ^ 3 : image.offset + i] = bytes[i];
    }
    return true;
}

// Word-wise FNV-1a with a fold after each step, over RAM as stored (host-order words).
uint64_t ram_hash(const std::vector<uint8_t>& ram) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (size_t i = 0; i + 8 <= ram.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, ram.data() + i, 8);
        hash = (hash ^ word) * 0x100000001B3ull;
        hash ^= hash >> 29;
    }
    return hash;
}

std::vector<uint8_t> peek_bytes(const tk::Tarsus& board, uint32_t address, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t a = address + i;
        uint16_t half = board.peek16(a);
        bytes[i] = uint8_t((a & 1) ? half : half >> 8);
    }
    return bytes;
}

// The game's code image from its entry list, before the boot copies it to RAM: the boot runs
// on the interpreter and native code takes over word by word as RAM comes to match the image.
// A failed compilation leaves the interpreter, as the host does.
void dudodiile(tk::Tarsus& board, ppcrec::Rec& rec) {
    ppcrec::Stats stats;
    if (!rec.compile(board.cpu, board.code_image(), board.desc->entries, board.desc->entry_count, &stats)) {
        std::fputs("board-run: the dudodiiler could not compile; running on the interpreter\n", stderr);
        return;
    }
    std::fputs(ppcrec::stats_line(stats).c_str(), stderr);
    board.cpu.rec = &rec;
}

}  // namespace

int main(int argc, char** argv) {
    tooloptions::CommandLine line("board-run", usage_text, argc, argv);
    Options options;
    bool help;
    if (int status = parse(line, options, help)) return status;
    if (help) {
        line.print_usage();
        return 0;
    }
    ppcrec::Rec rec;  // outlives the board, whose CPU points at it
    tk::Tarsus board;
    std::string error;
    if (options.mini_game) {
        if (!qz3test::load_mini_game(board, error)) {
            std::fprintf(stderr, "board-run: the mini game: %s\n", error.c_str());
            return 2;
        }
    } else {
        board.desc = tk::RomSetLoader::find_game(options.game.c_str());
        if (board.desc == nullptr)
            board.desc = tk::RomSetLoader::find_game(options.game.c_str(), qz3test::mini_game_list());
        if (board.desc == nullptr) return line.error("no game " + options.game + " (qz3, qz3tm or mini)");
        tk::RomSet set;
        bool loaded = options.zip.empty() ? make_raw_set(options, set, error) && board.load(std::move(set), error)
                                          : board.load(options.zip, error);
        if (!loaded) {
            std::fprintf(stderr, "board-run: %s\n", error.c_str());
            return 2;
        }
        board.reset();
    }
    board.rtc_time = 0;
    if (options.native) dudodiile(board, rec);

    for (uint64_t frame = 0; frame < options.frames; ++frame) {
        board.run_frame();
        std::printf("frame %llu %016llX\n", static_cast<unsigned long long>(board.frame_count),
                    static_cast<unsigned long long>(ram_hash(board.ram)));
        if (board.cpu.error) break;
    }
    if (options.dump) {
        ppctool::print_snapshot(board.cpu);
        for (const Dump& dump : options.dumps)
            ppctool::print_memory(dump.address, peek_bytes(board, dump.address, dump.length));
    }
    if (board.cpu.error) {
        std::fprintf(stderr, "board-run: the processor stopped: %s\n", board.cpu.error_text);
        return 1;
    }
    return 0;
}
