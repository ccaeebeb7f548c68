#include "net/update_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/files.h"

using namespace update_check;

namespace {

const std::string page = std::string(release_page_prefix) + "ru3-zudizo/releases/tag/";

std::string release(const std::string& tag, bool draft = false, bool prerelease = false, const std::string& url = "") {
    return "{\"tag_name\":\"" + tag + "\",\"html_url\":\"" + (url.empty() ? page + tag : url) +
           "\",\"draft\":" + (draft ? "true" : "false") + ",\"prerelease\":" + (prerelease ? "true" : "false") + "}";
}

report judge(const std::string& body, const std::string& version = "v0.1.23-alpha", int status = 200) {
    return evaluate(status, body, version, "ru3-zudizo");
}

}  // namespace

TEST(UpdateCheck, the_query_asks_for_prereleases_only_from_a_beta_or_rc) {
    const std::string base = std::string(release_api_base) + "ru3-zudizo";
    EXPECT_EQ(query_url("ru3-zudizo", "v0.1.23-alpha"), base + "/releases/latest");
    EXPECT_EQ(query_url("ru3-zudizo", "v0.2.0-rc1"), base + "/releases?per_page=10");
    EXPECT_EQ(query_url("ru3-zudizo", "v0.2.0-fix-beta"), base + "/releases?per_page=10");
    EXPECT_EQ(query_url("ru3-zudizo", "0.1.23-5-gdeadbeef"), base + "/releases/latest");
}

TEST(UpdateCheck, judges_answers_by_status_and_content) {
    struct Row {
        const char* name;
        int status;
        std::string body;
        std::string version;
        int kind;
        std::string text;
        std::string tag;
    };
    const std::string alpha = "v0.1.23-alpha";
    const Row rows[] = {
        {"a newer release", 200, release("v0.1.24"), alpha, 0, "v0.1.24 is out (this is v0.1.23-alpha)", "v0.1.24"},
        {"the same numbers without a pre-release are newer", 200, release("v0.1.23"), alpha, 0,
         "v0.1.23 is out (this is v0.1.23-alpha)", "v0.1.23"},
        {"the same version", 200, release("v0.1.23-alpha"), alpha, 1,
         "the latest is v0.1.23-alpha: this one (v0.1.23-alpha) is up to date", "v0.1.23-alpha"},
        {"this build has no release version", 200, release("v0.1.24"), "0.1.23-4-gabcdef0", 1,
         "the latest is v0.1.24; this build (0.1.23-4-gabcdef0) has no release version, so it never says", "v0.1.24"},
        {"a draft falls back to the next item", 200, "[" + release("v0.3.0", true) + "," + release("v0.2.0") + "]",
         alpha, 0, "v0.2.0 is out (this is v0.1.23-alpha)", "v0.2.0"},
        {"another repository's page falls back", 200,
         "[" + release("v0.3.0", false, false, std::string(release_page_prefix) + "other/releases/tag/v0.3.0") + "," +
             release("v0.2.0") + "]",
         alpha, 0, "v0.2.0 is out (this is v0.1.23-alpha)", "v0.2.0"},
        {"nothing acceptable", 200, "[" + release("v0.3.0", true) + "]", alpha, 2, "no release in the answer", ""},
        {"an array of numbers", 200, "[1,2,3]", alpha, 2, "no release in the answer", ""},
        {"an empty array", 200, "[]", alpha, 2, "no release in the answer", ""},
        {"an empty object", 200, "{}", alpha, 2, "no release in the answer", ""},
        {"plain text", 200, "rate limited, try later", alpha, 2, "the answer wasn't JSON", ""},
        {"a bare number is JSON but no list", 200, "42", alpha, 2, "the answer wasn't JSON", ""},
        {"the rate limit", 403, "", alpha, 2, "GitHub answered 403 (its rate limit?)", ""},
        {"too many requests", 429, "", alpha, 2, "GitHub answered 429 (its rate limit?)", ""},
        {"not found", 404, "{}", alpha, 2, "GitHub answered 404", ""},
        {"no answer", 0, "", alpha, 2, "no answer", ""},
        {"pre-releases skipped for an alpha", 200,
         "[" + release("v0.2.0-rc1", false, true) + "," + release("v0.1.24") + "]", alpha, 0,
         "v0.1.24 is out (this is v0.1.23-alpha)", "v0.1.24"},
        {"an rc tag skipped for an alpha even unmarked", 200, "[" + release("v0.2.0-rc1") + "]", alpha, 2,
         "no release in the answer", ""},
        {"pre-releases taken by an rc", 200,
         "[" + release("v0.2.0-rc2", false, true) + "," + release("v0.2.0-rc1") + "]", "v0.2.0-rc1", 0,
         "v0.2.0-rc2 is out (this is v0.2.0-rc1)", "v0.2.0-rc2"},
        {"the newest of the list wins, not the first", 200,
         "[" + release("v0.1.24") + "," + release("v0.1.30") + "," + release("v0.1.25") + "]", alpha, 0,
         "v0.1.30 is out (this is v0.1.23-alpha)", "v0.1.30"},
    };
    for (const Row& row : rows) {
        report got = evaluate(row.status, row.body, row.version, "ru3-zudizo");
        EXPECT_EQ(got.kind, row.kind) << row.name;
        EXPECT_EQ(got.text, row.text) << row.name;
        EXPECT_EQ(got.tag, row.tag) << row.name;
        if (row.kind != 2) {
            EXPECT_EQ(got.url, page + row.tag) << row.name;
        }
    }
}

