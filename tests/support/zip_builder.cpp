#include "tests/support/zip_builder.h"

#include <zlib.h>
#include <cstdlib>

#include "tests/support/files.h"

namespace qz3test {
namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// 2024-01-01 12:00:00 in MS-DOS form; the value is irrelevant, a fixed one keeps archives
// identical from run to run.
constexpr uint16_t dos_time = 12 << 11;
constexpr uint16_t dos_date = ((2024 - 1980) << 9) | (1 << 5) | 1;

}  // namespace

std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& data, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

ZipBuilder::Entry& ZipBuilder::add(std::string name, std::vector<uint8_t> data, Method method) {
    Entry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.method = method;
    entries_.push_back(std::move(e));
    return entries_.back();
}

std::vector<uint8_t> ZipBuilder::finish() {
    std::vector<uint8_t> out;
    // Room for every stored entry at once: a full-size set is hundreds of MB, which growing
    // would move again and again.
    size_t room = 22 + comment_.size();
    for (const Entry& e : entries_) room += 76 + 2 * e.name.size() + (e.method == Method::deflated ? 0 : e.data.size());
    out.reserve(room);
    std::vector<uint32_t> crcs;
    for (Entry& e : entries_) {
        std::vector<uint8_t> deflated;
        if (e.method == Method::deflated) deflated = raw_deflate(e.data);
        const std::vector<uint8_t>& payload = e.method == Method::deflated ? deflated : e.data;
        uint32_t crc = e.stated_crc ? *e.stated_crc : uint32_t(crc32(0, e.data.data(), uInt(e.data.size())));
        uint32_t size = e.stated_size ? *e.stated_size : uint32_t(e.data.size());
        e.local_header_offset = uint32_t(out.size());
        e.compressed_size = uint32_t(payload.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, uint16_t(e.method));
        put16(out, dos_time);
        put16(out, dos_date);
        put32(out, crc);
        put32(out, e.compressed_size);
        put32(out, size);
        put16(out, uint32_t(e.name.size()));
        put16(out, 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), payload.begin(), payload.end());
        crcs.push_back(crc);
    }
    central_offset_ = uint32_t(out.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        put32(out, 0x02014b50);
        put16(out, 20);
        put16(out, 20);
        put16(out, 0);
        put16(out, uint16_t(e.method));
        put16(out, dos_time);
        put16(out, dos_date);
        put32(out, crcs[i]);
        put32(out, e.compressed_size);
        put32(out, e.stated_size ? *e.stated_size : uint32_t(e.data.size()));
        put16(out, uint32_t(e.name.size()));
        put16(out, 0);  // extra
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, e.local_header_offset);
        out.insert(out.end(), e.name.begin(), e.name.end());
    }
    uint32_t central_size = uint32_t(out.size()) - central_offset_;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(entries_.size()));
    put16(out, uint32_t(entries_.size()));
    put32(out, central_size);
    put32(out, central_offset_);
    put16(out, uint32_t(comment_.size()));
    out.insert(out.end(), comment_.begin(), comment_.end());
    return out;
}

bool ZipBuilder::write(const std::filesystem::path& path, std::string& error) {
    return write_file(path, finish(), error);
}

}  // namespace qz3test
