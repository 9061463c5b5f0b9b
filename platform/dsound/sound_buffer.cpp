/*
 * Implements the DirectSound buffer over a voice of the device's shared mixer. A secondary buffer
 * owns sample data, shares it with its duplicates, and keeps its voice attached to the mixer for
 * its whole lifetime. The primary buffer has no data and only stores and reports the device's
 * format. Lock hands out a private copy of the requested bytes, so the buffer's bytes change only
 * inside Unlock, under the voice lock. Cursors are the voice's frame position times the format's
 * block alignment.
 */
#include "platform/dsound/sound_buffer.h"

#include <algorithm>
#include <cstring>

namespace platform::dsound {
namespace {

// The write cursor leads the play cursor by about 10 ms of the buffer's rate.
constexpr uint32_t kWriteLeadDivisor = 100;
// The size the primary buffer reports: a tenth of a second of the output.
constexpr DWORD kPrimaryBufferBytes = kMixRate / 10 * kMixChannels * sizeof(int16_t);

// Copies the fields SoundData needs to step through frames.
PcmLayout LayoutOf(const WAVEFORMATEX& format) {
  PcmLayout layout;
  layout.channels = format.nChannels;
  layout.bits = format.wBitsPerSample;
  layout.block_align = format.nBlockAlign;
  return layout;
}

}  // namespace

// Builds a consistent PCM record: 22050 Hz, 1 channel and 16 bits give a block align of 2 and
// 44100 bytes per second.
WAVEFORMATEX PcmFormat(DWORD rate, WORD channels, WORD bits) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = bits;
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  return format;
}

// The primary format starts as the 16-bit mix format until SetFormat replaces it.
SoundDevice::SoundDevice() : primary_format(PcmFormat(kMixRate, kMixChannels, 16)) {}

// Accepts only the formats the mixer handles, and the derived fields must agree: 22050 Hz stereo
// 16-bit must state a block align of 4 and 88200 bytes per second, and any other value gives
// DSERR_BADFORMAT. cbSize is not checked.
HRESULT CheckPcmFormat(const WAVEFORMATEX& format) {
  if (format.wFormatTag != WAVE_FORMAT_PCM) return DSERR_BADFORMAT;
  if (format.nChannels != 1 && format.nChannels != 2) return DSERR_BADFORMAT;
  if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return DSERR_BADFORMAT;
  if (format.nSamplesPerSec < DSBFREQUENCY_MIN || format.nSamplesPerSec > DSBFREQUENCY_MAX) return DSERR_BADFORMAT;
  if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) return DSERR_BADFORMAT;
  if (format.nAvgBytesPerSec != format.nSamplesPerSec * format.nBlockAlign) return DSERR_BADFORMAT;
  return DS_OK;
}

// A null data pointer makes the primary buffer. Only buffers with data join the mixer, and the
// destructor detaches exactly those, so the mixer never keeps the voice of a deleted buffer.
SoundBuffer::SoundBuffer(const std::shared_ptr<SoundDevice>& device, DWORD flags, const WAVEFORMATEX& format,
                         std::shared_ptr<SoundData> data)
    : device_(device), flags_(flags), primary_(data == nullptr), format_(format) {
  voice_.data = std::move(data);
  voice_.frequency = format.nSamplesPerSec;
  voice_.global_focus = (flags & DSBCAPS_GLOBALFOCUS) != 0;
  if (!primary_) device_->mixer.Attach(&voice_);
}

SoundBuffer::~SoundBuffer() {
  if (!primary_) device_->mixer.Detach(&voice_);
}

SoundBuffer* SoundBuffer::NewPrimary(const std::shared_ptr<SoundDevice>& device, DWORD flags) {
  return new SoundBuffer(device, flags, WAVEFORMATEX{}, nullptr);
}

