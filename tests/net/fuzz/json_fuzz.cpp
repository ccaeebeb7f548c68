// libFuzzer target: the JSON reader on any bytes, and the writer's output read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qznet::json::Value value;
    qznet::json::parse(reinterpret_cast<const char*>(data), size, value);
    (void)value["k"].str();
    (void)value.strings();

    // Whatever the bytes, quoting them gives a literal that reads back as the same bytes.
    std::string text(reinterpret_cast<const char*>(data), size);
    qznet::json::Value back;
    if (!qznet::json::parse(qznet::json::quote(text), back) || back.text != text) std::abort();
    return 0;
}
