/*
 * Supplies a fixture that creates a DirectSound device with output switched off, so each test
 * fills buffers and then pulls mixed stereo frames straight from platform::dsound::MixByPull.
 * MakeBuffer records each buffer for TearDown to release before the device, then writes its bytes
 * through the same Lock and Unlock path a caller uses. Status and PlayCursor read state back into
 * all-ones sentinels.
 */
#pragma once
// A DirectSound device without SDL output, mixed by pull, with helpers to
// make PCM buffers and read the mixed stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/sound_buffer.h"
#include "platform/dsound/sound_control.h"

// Default flags for MakeBuffer: a static buffer with frequency, pan and volume control.
constexpr DWORD kControlFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;

inline WAVEFORMATEX MakePcmFormat(DWORD rate, WORD channels, WORD bits) {
  return platform::dsound::PcmFormat(rate, channels, bits);
}

inline DSBUFFERDESC MakeDescription(DWORD flags, DWORD bytes, WAVEFORMATEX* format) {
  // Value-initialised, so every field not set below stays zero.
  DSBUFFERDESC description{};
  description.dwSize = sizeof(DSBUFFERDESC);
  description.dwFlags = flags;
  description.dwBufferBytes = bytes;
  description.lpwfxFormat = format;
  return description;
}

// One mixed stereo frame.
struct Frame {
  int left;
  int right;
};

class PulledSound : public ::testing::Test {
 protected:
  void SetUp() override {
    // Switched off before the device exists, so mixing is driven only by Pull.
    platform::dsound::SetOutputEnabled(false);
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device_, nullptr), DS_OK);
    ASSERT_EQ(device_->SetCooperativeLevel(&window_, DSSCL_EXCLUSIVE), DS_OK);
  }

  void TearDown() override {
    // Buffers go before the device that created them.
    for (IDirectSoundBuffer* buffer : buffers_) buffer->Release();
    if (device_) device_->Release();
    // Both settings go through free functions rather than the device, so they are reset here for
    // the next test.
    platform::dsound::SetOutputEnabled(true);
    platform::dsound::SetMuted(false);
  }

  // A buffer with frequency, pan and volume control holding `bytes`.
  IDirectSoundBuffer* MakeBuffer(const WAVEFORMATEX& format, const std::vector<uint8_t>& bytes,
                                 DWORD flags = kControlFlags) {
    // CreateSoundBuffer takes a non-const format pointer, so a local copy is passed.
    WAVEFORMATEX own = format;
    DSBUFFERDESC description = MakeDescription(flags, static_cast<DWORD>(bytes.size()), &own);
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    // A failed creation is already recorded by the EXPECT, and nothing is tracked.
    if (buffer == nullptr) return nullptr;
    buffers_.push_back(buffer);
    // Tracked first, so the buffer is still released if Write fails an assertion.
    Write(buffer, 0, bytes);
    return buffer;
  }

  // A 16-bit buffer holding the given samples (interleaved when stereo).
  IDirectSoundBuffer* MakeBuffer16(DWORD rate, WORD channels, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int16_t sample : samples) {
      // Little-endian, low byte first: -2 (0xFFFE) becomes 0xFE, 0xFF.
      bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
      bytes.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
    }
    return MakeBuffer(MakePcmFormat(rate, channels, 16), bytes);
  }

  IDirectSoundBuffer* MakeConstant16(DWORD rate, int16_t value, size_t frames) {
    return MakeBuffer16(rate, 1, std::vector<int16_t>(frames, value));
  }

  // Writes `bytes` at `offset` through Lock and Unlock (wrapping as needed).
  static void Write(IDirectSoundBuffer* buffer, DWORD offset, const std::vector<uint8_t>& bytes) {
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    ASSERT_EQ(buffer->Lock(offset, static_cast<DWORD>(bytes.size()), &part1, &bytes1, &part2, &bytes2, 0), DS_OK);
    // Lock splits a wrapping range: in an 8-byte buffer, offset 6 with 4 bytes gives bytes1 = 2 at
    // the end and bytes2 = 2 from the start.
    ASSERT_EQ(bytes1 + bytes2, bytes.size());
    std::copy(bytes.begin(), bytes.begin() + bytes1, static_cast<uint8_t*>(part1));
    std::copy(bytes.begin() + bytes1, bytes.end(), static_cast<uint8_t*>(part2));
    ASSERT_EQ(buffer->Unlock(part1, bytes1, part2, bytes2), DS_OK);
  }

  std::vector<Frame> Pull(uint32_t frames) {
    // Pre-filled so any sample the mixer leaves unwritten reads back as 12345, not as silence.
    std::vector<int16_t> samples(frames * 2, 12345);
    EXPECT_TRUE(platform::dsound::MixByPull(device_, samples.data(), frames));
    std::vector<Frame> mixed(frames);
    // Interleaved: left at even indices, right at odd ones.
    for (uint32_t i = 0; i < frames; ++i) mixed[i] = {samples[2 * i], samples[2 * i + 1]};
    return mixed;
  }

  static DWORD Status(IDirectSoundBuffer* buffer) {
    // All ones, so an unwritten status shows.
    DWORD status = 0xFFFFFFFF;
    EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
    return status;
  }

  static DWORD PlayCursor(IDirectSoundBuffer* buffer) {
    DWORD play = 0xFFFFFFFF;
    // Only the play cursor is asked for; the write cursor pointer is null.
    EXPECT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    return play;
  }

  HWND__ window_;
  IDirectSound8* device_ = nullptr;
  std::vector<IDirectSoundBuffer*> buffers_;
};
