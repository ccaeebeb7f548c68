#include "online/text_cleaning.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::string in, out;
};

void check(std::string (*clean)(const std::string&), const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(clean(c.in), c.out) << c.name;
}

}  // namespace

TEST(online_text_cleaning, player_names_are_upper_case_from_their_alphabet_ten_at_most_and_trimmed) {
    check(clean_player_name, {
                                 {"lower case", "ada", "ADA"},
                                 {"blanks around", "  jo  ko  ", "JO  KO"},
                                 {"blanks only", "     ", ""},
                                 {"marks kept, others dropped", "a.b-c!d?e'f/g", "A.B-C!D?EF"},
                                 {"ten at most before trimming", "  abcdefghijkl", "ABCDEFGH"},
                                 {"bytes of other scripts dropped", "\xc3\xa9t\xc3\xa9", "T"},
                                 {"a NUL dropped", std::string("a\0b", 3), "AB"},
                             });
}

TEST(online_text_cleaning, room_names_keep_the_apostrophe_and_sixteen) {
    check(clean_room_name, {
                               {"blanks around", "  my room  ", "MY ROOM"},
                               {"twenty letters", "abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOP"},
                               {"apostrophe", "ada's room", "ADA'S ROOM"},
                           });
}

TEST(online_text_cleaning, addresses_are_lower_case_sixty_four_at_most_and_never_trimmed) {
    check(clean_address, {
                             {"IPv4 and port", "192.168.1.20:7700", "192.168.1.20:7700"},
                             {"host name", "Play.Example.ORG", "play.example.org"},
                             {"IPv6 and port", "[2001:DB8::5]:7000", "[2001:db8::5]:7000"},
                             {"blanks and slashes", " http://a b/ ", "http:ab"},
                             {"sixty-four at most", std::string(70, 'a'), std::string(64, 'a')},
                         });
}
