// Builds zip archives in a test: stored and deflated entries, with the option of stating a CRC
// or sizes other than the true ones, so that damaged archives can be made as easily as good ones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qz3test {

class ZipBuilder {
public:
    enum class Method : uint16_t { stored = 0, deflated = 8 };

    struct Entry {
        std::string name;
        std::vector<uint8_t> data;  // uncompressed contents
        Method method = Method::stored;
        std::optional<uint32_t> stated_crc;   // the CRC written in the headers, if not the true one
        std::optional<uint32_t> stated_size;  // the uncompressed size written, if not the true one
        uint32_t local_header_offset = 0;     // filled in by finish()
        uint32_t compressed_size = 0;         // filled in by finish()
    };

    Entry& add(std::string name, std::vector<uint8_t> data, Method method = Method::stored);
    void set_comment(std::string comment) { comment_ = std::move(comment); }

    // The whole archive: local headers with their data, the central directory, the end record.
    std::vector<uint8_t> finish();
    bool write(const std::filesystem::path& path, std::string& error);

    const std::vector<Entry>& entries() const { return entries_; }
    uint32_t central_directory_offset() const { return central_offset_; }

private:
    std::vector<Entry> entries_;
    std::string comment_;
    uint32_t central_offset_ = 0;
};

// Raw deflate (no zlib header), as zip entries of method 8 hold it.
std::vector<uint8_t> raw_deflate(const std::vector<uint8_t>& data, int level = 6);

}  // namespace qz3test
