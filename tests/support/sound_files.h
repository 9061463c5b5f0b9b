#pragma once
// Writers of small sound files for tests, written from the formats: .sdp
// (chunked PCM) and .wav (RIFF WAVE).
#include <cstdint>

#include "tests/support/byte_writer.h"

struct PcmFormat {
  uint16_t format_tag = 1;
  uint16_t channels = 1;
  uint32_t samples_per_second = 22050;
  uint16_t bits_per_sample = 16;
};

// An entry: 4-byte id, u32 size, the bytes (no padding).
Bytes SoundChunk(const char* id, const Bytes& data);

// The format record; with_extra_size false gives the 16-byte form.
Bytes FormatRecord(const PcmFormat& format, bool with_extra_size = true);

// An .sdp file: "SFXH" then "SMPL"; the outer count is the bytes that follow.
Bytes SdpFile(const PcmFormat& format, const Bytes& pcm);
// An .sdp file around the given entries.
Bytes SdpFileOf(const Bytes& entries);

// A .wav file with the chunks given after "WAVE" (the first should be "fmt ").
Bytes WavFile(const Bytes& chunks);