SoundBuffer* SoundBuffer::NewSecondary(const std::shared_ptr<SoundDevice>& device, DWORD flags,
                                       const WAVEFORMATEX& format, DWORD bytes) {
  // Only the 18-byte base record is kept, so cbSize is cleared and GetFormat never claims extra
  // bytes.
  WAVEFORMATEX own = format;
  own.cbSize = 0;
  return new SoundBuffer(device, flags, own, std::make_shared<SoundData>(LayoutOf(own), bytes));
}

// The duplicate shares the source's bytes, so writes through either buffer are heard by both.
// Frequency, volume and pan are copied under the source's lock and the gains recomputed; play
// state and position are not copied.
SoundBuffer* SoundBuffer::NewDuplicate() {
  SoundBuffer* duplicate = new SoundBuffer(device_, flags_, format_, voice_.data);
  auto guard = LockVoice();
  duplicate->voice_.frequency = voice_.frequency;
  duplicate->voice_.volume = voice_.volume;
  duplicate->voice_.pan = voice_.pan;
  duplicate->voice_.UpdateGains();
  return duplicate;
}

ULONG SoundBuffer::AddRef() { return ++references_; }

// Deletes the buffer on the last release, which detaches a secondary buffer's voice.
ULONG SoundBuffer::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT SoundBuffer::GetCaps(DSBCAPS* caps) {
  if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
  // Software location is always reported alongside the creation flags.
  caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
  caps->dwBufferBytes = primary_ ? kPrimaryBufferBytes : voice_.data->size;
  caps->dwUnlockTransferRate = 0;
  caps->dwPlayCpuOverhead = 0;
  return DS_OK;
}

// The caller holds the voice lock. While stopped, the write cursor equals the play cursor; while
// playing, it leads by about 10 ms, at least one frame and less than the whole buffer, and wraps
// at the end. Example: 1000 frames at 22050 Hz, mono 16-bit, play frame 900: the lead is 220
// frames, (900 + 220) % 1000 = 120, times 2 gives byte 240.
DWORD SoundBuffer::WriteCursorLocked() const {
  const SoundData& data = *voice_.data;
  if (!voice_.playing) return voice_.frame() * data.layout.block_align;
  const uint32_t lead = std::min(std::max<uint32_t>(1, voice_.frequency / kWriteLeadDivisor), data.frames - 1);
  return (voice_.frame() + lead) % data.frames * data.layout.block_align;
}

HRESULT SoundBuffer::GetCurrentPosition(DWORD* play_cursor, DWORD* write_cursor) {
  // The primary buffer has no data, so both cursors read 0.
  if (primary_) {
    if (play_cursor) *play_cursor = 0;
    if (write_cursor) *write_cursor = 0;
    return DS_OK;
  }
  auto guard = LockVoice();
  if (play_cursor) *play_cursor = voice_.frame() * voice_.data->layout.block_align;
  if (write_cursor) *write_cursor = WriteCursorLocked();
  return DS_OK;
}

