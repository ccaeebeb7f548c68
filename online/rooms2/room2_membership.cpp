#include "online/rooms2/room2_membership.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "online/online.h"
#include "online/online_texts.h"
#include "platform/file_read.h"
#include "platform/safe_save.h"

namespace {

// The temporary file is made owner-only before any byte of the keys goes into it; SafeSave
// then truncates and fills it (an existing file keeps its mode) and moves it over the old one.
bool prepare_owner_only(const std::string& tmp) {
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A temporary file left by an earlier run may carry a wider mode.
    const bool ok = fchmod(fd, 0600) == 0;
    close(fd);
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

}  // namespace

std::string room2_membership_line(const std::string& code, const std::string& mid, const std::string& mkey,
                                  const std::string& owner_key) {
    return code + " " + mid + " " + mkey + " " + (owner_key.empty() ? std::string("-") : owner_key);
}

bool room2_membership_save(const std::string& path, const std::string& line, double wall_ms) {
    if (path.empty()) return false;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, " %.0f\n", wall_ms);
    const std::string text = line + stamp;
    const std::string tmp = tmp_path_of(path);
    if (!prepare_owner_only(tmp)) return false;
    return SafeSave(path, tmp, text.data(), text.size());
}

bool room2_membership_load(const std::string& path, Room2KeptMembership& out) {
    if (path.empty()) return false;
    const int fd = open_regular_file(path);
    std::unique_ptr<FILE, int (*)(FILE*)> f(fd >= 0 ? fdopen(fd, "r") : nullptr, &std::fclose);
    if (!f) {
        if (fd >= 0) close(fd);
        return false;
    }
    char code[16] = {}, mid[40] = {}, mkey[80] = {}, owner[80] = {};
    double written = 0;
    if (std::fscanf(f.get(), "%15s %39s %79s %79s %lf", code, mid, mkey, owner, &written) != 5) return false;
    out = {code, mid, mkey, owner, written};
    return true;
}

bool room2_membership_usable(const Room2KeptMembership& kept, const std::string& code, double wall_ms) {
    if (kept.code != code) return false;
    if (wall_ms - kept.written_ms >= room2_membership_max_age_ms) return false;
    return is_hex_key(kept.mid, 0) && is_hex_key(kept.mkey, 32);
}

void room2_membership_remove(const std::string& path) {
    if (!path.empty()) std::remove(path.c_str());
}

double room2_wall_ms() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void Online::room2_write_membership() {
    if (room2_path.empty() || !room2) return;
    const std::string line = room2_membership_line(room2->code, room2->mid, room2->mkey, room2->owner_key);
    // The same membership again keeps the time of its first writing.
    if (line == room2->membership_line) return;
    if (room2_membership_save(room2_path, line, room2_wall_ms())) room2->membership_line = line;
}
