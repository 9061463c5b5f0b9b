#include "corvane/audio/streamed_sample.h"

#include <cstring>
#include <mutex>

#include "corvane/audio/dsound_check.h"
#include "corvane/audio/sound_loader.h"
#include "corvane/audio/sound_system.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/memory.h"

namespace {
constexpr int kReadBinary = 1;
}

STREAMED_SAMPLE::STREAMED_SAMPLE(const STREAMED_SAMPLE& source) : SAMPLE(source), buffer_bytes(source.buffer_bytes) {}

STREAMED_SAMPLE::~STREAMED_SAMPLE() {
  g_sound_loader.RemoveRequestsOf(this);
  CloseFile();
}

uint32_t STREAMED_SAMPLE::BufferBytesFor(const WAVEFORMATEX& format) {
  const uint64_t bytes = static_cast<uint64_t>(format.wBitsPerSample) * format.nSamplesPerSec / 4;
  const uint32_t frame = format.nBlockAlign ? format.nBlockAlign : 1;
  uint64_t half = bytes / 2;
  half -= half % frame;
  if (half == 0) half = frame;
  if (half > 0x10000000u) half = 0x10000000u - 0x10000000u % frame;
  return static_cast<uint32_t>(half * 2);
}

void STREAMED_SAMPLE::Load(const char* name, bool) { SAMPLE::Load(name, false); }

void STREAMED_SAMPLE::CreateBuffer() {
  ERROR_FILE_SCOPE reading(file_name);
  buffer_bytes = BufferBytesFor(format);
  buffer = CreateStaticBuffer(buffer_bytes);
  ClearBlock(0, buffer_bytes);
  in_use = false;
}

IDirectSoundBuffer* STREAMED_SAMPLE::Duplicate() { return CreateStaticBuffer(buffer_bytes); }

void STREAMED_SAMPLE::CloseFile() {
  if (!file) return;
  FileSystem().Close(file);
  file = nullptr;
}

void STREAMED_SAMPLE::Play() {
  state = kNotStarted;
  Update();
  DSoundCheck(buffer->SetCurrentPosition(0));
  DSoundCheck(buffer->Play(0, 0, (play_flags & kPlayLoop) ? DSBPLAY_LOOPING : 0));
  paused = false;
}

void STREAMED_SAMPLE::Stop() {
  SAMPLE::Stop();
  // No request may read this sample's file once it is closed.
  g_sound_loader.RemoveRequestsOf(this);
  CloseFile();
}

void STREAMED_SAMPLE::QueueBlock(uint32_t buffer_offset, uint32_t size) {
  g_sound_loader.Queue(DATA_BLOCK{file, buffer_offset, size, this, read_position + data_offset});
}

// Fills one half from the data, taking what is left and zeroing the rest;
// the data restarts from its beginning once it has all been requested.
void STREAMED_SAMPLE::Refill(uint32_t buffer_offset) {
  const uint32_t half = buffer_bytes / 2;
  uint32_t remaining = data_size - read_position;
  if (remaining == 0) {
    read_position = 0;
    remaining = data_size;
  }
  const uint32_t take = remaining < half ? remaining : half;
  if (take) QueueBlock(buffer_offset, take);
  if (take < half) ClearBlock(buffer_offset + take, half - take);
  read_position += take;
}

bool STREAMED_SAMPLE::Update() {
  const uint32_t half = buffer_bytes / 2;
  if (state == kNotStarted) {
    read_position = 0;
    g_sound_loader.RemoveRequestsOf(this);
    CloseFile();
    file = FileSystem().Open(file_name, kReadBinary);
    Refill(0);
    Refill(half);
    state = kPlayingFirstHalf;
    return false;
  }
  DWORD play = 0;
  DWORD write = 0;
  DSoundCheck(buffer->GetCurrentPosition(&play, &write));
  if (state == kPlayingFirstHalf && play > half) {
    Refill(0);
    state = kPlayingSecondHalf;
  } else if (state == kPlayingSecondHalf && play < half) {
    Refill(half);
    state = kPlayingFirstHalf;
  }
  return false;
}

void STREAMED_SAMPLE::ReadBlock(uint32_t buffer_offset, uint32_t size, uint32_t file_offset) {
  ERROR_FILE_SCOPE reading(file_name);
  void* first = nullptr;
  void* second = nullptr;
  DWORD first_bytes = 0;
  DWORD second_bytes = 0;
  DSoundCheck(buffer->Lock(buffer_offset, size, &first, &first_bytes, &second, &second_bytes, 0));
  if (file) {
    // An error raised on the main thread closes every open file, this
    // stream's among them, even while this worker reads it (a quit from the
    // menus is raised that way while the music plays): the file is read only
    // while the file system still holds it, under the lock its closing takes.
    std::lock_guard<std::recursive_timed_mutex> guard(MemoryLock());
    if (FileSystem().IsOpen(file)) {
      file->Seek(static_cast<int32_t>(file_offset), 0);
      file->Read(first, static_cast<int32_t>(first_bytes));
      if (second && second_bytes) file->Read(second, static_cast<int32_t>(second_bytes));
    }
  }
  DSoundCheck(buffer->Unlock(first, first_bytes, second, second_bytes));
}

void STREAMED_SAMPLE::ClearBlock(uint32_t buffer_offset, uint32_t size) {
  void* first = nullptr;
  void* second = nullptr;
  DWORD first_bytes = 0;
  DWORD second_bytes = 0;
  DSoundCheck(buffer->Lock(buffer_offset, size, &first, &first_bytes, &second, &second_bytes, 0));
  std::memset(first, 0, first_bytes);
  if (second) std::memset(second, 0, second_bytes);
  DSoundCheck(buffer->Unlock(first, first_bytes, second, second_bytes));
}
