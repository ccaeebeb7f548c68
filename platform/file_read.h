// Reading a whole file that the program was given by name. Only a regular file is read: a
// folder, a device or a pipe is refused before a byte is read, and a read that fails part way
// is a failure, never a short file taken for a whole one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

inline constexpr uint64_t no_file_size_limit = std::numeric_limits<uint64_t>::max();

// What stood in the way of a read that failed: a caller that keeps a file tells a file that is
// not there (which it may create) from one that is there and could not be read (which it must
// not write over).
struct FileTrouble {
    enum Kind {
        none,
        missing,      // nothing at the path, or a link that leads to nothing
        not_regular,  // a folder, a device, a pipe or a socket
        unreadable,   // there, but it could not be opened or read to its end
        too_large,    // more bytes than the limit
    };
    Kind kind = none;
    int error = 0;  // the system's error number of an unreadable file

    // "no such file", "not a plain file", the system's text of the error, "too large".
    std::string text() const;
};

// The file's bytes into `bytes`. False, with `bytes` empty and `error` "can't read " + path, when
// the path names no regular file or reading it fails; with "PATH is larger than N bytes" when
// the file holds more than `limit` bytes.
bool read_whole_file(const std::string& path, std::string& bytes, std::string& error,
                     uint64_t limit = no_file_size_limit, FileTrouble* trouble = nullptr);
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                     uint64_t limit = no_file_size_limit, FileTrouble* trouble = nullptr);

// The same file, handed to `take` piece by piece as it is read, for a file that need not be held
// whole; `take` returns false when it wants no more (the read is then a success). The errors
// are read_whole_file's.
bool read_file_pieces(const std::string& path, const std::function<bool(const char*, size_t)>& take, std::string& error,
                      FileTrouble* trouble = nullptr);

// The path's regular file opened for reading, for a reader that takes it a field at a time
// (fdopen gives it a stream); -1, with why when asked, for anything else. The open does not wait
// on a pipe put in the file's place.
int open_regular_file(const std::string& path, FileTrouble* trouble = nullptr);
