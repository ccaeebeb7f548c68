#include "platform/wav_header.h"

#include <cstring>

namespace {

void put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void make_wav_header(uint8_t out[44], uint32_t data_bytes) {
    std::memcpy(out, "RIFF", 4);
    put32(out + 4, data_bytes + 36);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);
    put16(out + 20, 1);  // PCM
    put16(out + 22, 2);  // channels
    put32(out + 24, 44100);
    put32(out + 28, 176400);  // bytes a second
    put16(out + 32, 4);       // bytes a sample frame
    put16(out + 34, 16);      // bits a sample
    std::memcpy(out + 36, "data", 4);
    put32(out + 40, data_bytes);
}

bool write_wav_header(FILE* file, uint32_t data_bytes) {
    if (!file) return false;
    uint8_t header[44];
    make_wav_header(header, data_bytes);
    bool ok = std::fseek(file, 0, SEEK_SET) == 0;
    ok = ok && std::fwrite(header, 1, sizeof header, file) == sizeof header;
    return std::fseek(file, 0, SEEK_END) == 0 && ok;
}
