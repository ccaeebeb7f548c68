// Mapping the network layers' English failure texts back to their NET_ ids.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "localisation/line.h"
#include "localisation/net_errors.h"
#include "localisation/places.h"
#include "localisation/text_table.h"

namespace {

using pieces = std::vector<std::pair<std::string, std::string>>;

pieces args_of(const tr::line& l) {
    pieces result;
    for (const auto& [name, value] : l.args) {
        EXPECT_EQ(value.id, -1) << name;
        EXPECT_TRUE(value.args.empty()) << name;
        result.emplace_back(name, value.raw);
    }
    return result;
}

void expect_unknown(const std::string& text) {
    const tr::line l = tr::from_net_error(text);
    EXPECT_EQ(l.id, -1) << text;
    EXPECT_EQ(l.raw, text);
    EXPECT_TRUE(l.args.empty()) << text;
}

TEST(from_net_error, exact_texts_match_byte_for_byte) {
    EXPECT_EQ(tr::from_net_error("Connection interrupted").id, tr::NET_INTERRUPTED.id);
    EXPECT_TRUE(tr::from_net_error("Connection interrupted").args.empty());
    EXPECT_TRUE(tr::from_net_error("Connection interrupted").raw.empty());
    expect_unknown("Connection interrupted.");
    expect_unknown("connection interrupted");
    expect_unknown(" Connection interrupted");
    expect_unknown("Couldn't use port 7700: busy");
    expect_unknown("Something else entirely.");
    const tr::line empty = tr::from_net_error("");
    EXPECT_EQ(empty.id, -1);
    EXPECT_TRUE(empty.raw.empty());
}

TEST(from_net_error, rules_cut_their_pieces_out_of_the_text) {
    const struct {
        const char* text;
        tr::text id;
        pieces args;
    } cases[] = {
        {"Your opponent has v0.1.15, you have v0.1.16: you both need the same version.",
         tr::NET_OPPONENT_VERSION,
         {{"theirs", "v0.1.15"}, {"mine", "v0.1.16"}}},
        {"The host has v2, you have : you both need the same version.",
         tr::NET_HOST_VERSION,
         {{"theirs", "v2"}, {"mine", ""}}},
        {"The match went out of step (a desync) at frame 1234.", tr::NET_DESYNC_AT, {{"frame", "1234"}}},
        {"The match went out of step (a desync) at frame .", tr::NET_DESYNC_AT, {{"frame", ""}}},
        {"Couldn't open a UDP socket: ", tr::NET_NO_SOCKET, {{"why", ""}}},
        {"Couldn't open a UDP socket: no buffers", tr::NET_NO_SOCKET, {{"why", "no buffers"}}},
        {"Couldn't open a port: denied", tr::NET_NO_PORT, {{"why", "denied"}}},
        {"Couldn't use port 7700 (another program may have it): in use",
         tr::NET_PORT_TAKEN,
         {{"port", "7700"}, {"why", "in use"}}},
        {"Couldn't use port  (another program may have it): ", tr::NET_PORT_TAKEN, {{"port", ""}, {"why", ""}}},
        // The prefix's last blank is the piece's first: the port is everything after the prefix.
        {"Couldn't use port (another program may have it): x",
         tr::NET_PORT_TAKEN,
         {{"port", "(another program may have it): x"}, {"why", "x"}}},
        {"Couldn't find lobby.example.", tr::NET_NO_HOST, {{"host", "lobby.example"}}},
        {"Couldn't find .", tr::NET_NO_HOST, {{"host", ""}}},
    };
    for (const auto& c : cases) {
        const tr::line l = tr::from_net_error(c.text);
        EXPECT_EQ(l.id, c.id.id) << c.text;
        EXPECT_TRUE(l.raw.empty()) << c.text;
        EXPECT_EQ(args_of(l), c.args) << c.text;
    }
}

TEST(from_net_error, near_misses_stay_english) {
    expect_unknown("Your opponent has , you have v1: you both need the same version.");
    expect_unknown("The host has v1, you have v2: you both need the same version (the newest, from the site).");
    expect_unknown("The host has v1 you have v2: you both need the same version.");
    expect_unknown("The host has v2, you have: you both need the same version.");
    expect_unknown("The match went out of step (a desync) at frame 12");
    expect_unknown("Couldn't use port 7700 because of something");
    expect_unknown("Couldn't find the host");
    // The exact table comes first: its texts are never parsed by the rules.
    EXPECT_EQ(tr::from_net_error("Couldn't start the network (Winsock).").id, tr::NET_WINSOCK.id);
    EXPECT_TRUE(tr::from_net_error("Couldn't start the network (Winsock).").args.empty());
}

TEST(from_net_error, every_net_text_filled_in_english_comes_back_as_its_id) {
    int net_ids = 0;
    for (std::size_t id = 0; id < tr::text_count; ++id) {
        if (std::string(tr::id_names[id]).rfind("NET_", 0) != 0) continue;
        ++net_ids;
        EXPECT_TRUE(id >= 715 && id <= 737) << tr::id_names[id];
        tr::line filled(tr::text(static_cast<std::uint16_t>(id)));
        pieces expected;
        for (const std::string& place : tr::places_of(tr::english_texts[id])) {
            const std::string value = place == "port" ? "7701" : "the " + place + " value";
            filled.args.emplace_back(place, tr::line::from_text(value));
            expected.emplace_back(place, value);
        }
        const std::string english = filled.english();
        const tr::line back = tr::from_net_error(english);
        EXPECT_EQ(back.id, static_cast<int>(id)) << english;
        EXPECT_EQ(args_of(back), expected) << english;
        EXPECT_EQ(back.english(), english);
    }
    EXPECT_EQ(net_ids, 23);
}

}  // namespace
