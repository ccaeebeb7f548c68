#include "app/start/log_setup.h"

#include <cctype>
#include <string_view>

#include <gtest/gtest.h>

#include "net/match_terms.h"
#include "net/update_check.h"
#include "tests/support/files.h"

using qz3test::TempDir;

TEST(log_setup, the_early_read_of_the_log_setting) {
    const struct {
        std::string settings;
        bool wanted;
    } cases[] = {
        {"", true},
        {"log = 0\n", false},
        {"log=0", false},
        {"  \tlog   =\t0 # off\n", false},
        {"log = 0\nlog = 1\n", true},
        {"log = 1\nlog = 0\n", false},
        {"log = -0\n", false},
        {"log = 2\n", true},
        {"log = 4294967296\n", true},  // too long for an int, yet not 0
        {"log = off\n", true},
        {"log0 = 0\n", true},
        {"catalog = 0\n", true},
        {"# log = 0\n", true},
        {"log = 0\nlog = x\n", false},  // a piece without a number changes nothing
        // A line longer than 255 characters is read in pieces, each scanned on its own.
        {std::string(255, 'x') + "log = 0\n", false},
        {std::string(254, 'x') + "log = 0\n", true},
        {"log = 0" + std::string(300, ' ') + "\n", false},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        std::string error;
        ASSERT_TRUE(qz3test::write_file(dir / "settings.ini",
                                        std::vector<uint8_t>(c.settings.begin(), c.settings.end()), error));
        EXPECT_EQ(log_wanted((dir / "settings.ini").string()), c.wanted) << c.settings;
    }
    EXPECT_TRUE(log_wanted("/nonexistent/settings.ini"));
}

TEST(log_setup, the_banner_names_the_build_and_the_machine) {
    const std::string banner = banner_line("a machine");
    const std::string version = update_check::build_version;
    ASSERT_EQ(banner.rfind("Quazar 3 Dudodi " + version + " (", 0), 0u) << banner;
    // The compiler's date: three-letter month, the day (space-padded), four-digit year.
    const std::string date = banner.substr(banner.find('(') + 1, 11);
    // (Checked by hand: std::regex trips GCC's may-be-uninitialized warning in the sanitizer build.)
    const auto digit = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(date[i])) != 0; };
    const size_t month_at = std::string_view("JanFebMarAprMayJunJulAugSepOctNovDec").find(date.substr(0, 3));
    const bool month = date.size() >= 3 && month_at < 36 && month_at % 3 == 0;
    EXPECT_TRUE(date.size() == 11 && month && date[3] == ' ' &&
                (date[4] == ' ' || (date[4] >= '1' && date[4] <= '3')) && digit(5) && date[6] == ' ' && digit(7) &&
                digit(8) && digit(9) && digit(10))
        << date;
    EXPECT_EQ(banner.substr(banner.find('(') + 12),
              ", online " + qz3net::normalize_version(version) + ") on a machine\n");
}
