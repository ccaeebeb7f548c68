// Reading a whole file that the program was given by name. Only a regular file is read: a
// folder, a device or a pipe is refused before a byte is read, and a read that fails part way
// is a failure, never a short file taken for a whole one.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

inline constexpr uint64_t no_file_size_limit = std::numeric_limits<uint64_t>::max();

// The file's bytes into `bytes`. False, with `bytes` empty and `error` "can't read " + path, when
// the path names no regular file or reading it fails; with "PATH is larger than N bytes" when
// the file holds more than `limit` bytes.
bool read_whole_file(const std::string& path, std::string& bytes, std::string& error,
                     uint64_t limit = no_file_size_limit);
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                     uint64_t limit = no_file_size_limit);
