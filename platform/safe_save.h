// Kept files are replaced, never written in place: the new bytes go to the path with ".tmp"
// appended, are pushed to the disk, and only then moved over the old file, so that a reader finds
// either the old file whole or the new one whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The temporary file of a kept file.
std::string tmp_path_of(const std::string& path);

// Writes `length` bytes as the file's new contents through its temporary file: one write, flush,
// fsync, close, then `commit_tmp_file`. On any failure the temporary file is removed and the old
// file stays as it was. Reports nothing; callers do.
bool SafeSave(const std::string& path, const void* data, size_t length);
// The same through a temporary file named by the caller, for a file that several processes may
// replace at the same moment: each names its own, so that none writes into another's.
bool SafeSave(const std::string& path, const std::string& tmp, const void* data, size_t length);

// The same for a file whose place and access its user may have chosen: a symbolic link is
// followed, so that the file it names is replaced and the link stays, and the new file keeps
// the mode of the one it replaces (a new file gets the umask's).
bool SafeSaveKeepingFile(const std::string& path, const void* data, size_t length);

// Moves the temporary file of `path` over `path` and pushes the folder's new entry to the disk.
// A move onto a folder fails. On failure the temporary file is removed.
bool commit_tmp_file(const std::string& path);

// Fills `destination` from the file only when the file holds exactly `length` bytes; a missing,
// shorter or longer file leaves it untouched. True when it was filled. Only a regular file is
// read, without waiting on a pipe. `refused`, when given, says why a file that is there was not
// taken ("PATH: 5 bytes, not 128", "PATH: not a plain file"), and is left empty otherwise.
bool read_exact_file(const std::string& path, void* destination, size_t length, std::string* refused = nullptr);

// Moves a file that was refused out of the way of the file that will replace it: to the first
// free name of PATH.refused, PATH.refused.2 ... PATH.refused.99. True with the new path in
// `kept`; false when none was free or the move failed.
bool keep_aside(const std::string& path, std::string& kept);

// Copies a file through the destination's temporary file. On failure `error` is "can't read "
// and the source, "can't write " and the temporary file, or "couldn't write " and the
// destination, and no temporary file is left.
bool copy_file(const std::string& source, const std::string& destination, std::string& error);
