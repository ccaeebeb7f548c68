// File helpers for tests: fixture paths, whole-file reads and writes, big-endian images as
// host-order words, and a temporary folder that removes itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qz3test {

// The path of a fixture built by qz3_ppc_binary/qz3_m68k_binary (name as given there, with
// ".bin"), or of any other file in the build's fixture folder.
std::filesystem::path fixture_path(std::string_view file_name);

bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error);
bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error);

// Big-endian bytes (as objcopy writes a PowerPC image) as host-order 32-bit words; a trailing
// part word is padded with zero bytes.
std::vector<uint32_t> big_endian_words(const std::vector<uint8_t>& bytes);
bool load_words(const std::filesystem::path& path, std::vector<uint32_t>& words, std::string& error);

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace qz3test
