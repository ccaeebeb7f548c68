// libFuzzer target: the zip reader on any bytes. The directory is parsed from memory, every
// entry extracted, and the same bytes read from a file the way load and list_sets read them:
// whole, and by the tail of a file larger than 1 MiB (the bytes after 1 MiB of zeros).
#include <sys/mman.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "board/rom_set_loader.h"
#include "tests/support/crc_forge.h"
#include "tests/support/files.h"
#include "tests/support/zip_builder.h"

namespace {

int file = -1;
std::string file_path;

bool put_file(const uint8_t* data, size_t size, size_t zeros_before) {
    if (ftruncate(file, 0) != 0 || ftruncate(file, off_t(zeros_before)) != 0 || lseek(file, 0, SEEK_END) < 0)
        return false;
    while (size > 0) {
        ssize_t n = write(file, data, size);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Archives of every kind the loader meets, for the fuzzer to start from.
void write_seeds(const char* folder) {
    struct Seed {
        const char* name;
        qz3test::ZipBuilder::Method method;
        const char* folder;
    };
    const Seed seeds[] = {{"stored.zip", qz3test::ZipBuilder::Method::stored, ""},
                          {"deflated.zip", qz3test::ZipBuilder::Method::deflated, "roms/"}};
    for (const Seed& seed : seeds) {
        qz3test::ZipBuilder zip;
        for (int i = 0; i < 3; ++i) {
            std::vector<uint8_t> data(40 + 20 * i, uint8_t('a' + i));
            qz3test::force_crc32(data, tk::qz3_game.roms[i].crc);
            zip.add(std::string(seed.folder) + tk::qz3_game.roms[i].name, data, seed.method);
        }
        zip.set_comment("seed");
        std::string error;
        zip.write(std::string(folder) + "/" + seed.name, error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    file = memfd_create("zip", 0);
    if (file < 0) std::abort();
    file_path = "/proc/self/fd/" + std::to_string(file);
    if (const char* seeds = std::getenv("QZ3_FUZZ_SEEDS")) write_seeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tk::ZipDirectory directory;
    directory.bytes.assign(data, data + size);
    if (directory.parse()) {
        std::vector<uint8_t> out;
        size_t extracted = 0;
        for (const tk::ZipEntry& entry : directory.entries) {
            // Entries are bounded at 64 MiB; the fuzzer's time is better spent on small ones.
            if (entry.uncompressed_size > (1u << 20) && entry.uncompressed_size <= tk::max_entry_size) continue;
            if (directory.extract(entry, out) && out.size() != entry.uncompressed_size) std::abort();
            if (++extracted == 64) break;
        }
    }

    const bool tail = size > 0 && (data[0] & 1);
    if (!put_file(data, size, tail ? tk::listing_tail_size : 0)) std::abort();
    tk::ZipDirectory from_file;
    if (tk::RomSetLoader::read_directory(from_file, file_path, tail) && !tail && from_file.entries != directory.entries)
        std::abort();  // a whole read is the parse of the same bytes
    (void)tk::RomSetLoader::list_sets(file_path);
    return 0;
}
