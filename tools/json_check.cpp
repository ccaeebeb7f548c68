// json-check FILE: exits 0 when the online code's JSON reader takes the file's value, 1 when
// it refuses it, 2 when the file cannot be read or is longer than any text that the online code
// hands to the reader.
#include <cstdio>
#include <string>

#include "net/json.h"
#include "platform/file_read.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: json-check FILE\n");
        return 2;
    }
    std::string text, error;
    if (!read_whole_file(argv[1], text, error, qznet::json::max_text)) {
        std::fprintf(stderr, "json-check: %s\n", error.c_str());
        return 2;
    }
    qznet::json::Value value;
    return qznet::json::parse(text, value) ? 0 : 1;
}
