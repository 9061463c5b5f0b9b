#pragma once
// A recording DirectSound for exact tests of the engine's sound code: buffers
// keep their bytes on the CPU, the play cursor and the playing bit are set by
// the test, and every call is logged.
#include <memory>
#include <string>
#include <vector>

#include "platform/dsound/dsound.h"

class FakeSoundBuffer;

class FakeDirectSound : public IDirectSound8 {
 public:
  std::vector<std::string> log;
  std::vector<FakeSoundBuffer*> buffers;  // every buffer made, in order; owned
  HRESULT create_result = DS_OK;          // answer of the next CreateSoundBuffer calls

  ~FakeDirectSound() override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 0; }

  HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown*) override;
  HRESULT GetCaps(DSCAPS* caps) override;
  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override;
  HRESULT SetCooperativeLevel(HWND, DWORD level) override;
  HRESULT GetSpeakerConfig(DWORD* config) override;

  // Buffers that have not been released.
  int LiveBuffers() const;
};

class FakeSoundBuffer : public IDirectSoundBuffer {
 public:
  FakeDirectSound* owner;
  int id;
  std::shared_ptr<std::vector<uint8_t>> bytes;
  WAVEFORMATEX format = {};
  DWORD flags = 0;
  bool released = false;
  bool playing = false;
  bool looping = false;
  DWORD play_cursor = 0;
  LONG volume = 0;
  LONG pan = 0;
  DWORD frequency = 0;
  HRESULT lock_result = DS_OK;  // what Lock answers when it is not DS_OK

  FakeSoundBuffer(FakeDirectSound* owner, int id) : owner(owner), id(id) {}

  ULONG AddRef() override { return 1; }
  ULONG Release() override;
  HRESULT GetCaps(DSBCAPS*) override { return DS_OK; }
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
  HRESULT GetFormat(WAVEFORMATEX*, DWORD, DWORD*) override { return DS_OK; }
  HRESULT GetVolume(LONG* value) override { *value = volume; return DS_OK; }
  HRESULT GetPan(LONG* value) override { *value = pan; return DS_OK; }
  HRESULT GetFrequency(DWORD* value) override { *value = frequency; return DS_OK; }
  HRESULT GetStatus(DWORD* status) override;
  HRESULT Lock(DWORD offset, DWORD size, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
               DWORD) override;
  HRESULT Play(DWORD, DWORD, DWORD play_flags) override;
  HRESULT SetCurrentPosition(DWORD position) override;
  HRESULT SetFormat(const WAVEFORMATEX*) override { return DS_OK; }
  HRESULT SetVolume(LONG value) override;
  HRESULT SetPan(LONG value) override;
  HRESULT SetFrequency(DWORD value) override;
  HRESULT Stop() override;
  HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DS_OK; }
  HRESULT Restore() override { return DS_OK; }

 private:
  void Log(const std::string& call);
};
