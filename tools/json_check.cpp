// json-check FILE: exits 0 when the online code's JSON reader takes the file's value, 1 when
// it refuses it, 2 when the file cannot be read.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "net/json.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: json-check FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "json-check: couldn't read %s\n", argv[1]);
        return 2;
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    qznet::json::Value value;
    return qznet::json::parse(text, value) ? 0 : 1;
}
