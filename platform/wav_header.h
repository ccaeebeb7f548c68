// The 44-byte header of a recording's sound file: 16-bit PCM, two channels, 44,100 Hz.
#pragma once

#include <cstdint>
#include <cstdio>

// The header for `data_bytes` bytes of samples, little-endian.
void make_wav_header(uint8_t out[44], uint32_t data_bytes);

// Writes the header again at the file's start and returns to the file's end, so that the
// lengths are right; called when the recording starts and again when it ends.
bool write_wav_header(FILE* file, uint32_t data_bytes);
