#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t piece_size = 65536;

// The path's file opened for reading, or -1 with why not. Only a regular file is opened: a
// device is not even opened, since opening one can act on it. The open does not block, so
// that a pipe put in a file's place between the look and the open cannot hold it up; a regular
// file reads the same either way.
int open_regular(const std::string& path, FileTrouble& trouble) {
    const auto refuse = [&](FileTrouble::Kind kind, int error) {
        trouble.kind = kind;
        trouble.error = error;
        return -1;
    };
    const auto absent = [](int error) { return error == ENOENT || error == ENOTDIR; };
    struct stat about {};
    if (stat(path.c_str(), &about) != 0)
        return refuse(absent(errno) ? FileTrouble::missing : FileTrouble::unreadable, errno);
    if (!S_ISREG(about.st_mode)) return refuse(FileTrouble::not_regular, 0);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return refuse(absent(errno) ? FileTrouble::missing : FileTrouble::unreadable, errno);
    if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
        close(fd);
        return refuse(FileTrouble::not_regular, 0);
    }
    return fd;
}

// Reads the open file to its end (or until `take` wants no more); false with the trouble when a
// read fails.
bool read_pieces(int fd, const std::function<bool(const char*, size_t)>& take, FileTrouble& trouble) {
    std::vector<char> piece(piece_size);
    for (;;) {
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            trouble.kind = FileTrouble::unreadable;
            trouble.error = errno;
            return false;
        }
        if (got == 0 || !take(piece.data(), size_t(got))) return true;
    }
}

// Reads into any byte container; the size that fstat gives is only a first guess, since files
// such as those under /proc say 0 and a file can grow while it is read.
template <typename Bytes>
bool read_into(const std::string& path, Bytes& bytes, std::string& error, uint64_t limit, FileTrouble* trouble_out) {
    FileTrouble trouble;
    bytes.clear();
    const int fd = open_regular(path, trouble);
    bool read = fd >= 0;
    struct stat about {};
    if (read && fstat(fd, &about) == 0 && uint64_t(about.st_size) > limit) {
        trouble.kind = FileTrouble::too_large;
        read = false;
    }
    const auto keep = [&](const char* piece, size_t size) {
        if (size > limit - bytes.size()) {
            trouble.kind = FileTrouble::too_large;
            return false;
        }
        bytes.insert(bytes.end(), piece, piece + size);
        return true;
    };
    if (read) {
        bytes.reserve(size_t(about.st_size));
        read = read_pieces(fd, keep, trouble) && trouble.kind == FileTrouble::none;
    }
    if (fd >= 0) close(fd);
    if (trouble_out) *trouble_out = trouble;
    if (read) return true;
    bytes.clear();
    bytes.shrink_to_fit();
    error = trouble.kind == FileTrouble::too_large ? path + " is larger than " + std::to_string(limit) + " bytes"
                                                   : "can't read " + path;
    return false;
}

}  // namespace

std::string FileTrouble::text() const {
    switch (kind) {
    case none: return "";
    case missing: return "no such file";
    case not_regular: return "not a plain file";
    case unreadable: return error != 0 ? std::strerror(error) : "unreadable";
    case too_large: return "too large";
    }
    return "";
}

bool read_whole_file(const std::string& path, std::string& bytes, std::string& error, uint64_t limit,
                     FileTrouble* trouble) {
    return read_into(path, bytes, error, limit, trouble);
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, uint64_t limit,
                     FileTrouble* trouble) {
    return read_into(path, bytes, error, limit, trouble);
}

bool read_file_pieces(const std::string& path, const std::function<bool(const char*, size_t)>& take, std::string& error,
                      FileTrouble* trouble_out) {
    FileTrouble trouble;
    const int fd = open_regular(path, trouble);
    const bool read = fd >= 0 && read_pieces(fd, take, trouble);
    if (fd >= 0) close(fd);
    if (trouble_out) *trouble_out = trouble;
    if (!read) error = "can't read " + path;
    return read;
}

int open_regular_file(const std::string& path, FileTrouble* trouble_out) {
    FileTrouble trouble;
    const int fd = open_regular(path, trouble);
    if (trouble_out) *trouble_out = trouble;
    return fd;
}
