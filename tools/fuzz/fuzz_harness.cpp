// libFuzzer's entry for every fuzz target and, in builds without libFuzzer, a
// replay program: `<target> FILE...` runs the files as inputs, and
// `<target> --write-seeds FOLDER` writes the seed corpus.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "corvane/foundation/file_system.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/video_card.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tools/fuzz/fuzz_target.h"

#if defined(__SANITIZE_ADDRESS__)
#define FUZZ_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_LEAK_CHECKER 1
#endif
#endif
#ifdef FUZZ_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The folder the inputs are written to, for the whole process.
FILE_SYSTEM_SANDBOX& Sandbox() {
  static FILE_SYSTEM_SANDBOX sandbox;
  return sandbox;
}

// Runs one input; false when it ended in the engine's fatal error.
bool RunInput(const uint8_t* data, size_t size) {
  Sandbox();
  FILE_SYSTEM& file_system = FileSystem();
  bool loaded = true;
  try {
    FuzzInput(data, size);
  } catch (const char*) {
    loaded = false;
  }
  // Whatever the input left behind: no file stays open, "." stays the one path.
  file_system.CloseAll();
  file_system.ClearPaths();
  file_system.AddPath(".");
  file_system.SetErrorCallback(nullptr);
  return loaded;
}

int WriteSeeds(const char* folder) {
  std::filesystem::create_directories(folder);
  int index = 0;
  for (const Bytes& seed : FuzzSeeds()) {
    char name[64];
    std::snprintf(name, sizeof name, "/seed%03d", index++);
    std::ofstream file(std::string(folder) + name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    if (!file) {
      std::fprintf(stderr, "cannot write %s%s\n", folder, name);
      return 1;
    }
  }
  return 0;
}

}  // namespace

void FuzzWriteFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!file) std::abort();
}

VIDEO_CARD* FuzzFakeCard() {
  static FAKE_GRAPHICS* graphics = [] {
    // Never shut down: the engine's own globals may be gone by the time a
    // static would be destroyed. The leak checker is told so.
    auto* started = new FAKE_GRAPHICS();
#ifdef FUZZ_LEAK_CHECKER
    __lsan_ignore_object(started);
#endif
    started->Start();
    PRIM_BUFFER::Init();
    return started;
  }();
  (void)graphics;
  return VideoCards[0];
}

Bytes FuzzSourceFile(const std::string& path) {
  std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/" + path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "missing seed file %s\n", path.c_str());
    std::abort();
  }
  return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// No display and no sound card: the loaders that start graphics (texture
// records on the fake device still open the window) run on SDL's offscreen
// video and dummy audio, unless the caller chose others.
static void UseHeadlessDrivers() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunInput(data, size);
  return 0;
}

#ifdef CORVANE_FUZZ_REPLAY
// `--check-seeds`: every seed must load without a fatal error, so the corpus
// starts from files the loader takes.
int main(int argc, char** argv) {
  UseHeadlessDrivers();
  if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) return WriteSeeds(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--check-seeds") == 0) {
    int failures = 0;
    for (const Bytes& seed : FuzzSeeds()) {
      if (!RunInput(seed.data(), seed.size())) ++failures;
    }
    if (failures) std::fprintf(stderr, "%d seed(s) ended in the fatal error\n", failures);
    return failures ? 1 : 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    const Bytes input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::printf("%s: %s\n", argv[i], RunInput(input.data(), input.size()) ? "loaded" : "fatal error");
  }
  return 0;
}
#else
// `--write-seeds FOLDER` writes the corpus and leaves before libFuzzer starts.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  UseHeadlessDrivers();
  if (*argc == 3 && std::strcmp((*argv)[1], "--write-seeds") == 0) std::exit(WriteSeeds((*argv)[2]));
  return 0;
}
#endif
