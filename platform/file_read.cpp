#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Reads into any byte container; the size that fstat gives is only a first guess, since files
// such as those under /proc say 0 and a file can grow while it is read.
template <typename Bytes>
bool read_into(const std::string& path, Bytes& bytes, std::string& error, uint64_t limit) {
    bytes.clear();
    auto fail = [&](std::string message) {
        bytes.clear();
        bytes.shrink_to_fit();
        error = std::move(message);
        return false;
    };
    // Without blocking, so that a pipe with no writer cannot hold the open up; a regular file
    // reads the same either way.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fail("can't read " + path);
    struct stat about {};
    if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        close(fd);
        return fail("can't read " + path);
    }
    const auto too_large = [&] { return fail(path + " is larger than " + std::to_string(limit) + " bytes"); };
    if (uint64_t(about.st_size) > limit) {
        close(fd);
        return too_large();
    }
    size_t size = 0;
    bytes.resize(size_t(about.st_size) + 1);  // one byte more, to see the end without a second read
    for (;;) {
        if (size == bytes.size()) bytes.resize(bytes.size() + bytes.size() / 2 + 4096);
        const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return fail("can't read " + path);
        }
        if (got == 0) break;
        size += size_t(got);
        if (size > limit) {
            close(fd);
            return too_large();
        }
    }
    close(fd);
    bytes.resize(size);
    return true;
}

}  // namespace

bool read_whole_file(const std::string& path, std::string& bytes, std::string& error, uint64_t limit) {
    return read_into(path, bytes, error, limit);
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, uint64_t limit) {
    return read_into(path, bytes, error, limit);
}
