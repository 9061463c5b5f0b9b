/*
 * Loads one sound's format and PCM from an .sdp, .wav or .mp3 file and hands it to DirectSound.
 * The two chunked formats walk their entries through ChunkReader, whose byte budget comes from the
 * file's header; ReadFormat fills the WAVEFORMATEX and ReadData takes the payload. LoadMp3 instead
 * decodes the whole file to 16-bit PCM. CreateBuffer must follow a load: it sizes a static buffer
 * by allocated_size and copies data into it. Playback, volume, pan and rate calls then go straight
 * to that buffer, with paused kept here because a paused buffer is really stopped.
 */
#include "corvane/audio/sample.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "corvane/audio/dsound_check.h"
#include "corvane/audio/mp3_decoder.h"
#include "corvane/audio/sound_system.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/timer.h"

namespace {

constexpr DWORD kStaticBufferFlags = 0xE2;  // static, frequency, pan and volume control
constexpr int kReadBinary = 1;

// DirectSound attenuation in hundredths of a dB for 0/32 .. 32/32 of full volume.
struct AttenuationTable {
  LONG values[33];
  AttenuationTable() {
    values[0] = -10000;
    // Each halving of the fraction costs 1000 hundredths of a dB: 16/32 gives log2(0.5) = -1, so
    // -1000; 1/32 gives -5000; 32/32 gives 0. Slot 0 is set apart because log2(0) has no finite
    // value.
    for (int i = 1; i <= 32; ++i) values[i] = static_cast<LONG>(std::lround(1000.0 * std::log2(i / 32.0)));
  }
};
const AttenuationTable kAttenuation;

float ClampUnit(float value, float low) { return value < low ? low : (value > 1.0f ? 1.0f : value); }

// Reads exactly count bytes. A memory handle (an archive entry) comes back
// short at its end without an error of its own, and a disk handle does so
// when a file-error callback is installed: either way a sample file that
// ends early is refused, never walked over stale or zero-filled bytes.
void ReadExactly(FILE_HANDLE* file, void* buffer, int32_t count, const char* name) {
  if (count <= 0) return;
  if (file->Read(buffer, count) != count) Error("SAMPLE::Load, %s is possible corrupt", name);
}

uint32_t ReadU32(FILE_HANDLE* file, const char* name) {
  uint8_t bytes[4];
  ReadExactly(file, bytes, 4, name);
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint16_t U16At(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }
uint32_t U32At(const uint8_t* bytes) {
  return static_cast<uint32_t>(U16At(bytes)) | (static_cast<uint32_t>(U16At(bytes + 2)) << 16);
}

// Bytes between the position and the end of the file; the position stays.
uint32_t BytesLeft(FILE_HANDLE* file) {
  const int32_t position = file->Tell();
  file->Seek(0, 2);
  const int32_t end = file->Tell();
  file->Seek(position, 0);
  // An end at or before the position gives 0 rather than a wrapped unsigned count.
  return end > position ? static_cast<uint32_t>(end - position) : 0;
}

void Skip(FILE_HANDLE* file, uint32_t bytes) {
  if (bytes) file->Seek(static_cast<int32_t>(bytes), 1);
}

}  // namespace

// Walks a file's entries: 4-byte id, u32 size, size bytes. Every size is
// checked against the bytes the header says are left before it is used.
struct SAMPLE::ChunkReader {
  FILE_HANDLE* file;
  const char* name;
  uint32_t left;

  bool More() const { return left != 0; }

  void Take(uint32_t bytes) {
    // The check comes before the subtraction, so left never wraps below zero.
    if (bytes > left) Error("SAMPLE::Load, %s is possible corrupt", name);
    left -= bytes;
  }

