#include "platform/safe_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The folder part of a path, for pushing a new folder entry to the disk; "." for a bare name.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A rename is durable only once the folder that holds the new name is on the disk.
void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool commit(const std::string& tmp, const std::string& path) {
    // The temporary file sits beside its destination, so the move never crosses a volume.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    sync_folder(folder_of(path));
    return true;
}

}  // namespace

std::string tmp_path_of(const std::string& path) { return path + ".tmp"; }

bool SafeSave(const std::string& path, const void* data, size_t length) {
    return SafeSave(path, tmp_path_of(path), data, length);
}

bool SafeSave(const std::string& path, const std::string& tmp, const void* data, size_t length) {
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    // fwrite takes no null buffer, even for no bytes: an empty file is written by writing nothing.
    bool ok = length == 0 || std::fwrite(data, 1, length, f) == length;
    ok = ok && std::fflush(f) == 0;
    ok = ok && fsync(fileno(f)) == 0;
    // Closing can report a write that the flush left to the kernel; it counts as a failure too.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(tmp.c_str());
        return false;
    }
    return commit(tmp, path);
}

bool commit_tmp_file(const std::string& path) { return commit(tmp_path_of(path), path); }

bool read_exact_file(const std::string& path, void* destination, size_t length) {
    File f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    std::vector<uint8_t> buffer(length + 1, 0);
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), f.get());
    if (got != length) return false;
    if (length > 0) std::memcpy(destination, buffer.data(), length);
    return true;
}

bool copy_file(const std::string& source, const std::string& destination, std::string& error) {
    File in(std::fopen(source.c_str(), "rb"), &std::fclose);
    if (!in) {
        error = "can't read " + source;
        return false;
    }
    const std::string tmp = tmp_path_of(destination);
    FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) {
        error = "can't write " + tmp;
        return false;
    }
    constexpr size_t block = 1048576;
    std::vector<uint8_t> buffer(block);
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, block, in.get());
        if (got == 0) {
            ok = !std::ferror(in.get());
            break;
        }
        if (std::fwrite(buffer.data(), 1, got, out) != got) {
            ok = false;
            break;
        }
    }
    in.reset();
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::remove(tmp.c_str());
        error = "couldn't write " + destination;
        return false;
    }
    if (!commit_tmp_file(destination)) {
        error = "couldn't write " + destination;
        return false;
    }
    return true;
}
