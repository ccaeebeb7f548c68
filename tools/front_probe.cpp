// front-probe: the process front end's pieces run by hand or by tests.
//   front-probe claim DATA SECONDS   claims running.pid in DATA, says "claimed PID", then picks
//                                    up handed links until one comes ("took LINK", exit 0) or
//                                    SECONDS pass (exit 1)
//   front-probe hand-off DATA LINK   hands LINK to the copy in charge (exit 0) or says why not
//                                    (exit 3)
//   front-probe relaunch RECORD ...  starts itself again with its arguments; the new copy
//                                    writes the arguments it was given and its open descriptors
//                                    into RECORD, one a line, and ends
//   front-probe message TEXT         shows TEXT as a start-up failure: the log line, and the
//                                    error box unless QZ3_HIDDEN is set
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/files/links.h"
#include "app/loop/relaunch.h"
#include "app/start/messages.h"
#include "platform/safe_save.h"

namespace {

int usage() {
    std::fputs(
        "usage: front-probe claim DATA SECONDS | hand-off DATA LINK | relaunch RECORD [ARGUMENT...] | message TEXT\n",
        stderr);
    return 2;
}

int claim(const std::string& data, double seconds) {
    links::claim_pid(data);
    std::printf("claimed %ld\n", long(getpid()));
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::string link;
        if (links::take_handed_link(data, link)) {
            std::printf("took %s\n", link.c_str());
            links::release_pid(data);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::puts("no link came");
    links::release_pid(data);
    return 1;
}

int hand_off(const std::string& data, const std::string& link) {
    if (!links::hand_off(data, link)) {
        std::fprintf(stderr, "links: no copy in charge took %s\n", link.c_str());
        return 3;
    }
    std::fprintf(stderr, "links: handed %s to the copy running\n", link.c_str());
    return 0;
}

// The new copy's side: its arguments, then "fd N" for every open descriptor but the one that
// lists them.
int record(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + "\n";
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(folder)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(folder)) continue;
            text += std::string("fd ") + entry->d_name + "\n";
        }
        closedir(folder);
    }
    return SafeSave(argv[2], text.data(), text.size()) ? 0 : 1;
}

int relaunch(int argc, char** argv) {
    if (std::getenv("QZ3_PROBE_RELAUNCHED")) return record(argc, argv);
    // A descriptor that the new copy must not get, though it was opened without close-on-exec.
    if (open("/dev/null", O_RDONLY) < 0) return 1;
    setenv("QZ3_PROBE_RELAUNCHED", "1", 1);
    return relaunch_self(argc, argv) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    if (mode == "claim" && argc == 4) return claim(argv[2], std::atof(argv[3]));
    if (mode == "hand-off" && argc == 4) return hand_off(argv[2], argv[3]);
    if (mode == "relaunch") return relaunch(argc, argv);
    if (mode == "message" && argc == 3) {
        show_message(tr::line::from_text(argv[2]));
        return 0;
    }
    return usage();
}