HRESULT SoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD size_allocated, DWORD* size_written) {
  // With no format pointer, this is a size query that answers 18 bytes.
  if (format == nullptr) {
    if (size_written == nullptr) return DSERR_INVALIDPARAM;
    *size_written = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  if (size_allocated < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
  if (primary_) {
    auto guard = LockVoice();
    *format = device_->primary_format;
  } else {
    *format = format_;
  }
  if (size_written) *size_written = sizeof(WAVEFORMATEX);
  return DS_OK;
}

// The primary buffer never has controls; a secondary buffer has only those named in its creation
// flags.
HRESULT SoundBuffer::CheckControl(DWORD control_flag) const {
  return !primary_ && (flags_ & control_flag) != 0 ? DS_OK : DSERR_CONTROLUNAVAIL;
}

HRESULT SoundBuffer::GetVolume(LONG* volume) {
  if (volume == nullptr) return DSERR_INVALIDPARAM;
  if (const HRESULT result = CheckControl(DSBCAPS_CTRLVOLUME); result != DS_OK) return result;
  auto guard = LockVoice();
  *volume = voice_.volume;
  return DS_OK;
}

HRESULT SoundBuffer::GetPan(LONG* pan) {
  if (pan == nullptr) return DSERR_INVALIDPARAM;
  if (const HRESULT result = CheckControl(DSBCAPS_CTRLPAN); result != DS_OK) return result;
  auto guard = LockVoice();
  *pan = voice_.pan;
  return DS_OK;
}

HRESULT SoundBuffer::GetFrequency(DWORD* frequency) {
  if (frequency == nullptr) return DSERR_INVALIDPARAM;
  if (const HRESULT result = CheckControl(DSBCAPS_CTRLFREQUENCY); result != DS_OK) return result;
  auto guard = LockVoice();
  *frequency = voice_.frequency;
  return DS_OK;
}

HRESULT SoundBuffer::GetStatus(DWORD* status) {
  if (status == nullptr) return DSERR_INVALIDPARAM;
  auto guard = LockVoice();
  *status = 0;
  // Looping is reported only while the buffer is playing.
  if (voice_.playing) *status = DSBSTATUS_PLAYING | (voice_.looping ? DSBSTATUS_LOOPING : 0);
  return DS_OK;
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                          DWORD flags) {
  if (primary_) return DSERR_INVALIDCALL;
  if (part1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
  SoundData& data = *voice_.data;
  auto guard = LockVoice();
  // These flags override the caller's values: the offset becomes the write cursor, and the size
  // becomes the whole buffer.
  if (flags & DSBLOCK_FROMWRITECURSOR) offset = WriteCursorLocked();
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = data.size;
  if (offset >= data.size || bytes == 0 || bytes > data.size) return DSERR_INVALIDPARAM;
  // Example: a 1000-byte buffer locked at 900 for 300 bytes gives 100 bytes in part1 and 200 in
  // part2. Part2 points 100 bytes into the same copy and stands for bytes 0 to 199.
  const DWORD first = std::min(bytes, data.size - offset);
  const bool wraps = first < bytes;
  if (wraps && (part2 == nullptr || bytes2 == nullptr)) return DSERR_INVALIDPARAM;
  LockedCopy copy;
  copy.bytes.reset(new uint8_t[bytes]);
  copy.offset = offset;
  copy.first = first;
  copy.second = bytes - first;
  std::memcpy(copy.bytes.get(), data.bytes.get() + offset, first);
  if (wraps) std::memcpy(copy.bytes.get() + first, data.bytes.get(), copy.second);
  *part1 = copy.bytes.get();
  *bytes1 = first;
  // Without wrapping, part2 is null and bytes2 is 0.
  if (part2) *part2 = wraps ? copy.bytes.get() + first : nullptr;
  if (bytes2) *bytes2 = copy.second;
  // Each lock stays open until Unlock names its part1, and several locks may be open at once.
  locked_.push_back(std::move(copy));
  return DS_OK;
}

HRESULT SoundBuffer::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) {
  if (primary_) return DSERR_INVALIDCALL;
  SoundData& data = *voice_.data;
  auto guard = LockVoice();
  // The copy is found by its part1 pointer; an unknown pointer fails and changes nothing.
  for (auto copy = locked_.begin(); copy != locked_.end(); ++copy) {
    if (part1 != copy->bytes.get()) continue;
    // The counts say how much was written; no more than was locked.
    if (bytes1 > copy->first) return DSERR_INVALIDPARAM;
    if (part2 != nullptr && (copy->second == 0 || part2 != copy->bytes.get() + copy->first || bytes2 > copy->second))
      return DSERR_INVALIDPARAM;
    // Only the counted bytes are written back, part1 at the locked offset and part2 at the buffer
    // start, and the copy is then freed.
    std::memcpy(data.bytes.get() + copy->offset, copy->bytes.get(), bytes1);
    if (part2 != nullptr) std::memcpy(data.bytes.get(), copy->bytes.get() + copy->first, bytes2);
    locked_.erase(copy);
    return DS_OK;
  }
  return DSERR_INVALIDPARAM;
}

HRESULT SoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
  if (reserved != 0) return DSERR_INVALIDPARAM;
  // A nonzero priority is allowed only on deferred buffers, and the device must already have a
  // cooperative level.
  if (priority != 0 && (flags_ & DSBCAPS_LOCDEFER) == 0) return DSERR_INVALIDPARAM;
  if (device_->cooperative_level.load() == 0) return DSERR_PRIOLEVELNEEDED;
  // The primary buffer plays only looping; it stands for the running output.
  if (primary_ && (flags & DSBPLAY_LOOPING) == 0) return DSERR_INVALIDPARAM;
  auto guard = LockVoice();
  // Play does not move the position, so a stopped buffer resumes where it stopped, and a playing
  // buffer only changes its looping.
  voice_.playing = true;
  voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
  return DS_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD play_cursor) {
  if (primary_) return DSERR_INVALIDCALL;
  const SoundData& data = *voice_.data;
  if (play_cursor >= data.size) return DSERR_INVALIDPARAM;
  // Positions inside a frame, or inside the partial frame at the end, start
  // at the frame's beginning.
  const uint32_t frame = std::min(play_cursor / data.layout.block_align, data.frames - 1);
  auto guard = LockVoice();
  // The whole frame goes in the upper 32 bits and the fraction resets; with a block align of 4,
  // cursor 10 starts at frame 2.
  voice_.position = static_cast<uint64_t>(frame) << 32;
  return DS_OK;
}

HRESULT SoundBuffer::SetFormat(const WAVEFORMATEX* format) {
  // Only the primary buffer takes a format, and only at DSSCL_PRIORITY or higher.
  if (!primary_) return DSERR_INVALIDCALL;
  if (format == nullptr) return DSERR_INVALIDPARAM;
  if (device_->cooperative_level.load() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  if (const HRESULT result = CheckPcmFormat(*format); result != DS_OK) return result;
  // The mixer's output stays 44100 Hz 16-bit stereo; the format is kept so
  // GetFormat reports it.
  auto guard = LockVoice();
  device_->primary_format = *format;
  device_->primary_format.cbSize = 0;
  return DS_OK;
}

HRESULT SoundBuffer::SetVolume(LONG volume) {
  if (const HRESULT result = CheckControl(DSBCAPS_CTRLVOLUME); result != DS_OK) return result;
  // Volume runs from -10000 to 0 hundredths of a decibel, and the gains are recomputed at once.
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  auto guard = LockVoice();
  voice_.volume = volume;
  voice_.UpdateGains();
  return DS_OK;
}

HRESULT SoundBuffer::SetPan(LONG pan) {
  if (const HRESULT result = CheckControl(DSBCAPS_CTRLPAN); result != DS_OK) return result;
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  auto guard = LockVoice();
  voice_.pan = pan;
  voice_.UpdateGains();
  return DS_OK;
}

HRESULT SoundBuffer::SetFrequency(DWORD frequency) {
  if (const HRESULT result = CheckControl(DSBCAPS_CTRLFREQUENCY); result != DS_OK) return result;
  // Zero restores the rate of the buffer's own format.
  if (frequency == DSBFREQUENCY_ORIGINAL) frequency = format_.nSamplesPerSec;
  if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
  auto guard = LockVoice();
  voice_.frequency = frequency;
  return DS_OK;
}

HRESULT SoundBuffer::Stop() {
  auto guard = LockVoice();
  // The position is kept, so a later Play resumes from here.
  voice_.playing = false;
  return DS_OK;
}

// GetStatus never reports a lost buffer, so there is nothing to restore.
HRESULT SoundBuffer::Restore() { return DS_OK; }

}  // namespace platform::dsound
