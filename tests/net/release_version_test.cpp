#include "net/release_version.h"

#include <gtest/gtest.h>

#include <string>

using namespace update_check;

TEST(ReleaseVersion, tells_releases_from_other_texts) {
    struct Row {
        std::string text;
        bool release;
    };
    const Row rows[] = {
        {"v1", true},
        {"V1.2.3.4", true},
        {"0.1.23", true},
        {"v0.1.23-alpha", true},
        {"v1.2.3-rc1", true},
        {"v1.2.3-beta.2", true},
        {"v1.2.3-rc1-fix", true},
        {"v1.2.3-rc1-12-gabc", true},
        {"v999999999", true},
        {"", false},
        {"v" + std::string(64, '1'), false},
        {"v1." + std::string(61, 'a'), false},
        {"v", false},
        {"v1.", false},
        {"v1..2", false},
        {"v1.2.3.4.5", false},
        {"v1234567890", false},
        {"v1.2.3+meta", false},
        {"v1.2.3-", false},
        {"v1.2.3-4rc", false},
        {"v1.2.3-rc1-dirty", false},
        {"v1.2.3-rc1--x", false},
        {"v1.2.3-rc1-12-gabcdef0", false},
        {"v1.2.3-rc1-12-gabcd", false},
        {"v1.2.3-a_b", false},
        {"v1.2.3-" + std::string(41, 'a'), false},
    };
    for (const Row& row : rows) {
        version parsed;
        EXPECT_EQ(parse_version(row.text, parsed), row.release) << row.text;
    }
    version parsed;
    ASSERT_TRUE(parse_version("v1.2.3-beta.2", parsed));
    EXPECT_EQ(parsed.parts, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(parsed.pre, "beta.2");
}

TEST(ReleaseVersion, orders_numbers_then_prerelease_texts) {
    struct Row {
        const char* newer;
        const char* older;
    };
    const Row rows[] = {
        {"1.10", "1.9"},
        {"v1.2.3", "v1.2.3-alpha"},
        {"v1.2.3-rc1", "v1.2.3-beta9"},
        {"v1.2.3-rc2", "v1.2.3-rc1"},
        {"v1.2.3-alpha.10", "v1.2.3-alpha.9"},
        {"v1.2.3-alpha.1", "v1.2.3-alpha"},
        {"v1.2.3-alpha.x", "v1.2.3-alpha.1"},
        {"v1.2.3-foo-rc1", "v1.2.3-foo-beta1"},
        {"v1.2.3-rc1", "v1.2.3-foo-rc1"},
        {"v0.1.23", "v0.1.23-alpha"},
        {"v2", "v1.99.99.99"},
    };
    for (const Row& row : rows) {
        version a, b;
        ASSERT_TRUE(parse_version(row.newer, a)) << row.newer;
        ASSERT_TRUE(parse_version(row.older, b)) << row.older;
        EXPECT_EQ(a.compare(b), 1) << row.newer << " over " << row.older;
        EXPECT_EQ(b.compare(a), -1) << row.older << " under " << row.newer;
    }
    const char* same[][2] = {{"1.2", "1.2.0"}, {"v1.2.3-rc", "v1.2.3-rc0"}, {"V3", "v3.0.0.0"}};
    for (auto& pair : same) {
        version a, b;
        ASSERT_TRUE(parse_version(pair[0], a));
        ASSERT_TRUE(parse_version(pair[1], b));
        EXPECT_EQ(a.compare(b), 0) << pair[0] << " and " << pair[1];
    }
}

TEST(ReleaseVersion, finds_the_prerelease_segment_and_splits_texts) {
    EXPECT_EQ(prerelease_at("rc"), 0u);
    EXPECT_EQ(prerelease_at("alpha-rc2"), 6u);
    EXPECT_EQ(prerelease_at("beta123456789"), 0u);
    EXPECT_EQ(prerelease_at("beta1234567890"), std::string::npos);
    EXPECT_EQ(prerelease_at("rcx"), std::string::npos);
    EXPECT_EQ(prerelease_at("alpha"), std::string::npos);
    EXPECT_EQ(prerelease_at(""), std::string::npos);

    EXPECT_EQ(split_dots(""), (std::vector<std::string>{""}));
    EXPECT_EQ(split_dots("a.b."), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(compare_pre("", ""), 0);
    EXPECT_EQ(compare_pre("", "x"), 1);
    EXPECT_EQ(compare_pre("1", "a"), -1);
    EXPECT_EQ(compare_pre("ab", "abc"), -1);

    EXPECT_EQ(strip_v("v1.2"), "1.2");
    EXPECT_EQ(strip_v("V1.2"), "1.2");
    EXPECT_EQ(strip_v("1.2"), "1.2");
    EXPECT_EQ(strip_v(""), "");
}
