#include "app/files/links.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/desktop_scheme.h"
#include "platform/file_read.h"
#include "platform/processes.h"
#include "platform/safe_save.h"

namespace links {

const std::string code_letters = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

namespace {

constexpr const char* scheme = "ru3zudizo";
constexpr const char* entry_id = "quazar3-dudodi.desktop";
constexpr size_t longest_link = 64;

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string joined(const std::string& folder, const char* name) {
    return (std::filesystem::path(folder) / name).string();
}

// The first `count` bytes of a regular file; empty when it is not one or cannot be read. Neither
// file of the hand-off is waited on when something else, such as a pipe, took its place.
std::string file_start(const std::string& path, size_t count) {
    std::string text, error;
    read_file_pieces(
        path,
        [&](const char* piece, size_t size) {
            text.append(piece, std::min(size, count - text.size()));
            return text.size() < count;
        },
        error);
    return text;
}

// The leading decimal digits of running.pid; 0 for none (and for a number no process can have).
long read_pid(const std::string& data_folder) {
    const std::string text = file_start(pid_path(data_folder), 32);
    long pid = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        pid = pid * 10 + (c - '0');
        if (pid > 0x7FFFFFFF) return 0;
    }
    return pid;
}

// Written under a name of this process's own, so that two copies starting at the same moment
// never write into each other's file.
bool write_own_file(const std::string& path, const std::string& text) {
    return SafeSave(path, path + "." + std::to_string(own_process_id()), text.data(), text.size());
}

}  // namespace

bool is_link(const std::string& text) { return text.size() >= 10 && lower(text.substr(0, 10)) == "ru3zudizo:"; }

bool parse(const std::string& text, Parsed& out) {
    if (text.size() > longest_link || text.size() <= 12) return false;
    if (lower(text.substr(0, 12)) != "ru3zudizo://") return false;
    std::string rest = text.substr(12);
    if (rest == "/") return false;
    if (!rest.empty() && rest.back() == '/') rest.pop_back();

    const size_t first = rest.find('/');
    if (first == std::string::npos) return false;
    const size_t second = rest.find('/', first + 1);
    if (second == std::string::npos || rest.find('/', second + 1) != std::string::npos) return false;
    Parsed p;
    p.game = rest.substr(0, first);
    p.verb = rest.substr(first + 1, second - first - 1);
    const std::string raw = rest.substr(second + 1);

    bool dash_skipped = false;
    for (const char c : raw) {
        if (c == '-' && p.code.size() == 3 && !dash_skipped) {
            dash_skipped = true;
            continue;
        }
        const char u = upper(c);
        if (code_letters.find(u) == std::string::npos) return false;
        p.code += u;
    }
    if (p.game != "qz3" && p.game != "qz3tm") return false;
    if (p.verb != "join" && p.verb != "watch") return false;
    if (p.code.size() != 6) return false;
    out = p;
    return true;
}

std::string pid_path(const std::string& data_folder) { return joined(data_folder, "running.pid"); }

std::string link_path(const std::string& data_folder) { return joined(data_folder, "link.txt"); }

std::string read_whole_file(const std::string& path) {
    std::string text, error;
    ::read_whole_file(path, text, error);
    return text;
}

bool same_program_running(long pid) {
    if (pid <= 0 || pid == own_process_id() || !process_exists(pid)) return false;
    const std::string own = own_program_path();
    return !own.empty() && program_of_process(pid) == own;
}

void claim_pid(const std::string& data_folder) {
    const long pid = read_pid(data_folder);
    if (pid > 0 && same_program_running(pid)) return;
    write_own_file(pid_path(data_folder), std::to_string(own_process_id()));
}

void release_pid(const std::string& data_folder) {
    if (read_pid(data_folder) == own_process_id()) std::remove(pid_path(data_folder).c_str());
}

bool hand_off(const std::string& data_folder, const std::string& link) {
    Parsed p;
    if (!parse(link, p)) return false;
    const long pid = read_pid(data_folder);
    if (pid < 1 || !same_program_running(pid)) return false;
    const std::string normal = std::string(scheme) + "://" + p.game + "/" + p.verb + "/" + p.code;
    // The copy in charge raises its own window when it acts on the link.
    return write_own_file(link_path(data_folder), normal);
}

bool take_handed_link(const std::string& data_folder, std::string& link) {
    if (read_pid(data_folder) != own_process_id()) claim_pid(data_folder);
    const std::string path = link_path(data_folder);
    struct stat facts;
    if (stat(path.c_str(), &facts) != 0) return false;

    using namespace std::chrono;
    const auto written = system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(facts.st_mtim.tv_sec) + nanoseconds(facts.st_mtim.tv_nsec)));
    const bool stale = system_clock::now() - written > seconds(60);

    link = file_start(path, longest_link);
    std::remove(path.c_str());
    if (stale) return false;
    Parsed p;
    return parse(link, p);
}

std::string register_scheme() {
    const std::string program = own_program_path();
    if (program.empty()) return "";
    const DesktopFolders folders = user_desktop_folders([](const char* name) { return std::getenv(name); });
    const std::string entry = scheme_desktop_entry(program, scheme, "Quazar 3 Dudodi");
    switch (register_url_scheme(folders, entry_id, entry, scheme)) {
    case SchemeRegistration::unchanged: return "";
    case SchemeRegistration::written: return "links: ru3zudizo:// opens this program (the desktop, this user)";
    case SchemeRegistration::failed: break;
    }
    return "links: couldn't tell the desktop this program opens ru3zudizo://";
}

}  // namespace links
