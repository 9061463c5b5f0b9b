// The DirectSound interfaces' contracts: creation, formats, buffer
// descriptions, Lock and Unlock, controls, the primary buffer, result names
// and the SDL output with its fallback.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win32/activation.h"
#include "tests/platform/dsound_test_fixture.h"

namespace {

using DirectSoundTest = PulledSound;

// Output stays disabled for the whole test and is enabled again at the end; device starts pointing
// at itself so the checks can tell that a failing call wrote null into it.
TEST(DirectSoundCreateTest, RefusesWhatItCannotOpen) {
  platform::dsound::SetOutputEnabled(false);
  IDirectSound8* device = reinterpret_cast<IDirectSound8*>(&device);
  const GUID some_device = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // Any non-null pointer serves as the outer unknown, because aggregation is refused.
  HWND__ outer_storage;
  IUnknown* outer = reinterpret_cast<IUnknown*>(&outer_storage);
  // A null out pointer is rejected, and asking for a specific device GUID fails with no driver and
  // nulls the out pointer.
  EXPECT_EQ(DirectSoundCreate8(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(DirectSoundCreate8(&some_device, &device, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(DirectSoundCreate8(nullptr, &device, outer), DSERR_NOAGGREGATION);

  // Forcing the no-driver path makes even the default device fail; the flag is cleared before the
  // final creation, which succeeds.
  platform::dsound::SetForceNoDriver(true);
  device = reinterpret_cast<IDirectSound8*>(&device);
  EXPECT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(device, nullptr);
  platform::dsound::SetForceNoDriver(false);

  ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
  ASSERT_NE(device, nullptr);
  device->Release();
  platform::dsound::SetOutputEnabled(true);
}

TEST_F(DirectSoundTest, DeviceReportsSoftwareStereoCaps) {
  DSCAPS caps{};
  // GetCaps needs dwSize to be filled in: a zero size is rejected, as is a null pointer.
  EXPECT_EQ(device_->GetCaps(&caps), DSERR_INVALIDPARAM);
  EXPECT_EQ(device_->GetCaps(nullptr), DSERR_INVALIDPARAM);
  caps.dwSize = sizeof(DSCAPS);
  ASSERT_EQ(device_->GetCaps(&caps), DS_OK);
  // DSCAPS holds only DWORD fields, 24 of them, so its size is 96 bytes on any build.
  EXPECT_EQ(caps.dwSize, 96u);
  EXPECT_NE(caps.dwFlags & DSCAPS_SECONDARY16BIT, 0u);
  EXPECT_NE(caps.dwFlags & DSCAPS_SECONDARYSTEREO, 0u);
  EXPECT_EQ(caps.dwMinSecondarySampleRate, 100u);
  EXPECT_EQ(caps.dwMaxSecondarySampleRate, 200000u);

  DWORD speakers = 0;
  ASSERT_EQ(device_->GetSpeakerConfig(&speakers), DS_OK);
  // DSSPEAKER_CONFIG keeps only the low byte and ignores any geometry bits.
  EXPECT_EQ(DSSPEAKER_CONFIG(speakers), DSSPEAKER_STEREO);
  EXPECT_EQ(device_->GetSpeakerConfig(nullptr), DSERR_INVALIDPARAM);
}

TEST_F(DirectSoundTest, OutputIsMutedWhileTheApplicationIsInTheBackground) {
  // Muting follows the global active flag both ways.
  EXPECT_FALSE(platform::dsound::IsMuted());
  platform::SetAppActive(false);
  EXPECT_TRUE(platform::dsound::IsMuted());
  platform::SetAppActive(true);
  EXPECT_FALSE(platform::dsound::IsMuted());
}

TEST_F(DirectSoundTest, CooperativeLevelNeedsAWindowAndAKnownLevel) {
  // A null window is refused, and so are levels 0 and 5, which are outside the known set.
  EXPECT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DSERR_INVALIDPARAM);
  EXPECT_EQ(device_->SetCooperativeLevel(&window_, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(device_->SetCooperativeLevel(&window_, 5), DSERR_INVALIDPARAM);
  EXPECT_EQ(device_->SetCooperativeLevel(&window_, DSSCL_NORMAL), DS_OK);
}

// Uses its own device rather than the fixture's, with output disabled, so the cooperative level
// starts unset.
TEST(DirectSoundPlayTest, BuffersPlayOnlyAfterTheCooperativeLevelIsSet) {
  platform::dsound::SetOutputEnabled(false);
  IDirectSound8* device = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
  WAVEFORMATEX format = MakePcmFormat(22050, 1, 16);
  DSBUFFERDESC description = MakeDescription(kControlFlags, 64, &format);
  IDirectSoundBuffer* buffer = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
  // Playing is refused until a cooperative level is set.
  EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_PRIOLEVELNEEDED);
  HWND__ window;
  ASSERT_EQ(device->SetCooperativeLevel(&window, DSSCL_NORMAL), DS_OK);
  EXPECT_EQ(buffer->Play(0, 0, 0), DS_OK);
  // Play's first two arguments must be zero even once the level is set.
  EXPECT_EQ(buffer->Play(1, 0, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Play(0, 1, 0), DSERR_INVALIDPARAM);
  // A buffer outlives the device that made it.
  device->Release();
  // After the device's last reference is released, the buffer's own calls still succeed.
  EXPECT_EQ(buffer->SetVolume(-500), DS_OK);
  EXPECT_EQ(buffer->Stop(), DS_OK);
  buffer->Release();
  platform::dsound::SetOutputEnabled(true);
}

TEST_F(DirectSoundTest, OnlyEightOrSixteenBitPcmInOneOrTwoChannelsIsAccepted) {
  // Zero in block_align or byte_rate means derive it, so one field can be made wrong while the
  // others stay consistent; for 16-bit stereo at 48000 Hz, block align is 2 x 16 / 8 = 4 and the
  // byte rate is 48000 x 4 = 192000.
  struct Case {
    const char* name;
    WORD tag;
    WORD channels;
    DWORD rate;
    WORD bits;
    WORD block_align;  // 0: channels x bits / 8
    DWORD byte_rate;   // 0: rate x block align
    HRESULT expected;
  };
  // The 4-bit PCM and no-channels rows give block align and byte rate explicitly, so only the bits
  // or the channels are wrong. Block align wrong gives 2 where 16-bit stereo needs 4. Byte rate
  // wrong gives 22050 where 22050 x 2 = 44100 is needed. Rates 100 and 200000 are the ends of the
  // accepted range.
  const Case cases[] = {
      {"8-bit mono", 1, 1, 22050, 8, 0, 0, DS_OK},
      {"8-bit stereo", 1, 2, 11025, 8, 0, 0, DS_OK},
      {"16-bit mono", 1, 1, 44100, 16, 0, 0, DS_OK},
      {"16-bit stereo", 1, 2, 48000, 16, 0, 0, DS_OK},
      {"lowest rate", 1, 1, 100, 16, 0, 0, DS_OK},
      {"highest rate", 1, 1, 200000, 16, 0, 0, DS_OK},
      {"ADPCM", 2, 1, 22050, 4, 0, 0, DSERR_BADFORMAT},
      {"float", 3, 1, 22050, 32, 0, 0, DSERR_BADFORMAT},
      {"4-bit PCM", 1, 1, 22050, 4, 1, 22050, DSERR_BADFORMAT},
      {"24-bit", 1, 2, 44100, 24, 0, 0, DSERR_BADFORMAT},
      {"no channels", 1, 0, 22050, 16, 2, 44100, DSERR_BADFORMAT},
      {"three channels", 1, 3, 22050, 16, 0, 0, DSERR_BADFORMAT},
      {"rate too low", 1, 1, 99, 16, 0, 0, DSERR_BADFORMAT},
      {"rate too high", 1, 1, 200001, 16, 0, 0, DSERR_BADFORMAT},
      {"block align wrong", 1, 2, 22050, 16, 2, 0, DSERR_BADFORMAT},
      {"byte rate wrong", 1, 1, 22050, 16, 0, 22050, DSERR_BADFORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WAVEFORMATEX format{};
    format.wFormatTag = c.tag;
    format.nChannels = c.channels;
    format.nSamplesPerSec = c.rate;
    format.wBitsPerSample = c.bits;
    format.nBlockAlign = c.block_align ? c.block_align : static_cast<WORD>(c.channels * c.bits / 8);
    format.nAvgBytesPerSec = c.byte_rate ? c.byte_rate : c.rate * format.nBlockAlign;
    DSBUFFERDESC description = MakeDescription(kControlFlags, 64, &format);
    // buffer starts non-null so that a refused creation can be seen to reset it.
    IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(&format);
    const HRESULT result = device_->CreateSoundBuffer(&description, &buffer, nullptr);
    EXPECT_EQ(result, c.expected) << DirectSoundResultName(result);
    if (c.expected == DS_OK) {
      ASSERT_NE(buffer, nullptr);
      WAVEFORMATEX reported{};
      DWORD written = 0;
      ASSERT_EQ(buffer->GetFormat(&reported, sizeof(reported), &written), DS_OK);
      // GetFormat writes 18 bytes, the size of WAVEFORMATEX, and hands back exactly the format
      // given.
      EXPECT_EQ(written, 18u);
      EXPECT_EQ(std::memcmp(&reported, &format, sizeof(format)), 0);
      buffer->Release();
    } else {
      EXPECT_EQ(buffer, nullptr);
    }
  }
}

TEST_F(DirectSoundTest, BufferDescriptionIsChecked) {
  WAVEFORMATEX format = MakePcmFormat(22050, 1, 16);
  struct Case {
    const char* name;
    DWORD size;
    DWORD flags;
    DWORD bytes;
    bool with_format;
    HRESULT expected;
  };
  // 36 is the descriptor size when the format pointer takes four bytes, so both that layout and
  // the native one are accepted, while 20 is neither. A 7-byte buffer is accepted even though it
  // is not a whole number of 2-byte frames. 3D, effects and hardware location are refused as
  // unsupported rather than as bad parameters.
  const Case cases[] = {
      {"native size", sizeof(DSBUFFERDESC), kControlFlags, 64, true, DS_OK},
      {"32-bit size", 36, kControlFlags, 64, true, DS_OK},
      {"streaming buffer", sizeof(DSBUFFERDESC), kControlFlags & ~DSBCAPS_STATIC, 64, true, DS_OK},
      {"smallest", sizeof(DSBUFFERDESC), kControlFlags, DSBSIZE_MIN, true, DS_OK},
      {"odd size", sizeof(DSBUFFERDESC), kControlFlags, 7, true, DS_OK},
      {"wrong size", 20, kControlFlags, 64, true, DSERR_INVALIDPARAM},
      {"no format", sizeof(DSBUFFERDESC), kControlFlags, 64, false, DSERR_INVALIDPARAM},
      {"too small", sizeof(DSBUFFERDESC), kControlFlags, DSBSIZE_MIN - 1, true, DSERR_INVALIDPARAM},
      {"too large", sizeof(DSBUFFERDESC), kControlFlags, DSBSIZE_MAX + 1, true, DSERR_INVALIDPARAM},
      {"3D", sizeof(DSBUFFERDESC), kControlFlags | DSBCAPS_CTRL3D, 64, true, DSERR_UNSUPPORTED},
      {"effects", sizeof(DSBUFFERDESC), kControlFlags | DSBCAPS_CTRLFX, 64, true, DSERR_UNSUPPORTED},
      {"hardware", sizeof(DSBUFFERDESC), kControlFlags | DSBCAPS_LOCHARDWARE, 64, true, DSERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DSBUFFERDESC description = MakeDescription(c.flags, c.bytes, c.with_format ? &format : nullptr);
    description.dwSize = c.size;
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(&description, &buffer, nullptr), c.expected);
    // A buffer is handed out exactly when creation succeeds, and it is released at once.
    EXPECT_EQ(buffer != nullptr, c.expected == DS_OK);
    if (buffer) buffer->Release();
  }
  DSBUFFERDESC description = MakeDescription(kControlFlags, 64, &format);
  IDirectSoundBuffer* buffer = nullptr;
  // A null descriptor, a null out pointer and a non-null outer unknown are each refused.
  EXPECT_EQ(device_->CreateSoundBuffer(nullptr, &buffer, nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(device_->CreateSoundBuffer(&description, nullptr, nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(device_->CreateSoundBuffer(&description, &buffer, reinterpret_cast<IUnknown*>(&format)),
            DSERR_NOAGGREGATION);
}

TEST_F(DirectSoundTest, NewBuffersHoldSilence) {
  // For both sample widths the whole 16-byte buffer is locked and must read as silence: 0x80 for
  // unsigned 8-bit samples and 0 for signed 16-bit ones.
  for (WORD bits : {8, 16}) {
    WAVEFORMATEX format = MakePcmFormat(22050, 2, bits);
    DSBUFFERDESC description = MakeDescription(kControlFlags, 16, &format);
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device_->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    void* bytes = nullptr;
    DWORD size = 0;
    ASSERT_EQ(buffer->Lock(0, 16, &bytes, &size, nullptr, nullptr, 0), DS_OK);
    for (DWORD i = 0; i < size; ++i) EXPECT_EQ(static_cast<uint8_t*>(bytes)[i], bits == 8 ? 0x80 : 0);
    ASSERT_EQ(buffer->Unlock(bytes, size, nullptr, 0), DS_OK);
    buffer->Release();
  }
}

// Bytes written into a locked region reach the mixer at Unlock, not before:
// the audio thread mixing meanwhile plays what was there.
TEST_F(DirectSoundTest, MixerPlaysWrittenBytesOnlyOnceUnlocked) {
  // The buffer loops from before the lock, so the pull taken before Unlock hears the old quiet
  // contents.
  IDirectSoundBuffer* buffer = MakeConstant16(44100, 1000, 4096);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  void* part1 = nullptr;
  DWORD bytes1 = 0;
  // The 4096 16-bit samples written below fill exactly the 8192 bytes locked.
  ASSERT_EQ(buffer->Lock(0, 8192, &part1, &bytes1, nullptr, nullptr, 0), DS_OK);
  int16_t loud[4096];
  std::fill(loud, loud + 4096, int16_t(9000));
  std::memcpy(part1, loud, sizeof loud);
  // Frame 32 sits in the middle of a 64-frame pull; the 2000 and 5000 thresholds only need to tell
  // the old quiet signal from the written 9000.
  const Frame before = Pull(64)[32];
  ASSERT_EQ(buffer->Unlock(part1, bytes1, nullptr, 0), DS_OK);
  const Frame after = Pull(64)[32];
  EXPECT_LT(std::abs(before.left), 2000);
  EXPECT_GT(std::abs(after.left), 5000);
}

// Lock hands out a copy of the region (the part up to the end, then the
// part from the start), which Unlock writes back: the mixer never reads
// bytes the game is still writing.
TEST_F(DirectSoundTest, LockSplitsARegionThatWrapsIntoTwoParts) {
  // Byte i of the buffer holds i, so holds can check that a locked part shows the bytes starting
  // at the given offset.
  std::vector<uint8_t> pattern(100);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i);
  IDirectSoundBuffer* buffer = MakeBuffer(MakePcmFormat(22050, 1, 16), pattern);
  auto holds = [&](const void* part, DWORD offset, DWORD bytes) {
    return std::equal(pattern.begin() + offset, pattern.begin() + offset + bytes, static_cast<const uint8_t*>(part));
  };

  struct Case {
    const char* name;
    DWORD offset;
    DWORD bytes;
    DWORD flags;
    HRESULT expected;
    DWORD offset1, bytes1, bytes2;  // part 2 always starts at offset 0
  };
  // In the 100-byte buffer, 80 + 40 wraps into 80..99 and 0..19, and 100 bytes from 50 gives 50 +
  // 50. The entire-buffer flag ignores offset and size. From-write-cursor ignores offset 77, and
  // part one starts at 0 here. Offset 100, zero bytes and 101 bytes are refused.
  const Case cases[] = {
      {"inside", 10, 20, 0, DS_OK, 10, 20, 0},
      {"up to the end", 80, 20, 0, DS_OK, 80, 20, 0},
      {"wraps", 80, 40, 0, DS_OK, 80, 20, 20},
      {"whole from the middle", 50, 100, 0, DS_OK, 50, 50, 50},
      {"entire buffer", 0, 0, DSBLOCK_ENTIREBUFFER, DS_OK, 0, 100, 0},
      {"from write cursor", 77, 10, DSBLOCK_FROMWRITECURSOR, DS_OK, 0, 10, 0},
      {"offset past the end", 100, 4, 0, DSERR_INVALIDPARAM, 0, 0, 0},
      {"no bytes", 0, 0, 0, DSERR_INVALIDPARAM, 0, 0, 0},
      {"more than the buffer", 0, 101, 0, DSERR_INVALIDPARAM, 0, 0, 0},
  };
  // Each successful case unlocks what it locked and writes the unchanged copy back, so both the
  // pattern and the unlocked state carry into the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    ASSERT_EQ(buffer->Lock(c.offset, c.bytes, &part1, &bytes1, &part2, &bytes2, c.flags), c.expected);
    if (c.expected != DS_OK) continue;
    EXPECT_EQ(bytes1, c.bytes1);
    EXPECT_TRUE(holds(part1, c.offset1, c.bytes1));
    EXPECT_EQ(part2 != nullptr, c.bytes2 != 0);
    if (part2) {
      EXPECT_TRUE(holds(part2, 0, c.bytes2));
    }
    EXPECT_EQ(bytes2, c.bytes2);
    EXPECT_EQ(buffer->Unlock(part1, bytes1, part2, bytes2), DS_OK);
  }

  // A wrapping region needs somewhere to put its second part.
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0;
  DWORD bytes2 = 0;
  // Lock refuses a wrapping region with no second-part pointers, and it also refuses a null
  // first-part pointer.
  EXPECT_EQ(buffer->Lock(80, 40, &part1, &bytes1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Lock(0, 10, nullptr, &bytes1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  // Unlock accepts only what a Lock handed out, and no more bytes than it held.
  uint8_t elsewhere[8];
  EXPECT_EQ(buffer->Unlock(elsewhere, 8, nullptr, 0), DSERR_INVALIDPARAM);
  // 90 + 20 splits into 10 bytes at 90..99 and 10 bytes at 0..9. The refused Unlocks give part one
  // too many bytes, a part-two pointer shifted by one, and part two one byte too many.
  ASSERT_EQ(buffer->Lock(90, 20, &part1, &bytes1, &part2, &bytes2, 0), DS_OK);
  EXPECT_EQ(buffer->Unlock(part1, 20, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Unlock(part1, 10, static_cast<uint8_t*>(part2) + 1, 10), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Unlock(part1, 10, part2, 11), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Unlock(part1, 10, part2, 10), DS_OK);
  EXPECT_EQ(buffer->Unlock(part1, 10, part2, 10), DSERR_INVALIDPARAM);  // once only
}

TEST_F(DirectSoundTest, ControlsNeedTheirFlagAndStayInRange) {
  // The cases go through function pointers so one table covers three setters; the lambdas capture
  // nothing, so they convert.
  IDirectSoundBuffer* buffer = MakeConstant16(22050, 0, 32);
  struct Case {
    const char* name;
    HRESULT (*set)(IDirectSoundBuffer*, LONG);
    LONG value;
    HRESULT expected;
  };
  auto volume = [](IDirectSoundBuffer* b, LONG v) { return b->SetVolume(v); };
  auto pan = [](IDirectSoundBuffer* b, LONG v) { return b->SetPan(v); };
  auto frequency = [](IDirectSoundBuffer* b, LONG v) { return b->SetFrequency(static_cast<DWORD>(v)); };
  // Frequency 0 restores the buffer's own rate and is allowed besides 100..200000; volume runs
  // from -10000 to 0 and pan from -10000 to 10000.
  const Case cases[] = {
      {"volume max", volume, 0, DS_OK},          {"volume min", volume, -10000, DS_OK},
      {"volume above", volume, 1, DSERR_INVALIDPARAM}, {"volume below", volume, -10001, DSERR_INVALIDPARAM},
      {"pan left", pan, -10000, DS_OK},          {"pan right", pan, 10000, DS_OK},
      {"pan beyond left", pan, -10001, DSERR_INVALIDPARAM}, {"pan beyond right", pan, 10001, DSERR_INVALIDPARAM},
      {"frequency min", frequency, 100, DS_OK},  {"frequency max", frequency, 200000, DS_OK},
      {"frequency original", frequency, 0, DS_OK}, {"frequency below", frequency, 99, DSERR_INVALIDPARAM},
      {"frequency above", frequency, 200001, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.set(buffer, c.value), c.expected);
  }
  // value starts at 1 so that an unwritten output fails; the last accepted settings were pan 10000
  // and volume -10000, and the rejected calls left them unchanged.
  LONG value = 1;
  ASSERT_EQ(buffer->GetPan(&value), DS_OK);
  EXPECT_EQ(value, 10000);
  ASSERT_EQ(buffer->GetVolume(&value), DS_OK);
  EXPECT_EQ(value, -10000);

  WAVEFORMATEX format = MakePcmFormat(22050, 1, 16);
  // With each control flag dropped in turn, the matching setter reports that the control is
  // unavailable.
  for (DWORD control : {DSBCAPS_CTRLVOLUME, DSBCAPS_CTRLPAN, DSBCAPS_CTRLFREQUENCY}) {
    SCOPED_TRACE(control);
    DSBUFFERDESC description = MakeDescription(kControlFlags & ~control, 64, &format);
    IDirectSoundBuffer* plain = nullptr;
    ASSERT_EQ(device_->CreateSoundBuffer(&description, &plain, nullptr), DS_OK);
    const HRESULT result = control == DSBCAPS_CTRLVOLUME ? plain->SetVolume(0)
                           : control == DSBCAPS_CTRLPAN  ? plain->SetPan(0)
                                                         : plain->SetFrequency(22050);
    EXPECT_EQ(result, DSERR_CONTROLUNAVAIL);
    plain->Release();
  }
}

TEST_F(DirectSoundTest, PrimaryBufferStandsForTheOutput) {
  // The primary buffer is described with no size and no format.
  DSBUFFERDESC description = MakeDescription(DSBCAPS_PRIMARYBUFFER, 0, nullptr);
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(device_->CreateSoundBuffer(&description, &primary, nullptr), DS_OK);
  buffers_.push_back(primary);

  WAVEFORMATEX format{};
  ASSERT_EQ(primary->GetFormat(&format, sizeof(format), nullptr), DS_OK);
  // Its default format is 44100 Hz 16-bit stereo until SetFormat changes it.
  EXPECT_EQ(format.nSamplesPerSec, 44100u);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.wBitsPerSample, 16);

  WAVEFORMATEX wanted = MakePcmFormat(22050, 2, 16);
  EXPECT_EQ(primary->SetFormat(nullptr), DSERR_INVALIDPARAM);
  ASSERT_EQ(primary->SetFormat(&wanted), DS_OK);
  ASSERT_EQ(primary->GetFormat(&format, sizeof(format), nullptr), DS_OK);
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  WAVEFORMATEX adpcm = wanted;
  adpcm.wFormatTag = 2;
  EXPECT_EQ(primary->SetFormat(&adpcm), DSERR_BADFORMAT);
  // Once the level is DSSCL_NORMAL, SetFormat on the primary needs a higher level.
  ASSERT_EQ(device_->SetCooperativeLevel(&window_, DSSCL_NORMAL), DS_OK);
  EXPECT_EQ(primary->SetFormat(&wanted), DSERR_PRIOLEVELNEEDED);

  void* part = nullptr;
  DWORD bytes = 0;
  // The primary cannot be locked, repositioned, or given a volume or frequency, and it plays only
  // when looping.
  EXPECT_EQ(primary->Lock(0, 4, &part, &bytes, nullptr, nullptr, 0), DSERR_INVALIDCALL);
  EXPECT_EQ(primary->SetVolume(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(primary->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(primary->SetCurrentPosition(0), DSERR_INVALIDCALL);
  EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Status reads the playing and looping flags; Stop clears both.
  EXPECT_EQ(Status(primary), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  EXPECT_EQ(primary->Stop(), DS_OK);
  EXPECT_EQ(Status(primary), 0u);

  IDirectSoundBuffer* duplicate = nullptr;
  // The primary cannot be duplicated, and SetFormat works only on the primary.
  EXPECT_EQ(device_->DuplicateSoundBuffer(primary, &duplicate), DSERR_INVALIDCALL);
  EXPECT_EQ(duplicate, nullptr);
  IDirectSoundBuffer* secondary = MakeConstant16(22050, 0, 8);
  EXPECT_EQ(secondary->SetFormat(&wanted), DSERR_INVALIDCALL);

  WAVEFORMATEX with_format = wanted;
  // The primary refuses a size, a format and a frequency control in its description, and nulls the
  // out pointer each time.
  const DSBUFFERDESC refused[] = {
      MakeDescription(DSBCAPS_PRIMARYBUFFER, 4096, nullptr),
      MakeDescription(DSBCAPS_PRIMARYBUFFER, 0, &with_format),
      MakeDescription(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLFREQUENCY, 0, nullptr),
  };
  for (const DSBUFFERDESC& bad : refused) {
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(&bad, &buffer, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer, nullptr);
  }
}

TEST_F(DirectSoundTest, DuplicateNeedsABufferOfThisDevice) {
  IDirectSoundBuffer* duplicate = nullptr;
  // Duplicating needs a source and an out pointer, and the source must belong to the same device;
  // a second device refuses it.
  EXPECT_EQ(device_->DuplicateSoundBuffer(nullptr, &duplicate), DSERR_INVALIDPARAM);
  IDirectSoundBuffer* buffer = MakeConstant16(22050, 0, 8);
  EXPECT_EQ(device_->DuplicateSoundBuffer(buffer, nullptr), DSERR_INVALIDPARAM);

  IDirectSound8* other = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &other, nullptr), DS_OK);
  EXPECT_EQ(other->DuplicateSoundBuffer(buffer, &duplicate), DSERR_INVALIDPARAM);
  other->Release();
}

TEST(DirectSoundResultNameTest, EveryCodeHasItsName) {
  // Each known result code must map to its exact name.
  const std::pair<uint32_t, const char*> codes[] = {
      {0x0878000A, "DS_NO_VIRTUALIZATION"}, {0x80070005, "DSERR_ACCESSDENIED"},
      {0x887800B4, "DSERR_BUFFERTOOSMALL"}, {0x887800BE, "DSERR_DS8_REQUIRED"},
      {0x887800C8, "DSERR_SENDLOOP"},       {0x887800D2, "DSERR_BADSENDBUFFERGUID"},
      {0x88781161, "DSERR_OBJECTNOTFOUND"}, {0x00000000, "DS_OK"},
      {0x8878000A, "DSERR_ALLOCATED"},      {0x8878001E, "DSERR_CONTROLUNAVAIL"},
      {0x80070057, "DSERR_INVALIDPARAM"},   {0x88780032, "DSERR_INVALIDCALL"},
      {0x80004005, "DSERR_GENERIC"},        {0x88780046, "DSERR_PRIOLEVELNEEDED"},
      {0x8007000E, "DSERR_OUTOFMEMORY"},    {0x88780064, "DSERR_BADFORMAT"},
      {0x80004001, "DSERR_UNSUPPORTED"},    {0x88780078, "DSERR_NODRIVER"},
      {0x88780082, "DSERR_ALREADYINITIALIZED"}, {0x80040110, "DSERR_NOAGGREGATION"},
      {0x88780096, "DSERR_BUFFERLOST"},     {0x887800A0, "DSERR_OTHERAPPHASPRIO"},
      {0x887800AA, "DSERR_UNINITIALIZED"},  {0x80004002, "DSERR_NOINTERFACE"},
  };
  for (const auto& [code, name] : codes) {
    const char* found = DirectSoundResultName(static_cast<HRESULT>(code));
    ASSERT_NE(found, nullptr) << std::hex << code;
    EXPECT_STREQ(found, name);
  }
  // Codes outside the table give nullptr rather than a made-up string.
  EXPECT_EQ(DirectSoundResultName(1), nullptr);
  EXPECT_EQ(DirectSoundResultName(static_cast<HRESULT>(0x88780001u)), nullptr);
}

// The real output: SDL pulls the mixer on its own thread.
bool WaitUntilStopped(IDirectSoundBuffer* buffer) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    DWORD status = 0;
    if (buffer->GetStatus(&status) != DS_OK) return false;
    if ((status & DSBSTATUS_PLAYING) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void PlayOneShotThroughOutput(IDirectSound8* device) {
  HWND__ window;
  // The one-shot has no looping flag, so it stops by itself only if the output keeps pulling the
  // mixer.
  ASSERT_EQ(device->SetCooperativeLevel(&window, DSSCL_EXCLUSIVE), DS_OK);
  WAVEFORMATEX format = MakePcmFormat(22050, 1, 16);
  // That is 2205 frames of one 2-byte sample each at 22050 Hz.
  DSBUFFERDESC description = MakeDescription(kControlFlags, 2205 * 2, &format);  // 0.1 s
  IDirectSoundBuffer* buffer = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  EXPECT_TRUE(WaitUntilStopped(buffer));
  buffer->Release();
}

TEST(SoundOutputTest, OutputPullsTheMixerUntilAOneShotEnds) {
  IDirectSound8* device = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
  PlayOneShotThroughOutput(device);
  device->Release();
}

// Buffers come and go, and change their controls, while the output thread
// mixes them (run under AddressSanitizer this catches a voice mixed after
// its buffer is gone).
TEST(SoundOutputTest, BuffersComeAndGoWhileTheOutputMixes) {
  IDirectSound8* device = nullptr;
  ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
  HWND__ window;
  ASSERT_EQ(device->SetCooperativeLevel(&window, DSSCL_EXCLUSIVE), DS_OK);
  WAVEFORMATEX format = MakePcmFormat(44100, 2, 16);
  DSBUFFERDESC description = MakeDescription(kControlFlags, 256, &format);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  // Each round's frequency is 100 + (round % 1000) x 100, so round 5 gives 600 Hz and every value
  // stays within 100..99900. Pan is round % 20000 - 10000, which is -9995 for round 5 and always
  // within -10000..9999. The short sleep lets the output thread mix both voices before they are
  // released.
  for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    IDirectSoundBuffer* duplicate = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(buffer, &duplicate), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(duplicate->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(duplicate->SetFrequency(100 + round % 1000 * 100), DS_OK);
    ASSERT_EQ(buffer->SetPan(round % 20000 - 10000), DS_OK);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The original and its duplicate are released in the same round, while both may still be
    // playing.
    buffer->Release();
    duplicate->Release();
  }
  device->Release();
}

TEST(SoundOutputTest, FallsBackToTheDummyDriverWhenNoDriverOpens) {
  // The override priority makes SDL try only a driver that cannot exist; the hint is reset
  // straight after creation so later tests open the normal driver.
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "no-such-driver", SDL_HINT_OVERRIDE);
  IDirectSound8* device = nullptr;
  const HRESULT result = DirectSoundCreate8(nullptr, &device, nullptr);
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  ASSERT_EQ(result, DS_OK);
  // Creation still succeeds on the dummy driver, and a one-shot still runs to its end there.
  ASSERT_NE(SDL_GetCurrentAudioDriver(), nullptr);
  EXPECT_EQ(std::string(SDL_GetCurrentAudioDriver()), "dummy");
  PlayOneShotThroughOutput(device);
  device->Release();
}

}  // namespace
