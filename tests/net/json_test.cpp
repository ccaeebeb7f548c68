#include "net/json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using qznet::json::parse;
using qznet::json::Value;

namespace {

std::string nested(int depth, const std::string& inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(Json, top_level_values_read_or_fail_as_the_reader_rules_say) {
    struct Row {
        const char* name;
        std::string text;
        bool ok;
        int kind;
        double number;
    };
    const Row rows[] = {
        {"empty text", "", false, 0, 0},
        {"blanks only", " \t\r\n", false, 0, 0},
        {"two numbers: the first is read", "12 34", true, 2, 12},
        {"lone minus", "-", false, 0, 0},
        {"leading point", ".5", true, 2, 0.5},
        {"leading plus", "+1", true, 2, 1},
        {"overflow to infinity", "1e999", false, 0, 0},
        {"underflow reads as zero", "1e-400", true, 2, 0},
        {"hex reads its leading zero", "0x10", true, 2, 0},
        {"40 digits read as their first 32", std::string(40, '1'), true, 2, 1.1111111111111111e31},
        {"true then x", "truex", true, 1, 0},
        {"null", "null", true, 0, 0},
        {"cut literal", "fals", false, 0, 0},
        {"object then garbage", "{\"a\":1}garbage", true, 5, 0},
        {"32 nested empty arrays", nested(32, ""), true, 4, 0},
        {"33 nested empty arrays", nested(33, ""), false, 0, 0},
        {"a number at depth 33", nested(32, "1"), false, 0, 0},
        {"comma before ]", "[1,]", false, 0, 0},
        {"comma before }", "{\"a\":1,}", false, 0, 0},
        {"missing colon", "{\"a\" 1}", false, 0, 0},
        {"hex as an array element", "[0x10]", false, 0, 0},
        {"40 digits as an array element", "[" + std::string(40, '1') + "]", false, 0, 0},
    };
    for (const Row& row : rows) {
        Value value;
        EXPECT_EQ(parse(row.text, value), row.ok) << row.name;
        if (!row.ok) continue;
        EXPECT_EQ(value.kind, row.kind) << row.name;
        if (row.kind == 2) {
            EXPECT_DOUBLE_EQ(value.number, row.number) << row.name;
        }
    }
    Value yes;
    ASSERT_TRUE(parse("truex", yes));
    EXPECT_TRUE(yes.boolean);
}

TEST(Json, strings_decode_their_escapes_byte_by_byte) {
    struct Row {
        const char* name;
        std::string literal;
        bool ok;
        std::string text;
    };
    const Row rows[] = {
        {"short escapes", R"("\b\f\n\r\t")", true, "\b\f\n\r\t"},
        {"escaped quote, backslash and slash", R"("\"\\\/")", true, "\"\\/"},
        {"any other escaped byte is itself", R"("\q")", true, "q"},
        {"U+0041 is the letter", R"("\u0041")", true, "A"},
        {"U+00E9 is a question mark", R"("\u00e9")", true, "?"},
        {"a surrogate pair is two", R"("\ud83c\udfae")", true, "??"},
        {"upper-case hex", R"("\u004A")", true, "J"},
        {"raw UTF-8 and control bytes stay", "\"\xc3\xa9\x01\"", true, "\xc3\xa9\x01"},
        {"unterminated", R"("abc)", false, ""},
        {"backslash as the last byte", "\"abc\\", false, ""},
        {"an escape that is not hex", R"("\u12g4")", false, ""},
        {"an escape cut by the end of the text", R"("\u12)", false, ""},
        {"an escape of three digits and a quote", R"("\u123")", false, ""},
        {"a blank inside the escape", R"("\u 123")", false, ""},
    };
    for (const Row& row : rows) {
        Value value;
        EXPECT_EQ(parse(row.literal, value), row.ok) << row.name;
        if (row.ok) {
            EXPECT_EQ(value.kind, 3) << row.name;
            EXPECT_EQ(value.text, row.text) << row.name;
        }
    }
}

TEST(Json, escapes_never_read_past_the_given_bytes) {
    // The text continues with hex digits in memory, but the range given ends inside the escape.
    const std::string memory = "\"\\u00414142\"";
    for (size_t cut = 2; cut < 7; ++cut) {
        Value value;
        EXPECT_FALSE(parse(memory.data(), cut, value)) << cut;
    }
}

TEST(Json, containers_keep_items_in_order_and_members_by_key) {
    Value value;
    ASSERT_TRUE(parse(R"( { "b" : [1, "two", {"x": null}, [] ], "a": {}, "c": true } )", value));
    ASSERT_EQ(value.kind, 5);
    ASSERT_EQ(value.members.size(), 3u);
    EXPECT_EQ(value.members.begin()->first, "a");
    EXPECT_EQ(value["a"].kind, 5);
    EXPECT_TRUE(value["a"].members.empty());
    const Value& b = value["b"];
    ASSERT_EQ(b.kind, 4);
    ASSERT_EQ(b.items.size(), 4u);
    EXPECT_EQ(b.items[0].number, 1);
    EXPECT_EQ(b.items[1].str(), "two");
    EXPECT_EQ(b.items[2]["x"].kind, 0);
    EXPECT_EQ(b.items[3].kind, 4);
    EXPECT_TRUE(b.items[3].items.empty());
    EXPECT_TRUE(value["c"].boolean);

    Value empty;
    ASSERT_TRUE(parse("[]", empty));
    EXPECT_EQ(empty.kind, 4);
    EXPECT_TRUE(empty.items.empty());
}

TEST(Json, a_repeated_key_keeps_its_last_value) {
    Value value;
    ASSERT_TRUE(parse(R"({"k":"first","k":"second","l":[1,2],"l":[3]})", value));
    EXPECT_EQ(value["k"].str(), "second");
    ASSERT_EQ(value["l"].items.size(), 1u);
    EXPECT_EQ(value["l"].items[0].number, 3);
}

TEST(Json, lookups_on_the_wrong_kind_give_the_shared_null_or_nothing) {
    Value value;
    ASSERT_TRUE(parse(R"({"n": 5, "list": ["a", 2, "b", null]})", value));
    const Value& absent = value["absent"];
    EXPECT_EQ(absent.kind, 0);
    EXPECT_EQ(&absent, &value["n"]["deeper"]);
    EXPECT_EQ(&absent, &value["list"]["a"]);
    EXPECT_EQ(absent.number, 0);
    EXPECT_FALSE(absent.boolean);
    EXPECT_EQ(value["n"].str(), "");
    EXPECT_EQ(value["list"].strings(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(value["n"].strings().empty());
    EXPECT_EQ(value.members.count("absent"), 0u);
}

TEST(Json, numbers_read_the_same_in_any_locale) {
    const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"};
    std::string old = std::setlocale(LC_ALL, nullptr);
    for (const char* name : locales) {
        if (!std::setlocale(LC_ALL, name)) continue;
        Value value;
        EXPECT_TRUE(parse("[1.5,-0.25e1]", value)) << name;
        EXPECT_EQ(value.items.size(), 2u) << name;
        if (value.items.size() == 2) {
            EXPECT_EQ(value.items[0].number, 1.5) << name;
            EXPECT_EQ(value.items[1].number, -2.5) << name;
        }
    }
    std::setlocale(LC_ALL, old.c_str());
}

TEST(Json, quote_escapes_only_quote_backslash_and_control_bytes) {
    struct Row {
        std::string text;
        std::string quoted;
    };
    const Row rows[] = {
        {"", "\"\""},
        {"\t", "\"\\u0009\""},
        {"line\nend", "\"line\\u000aend\""},
        {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
        {std::string("\x00\x1f\x7f", 3), "\"\\u0000\\u001f\x7f\""},
        {"a/b \xc3\xa9", "\"a/b \xc3\xa9\""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(qznet::json::quote(row.text), row.quoted);
        // What the writer makes, the reader takes back unchanged.
        Value back;
        ASSERT_TRUE(parse(qznet::json::quote(row.text), back));
        EXPECT_EQ(back.text, row.text);
    }
    EXPECT_EQ(qznet::json::write_strings({}), "[]");
    EXPECT_EQ(qznet::json::write_strings({"a", "b\"", ""}), "[\"a\",\"b\\\"\",\"\"]");
}

TEST(Json, the_corpus_reads_valid_documents_and_survives_invalid_ones) {
    const std::filesystem::path corpus = QZ3_JSON_CORPUS;
    int valid = 0, invalid = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "valid")) {
        Value value;
        EXPECT_TRUE(parse(file_text(entry.path()), value)) << entry.path();
        ++valid;
    }
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "invalid")) {
        Value value;
        EXPECT_FALSE(parse(file_text(entry.path()), value)) << entry.path();
        ++invalid;
    }
    EXPECT_GT(valid, 5);
    EXPECT_GT(invalid, 10);
}