  // Reads the next entry's id and size, and accounts for the whole entry.
  uint32_t Next(char id[4], uint32_t header_bytes = 8) {
    Take(header_bytes);
    ReadExactly(file, id, 4, name);
    const uint32_t size = ReadU32(file, name);
    // The payload's size is charged before any of it is read, so a size larger than what the
    // header allows stops here, before ReadFormat, ReadData or Skip acts on it.
    Take(size);
    return size;
  }
};

SAMPLE::SAMPLE(const SAMPLE& source)
    : kind(source.kind),
      play_flags(source.play_flags),
      format(source.format),
      data_size(source.data_size),
      data_offset(source.data_offset),
      allocated_size(source.allocated_size) {
  std::memcpy(file_name, source.file_name, sizeof(file_name));
  // Data is not copied, so the copy owns no PCM; Duplicate is non-const, hence the cast, and as a
  // virtual call it runs the source's own override.
  buffer = const_cast<SAMPLE&>(source).Duplicate();
}

SAMPLE::~SAMPLE() {
  FreeData();
  if (buffer) buffer->Release();
}

void SAMPLE::RememberFileName(const char* name) {
  // Skipped when called with its own buffer, since snprintf must not copy a string onto itself; a
  // null name is stored as an empty one, and longer names are cut to 255 characters.
  if (name != file_name) std::snprintf(file_name, sizeof file_name, "%s", name ? name : "");
}

void SAMPLE::Load(const char* name, bool keep) {
  const char* dot = std::strrchr(name, '.');
  // Only the text after the last dot counts, compared without regard to case, so "A.WAV" loads as
  // a .wav and "a.wave" is refused.
  if (dot && strcasecmp(dot, ".wav") == 0) return LoadWav(name, keep);
  if (dot && strcasecmp(dot, ".sdp") == 0) return LoadRaw(name, keep);
  if (dot && strcasecmp(dot, ".mp3") == 0) return LoadMp3(name, keep);
  Error("SAMPLE::Load(\"%s\") - Unknown file extension", name);
}

void SAMPLE::ReadFormat(FILE_HANDLE* file, const char* name, uint32_t size) {
  if (size > 256) Error("SAMPLE::Load %s Bad header format", name);
  // A 16-byte format has no extra-size field: the rest stays zero.
  uint8_t bytes[18] = {};
  // Example: an 18-byte format is read whole; a 40-byte one has 18 read and 22 skipped; a 14-byte
  // one leaves the sample size at zero, which the bit-depth check then refuses.
  const uint32_t stored = size < sizeof(bytes) ? size : sizeof(bytes);
  ReadExactly(file, bytes, static_cast<int32_t>(stored), name);
  Skip(file, size - stored);
  format.wFormatTag = U16At(bytes);
  format.nChannels = U16At(bytes + 2);
  format.nSamplesPerSec = U32At(bytes + 4);
  format.nAvgBytesPerSec = U32At(bytes + 8);
  format.nBlockAlign = U16At(bytes + 12);
  format.wBitsPerSample = U16At(bytes + 14);
  format.cbSize = U16At(bytes + 16);
  if (format.wBitsPerSample < 8) Error("SAMPLE::Load, %s Less than 8 bits per sample", name);
}

void SAMPLE::ReadData(FILE_HANDLE* file, const char* name, uint32_t size, bool keep) {
  // The cap keeps both the size and its rounding up to 4 within the int32_t the allocation and
  // read take: 0x7FFFFFF0 stays 0x7FFFFFF0.
  if (size > 0x7FFFFFF0u) Error("SAMPLE::Load, Sound data too large (%u bytes)", size);
  FreeData();  // a second data entry replaces the first
  data_size = size;
  // Example: 5 bytes of PCM give an allocation of 8.
  allocated_size = (size + 3) & ~3u;
  // The payload's start in the file, taken before the data is read or skipped.
  data_offset = static_cast<uint32_t>(file->Tell());
  if (!keep) {
    // Without keep, data stays null and CreateBuffer later leaves the buffer unfilled.
    Skip(file, size);
    return;
  }
  // A hostile size must not cost a huge block before the read runs out.
  if (size > BytesLeft(file)) Error("SAMPLE::Load, %s is possible corrupt", name);
  data = static_cast<uint8_t*>(Calloc(static_cast<int32_t>(allocated_size), 1, __FILE__, "SAMPLE::Load", __LINE__));
  ReadExactly(file, data, static_cast<int32_t>(size), name);
}

void SAMPLE::LoadRaw(const char* name, bool keep) {
  RememberFileName(name);
  ERROR_FILE_SCOPE reading(name);
  FILE_HANDLE* file = FileSystem().Open(name, kReadBinary);
  char tag[4];
  ReadExactly(file, tag, 4, name);
  // After the 4-byte tag comes the total size that bounds every entry read below.
  ChunkReader reader{file, name, ReadU32(file, name)};
  while (reader.More()) {
    char id[4];
    const uint32_t size = reader.Next(id);
    if (std::memcmp(id, "SFXH", 4) == 0) {
      ReadFormat(file, name, size);
    } else if (std::memcmp(id, "SMPL", 4) == 0) {
      ReadData(file, name, size, keep);
    } else {
      Skip(file, size);
    }
  }
  FileSystem().Close(file);
}

void SAMPLE::LoadWav(const char* name, bool keep) {
  RememberFileName(name);
  ERROR_FILE_SCOPE reading(name);
  FILE_HANDLE* file = FileSystem().Open(name, kReadBinary);
  char tag[4];
  ReadExactly(file, tag, 4, name);
  ChunkReader reader{file, name, ReadU32(file, name)};
  bool format_read = false;
  while (reader.More()) {
    char id[4];
    if (!format_read) {
      char form[4];
      // The 4-byte form type sits inside the RIFF total, so it is charged to the budget before the
      // first entry, which must be "fmt ".
      reader.Take(4);
      ReadExactly(file, form, 4, name);
      const uint32_t size = reader.Next(id);
      if (std::memcmp(form, "WAVE", 4) != 0 || std::memcmp(id, "fmt ", 4) != 0) {
        Error("Unable to load %s, 'WAVEfmt ' chunk corrupt", name);
      }
      ReadFormat(file, name, size);
      format_read = true;
    } else {
      const uint32_t size = reader.Next(id);
      if (std::memcmp(id, "data", 4) == 0) {
        ReadData(file, name, size, keep);
      } else {
        Skip(file, size);
      }
      // RIFF chunks of odd size are followed by a pad byte.
      if ((size & 1) && reader.More()) {
        reader.Take(1);
        Skip(file, 1);
      }
    }
  }
  FileSystem().Close(file);
}

// An .mp3 is decoded whole when it loads, so it then plays like any other
// sample. The decode time goes to "Timer.txt".
void SAMPLE::LoadMp3(const char* name, bool keep) {
  RememberFileName(name);
  ERROR_FILE_SCOPE reading(name);
  // Decoding happens once, from the whole file in memory, so there is nothing to stream from.
  if (!keep) Error("SAMPLE::LoadMp3, %s cannot be streamed", name);
  TIMER timer;
  const int32_t size = FileSystem().GetSize(name);
  uint8_t* file = static_cast<uint8_t*>(FileSystem().Load(name, nullptr));
  MP3_PCM pcm;
  try {
    // The loaded file is released on either path: on a thrown message before it is passed on,
    // otherwise right after decoding.
    Mp3DecodeFile(file, static_cast<uint32_t>(size), name, &pcm);
  } catch (const char*) {
    ::Free(file, __FILE__, "SAMPLE::LoadMp3", __LINE__);
    throw;
  }
  ::Free(file, __FILE__, "SAMPLE::LoadMp3", __LINE__);

  FreeData();
  // The sample takes over the decoder's PCM block; data_offset 0 marks that nothing is read from
  // the file later.
  data = pcm.data;
  data_size = pcm.bytes;
  allocated_size = pcm.bytes;
  data_offset = 0;
  format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = pcm.channels;
  format.nSamplesPerSec = pcm.samplesPerSecond;
  format.wBitsPerSample = 16;
  // Example: stereo at 44100 Hz gives a block of 4 bytes and 176400 bytes per second.
  format.nBlockAlign = static_cast<WORD>(pcm.channels * 2);
  format.nAvgBytesPerSec = pcm.samplesPerSecond * format.nBlockAlign;
  Mp3WriteDecodeTime(timer.GetTime());
}

void SAMPLE::FreeData() {
  ::Free(data, __FILE__, "SAMPLE::Free", __LINE__);
  data = nullptr;
}

void SAMPLE::Free() { FreeData(); }

IDirectSoundBuffer* SAMPLE::CreateStaticBuffer(uint32_t bytes) {
  DSBUFFERDESC description = {};
  description.dwSize = sizeof(description);
  description.dwFlags = kStaticBufferFlags;
  description.dwBufferBytes = bytes;
  description.lpwfxFormat = &format;
  IDirectSoundBuffer* created = nullptr;
  DSoundCheck(SoundDevice()->CreateSoundBuffer(&description, &created, nullptr));
  return created;
}

void SAMPLE::CreateBuffer() {
  // The file's format is first tried here: a refusal names the file.
  ERROR_FILE_SCOPE reading(file_name);
  // The buffer covers allocated_size, the rounded size, not data_size.
  buffer = CreateStaticBuffer(allocated_size);
  void* first = nullptr;
  void* second = nullptr;
  DWORD first_bytes = 0;
  DWORD second_bytes = 0;
  DSoundCheck(buffer->Lock(0, allocated_size, &first, &first_bytes, &second, &second_bytes, 0));
  if (data) {
    std::memcpy(first, data, first_bytes);
    // A lock can return its bytes in two parts; the second continues from where the first ended in
    // data.
    if (second) std::memcpy(second, data + first_bytes, second_bytes);
  }
  DSoundCheck(buffer->Unlock(first, first_bytes, second, second_bytes));
  // A fresh buffer is not yet bound to any channel.
  in_use = false;
}

void SAMPLE::Release() {
  FreeData();
  if (buffer) {
    buffer->Release();
    // Nulling the pointer keeps the destructor from releasing it a second time.
    buffer = nullptr;
  }
}

// A static buffer already holds the whole sound, so there is nothing to refill.
bool SAMPLE::Update() { return false; }

void SAMPLE::Play() {
  // Play always starts from the beginning; Resume below does not rewind, so it continues where
  // Pause stopped.
  DSoundCheck(buffer->SetCurrentPosition(0));
  DSoundCheck(buffer->Play(0, 0, (play_flags & kPlayLoop) ? DSBPLAY_LOOPING : 0));
  paused = false;
}

void SAMPLE::Stop() {
  DSoundCheck(buffer->Stop());
  paused = false;
}

void SAMPLE::Pause() {
  DSoundCheck(buffer->Stop());
  paused = true;
}

void SAMPLE::Resume() {
  DSoundCheck(buffer->Play(0, 0, (play_flags & kPlayLoop) ? DSBPLAY_LOOPING : 0));
  paused = false;
}

IDirectSoundBuffer* SAMPLE::Duplicate() {
  IDirectSoundBuffer* copy = nullptr;
  DSoundCheck(SoundDevice()->DuplicateSoundBuffer(buffer, &copy));
  return copy;
}

bool SAMPLE::IsPlaying() {
  // A paused buffer is stopped in DirectSound, yet it counts as playing so its channel is not
  // treated as free.
  if (paused) return true;
  DWORD status = 0;
  DSoundCheck(buffer->GetStatus(&status));
  return (status & DSBSTATUS_PLAYING) != 0;
}

LONG SAMPLE::VolumeToAttenuation(float volume) {
  // Example: volume 0.5 gives slot 16, so -1000; anything at or below 0 gives slot 0, -10000.
  return kAttenuation.values[static_cast<int>(32.0f * ClampUnit(volume, 0.0f))];
}

LONG SAMPLE::PanToDirectSound(float pan) {
  pan = ClampUnit(pan, -1.0f);
  // Left pans return a negative value and right pans the same value negated: -0.5 gives slot 16,
  // so -1000, and 0.5 gives 1000; 0 gives 0, and either end gives 10000 in magnitude.
  if (pan < 0) return kAttenuation.values[32 - static_cast<int>(32.0f * -pan)];
  return -kAttenuation.values[32 - static_cast<int>(32.0f * pan)];
}

DWORD SAMPLE::FrequencyFor(uint32_t samples_per_second, float factor) {
  double hertz = static_cast<double>(samples_per_second) * factor;
  // Written as a negated comparison so that a NaN as well as anything below 100 Hz becomes 100;
  // example: 22050 at factor 2 gives 44100.
  if (!(hertz >= 100.0)) hertz = 100.0;
  if (hertz > 200000.0) hertz = 200000.0;
  return static_cast<DWORD>(hertz);
}

void SAMPLE::SetVolume(float volume) { DSoundCheck(buffer->SetVolume(VolumeToAttenuation(volume))); }

void SAMPLE::SetPan(float pan) { DSoundCheck(buffer->SetPan(PanToDirectSound(pan))); }

void SAMPLE::SetFrequency(float factor) {
  DSoundCheck(buffer->SetFrequency(FrequencyFor(format.nSamplesPerSec, factor)));
}
