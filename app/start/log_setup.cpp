#include "app/start/log_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "net/match_terms.h"
#include "net/update_check.h"
#include "platform/file_read.h"

// Parts of the version text that a build may add.
#ifndef QZ3_VERSION_SUFFIX_1
#define QZ3_VERSION_SUFFIX_1 ""
#endif
#ifndef QZ3_VERSION_SUFFIX_2
#define QZ3_VERSION_SUFFIX_2 ""
#endif
#ifndef QZ3_VERSION_SUFFIX_3
#define QZ3_VERSION_SUFFIX_3 ""
#endif

namespace {

// Points descriptor 2 at the file; the stream stays the same, so nothing that holds stderr
// notices, and a failure leaves it where it was.
bool move_stderr_to(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::fflush(stderr);
    const bool moved = dup2(fd, STDERR_FILENO) >= 0;
    close(fd);
    return moved;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The scan " log = %d" on one piece: true when it yields a number, with whether it is not 0
// (a number too long for an int still counts as not 0).
bool scan_log_piece(const char* at, bool& nonzero) {
    while (is_space(*at)) ++at;
    if (at[0] != 'l' || at[1] != 'o' || at[2] != 'g') return false;
    at += 3;
    while (is_space(*at)) ++at;
    if (*at++ != '=') return false;
    while (is_space(*at)) ++at;
    if (*at == '+' || *at == '-') ++at;
    if (*at < '0' || *at > '9') return false;
    nonzero = false;
    for (; *at >= '0' && *at <= '9'; ++at) nonzero = nonzero || *at != '0';
    return true;
}

std::string in_folder(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

bool log_wanted(const std::string& settings_path) {
    bool on = true;
    std::string piece;
    bool first = true;
    const auto piece_done = [&] {
        // A UTF-8 mark that an editor put before the first line is no part of it.
        if (first && piece.rfind("\xEF\xBB\xBF", 0) == 0) piece.erase(0, 3);
        first = false;
        bool nonzero = false;
        if (scan_log_piece(piece.c_str(), nonzero)) on = nonzero;
        piece.clear();
    };
    // Pieces as fgets cuts them into 256 bytes: up to a line end, or 255 characters.
    std::string error;
    const bool read = read_file_pieces(
        settings_path,
        [&](const char* bytes, size_t size) {
            for (size_t i = 0; i < size; ++i) {
                piece.push_back(bytes[i]);
                if (bytes[i] == '\n' || piece.size() == 255) piece_done();
            }
            return true;
        },
        error);
    if (!read) return true;
    if (!piece.empty()) piece_done();
    return on;
}

LogPlace set_up_log(const std::string& data_folder, bool wanted) {
    if (!wanted) return move_stderr_to("/dev/null", O_WRONLY) ? LogPlace::discarded : LogPlace::unchanged;
    if (isatty(STDERR_FILENO)) return LogPlace::terminal;

    std::error_code error;
    std::filesystem::create_directories(data_folder, error);
    for (int n = 3; n >= 1; --n) {
        const std::string kept = in_folder(data_folder, "log." + std::to_string(n) + ".txt");
        const std::string older = n == 1 ? in_folder(data_folder, "log.txt")
                                         : in_folder(data_folder, "log." + std::to_string(n - 1) + ".txt");
        std::remove(kept.c_str());
        std::rename(older.c_str(), kept.c_str());
    }
    if (!move_stderr_to(in_folder(data_folder, "log.txt"), O_WRONLY | O_CREAT | O_TRUNC)) return LogPlace::unchanged;
    // Every line reaches the file at once: a crash loses nothing already written.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return LogPlace::file;
}

std::string banner_line(const std::string& system) {
    const char* version = update_check::build_version;
    return std::string("Quazar 3 Dudodi ") + version + QZ3_VERSION_SUFFIX_1 + QZ3_VERSION_SUFFIX_2 +
           QZ3_VERSION_SUFFIX_3 + " (" + __DATE__ + ", online " + qz3net::normalize_version(version) + ") on " +
           system + "\n";
}

std::string menu_version_text() {
    return std::string("Quazar 3 Dudodi ") + update_check::build_version + QZ3_VERSION_SUFFIX_1 + QZ3_VERSION_SUFFIX_2 +
           QZ3_VERSION_SUFFIX_3 + " \xC2\xB7 " + __DATE__;
}
