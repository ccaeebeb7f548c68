#include "platform/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/file_read.h"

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

// The bytes into `tmp`, then moved over `path`; the temporary file gets `mode` first when one
// is given, before a byte of it is written.
bool save_through(const std::string& path, const std::string& tmp, const void* data, size_t length,
                  const mode_t* mode) {
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = mode == nullptr || fchmod(fileno(f), *mode) == 0;
    // fwrite takes no null buffer, even for no bytes: an empty file is written by writing nothing.
    ok = ok && (length == 0 || std::fwrite(data, 1, length, f) == length);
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

// The file that a chain of symbolic links ends at (the path itself when it is no link); a
// relative link is taken from the folder that holds it. A chain that does not end is left at
// its 40th link.
std::string followed(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path at = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(at, error))) break;
        const fs::path target = fs::read_symlink(at, error);
        if (error) break;
        at = target.is_relative() ? at.parent_path() / target : target;
    }
    return at.string();
}

}  // namespace

std::string tmp_path_of(const std::string& path) { return path + ".tmp"; }

bool SafeSave(const std::string& path, const void* data, size_t length) {
    return SafeSave(path, tmp_path_of(path), data, length);
}

bool SafeSave(const std::string& path, const std::string& tmp, const void* data, size_t length) {
    return save_through(path, tmp, data, length, nullptr);
}

bool SafeSaveKeepingFile(const std::string& path, const void* data, size_t length) {
    const std::string target = followed(path);
    struct stat about {};
    const bool replaces = stat(target.c_str(), &about) == 0 && S_ISREG(about.st_mode);
    const mode_t mode = about.st_mode & 07777;
    return save_through(target, tmp_path_of(target), data, length, replaces ? &mode : nullptr);
}

bool commit_tmp_file(const std::string& path) { return commit(tmp_path_of(path), path); }

bool read_exact_file(const std::string& path, void* destination, size_t length, std::string* refused) {
    if (refused) refused->clear();
    std::vector<uint8_t> bytes;
    std::string error;
    FileTrouble trouble;
    const bool read = read_whole_file(path, bytes, error, length, &trouble);
    if (read && bytes.size() == length) {
        if (length > 0) std::memcpy(destination, bytes.data(), length);
        return true;
    }
    if (refused && trouble.kind != FileTrouble::missing) {
        if (read)
            *refused = path + ": " + std::to_string(bytes.size()) + " bytes, not " + std::to_string(length);
        else if (trouble.kind == FileTrouble::too_large)
            *refused = path + ": more than " + std::to_string(length) + " bytes";
        else
            *refused = path + ": " + trouble.text();
    }
    return false;
}

bool keep_aside(const std::string& path, std::string& kept) {
    for (int n = 1; n <= 99; ++n) {
        const std::string name = path + ".refused" + (n == 1 ? "" : "." + std::to_string(n));
        struct stat about {};
        if (lstat(name.c_str(), &about) == 0) continue;
        if (errno != ENOENT || std::rename(path.c_str(), name.c_str()) != 0) return false;
        kept = name;
        return true;
    }
    return false;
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
