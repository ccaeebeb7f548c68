#include "online/online_texts.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "net/link.h"
#include "online/pages/online_checks.h"
#include "online/pages/text_entry.h"

namespace {

struct TextCase {
    const char* in;
    const char* out;
};

struct BoolCase {
    const char* in;
    bool out;
};

}  // namespace

TEST(online_texts, masking_hides_the_last_ipv4_group_and_the_tail_of_bracketed_addresses) {
    const TextCase cases[] = {
        {"192.168.1.23:7000", "192.168.1.x:7000"},
        {"[2001:db8:85a3::7334]:7000", "[2001:db8:...]:7000"},
        {"[::1]", "[::...]"},
        {"1.2.3.4.5", "1.2.3.4.5"},
        {"1234.5.6.7", "1234.5.6.7"},
        {"v1.2.3.4", "v1.2.3.x"},
        {"at 10.0.0.7.", "at 10.0.0.7."},
        {"ends with 10.0.0.7", "ends with 10.0.0.x"},
        {"[abc]", "[:...]"},
        {"[a]", "[a]"},
        {"[1.2.3.4]", "[:...]"},
        {"[not hex]", "[not hex]"},
        {"[12:34", "[12:34"},
        {"10.1.2", "10.1.2"},
        {"from 10.1.2.3:5 and 10.1.2.4:6", "from 10.1.2.x:5 and 10.1.2.x:6"},
        {"", ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(mask_addresses(c.in), c.out) << c.in;
    EXPECT_EQ(masked_copy("peer 8.8.4.4:53"), "peer 8.8.4.x:53");
}

TEST(online_texts, log_lines_carry_the_topic_and_masked_addresses) {
    testing::internal::CaptureStderr();
    online_log("joined 203.0.113.9:7000 via [2001:db8:1::5]:7000");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "online: joined 203.0.113.x:7000 via [2001:db8:...]:7000\n");
}

TEST(online_texts, short_addresses_for_the_connection_lines) {
    const TextCase cases[] = {
        {"", "none"},
        {"[2001:db8:1::5]:7000", "[2001:db8:...]:7000"},
        {"[::1]:7000", "[::1...]:7000"},
        {"[2001:db8", "[2001:db8...]"},
        {"host.example:80", "host.x:80"},
        {"10.1.2.3:7000", "10.1.2.x:7000"},
        {"1.2.3.4", "1.2.3.4"},
        {"localhost:80", "localhost:80"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(short_address(c.in), c.out) << c.in;
    EXPECT_EQ(addresses_text({}), "none");
    EXPECT_EQ(addresses_text({""}), "none");
    EXPECT_EQ(addresses_text({"10.1.2.3:7000", "[2001:db8:1::5]:7000"}), "10.1.2.x:7000, [2001:db8:...]:7000");
}

TEST(online_texts, room_codes_are_six_of_their_alphabet_in_upper_case) {
    const TextCase cleaned[] = {
        {"abc-def", "ABCDEF"}, {"a0b1c", "ABC"}, {"xyz789q", "XYZ789"}, {"ilo01", ""}, {"  K2M ", "K2M"},
        {"\xc3\xa9t", "T"},    {"", ""},
    };
    for (const TextCase& c : cleaned) EXPECT_EQ(clean_room_code(c.in), c.out) << c.in;
    const BoolCase codes[] = {
        {"ABC12", false}, {"ABCDEF", true}, {"abcdef", false}, {"ABCDEFG", false}, {"ABCDE1", false}, {"", false},
    };
    for (const BoolCase& c : codes) EXPECT_EQ(is_room_code(c.in), c.out) << c.in;
    EXPECT_TRUE(is_clean_code(""));
    EXPECT_TRUE(is_clean_code("K2M"));
    EXPECT_FALSE(is_clean_code("k2m"));
}

TEST(online_texts, countries_are_two_upper_case_letters_or_nothing) {
    const TextCase cases[] = {{"DE", "DE"}, {"de", ""}, {"DEU", ""}, {"D1", ""}, {"", ""}, {"\xc3\x84T", ""}};
    for (const TextCase& c : cases) EXPECT_EQ(country_or_empty(c.in), c.out) << c.in;
}

TEST(online_texts, private_ipv4_ranges) {
    const BoolCase cases[] = {
        {"172.15.0.1", false},   {"172.31.255.1", true},
        {"172.16.0.1", true},    {"172.32.0.1", false},
        {"10.1.2.3:7000", true}, {"192.168.0.1", true},
        {"192.169.0.1", false},  {"169.254.9.9", true},
        {"169.253.9.9", false},  {"8.8.8.8", false},
        {"10.1.2", false},       {"[fe80::1]:7000", false},
        {"host.example", false}, {"", false},
    };
    for (const BoolCase& c : cases) EXPECT_EQ(is_private_ipv4(c.in), c.out) << c.in;
}

TEST(online_texts, only_this_machine_may_be_a_plain_http_lobby) {
    const BoolCase cases[] = {
        {"http://[::1]", true},
        {"http://localhost:8080", true},
        {"http://localhost/lobby", true},
        {"http://127.0.0.1", true},
        {"http://127.0.0.1:9/", true},
        {"https://localhost", false},
        {"http://localhostile.example", false},
        {"HTTP://LOCALHOST", false},
        {"http://127.0.0.10", false},
        {"http://[::1]x", false},
        {"http://lobby.example", false},
        {"", false},
    };
    for (const BoolCase& c : cases) {
        EXPECT_EQ(is_local_lobby(c.in), c.out) << c.in;
        EXPECT_EQ(is_local_lobby_text(c.in, std::strlen(c.in)), c.out) << c.in;
    }
    // The size given counts, not a terminating zero.
    EXPECT_TRUE(is_local_lobby_text("http://localhost.example", 16));
}

TEST(online_texts, lobby_keys_are_hexadecimal_of_the_length_asked) {
    const std::string k32(32, 'a');
    struct Case {
        std::string key;
        size_t length;
        bool out;
    } cases[] = {
        {k32, 32, true},
        {k32, 16, false},
        {k32, 0, true},
        {"", 0, false},
        {"", 5, false},
        {"0123456789abcdefABCDEF", 0, true},
        {"12g4", 0, false},
        {std::string(64, 'f'), 0, true},
        {std::string(65, 'f'), 0, false},
        {std::string(65, 'f'), 65, false},
        {"a b", 3, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_hex_key(c.key, c.length), c.out) << c.key << " " << c.length;
        EXPECT_EQ(is_hex_text(c.key, c.length), c.out) << c.key << " " << c.length;
    }
}

TEST(online_texts, typing_keeps_the_alphabets_characters_up_to_the_limit) {
    using online_menu::Entry;
    struct Case {
        const char* name;
        const char* alphabet;
        size_t limit;
        std::string start, typed, text;
        bool added;
    } cases[] = {
        {"lower case upper-cased", online_menu::name_alphabet, 10, "", "abc", "ABC", true},
        {"accent and underscore refused", online_menu::name_alphabet, 10, "AB", "\xc3\xa9_", "AB", false},
        {"code letters refused either case", online_menu::code_alphabet, 6, "", "IiLlOo01", "", false},
        {"pasted code with a dash", online_menu::code_alphabet, 6, "", "abc-def", "ABCDEF", true},
        {"twenty characters keep ten", online_menu::name_alphabet, 10, "", "abcdefghijklmnopqrst", "ABCDEFGHIJ", true},
        {"full entry takes nothing", online_menu::code_alphabet, 6, "ABCDEF", "G", "ABCDEF", false},
        {"a NUL is not a character", online_menu::name_alphabet, 10, "", std::string("a\0b", 3), "AB", true},
        {"empty alphabet", "", 10, "", "abc", "", false},
    };
    for (const Case& c : cases) {
        Entry entry{c.start, "a problem"};
        EXPECT_EQ(online_menu::type_into(entry, c.alphabet, c.limit, c.typed.data(), c.typed.size()), c.added)
            << c.name;
        EXPECT_EQ(entry.text, c.text) << c.name;
        EXPECT_EQ(entry.message, c.added ? "" : "a problem") << c.name;
    }
}

TEST(online_texts, the_alphabets_hold_exactly_their_characters) {
    EXPECT_EQ(std::strlen(online_menu::code_alphabet), 31u);
    EXPECT_EQ(std::strlen(online_menu::name_alphabet), 41u);
    EXPECT_EQ(std::strlen(online_menu::name_keys), 39u);
    EXPECT_EQ(std::strlen(online_menu::address_alphabet), 41u);
    EXPECT_EQ(std::strlen(online_menu::address_clean_alphabet), 41u);
    EXPECT_EQ(std::strlen(online_menu::room_name_alphabet), 42u);
    EXPECT_EQ(std::strlen(online_menu::room_name_keys), 40u);
    for (const char* letter : {"I", "L", "O", "0", "1"})
        EXPECT_EQ(std::strstr(online_menu::code_alphabet, letter), nullptr);
}

TEST(online_texts, pasting_types_the_clipboard_through_the_same_rule) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    online_menu::Entry entry{"", "a problem"};
    ASSERT_TRUE(SDL_SetClipboardText("abc-def")) << SDL_GetError();
    online_menu::paste_into(entry, online_menu::code_alphabet, online_menu::code_length);
    EXPECT_EQ(entry.text, "ABCDEF");
    EXPECT_EQ(entry.message, "");
    entry = {"", "a problem"};
    ASSERT_TRUE(SDL_SetClipboardText("twenty letters long!!")) << SDL_GetError();
    online_menu::paste_into(entry, online_menu::name_alphabet, online_menu::name_length);
    EXPECT_EQ(entry.text, "TWENTY LET");
    entry = {"AB", "a problem"};
    ASSERT_TRUE(SDL_ClearClipboardData()) << SDL_GetError();
    online_menu::paste_into(entry, online_menu::name_alphabet, online_menu::name_length);
    EXPECT_EQ(entry.text, "AB");
    EXPECT_EQ(entry.message, "a problem") << "nothing pasted, nothing changed";
    SDL_Quit();
}

namespace {

struct CountedLink final : qznet::Link {
    explicit CountedLink(int& gone_count) : gone(gone_count) {}
    ~CountedLink() override { ++gone; }
    void send(const char*, int) override {}
    bool receive(std::vector<char>&) override { return false; }
    void lock() override {}
    int& gone;
};

}  // namespace

TEST(online_checks, reset_link_destroys_the_link_it_replaces_and_empties_the_source) {
    int gone = 0;
    std::unique_ptr<qznet::Link> target = std::make_unique<CountedLink>(gone);
    std::unique_ptr<qznet::Link> source = std::make_unique<CountedLink>(gone);
    qznet::Link* replacement = source.get();
    reset_link(target, std::move(source));
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(target.get(), replacement);
    EXPECT_EQ(source, nullptr);
    reset_link(target, nullptr);
    EXPECT_EQ(gone, 2);
    EXPECT_EQ(target, nullptr);
}
