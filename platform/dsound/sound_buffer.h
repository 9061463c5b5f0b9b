#pragma once
// The DirectSound buffer of the stand-in: a secondary buffer owns a voice of
// the device's mixer over its bytes (shared with its duplicates); the
// primary buffer only stands for the output and holds its nominal format.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/sound_mixer.h"

namespace platform::dsound {

// State shared by a device object and every buffer made through it. Buffers
// keep it alive, so they stay usable (silent) after the device is released.
struct SoundDevice {
  SoundDevice();

  SoundMixer mixer;
  std::atomic<DWORD> cooperative_level{0};  // 0 until SetCooperativeLevel
  WAVEFORMATEX primary_format;              // guarded by the mixer's lock
};

// The PCM format of the given rate, channel count and sample size.
WAVEFORMATEX PcmFormat(DWORD rate, WORD channels, WORD bits);

// DS_OK for PCM of 8 or 16 bits in one or two channels at 100..200000 Hz
// with a matching block size and byte rate; DSERR_BADFORMAT for anything else.
HRESULT CheckPcmFormat(const WAVEFORMATEX& format);

class SoundBuffer final : public IDirectSoundBuffer {
 public:
  static SoundBuffer* NewPrimary(const std::shared_ptr<SoundDevice>& device, DWORD flags);
  // Throws std::bad_alloc when the bytes cannot be allocated.
  static SoundBuffer* NewSecondary(const std::shared_ptr<SoundDevice>& device, DWORD flags,
                                   const WAVEFORMATEX& format, DWORD bytes);
  // A new stopped buffer at position 0 over the same bytes, starting with
  // this buffer's frequency, volume and pan.
  SoundBuffer* NewDuplicate();

  bool is_primary() const { return primary_; }
  const SoundDevice* device() const { return device_.get(); }

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetCaps(DSBCAPS* caps) override;
  HRESULT GetCurrentPosition(DWORD* play_cursor, DWORD* write_cursor) override;
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size_allocated, DWORD* size_written) override;
  HRESULT GetVolume(LONG* volume) override;
  HRESULT GetPan(LONG* pan) override;
  HRESULT GetFrequency(DWORD* frequency) override;
  HRESULT GetStatus(DWORD* status) override;
  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
               DWORD flags) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
  HRESULT SetCurrentPosition(DWORD play_cursor) override;
  HRESULT SetFormat(const WAVEFORMATEX* format) override;
  HRESULT SetVolume(LONG volume) override;
  HRESULT SetPan(LONG pan) override;
  HRESULT SetFrequency(DWORD frequency) override;
  HRESULT Stop() override;
  HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override;
  HRESULT Restore() override;

 private:
  SoundBuffer(const std::shared_ptr<SoundDevice>& device, DWORD flags, const WAVEFORMATEX& format,
              std::shared_ptr<SoundData> data);
  ~SoundBuffer() override;

  // DS_OK when the buffer was created with the control flag.
  HRESULT CheckControl(DWORD control_flag) const;
  DWORD WriteCursorLocked() const;
  std::lock_guard<std::mutex> LockVoice() const { return std::lock_guard<std::mutex>(device_->mixer.mutex()); }

  std::atomic<ULONG> references_{1};
  const std::shared_ptr<SoundDevice> device_;
  const DWORD flags_;
  const bool primary_;
  const WAVEFORMATEX format_;
  // The primary buffer's voice is never attached to the mixer; only its
  // playing and looping flags are used.
  Voice voice_;

  // Lock hands out a copy of the locked bytes, which Unlock writes back, both
  // under the mixer's lock: the audio thread never mixes bytes half written.
  struct LockedCopy {
    std::unique_ptr<uint8_t[]> bytes;  // the first part, then the wrapped part
    DWORD offset = 0;
    DWORD first = 0;
    DWORD second = 0;
  };
  std::vector<LockedCopy> locked_;  // guarded by the mixer's lock
};

}  // namespace platform::dsound
