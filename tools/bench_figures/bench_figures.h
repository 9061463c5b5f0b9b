#pragma once
// What the benchmarks of tools/ measure and report alike: the clocks, the
// draw calls and triangles the first card's device handed to OpenGL, the
// figures of a measured stretch of frames as one JSON object, and the
// settings that start the first card in a 640 x 480 window.
#include <cstdint>
#include <iosfwd>
#include <string>

// The monotonic clock, in seconds.
double WallSeconds();
// User + system CPU time of the whole process (every thread), in seconds.
double ProcessCpuSeconds();
// CPU time of the calling thread, in seconds.
double ThreadCpuSeconds();
// Minor page faults of the whole process so far (every thread): pages the
// kernel mapped, mostly freshly zeroed ones, without reading from disk.
uint64_t ProcessMinorFaults();
// The process's resident memory now, in bytes (0 when unknown). With the
// heap on large pages one fault may map 2 MB: the growth of this counts
// the fresh memory a stretch touched where the faults cannot.
uint64_t ProcessResidentBytes();
// The peak resident memory in kB a /proc/<pid>/status text gives (its
// VmHWM line), 0 without one.
uint64_t PeakResidentKbOf(std::istream& status);

// Draw calls and triangles the first card's device has handed on since it
// was made; zero without a device that counts them.
struct DEVICE_COUNTS {
  uint64_t draws = 0;
  uint64_t triangles = 0;
};
DEVICE_COUNTS FirstDeviceCounts();

// Every figure at one moment; a stretch's figures are the difference of two.
struct FRAME_SAMPLE {
  double wall = 0.0;
  double cpu = 0.0;  // the whole process
  DEVICE_COUNTS counts;
  static FRAME_SAMPLE Now();
};

// The stretch between two samples over `frames` frames: {"frames",
// "wall_s", "cpu_s", "cpu_ms_per_frame", "fps_uncapped",
// "draw_calls_per_frame", "triangles_per_frame"}.
std::string FramesJson(const FRAME_SAMPLE& from, const FRAME_SAMPLE& to, int frames);

// A settings file's text that starts the first card windowed at 640 x 480.
extern const char* const kWindowed640x480Settings;
// The same for a window of any size.
std::string WindowedSettings(int width, int height);
