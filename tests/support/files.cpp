#include "tests/support/files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace qz3test {

std::filesystem::path fixture_path(std::string_view file_name) {
    return std::filesystem::path(QZ3_FIXTURES_DIR) / file_name;
}

bool read_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read " + path.string();
        return false;
    }
    return true;
}

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The last bytes reach the file only when the stream is closed; a full disk shows there.
    out.close();
    if (out.fail()) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::vector<uint32_t> big_endian_words(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    for (size_t i = 0; i < bytes.size(); ++i) words[i / 4] |= uint32_t(bytes[i]) << (24 - 8 * (i % 4));
    return words;
}

bool load_words(const std::filesystem::path& path, std::vector<uint32_t>& words, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes, error)) return false;
    words = big_endian_words(bytes);
    return true;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qz3test.XXXXXX").string();
    if (char* made = mkdtemp(pattern.data()))
        path_ = made;
    else
        std::abort();  // a test cannot go on without its folder
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace qz3test
