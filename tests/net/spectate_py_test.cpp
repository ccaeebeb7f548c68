// The spectating messages against a second implementation written from the message tables
// (tools/spectate_messages.py, driven by spectate_py_check.py): it reads every kind of message
// we write, and we read every kind it writes, each compared field by field through a manifest.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/json.h"
#include "net/spectate_messages.h"
#include "tests/net/test_servers.h"

namespace {

using namespace qznet::watch;
using qznet::json::quote;

struct Folder {
    std::filesystem::path path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "spectate-py-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string hex64(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

std::vector<uint8_t> unhex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs the check script; its lines, and whether its last line is `want`.
bool run_check(const char* mode, const Folder& folder, const std::string& want, std::string& lines) {
    qz3test::ChildProcess child;
    std::string error;
    if (!child.start({"/usr/bin/python3", QZ3_SPECTATE_PY_CHECK, mode, folder.path.string()}, error)) {
        lines = error;
        return false;
    }
    std::string line, last;
    while (child.read_line(line, 60000)) {
        lines += line + "\n";
        last = line;
    }
    return last == want;
}

std::string header_json_object(const Header& h) {
    return "{\"game\":" + quote(h.game) + ",\"terms\":" + quote(h.terms) + ",\"content\":" + quote(h.content) +
           ",\"build\":" + quote(h.build) + ",\"p1\":" + quote(h.p1) + ",\"p2\":" + quote(h.p2) +
           ",\"c1\":" + quote(h.c1) + ",\"c2\":" + quote(h.c2) + ",\"snap\":" + (h.snap ? "true" : "false") + "}";
}

std::string numbers(const std::vector<uint16_t>& words) {
    std::string out = "[";
    for (size_t i = 0; i < words.size(); ++i) out += (i ? "," : "") + std::to_string(words[i]);
    return out + "]";
}

std::string marks_json(const std::vector<HashMark>& marks) {
    std::string out = "[";
    for (size_t i = 0; i < marks.size(); ++i)
        out += std::string(i ? "," : "") + "[" + std::to_string(marks[i].frame) + ",\"" + hex64(marks[i].hash) + "\"]";
    return out + "]";
}

std::string scores_json(const std::array<uint8_t, 5>& s) {
    std::string out = "[";
    for (size_t i = 0; i < s.size(); ++i) out += (i ? "," : "") + std::to_string(s[i]);
    return out + "]";
}

TEST(SpectatePython, it_reads_every_message_we_write) {
    Folder folder;
    std::vector<std::string> entries;

    Start start;
    start.match_id = 0x8877665544332211ull;
    start.header = {"qz3", "1.0 \"x\\y\"", "00000000000000ff", "b\x01uild", "ABCDEFGHIJKL", "Z", "FI", "SE", true};
    for (int i = 0; i < 5000; ++i) start.start.push_back(uint8_t(i * 13));
    write_file(folder.path / "start.bin", start_message(start));
    Header as_read = start.header;
    as_read.build = "build";
    as_read.p1 = "ABCDEFGHIJ";
    entries.push_back("{\"file\":\"start.bin\",\"type\":1,\"match_id\":\"" + hex64(start.match_id) +
                      "\",\"header\":" + header_json_object(as_read) + ",\"start\":\"" + hex(start.start) + "\"}");
    Start no_id = start;
    no_id.match_id = 0;
    write_file(folder.path / "start-id0.bin", start_message(no_id));
    entries.push_back("{\"file\":\"start-id0.bin\",\"refused\":true}");

    Frames push;
    push.match_id = 0x0102030405060708ull;
    push.first = 4096;
    for (int i = 0; i < 2 * 4096; ++i) push.inputs.push_back(uint16_t(i * 40503));
    for (uint32_t f = 4096; f <= 8192; f += 120) push.marks.push_back({f, 0xF00D000000000000ull + f});
    push.scores = {2, 1, 0, 1, 1};
    write_file(folder.path / "push.bin", frames_message(push));
    entries.push_back("{\"file\":\"push.bin\",\"type\":2,\"match_id\":\"" + hex64(push.match_id) +
                      "\",\"first\":4096,\"inputs\":" + numbers(push.inputs) + ",\"marks\":" + marks_json(push.marks) +
                      ",\"scores\":" + scores_json(push.scores) + "}");

    auto snapshot_entry = [&](const char* name, const Snapshot& s) {
        write_file(folder.path / name, deflate(s, 1));
        entries.push_back(std::string("{\"file\":\"") + name + "\",\"type\":5,\"match_id\":\"" + hex64(s.match_id) +
                          "\",\"frame\":" + std::to_string(s.frame) + ",\"format_id\":" + std::to_string(s.format_id) +
                          ",\"hash\":\"" + hex64(s.hash) + "\",\"state\":\"" + hex(s.state) + "\",\"extra\":\"" +
                          hex(s.extra) + "\"}");
    };
    Snapshot snap;
    snap.match_id = 3;
    snap.frame = 500000;
    snap.format_id = 0xFFFFFFFF;
    snap.hash = 0x123456789ABCDEF0ull;
    for (int i = 0; i < 50000; ++i) snap.state.push_back(uint8_t((i >> 3) ^ i));
    snap.extra = {9, 8, 7};
    snapshot_entry("snapshot.bin", snap);
    snap.extra.clear();
    snap.frame = 1;
    snapshot_entry("snapshot-no-extra.bin", snap);

    std::string manifest = "[";
    for (size_t i = 0; i < entries.size(); ++i) manifest += (i ? "," : "") + entries[i];
    std::ofstream(folder.path / "manifest.json") << manifest << "]";

    std::string lines;
    EXPECT_TRUE(run_check("read", folder, "read " + std::to_string(entries.size()) + " messages", lines)) << lines;
}

uint64_t from_hex64(const qznet::json::Value& v) { return std::stoull(v.str(), nullptr, 16); }

TEST(SpectatePython, we_read_every_message_it_writes) {
    Folder folder;
    std::string lines;
    ASSERT_TRUE(run_check("write", folder, "wrote 8 messages", lines)) << lines;
    const std::vector<uint8_t> text = read_file(folder.path / "manifest.json");
    qznet::json::Value manifest;
    ASSERT_TRUE(qznet::json::parse(reinterpret_cast<const char*>(text.data()), text.size(), manifest));
    ASSERT_EQ(manifest.kind, 4);
    int read = 0;
    for (const qznet::json::Value& entry : manifest.items) {
        const std::string file = entry["file"].str();
        SCOPED_TRACE(file);
        const std::vector<uint8_t> bytes = read_file(folder.path / file);
        const uint8_t* begin = bytes.data();
        const uint8_t* end = begin + bytes.size();
        const bool refused = entry["refused"].boolean;
        const int type = bytes.size() > 4 ? bytes[4] : 0;
        if (type == start_type) {
            Start got;
            ASSERT_EQ(read_start(begin, end, got), !refused);
            if (refused) continue;
            EXPECT_EQ(got.match_id, from_hex64(entry["match_id"]));
            const qznet::json::Value& h = entry["header"];
            const Header want{h["game"].str(), h["terms"].str(), h["content"].str(), h["build"].str(), h["p1"].str(),
                              h["p2"].str(),   h["c1"].str(),    h["c2"].str(),      h["snap"].boolean};
            EXPECT_EQ(got.header, want);
            EXPECT_EQ(got.start, unhex(entry["start"].str()));
        } else if (type == frames_type) {
            WatchFrames got;
            ASSERT_EQ(read_frames(begin, end, got), !refused);
            if (refused) continue;
            EXPECT_EQ(got.match_id, from_hex64(entry["match_id"]));
            EXPECT_EQ(got.frames.match_id, got.match_id);
            EXPECT_EQ(got.state, entry["state"].number);
            EXPECT_EQ(got.lobby_frames, entry["lobby_frames"].number);
            EXPECT_EQ(got.watchers, entry["watchers"].number);
            EXPECT_EQ(got.frames.first, entry["first"].number);
            std::vector<uint16_t> inputs;
            for (const auto& w : entry["inputs"].items) inputs.push_back(uint16_t(w.number));
            EXPECT_EQ(got.frames.inputs, inputs);
            std::vector<HashMark> marks;
            for (const auto& m : entry["marks"].items)
                marks.push_back({uint32_t(m.items[0].number), from_hex64(m.items[1])});
            EXPECT_EQ(got.frames.marks, marks);
            for (size_t i = 0; i < 5; ++i) EXPECT_EQ(got.frames.scores[i], entry["scores"].items[i].number);
        } else if (type == snapshot_type) {
            Snapshot got;
            ASSERT_EQ(read_snapshot(begin, end, got, 0, ~uint64_t(0)), !refused);
            if (refused) continue;
            EXPECT_EQ(got.match_id, from_hex64(entry["match_id"]));
            EXPECT_EQ(got.frame, entry["frame"].number);
            EXPECT_EQ(got.format_id, entry["format_id"].number);
            EXPECT_EQ(got.hash, from_hex64(entry["hash"]));
            EXPECT_EQ(got.state, unhex(entry["state"].str()));
            EXPECT_EQ(got.extra, unhex(entry["extra"].str()));
        } else {
            ADD_FAILURE() << "type " << type;
        }
        ++read;
    }
    EXPECT_EQ(read, 6);
}

}  // namespace
