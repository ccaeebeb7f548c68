// The zip reader: the end record, the central directory and the extraction of one entry.
#include "board/zip_reader.h"

#include <zlib.h>
#include <cstring>

namespace tk {
namespace {

constexpr uint32_t end_signature = 0x06054B50;
constexpr uint32_t directory_signature = 0x02014B50;
constexpr uint32_t local_signature = 0x04034B50;
constexpr uint64_t end_record_size = 22;
constexpr uint64_t max_comment = 65535;
constexpr uint64_t directory_record_size = 46;
constexpr uint64_t local_header_size = 30;

constexpr uint16_t method_stored = 0;
constexpr uint16_t method_deflate = 8;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// `length` bytes from `offset` lie inside a buffer of `size` bytes (no overflow: all are below 2^33).
bool inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

bool inflate_raw(const uint8_t* input, uint32_t input_size, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    uint8_t none = 0;  // zlib refuses a null output pointer even for no output
    z.next_in = const_cast<Bytef*>(input);
    z.avail_in = input_size;
    z.next_out = out.empty() ? &none : out.data();
    z.avail_out = uInt(out.size());
    int status = inflate(&z, Z_FINISH);
    bool whole = status == Z_STREAM_END && z.total_out == out.size();
    inflateEnd(&z);
    return whole;
}

}  // namespace

bool ZipDirectory::find_end_record(uint64_t lowest, uint64_t& at) const {
    const uint64_t size = bytes.size();
    if (size < end_record_size) return false;
    if (size - end_record_size > max_comment && lowest < size - end_record_size - max_comment)
        lowest = size - end_record_size - max_comment;
    for (uint64_t p = size - end_record_size + 1; p-- > lowest;)
        if (le32(&bytes[p]) == end_signature) {
            at = p;
            return true;
        }
    return false;
}

uint32_t ZipDirectory::directory_offset(uint64_t end_at) const { return le32(&bytes[end_at + 16]); }

bool ZipDirectory::parse() {
    entries.clear();
    const uint64_t size = bytes.size();
    uint64_t end = 0;
    if (!find_end_record(0, end)) return false;

    const uint32_t count = le16(&bytes[end + 10]);
    uint64_t at = directory_offset(end);
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!inside(at, directory_record_size, size) || le32(&bytes[at]) != directory_signature) return false;
        const uint8_t* record = &bytes[at];
        const uint16_t name_length = le16(record + 28);
        if (!inside(at + directory_record_size, name_length, size)) return false;
        ZipEntry entry;
        entry.method = le16(record + 10);
        entry.crc = le32(record + 16);
        entry.compressed_size = le32(record + 20);
        entry.uncompressed_size = le32(record + 24);
        entry.local_header_offset = le32(record + 42);
        const char* name = reinterpret_cast<const char*>(record + directory_record_size);
        size_t folder = name_length;  // length of the folder part, up to and with its last "/"
        while (folder > 0 && name[folder - 1] != '/') --folder;
        entry.name.assign(name + folder, name_length - folder);
        entries.push_back(std::move(entry));
        at += directory_record_size + name_length + le16(record + 30) + le16(record + 32);
    }
    return true;
}

bool ZipDirectory::extract(const ZipEntry& entry, std::vector<uint8_t>& out) const {
    const uint64_t size = bytes.size();
    const uint64_t header = entry.local_header_offset;
    if (!inside(header, local_header_size, size) || le32(&bytes[header]) != local_signature) return false;
    const uint64_t data = header + local_header_size + le16(&bytes[header + 26]) + le16(&bytes[header + 28]);
    if (!inside(data, entry.compressed_size, size) || entry.uncompressed_size > max_entry_size) return false;
    out.resize(entry.uncompressed_size);
    if (entry.method == method_stored) {
        if (entry.compressed_size != entry.uncompressed_size) return false;
        if (!out.empty()) std::memcpy(out.data(), &bytes[data], out.size());
    } else if (entry.method == method_deflate) {
        if (!inflate_raw(bytes.data() + data, entry.compressed_size, out)) return false;
    } else {
        return false;
    }
    return uint32_t(crc32(0, out.data(), uInt(out.size()))) == entry.crc;
}

}  // namespace tk
