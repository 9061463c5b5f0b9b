/*
 * A recording fake of DirectSound. The device owns every buffer it makes and gives each an id
 * equal to its index in buffers, and most calls append a line to the device's log, so tests can
 * compare exact call sequences. A buffer keeps its audio in a shared byte vector, so a duplicate
 * sees the same bytes as its source. Release only marks a buffer as released; the device deletes
 * every buffer when it is destroyed.
 */
#include "tests/support/fake_direct_sound.h"

#include <cstring>

FakeDirectSound::~FakeDirectSound() {
  // Released buffers are deleted here too, since Release never frees them; any pointer the engine
  // still holds is dangling after this.
  for (FakeSoundBuffer* buffer : buffers) delete buffer;
}

HRESULT FakeDirectSound::CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown*) {
  // A test sets create_result to make creation fail; then nothing is made or logged, and *buffer
  // is left unchanged.
  if (create_result != DS_OK) return create_result;
  FakeSoundBuffer* created = new FakeSoundBuffer(this, static_cast<int>(buffers.size()));
  created->flags = description->dwFlags;
  // Every byte starts as 0xCD, so bytes the engine never wrote can be told apart from written
  // ones.
  created->bytes = std::make_shared<std::vector<uint8_t>>(description->dwBufferBytes, 0xCD);
  if (description->lpwfxFormat) {
    created->format = *description->lpwfxFormat;
    // Without a format, frequency stays 0.
    created->frequency = created->format.nSamplesPerSec;
  }
  buffers.push_back(created);
  log.push_back("CreateSoundBuffer " + std::to_string(created->id) + " " + std::to_string(description->dwBufferBytes));
  *buffer = created;
  return DS_OK;
}

HRESULT FakeDirectSound::GetCaps(DSCAPS* caps) {
  log.push_back("GetCaps");
  caps->dwFlags = 0;
  return DS_OK;
}

HRESULT FakeDirectSound::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) {
  FakeSoundBuffer* source = static_cast<FakeSoundBuffer*>(original);
  FakeSoundBuffer* copy = new FakeSoundBuffer(this, static_cast<int>(buffers.size()));
  // The duplicate shares the source's byte vector, so writes through either show in both. Its
  // frequency starts at the format's sample rate, not at a rate the source got from SetFrequency.
  copy->bytes = source->bytes;
  copy->format = source->format;
  copy->flags = source->flags;
  copy->frequency = source->format.nSamplesPerSec;
  buffers.push_back(copy);
  log.push_back("DuplicateSoundBuffer " + std::to_string(source->id) + " -> " + std::to_string(copy->id));
  *duplicate = copy;
  return DS_OK;
}

HRESULT FakeDirectSound::SetCooperativeLevel(HWND, DWORD level) {
  log.push_back("SetCooperativeLevel " + std::to_string(level));
  return DS_OK;
}

HRESULT FakeDirectSound::GetSpeakerConfig(DWORD* config) {
  *config = DSSPEAKER_STEREO;
  return DS_OK;
}

int FakeDirectSound::LiveBuffers() const {
  int live = 0;
  // Buffers marked released are not counted, though they still sit in buffers.
  for (const FakeSoundBuffer* buffer : buffers) live += buffer->released ? 0 : 1;
  return live;
}

void FakeSoundBuffer::Log(const std::string& call) { owner->log.push_back(call + " " + std::to_string(id)); }

ULONG FakeSoundBuffer::Release() {
  released = true;
  Log("Release");
  return 0;
}

HRESULT FakeSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
  if (play) *play = play_cursor;
  // Both cursors report play_cursor, which only changes through SetCurrentPosition or the test
  // setting it.
  if (write) *write = play_cursor;
  return DS_OK;
}

HRESULT FakeSoundBuffer::GetStatus(DWORD* status) {
  *status = (playing ? DSBSTATUS_PLAYING : 0) | (playing && looping ? DSBSTATUS_LOOPING : 0);
  return DS_OK;
}

HRESULT FakeSoundBuffer::Lock(DWORD offset, DWORD size, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                              DWORD) {
  if (lock_result != DS_OK) return lock_result;
  const DWORD total = static_cast<DWORD>(bytes->size());
  // Lock wraps around the end of the buffer. For example, a 100-byte buffer locked at offset 80
  // for 30 bytes gives part1 at 80 with 20 bytes and part2 at 0 with 10. Without a wrap, part2 is
  // null and bytes2 is 0. An offset at or past the end, or a size over the whole buffer, gives
  // DSERR_INVALIDPARAM.
  if (offset >= total || size > total) return DSERR_INVALIDPARAM;
  const DWORD first = size < total - offset ? size : total - offset;
  *part1 = bytes->data() + offset;
  *bytes1 = first;
  if (part2) *part2 = size > first ? bytes->data() : nullptr;
  if (bytes2) *bytes2 = size - first;
  return DS_OK;
}

HRESULT FakeSoundBuffer::Play(DWORD, DWORD, DWORD play_flags) {
  playing = true;
  // Each Play replaces the looping bit from its flags, so a later Play without DSBPLAY_LOOPING
  // clears it.
  looping = (play_flags & DSBPLAY_LOOPING) != 0;
  Log(looping ? "Play looping" : "Play once");
  return DS_OK;
}

HRESULT FakeSoundBuffer::SetCurrentPosition(DWORD position) {
  play_cursor = position;
  Log("SetCurrentPosition " + std::to_string(position));
  return DS_OK;
}

HRESULT FakeSoundBuffer::SetVolume(LONG value) {
  volume = value;
  Log("SetVolume " + std::to_string(value));
  return DS_OK;
}

HRESULT FakeSoundBuffer::SetPan(LONG value) {
  pan = value;
  Log("SetPan " + std::to_string(value));
  return DS_OK;
}

HRESULT FakeSoundBuffer::SetFrequency(DWORD value) {
  frequency = value;
  Log("SetFrequency " + std::to_string(value));
  return DS_OK;
}

HRESULT FakeSoundBuffer::Stop() {
  playing = false;
  Log("Stop");
  return DS_OK;
}