TEST(UpdateCheck, of_equal_versions_the_first_is_kept) {
    report got = judge("[" + release("v0.2.0", false, false, page + "v0.2.0") + "," +
                       release("v0.2.0.0", false, false, page + "second") + "]");
    EXPECT_EQ(got.tag, "v0.2.0");
    EXPECT_EQ(got.url, page + "v0.2.0");
}

TEST(UpdateCheck, release_pages_are_the_repositorys_own) {
    const std::string prefix = release_page_prefix;
    struct Row {
        std::string url;
        bool page;
    };
    const Row rows[] = {
        {prefix + "ru3-zudizo/releases/latest", true},
        {prefix + "ru3-zudizo/releases/tag/v0.1.24", true},
        {prefix + "ru3-zudizo/releases", false},
        {prefix + "ru3-zudizo/releases/", false},
        {prefix + "ru3-zudizo/releases//x", false},
        {prefix + "ru3-zudizo/releases/tag/..", false},
        {prefix + "ru3-zudizo/releases/tag/v1?x=1", false},
        {prefix + "ru3-zudizo/releases/tag/" + std::string(101, 'a'), false},
        {prefix + "ru3-zudizo/releases/" + std::string(300, 'a'), false},
        {prefix + "other/releases/latest", false},
        {prefix + "ru3-zudizo/tags/v1", false},
        {"http://example.invalid/ru3-zudizo/releases/latest", false},
        {"", false},
    };
    for (const Row& row : rows) EXPECT_EQ(is_release_page(row.url, "ru3-zudizo"), row.page) << row.url;
    EXPECT_TRUE(is_release_page(prefix + "anything/releases/latest", ""));
}

TEST(UpdateCheck, the_note_is_due_only_for_a_newer_proper_release_while_offline) {
    note_facts due;
    due.update_check = true;
    due.update_tag = "v0.1.24";
    due.update_url = page + "v0.1.24";
    EXPECT_TRUE(update_note_due(due));

    struct Row {
        const char* name;
        void (*change)(note_facts&);
    };
    const Row rows[] = {
        {"checks off", [](note_facts& f) { f.update_check = false; }},
        {"the tag is no version", [](note_facts& f) { f.update_tag = "latest"; }},
        {"the tag is this build", [](note_facts& f) { f.update_tag = build_version; }},
        {"the tag is older", [](note_facts& f) { f.update_tag = "v0.1.22"; }},
        {"the page is elsewhere", [](note_facts& f) { f.update_url = "https://example.invalid/releases/x"; }},
        {"hosting", [](note_facts& f) { f.online_mode = 1; }},
        {"in a Zavid 2 room", [](note_facts& f) { f.room2 = true; }},
        {"the board holds a match", [](note_facts& f) { f.board_online = true; }},
    };
    for (const Row& row : rows) {
        note_facts facts = due;
        row.change(facts);
        EXPECT_FALSE(update_note_due(facts)) << row.name;
    }
}

TEST(UpdateCheck, a_checker_reports_once_from_a_file_address) {
    qz3test::TempDir dir;
    std::string error;
    std::string body = "[" + release("v0.1.24") + "]";
    ASSERT_TRUE(qz3test::write_file(dir / "releases.json", std::vector<uint8_t>(body.begin(), body.end()), error));

    checker check;
    report got;
    EXPECT_FALSE(check.take(got));
    check.start("file://" + (dir / "releases.json").string(), "RU3Zudizo/v0.1.23-alpha (update check)", "v0.1.23-alpha",
                "ru3-zudizo");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!check.take(got) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(got.kind, 0);
    EXPECT_EQ(got.tag, "v0.1.24");
    report again;
    EXPECT_FALSE(check.take(again));
}

TEST(UpdateCheck, a_failed_fetch_reports_its_error_without_a_verdict) {
    checker check;
    check.start("/no/such/releases.json", "agent", "v0.1.23-alpha", "ru3-zudizo");
    report got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!check.take(got) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(got.kind, 2);
    EXPECT_EQ(got.text, "couldn't read /no/such/releases.json");
    EXPECT_TRUE(got.tag.empty());
}
