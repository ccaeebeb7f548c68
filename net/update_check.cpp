#include "net/update_check.h"

#include <chrono>

#include "net/json.h"
#include "net/release_fetch.h"
#include "net/release_version.h"

namespace update_check {

namespace {

bool beta_or_rc(const std::string& version_text) {
    version parsed;
    return parse_version(version_text, parsed) && prerelease_at(parsed.pre) != std::string::npos;
}

bool page_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.' || c == '_';
}

}  // namespace

std::string query_url(const std::string& repository_name, const std::string& version_text) {
    const char* suffix = beta_or_rc(version_text) ? "/releases?per_page=10" : "/releases/latest";
    return std::string(release_api_base) + repository_name + suffix;
}

bool is_release_page(const std::string& url, const std::string& repository_name) {
    std::string prefix = release_page_prefix;
    if (url.empty() || url.size() > 300 || url.compare(0, prefix.size(), prefix) != 0) return false;
    std::vector<std::string> pieces;
    size_t start = prefix.size();
    for (;;) {
        size_t slash = url.find('/', start);
        pieces.push_back(url.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (pieces.size() < 3) return false;
    if (!repository_name.empty() && pieces[0] != repository_name) return false;
    if (pieces[1] != "releases") return false;
    for (const std::string& piece : pieces) {
        if (piece.empty() || piece.size() > 100 || piece == "." || piece == "..") return false;
        for (char c : piece) {
            if (!page_byte(c)) return false;
        }
    }
    return true;
}

report evaluate(int status, const std::string& body, const std::string& version_text,
                const std::string& repository_name) {
    report out;
    if (status == 0) {
        out.text = "no answer";
        return out;
    }
    if (status == 403 || status == 429) {
        out.text = "GitHub answered " + std::to_string(status) + " (its rate limit?)";
        return out;
    }
    if (status != 200) {
        out.text = "GitHub answered " + std::to_string(status);
        return out;
    }
    qznet::json::Value answer;
    if (!qznet::json::parse(body, answer) || (answer.kind != 4 && answer.kind != 5)) {
        out.text = "the answer wasn't JSON";
        return out;
    }
    version mine;
    bool mine_parsed = parse_version(version_text, mine);
    bool mine_pre = mine_parsed && prerelease_at(mine.pre) != std::string::npos;

    std::vector<const qznet::json::Value*> candidates;
    if (answer.kind == 5) {
        candidates.push_back(&answer);
    } else {
        for (const auto& item : answer.items) candidates.push_back(&item);
    }
    const qznet::json::Value* best = nullptr;
    version best_version;
    for (const qznet::json::Value* candidate : candidates) {
        const qznet::json::Value& release = *candidate;
        if (release.kind != 5) continue;
        const auto& draft = release["draft"];
        if (draft.kind == 1 && draft.boolean) continue;
        const auto& prerelease = release["prerelease"];
        if (prerelease.kind == 1 && prerelease.boolean && !mine_pre) continue;
        version tag;
        if (!parse_version(release["tag_name"].str(), tag)) continue;
        if (!is_release_page(release["html_url"].str(), repository_name)) continue;
        if (prerelease_at(tag.pre) != std::string::npos && !mine_pre) continue;
        if (!best || tag.compare(best_version) == 1) {
            best = &release;
            best_version = tag;
        }
    }
    if (!best) {
        out.text = "no release in the answer";
        return out;
    }
    std::string tag = (*best)["tag_name"].str();
    std::string url = (*best)["html_url"].str();
    out.tag = tag;
    out.url = url;
    if (!mine_parsed) {
        out.kind = 1;
        out.text =
            "the latest is " + tag + "; this build (" + version_text + ") has no release version, so it never says";
    } else if (best_version.compare(mine) == 1) {
        out.kind = 0;
        out.text = tag + " is out (this is " + version_text + ")";
    } else {
        out.kind = 1;
        out.text = "the latest is " + tag + ": this one (" + version_text + ") is up to date";
    }
    return out;
}

void run(const std::shared_ptr<checker::state>& shared, const std::string& query, const std::string& agent,
         const std::string& version_text, const std::string& repository_name) {
    answer got = fetch(query, agent, 8000, shared->cancel);
    report result;
    if (!got.error.empty()) {
        result.text = got.error;
    } else {
        result = evaluate(got.status, got.body, version_text, repository_name);
    }
    std::lock_guard<std::mutex> lock(shared->lock);
    shared->result = std::move(result);
    shared->done.exchange(true);
}

checker::checker() : state_(std::make_shared<state>()) {}

checker::~checker() { stop(); }

void checker::start(const std::string& query, const std::string& agent, const std::string& version_text,
                    const std::string& repository_name) {
    if (thread_.joinable() || !state_) return;
    // The thread owns its own share of the state and copies of the texts, so it may outlive
    // the checker.
    thread_ = std::thread([shared = state_, query, agent, version_text, repository_name] {
        run(shared, query, agent, version_text, repository_name);
    });
}

void checker::stop() {
    if (!state_) return;
    state_->cancel.exchange(true);
    if (thread_.joinable()) {
        for (int look = 0; look < 150 && !state_->done.load(); ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (state_->done.load()) {
            thread_.join();
        } else {
            thread_.detach();
        }
    }
}

bool checker::take(report& out) {
    if (taken_ || !state_ || !state_->done.load()) return false;
    std::lock_guard<std::mutex> lock(state_->lock);
    out = state_->result;
    taken_ = true;
    return true;
}

}  // namespace update_check

bool update_note_due(const update_check::note_facts& facts) {
    using namespace update_check;
    if (!facts.update_check) return false;
    version tag, mine;
    if (!parse_version(facts.update_tag, tag) || !parse_version(build_version, mine) || tag.compare(mine) != 1) {
        return false;
    }
    if (!is_release_page(facts.update_url, repository)) return false;
    if (facts.online_mode != 0 || facts.room2) return false;
    return !facts.board_online;
}
