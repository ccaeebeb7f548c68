// The ROM set loader's own zip reader: the central directory of an archive held in memory, and
// its entries extracted, stored or raw-deflated, with their CRC-32 checked. No ZIP64, no
// encryption, no multi-disk archives: ROM sets do not use them.
//
// Every offset and size comes from the archive and is checked against the buffer before it is
// used, so a damaged or hostile archive is refused without a read outside the file; an entry's
// output is bounded by max_entry_size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

inline constexpr uint64_t max_archive_size = 0x20000000;  // 512 MiB
inline constexpr uint64_t listing_tail_size = 0x100000;   // what list_sets reads of a large archive
inline constexpr uint32_t max_entry_size = 0x4000000;     // 64 MiB uncompressed

// One central-directory record as the loader keeps it.
struct ZipEntry {
    std::string name;  // the file name with everything up to its last "/" removed
    uint32_t crc = 0;  // as the directory gives it
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_header_offset = 0;
    uint16_t method = 0;  // 0 stored, 8 deflate; any other is refused at extraction

    bool operator==(const ZipEntry&) const = default;
};

struct ZipDirectory {
    std::vector<uint8_t> bytes;     // the archive, zero-filled where it was not read
    std::vector<ZipEntry> entries;  // in directory order

    // Where the end record lies: the last signature at or above `lowest` within the final
    // 65,557 bytes of `bytes`. False when there is none.
    bool find_end_record(uint64_t lowest, uint64_t& at) const;
    // The central directory's offset as the end record at `end_at` gives it.
    uint32_t directory_offset(uint64_t end_at) const;
    // Fills `entries` from the archive in `bytes`: the end record is the last one within the
    // final 65,557 bytes. False when there is none, or when a directory record does not lie
    // wholly inside the buffer or lacks its signature.
    bool parse();
    // The entry's contents into `out` (resized to the uncompressed size); false when its local
    // header or data lies outside the archive, it is too large, its method is neither stored nor
    // deflate, its sizes disagree, or its bytes fail their CRC-32.
    bool extract(const ZipEntry& entry, std::vector<uint8_t>& out) const;
};

}  // namespace tk
