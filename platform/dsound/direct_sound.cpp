// The DirectSound device object: creates buffers over one software mixer and
// feeds that mixer to the sound output.
#include <atomic>
#include <memory>
#include <new>

#include "platform/dsound/dsound.h"
#include "platform/dsound/sound_buffer.h"
#include "platform/dsound/sound_control.h"
#include "platform/dsound/sound_output.h"
#include "platform/win32/activation.h"

namespace platform::dsound {
namespace {

// Flags a secondary buffer may not carry: the stand-in mixes in software
// only and has no 3D, effects or position notifications.
constexpr DWORD kUnsupportedSecondaryFlags =
    DSBCAPS_LOCHARDWARE | DSBCAPS_CTRL3D | DSBCAPS_CTRLFX | DSBCAPS_CTRLPOSITIONNOTIFY;
// The primary buffer has no frequency control and no effects.
constexpr DWORD kInvalidPrimaryFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLFX |
                                       DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_LOCDEFER;

// Capabilities reported by GetCaps: mono or stereo, 8-bit or 16-bit primary and secondary formats,
// at any rate within range.
constexpr DWORD kCapsFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                             DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                             DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;

// The IDirectSound8 object handed to the application. It holds the SoundDevice that every buffer
// it creates also shares, so buffers keep the mixer alive after this object is released. It also
// owns the output that pulls mixed sound.
class DirectSoundDevice final : public IDirectSound8 {
 public:
  // The output goes quiet while the application is in the background, as
  // sound output did on the original platform; otherwise the looping music
  // buffer would repeat audibly while the game waits for the focus.
  DirectSoundDevice(std::shared_ptr<SoundDevice> shared, std::unique_ptr<SoundOutput> output)
      : shared_(std::move(shared)), output_(std::move(output)) {
    // Applies the current focus at once, then follows later changes through the listener.
    SetMuted(!platform::IsAppActive());
    platform::AddActivationListener(FollowActivation, this);
  }
  // Unregisters with the same function and pointer it registered with, so no callback can arrive
  // after deletion.
  ~DirectSoundDevice() override { platform::RemoveActivationListener(FollowActivation, this); }

  static void FollowActivation(bool active, void*) { SetMuted(!active); }

  SoundMixer& mixer() { return shared_->mixer; }

  ULONG AddRef() override { return ++references_; }

  // Deletes the object on the last release; the count returned is the one after the decrement, so
  // 0 in that case.
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown* outer) override {
    // The out pointer is cleared before the other checks, so every later failure leaves it null.
    if (buffer == nullptr) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (description == nullptr) return DSERR_INVALIDPARAM;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    // Either record size is accepted; any other value is a parameter error.
    if (description->dwSize != sizeof(DSBUFFERDESC) && description->dwSize != kBufferDescriptionSize32Bit) {
      return DSERR_INVALIDPARAM;
    }
    if (description->dwFlags & DSBCAPS_PRIMARYBUFFER) return CreatePrimary(*description, buffer);
    return CreateSecondary(*description, buffer);
  }

  HRESULT GetCaps(DSCAPS* caps) override {
    if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    *caps = DSCAPS{};
    caps->dwSize = sizeof(DSCAPS);
    caps->dwFlags = kCapsFlags;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    return DS_OK;
  }

  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override {
    if (duplicate == nullptr) return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    // The cast and the device check accept only buffers of this implementation that were created
    // on this same device.
    auto* source = dynamic_cast<SoundBuffer*>(original);
    if (source == nullptr || source->device() != shared_.get()) return DSERR_INVALIDPARAM;
    if (source->is_primary()) return DSERR_INVALIDCALL;
    // Allocation failure becomes DSERR_OUTOFMEMORY instead of escaping as an exception.
    try {
      *duplicate = source->NewDuplicate();
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
    // Normal through write-primary are accepted. Play fails with DSERR_PRIOLEVELNEEDED until some
    // level is stored, and SetFormat on the primary buffer needs at least DSSCL_PRIORITY.
    if (window == nullptr || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    shared_->cooperative_level.store(level);
    return DS_OK;
  }

  // Always reports wide stereo: 4 | (20 << 16) = 0x00140004.
  HRESULT GetSpeakerConfig(DWORD* speaker_config) override {
    if (speaker_config == nullptr) return DSERR_INVALIDPARAM;
    *speaker_config = DSSPEAKER_COMBINED(DSSPEAKER_STEREO, DSSPEAKER_GEOMETRY_WIDE);
    return DS_OK;
  }

 private:

  HRESULT CreatePrimary(const DSBUFFERDESC& description, IDirectSoundBuffer** buffer) {
    // The primary buffer takes no size or format of its own; GetFormat reports the device's format
    // for it.
    if (description.dwBufferBytes != 0 || description.lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
    if (description.dwFlags & kInvalidPrimaryFlags) return DSERR_INVALIDPARAM;
    *buffer = SoundBuffer::NewPrimary(shared_, description.dwFlags);
    return DS_OK;
  }

  HRESULT CreateSecondary(const DSBUFFERDESC& description, IDirectSoundBuffer** buffer) {
    // Checks run in this order: missing format, unsupported flags (DSERR_UNSUPPORTED), bad PCM
    // format, then a size outside 4 to 0x0FFFFFFF bytes.
    if (description.lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
    if (description.dwFlags & kUnsupportedSecondaryFlags) return DSERR_UNSUPPORTED;
    if (const HRESULT result = CheckPcmFormat(*description.lpwfxFormat); result != DS_OK) return result;
    if (description.dwBufferBytes < DSBSIZE_MIN || description.dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    try {
      *buffer = SoundBuffer::NewSecondary(shared_, description.dwFlags, *description.lpwfxFormat,
                                          description.dwBufferBytes);
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
  }

  std::atomic<ULONG> references_{1};
  const std::shared_ptr<SoundDevice> shared_;
  // Declared after the shared state: the output stops pulling from the mixer
  // before anything else goes.
  const std::unique_ptr<SoundOutput> output_;
};

}  // namespace

// Lets the output pull mixed frames from a device. Only devices of this class can be mixed; any
// other device gives false and writes nothing.
bool MixByPull(IDirectSound8* device, int16_t* out, uint32_t frames) {
  auto* ours = dynamic_cast<DirectSoundDevice*>(device);
  if (ours == nullptr) return false;
  ours->mixer().Mix(out, frames);
  return true;
}

}  // namespace platform::dsound

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** direct_sound, IUnknown* outer) {
  using namespace platform::dsound;
  if (direct_sound == nullptr) return DSERR_INVALIDPARAM;
  *direct_sound = nullptr;
  if (outer != nullptr) return DSERR_NOAGGREGATION;
  // Only the default playback device exists.
  if (device != nullptr) return DSERR_NODRIVER;
  auto shared = std::make_shared<SoundDevice>();
  std::unique_ptr<SoundOutput> output;
  // If the output fails to open, its result is returned, the shared state goes with the local
  // pointer and no device is handed out.
  if (const HRESULT result = SoundOutput::Open(&shared->mixer, &output); result != DS_OK) return result;
  *direct_sound = new DirectSoundDevice(std::move(shared), std::move(output));
  return DS_OK;
}
