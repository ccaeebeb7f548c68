#include "tests/app/record_run.h"

#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace qz3test {

namespace {

std::string field(const std::string& text, const std::string& name) {
    const std::string key = name + "=";
    const size_t at = text.find(key);
    if (at == std::string::npos) return "";
    const size_t end = text.find('\n', at);
    return text.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

}  // namespace

std::string shell_out(const std::string& command) {
    std::string out;
    shell(command, out);
    return out;
}

std::string quoted(const fs::path& path) {
    std::string out = "'";
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

VideoFacts probe_video(const fs::path& path) {
    VideoFacts facts;
    facts.text = shell_out(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,pix_fmt,width,height,nb_read_frames -of default=nw=1 " +
        quoted(path) + " 2>&1");
    facts.codec = field(facts.text, "codec_name");
    facts.pixel_format = field(facts.text, "pix_fmt");
    facts.width = std::atoi(field(facts.text, "width").c_str());
    facts.height = std::atoi(field(facts.text, "height").c_str());
    facts.frames = std::strtoull(field(facts.text, "nb_read_frames").c_str(), nullptr, 10);
    return facts;
}

uint64_t wav_samples(const fs::path& path) {
    return std::strtoull(shell_out("sox --i -s " + quoted(path) + " 2>/dev/null").c_str(), nullptr, 10);
}

uint64_t longest_silence(const fs::path& path) {
    const std::string bytes = read_text(path);
    uint64_t longest = 0, current = 0;
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4) {
        const bool quiet = bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 0 && bytes[at + 3] == 0;
        current = quiet ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return longest;
}

std::optional<uint64_t> number_after(const std::string& text, const std::string& prefix) {
    const size_t at = text.find(prefix);
    if (at == std::string::npos) return std::nullopt;
    return std::strtoull(text.c_str() + at + prefix.size(), nullptr, 10);
}

// The first "record: N pictures, " of the log. A plain scan: GCC's flow analysis under the address
// sanitizer finds uninitialised reads in <regex>'s own automaton that are not there, and warnings
// stop the build.
std::optional<uint64_t> pictures_recorded(const std::string& log) {
    const std::string prefix = "record: ", suffix = " pictures, ";
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
        const size_t digits = at + prefix.size();
        size_t end = digits;
        while (end < log.size() && log[end] >= '0' && log[end] <= '9') ++end;
        if (end > digits && log.compare(end, suffix.size(), suffix) == 0)
            return std::strtoull(log.c_str() + digits, nullptr, 10);
    }
    return std::nullopt;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

void RecordRun::SetUp() {
    MiniRun::SetUp();
    if (HasFatalFailure()) return;
    env["QZ3_WINDOW"] = "640x480";
    env["QZ3_RECORD_FROM"] = "100";
    env["QZ3_RECORD_TO"] = std::nullopt;
    env["QZ3_RECORD_HZ"] = std::nullopt;
}

ChildResult RecordRun::run(double seconds, const fs::path& folder) {
    env["QZ3_RECORD"] = folder.string();
    return MiniRun::run(seconds);
}

}  // namespace qz3test
