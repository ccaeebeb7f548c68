// The update check: on a thread of its own, asks the release list of the program's repository
// whether a release newer than this build exists, and leaves one report for the host.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace update_check {

// This build's version text: a release version, so that the check runs.
inline constexpr const char* build_version = "v0.1.23-alpha";
inline constexpr const char* repository = "ru3-zudizo";
// The code-hosting service's addresses of the project's account, each ending in a slash.
inline constexpr const char* release_api_base = "https://api.github.com/repos/ru3-zudizo/";
inline constexpr const char* release_page_prefix = "https://github.com/ru3-zudizo/";

struct report {
    int kind = 2;      // 0 a newer release is out, 1 no newer release, 2 no verdict
    std::string tag;   // the chosen release's tag_name; empty for kind 2
    std::string url;   // its html_url; empty for kind 2
    std::string text;  // the outcome in words, for the log line "updates: " + text
};

// The address of the release list for this build: the latest release, or the last ten with
// pre-releases when this build is itself a beta or a release candidate.
std::string query_url(const std::string& repository_name, const std::string& version_text);

// The verdict on one answer of the release list.
report evaluate(int status, const std::string& body, const std::string& version_text,
                const std::string& repository_name);

// True when `url` is a release page of the repository: the release-page prefix, the
// repository's name, "releases" and at least one more plain piece.
bool is_release_page(const std::string& url, const std::string& repository_name);

// One check per run: `start` runs it on its own thread; the host reads the report once `done`.
class checker {
public:
    struct state {
        std::mutex lock;  // guards `result`
        std::atomic<bool> done{false};
        std::atomic<bool> cancel{false};
        report result;
    };

    checker();
    ~checker();
    checker(const checker&) = delete;
    checker& operator=(const checker&) = delete;

    // At most once per checker.
    void start(const std::string& query, const std::string& agent, const std::string& version_text,
               const std::string& repository_name);
    // Asks the thread to stop and waits for it at most 150 x 10 ms; a thread still inside a
    // request then finishes on its own. The destructor calls it.
    void stop();
    // The report, once: true when the check has finished and its report was not taken before.
    bool take(report& out);

private:
    std::shared_ptr<state> state_;
    std::thread thread_;
    bool taken_ = false;
};

// The check itself, as the thread runs it: fetch, judge, store, mark done.
void run(const std::shared_ptr<checker::state>& shared, const std::string& query, const std::string& agent,
         const std::string& version_text, const std::string& repository_name);

// What the note of a newer release depends on, gathered by the host from its settings, the
// online driver and the board.
struct note_facts {
    bool update_check = false;  // the setting update_check
    std::string update_tag;     // the remembered release
    std::string update_url;     // its page
    int online_mode = 0;        // the online driver's mode; 0 idle
    bool room2 = false;         // the online driver holds a Zavid 2 room
    bool board_online = false;  // the board holds an online match's state
};

}  // namespace update_check

// True when the note of a newer release may be shown: checks are on, the remembered release is
// newer than this build and has a proper page, and nothing online is going on.
bool update_note_due(const update_check::note_facts& facts);
