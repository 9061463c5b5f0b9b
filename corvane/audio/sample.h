#pragma once
// One sound: its PCM format, its PCM data in memory and a static DirectSound
// buffer filled with it. Loads .sdp (the engine's chunked PCM format), .wav
// and .mp3 files.
#include <cstdint>

#include "platform/dsound/dsound.h"

class FILE_HANDLE;

class SAMPLE {
 public:
  enum Kind : int32_t { kStatic = 0, kStreamed = 1 };
  static constexpr uint32_t kPlayLoop = 1;

  int32_t kind = kStatic;
  uint32_t play_flags = 0;
  WAVEFORMATEX format = {};
  uint32_t data_size = 0;
  uint32_t data_offset = 0;
  uint32_t allocated_size = 0;  // data size rounded up to 4; also the buffer's size
  uint8_t* data = nullptr;
  bool in_use = false;
  IDirectSoundBuffer* buffer = nullptr;
  bool paused = false;
  // The file the sample was loaded from: a fatal error in making its buffer
  // names it, and a streamed sample reads on from it.
  char file_name[256] = {};

  SAMPLE() = default;
  // A copy for a second channel: same format, no data, a duplicated buffer.
  SAMPLE(const SAMPLE& source);
  SAMPLE& operator=(const SAMPLE&) = delete;
  virtual ~SAMPLE();

  virtual void Load(const char* name, bool keep);
  virtual void Free();
  virtual void CreateBuffer();
  virtual void Release();
  virtual bool Update();
  virtual void Play();
  virtual void Stop();
  virtual void Pause();
  virtual void Resume();
  virtual IDirectSoundBuffer* Duplicate();

  bool IsPlaying();
  void SetVolume(float volume);
  void SetPan(float pan);
  void SetFrequency(float factor);

  void LoadRaw(const char* name, bool keep);
  void LoadWav(const char* name, bool keep);
  void LoadMp3(const char* name, bool keep);

  // The DirectSound values of the engine's sound levels.
  static LONG VolumeToAttenuation(float volume);
  static LONG PanToDirectSound(float pan);
  static DWORD FrequencyFor(uint32_t samples_per_second, float factor);

 protected:
  // Creates a buffer of the given size with frequency, pan and volume control.
  IDirectSoundBuffer* CreateStaticBuffer(uint32_t bytes);
  void FreeData();

 private:
  struct ChunkReader;
  void RememberFileName(const char* name);
  void ReadFormat(FILE_HANDLE* file, const char* name, uint32_t size);
  void ReadData(FILE_HANDLE* file, const char* name, uint32_t size, bool keep);
};
