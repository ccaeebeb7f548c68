// The ROM set loader: reading archives, choosing each ROM file's entry, scattering the files into
// their regions and assembling the five memories of a RomSet; listing the games of an archive.
#include "board/rom_set_loader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tk {
namespace {

namespace fs = std::filesystem;

fs::path from_utf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string to_utf8(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool read_range(std::ifstream& in, std::vector<uint8_t>& bytes, uint64_t from, uint64_t to) {
    in.seekg(std::streamoff(from));
    if (!in) return false;
    in.read(reinterpret_cast<char*>(bytes.data() + from), std::streamsize(to - from));
    return in.gcount() == std::streamsize(to - from);
}

const ZipEntry* first_with_crc(const ZipDirectory& directory, uint32_t crc, const char* name = nullptr) {
    for (const ZipEntry& entry : directory.entries)
        if (entry.crc == crc && (name == nullptr || entry.name == name)) return &entry;
    return nullptr;
}

bool holds_crc(const ZipDirectory& directory, uint32_t crc) { return first_with_crc(directory, crc) != nullptr; }

// Chunks of `width` bytes from the file's start, the first at `offset` in the region and each
// `stride` bytes after the previous, while a whole chunk fits in the region and the file has one.
void scatter(const std::vector<uint8_t>& file, const RomFile& rom, uint8_t* region, uint64_t region_size,
             WrittenPages* written) {
    const uint64_t width = rom.width;
    if (width == 0 || file.size() < width) return;
    uint64_t destination = rom.offset;
    uint64_t end = destination;
    for (uint64_t source = 0; destination + width <= region_size;) {
        uint8_t* d = region + destination;
        const uint8_t* s = file.data() + source;
        if (rom.reverse)
            for (uint64_t j = 0; j < width; ++j) d[j] = s[width - 1 - j];
        else
            std::memcpy(d, s, width);
        end = destination + width;
        source += width;
        destination += rom.stride;
        if (source + width > file.size()) break;
    }
    if (written != nullptr && end > rom.offset) written->mark(rom.offset, end);
}

// The region followed by a copy of itself, in its own buffer (which has the room reserved).
std::vector<uint8_t> twice(std::vector<uint8_t>& region) {
    const size_t size = region.size();
    region.resize(2 * size);
    std::memcpy(region.data() + size, region.data(), size);
    return std::move(region);
}

// The written pages of the first half of `memory` copied into its second half, whose other pages
// are zero like their originals.
void copy_to_second_half(LargeMemory<uint8_t>& memory, const WrittenPages& written) {
    const size_t half = memory.size() / 2;
    written.each_run(
        [&](uint64_t from, uint64_t to) { std::memcpy(memory.data() + half + from, memory.data() + from, to - from); });
}

void swap_words(uint8_t* bytes, uint64_t size) {
    for (uint64_t i = 0; i + 4 <= size; i += 4) {
        uint32_t word;
        std::memcpy(&word, bytes + i, 4);
        word = __builtin_bswap32(word);
        std::memcpy(bytes + i, &word, 4);
    }
}

constexpr uint32_t fixed_from_banked = 0x600000;  // the fixed ROM's first 6 MB come from region 1

}  // namespace

void RomSetLoader::to_host_words(std::vector<uint8_t>& bytes) { swap_words(bytes.data(), bytes.size()); }

bool RomSetLoader::read_directory(ZipDirectory& directory, const std::string& path, bool tail_only) {
    directory.bytes.clear();
    directory.entries.clear();
    const fs::path file = from_utf8(path);
    std::error_code error;
    const uint64_t size = fs::file_size(file, error);
    if (error || size < 22 || size > max_archive_size) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const uint64_t start = tail_only && size > listing_tail_size ? size - listing_tail_size : 0;
    directory.bytes.assign(size, 0);
    if (!read_range(in, directory.bytes, start, size)) return false;
    uint64_t end = 0;
    if (start != 0 && directory.find_end_record(start, end) && directory.directory_offset(end) < start &&
        !read_range(in, directory.bytes, 0, start))
        return false;
    return directory.parse();
}

std::string RomSetLoader::zip_path(const std::string& zip, const char* set) {
    if (set == nullptr) return {};
    const fs::path archive = from_utf8(zip);
    const fs::path candidate = archive.parent_path() / from_utf8(std::string(set) + ".zip");
    std::error_code error;
    if (!fs::is_regular_file(candidate, error)) return {};
    if (fs::equivalent(candidate, archive, error)) return {};
    return to_utf8(candidate);
}

RomSet RomSetLoader::load(const std::string& zip, const GameDesc& game) {
    RomSet set;
    ZipDirectory archive;
    if (!read_directory(archive, zip, false)) {
        set.message = "Couldn't read " + zip + " as a zip file.";
        return set;
    }
    // An absent or unreadable parent is not reported as such: the files it should have
    // supplied are reported as unusable.
    ZipDirectory parent;
    const std::string parent_zip = zip_path(zip, game.parent);
    const bool parent_read = !parent_zip.empty() && read_directory(parent, parent_zip, false);

    // Regions 1, 2 and 4 appear twice in their memories: each is made in the first half of its
    // memory, or with room for the copy reserved, so that the memory is made in place
    // (untouched room costs address space, not memory).
    std::vector<uint8_t> regions[5];
    for (int r : {0, 3, 4}) {
        if (r == 4) regions[r].reserve(2 * uint64_t(region_sizes[r]));
        regions[r].assign(region_sizes[r], 0);
    }
    LargeMemory<uint8_t> banked(2 * uint64_t(region_sizes[1])), video(2 * uint64_t(region_sizes[2]));
    WrittenPages banked_written(region_sizes[1]), video_written(region_sizes[2]);
    auto region = [&](int r) { return r == 1 ? banked.data() : r == 2 ? video.data() : regions[r].data(); };
    auto written = [&](int r) { return r == 1 ? &banked_written : r == 2 ? &video_written : nullptr; };

    std::string unusable;
    std::vector<uint8_t> file;
    for (uint64_t i = 0; i < game.rom_count; ++i) {
        const RomFile& rom = game.roms[i];
        const ZipDirectory* source = &archive;
        const ZipEntry* entry = first_with_crc(archive, rom.crc, rom.name);
        if (entry == nullptr) entry = first_with_crc(archive, rom.crc);
        if (entry == nullptr && parent_read) {
            source = &parent;
            entry = first_with_crc(parent, rom.crc);
        }
        // A chosen entry that proves unusable is not replaced by another candidate.
        if (entry == nullptr || rom.region < 0 || rom.region >= 5 || !source->extract(*entry, file)) {
            if (unusable.empty())
                unusable =
                    "This isn't a complete " + std::string(game.title) + " set, \"" + game.id + "\". Not usable:";
            unusable += " " + std::string(rom.name);
            continue;
        }
        scatter(file, rom, region(rom.region), region_sizes[rom.region], written(rom.region));
    }
    if (!unusable.empty()) {
        set.message = std::move(unusable);
        return set;
    }
    // The archives and the scratch file are no longer needed: release them before the finished
    // memories are made, which keeps the peak near the finished memories.
    std::vector<uint8_t>().swap(archive.bytes);
    std::vector<uint8_t>().swap(parent.bytes);
    std::vector<uint8_t>().swap(file);

    // The program ROMs become host-order words. Both sizes are multiples of 4, so swapping the
    // regions before they are placed is the same as swapping the finished memories.
    to_host_words(regions[0]);
    banked_written.each_run([&](uint64_t from, uint64_t to) { swap_words(banked.data() + from, to - from); });
    set.fixed_rom.reserve(fixed_rom_size);
    set.fixed_rom.assign(banked.data(), banked.data() + fixed_from_banked);
    set.fixed_rom.insert(set.fixed_rom.end(), regions[0].begin(), regions[0].end());
    std::vector<uint8_t>().swap(regions[0]);
    copy_to_second_half(banked, banked_written);
    set.banked_rom = std::move(banked);
    set.banked_rom_pages = banked_written.twice();
    copy_to_second_half(video, video_written);
    set.video_rom = std::move(video);
    set.video_rom_pages = video_written.twice();
    set.sound_program = std::move(regions[3]);
    set.samples = twice(regions[4]);
    set.ok = true;
    return set;
}

std::vector<const GameDesc*> RomSetLoader::list_sets(const std::string& zip, const GameDesc* const* games) {
    std::vector<const GameDesc*> listed;
    ZipDirectory archive;
    if (games == nullptr || !read_directory(archive, zip, true)) return listed;
    for (; *games != nullptr; ++games) {
        const GameDesc& game = **games;
        ZipDirectory parent;
        const std::string parent_zip = zip_path(zip, game.parent);
        const bool parent_read = !parent_zip.empty() && read_directory(parent, parent_zip, true);
        bool complete = true;
        for (uint64_t i = 0; i < game.rom_count && complete; ++i)
            complete = holds_crc(archive, game.roms[i].crc) || (parent_read && holds_crc(parent, game.roms[i].crc));
        if (complete) listed.push_back(&game);
    }
    return listed;
}

}  // namespace tk
