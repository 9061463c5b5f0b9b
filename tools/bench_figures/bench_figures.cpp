/*
 * Linux measurement helpers for the benchmarks. Times come from clock_gettime, memory from
 * /proc/self/statm or a status text's VmHWM line, and faults from getrusage. Draw and triangle
 * counts are read from the first video card's device when it is a d3d8::DeviceBase.
 * FRAME_SAMPLE::Now takes all of them at once, and FramesJson turns two samples into per-frame
 * figures.
 */
#include "tools/bench_figures/bench_figures.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <istream>

#include "corvane/render/video_card.h"
#include "platform/d3d8/device_base.h"

namespace {

// A failed clock_gettime leaves the zeroed timespec, so it reads as 0 seconds.
double ClockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}  // namespace

double WallSeconds() { return ClockSeconds(CLOCK_MONOTONIC); }
double ProcessCpuSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }
double ThreadCpuSeconds() { return ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }

uint64_t ProcessResidentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long long size = 0, resident = 0;
  // statm counts pages and its second field is resident. For example, 1000 pages at a 4096-byte
  // page size give 4,096,000 bytes. A failed open or parse gives 0.
  const bool read = std::fscanf(statm, "%llu %llu", &size, &resident) == 2;
  std::fclose(statm);
  return read ? uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

uint64_t PeakResidentKbOf(std::istream& status) {
  std::string line;
  while (std::getline(status, line)) {
    unsigned long long kb = 0;
    char unit[4] = {};
    // %3s takes at most three characters, and the unit must be exactly "kB". The first matching
    // line is returned.
    if (std::sscanf(line.c_str(), "VmHWM: %llu %3s", &kb, unit) == 2 && std::strcmp(unit, "kB") == 0) return kb;
  }
  return 0;
}

uint64_t ProcessMinorFaults() {
  rusage usage{};
  return getrusage(RUSAGE_SELF, &usage) == 0 ? uint64_t(usage.ru_minflt) : 0;
}

DEVICE_COUNTS FirstDeviceCounts() {
  DEVICE_COUNTS counts;
  VIDEO_CARD* card = FirstVideoCard();
  // The dynamic_cast yields null for any other device type, which leaves both counts at zero.
  const auto* device = card ? dynamic_cast<const d3d8::DeviceBase*>(card->device) : nullptr;
  if (device) {
    counts.draws = device->draw_count();
    counts.triangles = device->triangle_count();
  }
  return counts;
}

FRAME_SAMPLE FRAME_SAMPLE::Now() {
  FRAME_SAMPLE s;
  s.wall = WallSeconds();
  s.cpu = ProcessCpuSeconds();
  s.counts = FirstDeviceCounts();
  return s;
}

std::string FramesJson(const FRAME_SAMPLE& from, const FRAME_SAMPLE& to, int frames) {
  // For frames <= 0 the divisor is 1, so per-frame figures equal totals. For example, 120 frames
  // over 2 s of wall time and 1.5 s of CPU give 60.0 fps and 12.500 ms per frame.
  const double n = frames > 0 ? double(frames) : 1.0;
  const double wall = to.wall - from.wall;
  char text[512];
  std::snprintf(text, sizeof text,
                "{\"frames\": %d, \"wall_s\": %.3f, \"cpu_s\": %.3f, \"cpu_ms_per_frame\": %.3f, "
                "\"fps_uncapped\": %.1f, \"draw_calls_per_frame\": %.1f, \"triangles_per_frame\": %.0f}",
                frames, wall, to.cpu - from.cpu, (to.cpu - from.cpu) * 1000.0 / n, wall > 0.0 ? n / wall : 0.0,
                double(to.counts.draws - from.counts.draws) / n,
                double(to.counts.triangles - from.counts.triangles) / n);
  // The text is cut to the 512-byte buffer if longer.
  return text;
}

const char* const kWindowed640x480Settings =
    "[Video Card (Adapter 0)]\nActive=1\nFullScreen=0\nWidth=640\nHeight=480\n";

std::string WindowedSettings(int width, int height) {
  return "[Video Card (Adapter 0)]\nActive=1\nFullScreen=0\nWidth=" + std::to_string(width) +
         "\nHeight=" + std::to_string(height) + "\n";
}
