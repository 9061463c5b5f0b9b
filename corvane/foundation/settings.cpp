/*
 * Reads and writes single keys of one section of the settings file through the private-profile
 * calls, with the path built from the program's drive and file name. Each read hands the profile
 * call a default, so an absent key reads as that default. VIDEO_SETTINGS loads its section when
 * made, writes it back at once when a value was replaced, and saves again when destroyed.
 */
#include "corvane/foundation/settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/win32/module_file.h"
#include "platform/win32/private_profile.h"

const char* ProgramFileName() {
  static char name[kPathSize] = {};
  // The lambda runs only on the first call, so the module file name is fetched once and later
  // calls return the same buffer.
  static const bool taken = [] {
    GetModuleFileName(nullptr, name, sizeof(name));
    return true;
  }();
  (void)taken;
  return name;
}

INI_FILE::INI_FILE(const char* section_name, const char* other_file_name) {
  char drive[kPathSize], name[kPathSize];
  SplitPath(ProgramFileName(), drive, nullptr, name, nullptr);
  if (other_file_name) SplitPath(other_file_name, nullptr, nullptr, name, nullptr);
  // Only the program's drive and file name are kept: the folder is always ".\\" and the extension
  // ".ini".
  MakePath(file_name, drive, ".\\", name, ".ini");
  // Section names longer than 63 characters are cut short.
  std::snprintf(section, sizeof(section), "%s", section_name);
}

bool INI_FILE::ScanFloat(const char* key, float default_value, float* out) {
  char fallback[64];
  // The default goes in as text, so an absent key scans like a written one: 1.5 becomes
  // "1.500000".
  std::snprintf(fallback, sizeof(fallback), "%f", default_value);
  char text[256];
  GetPrivateProfileString(section, key, fallback, text, sizeof(text), file_name);
  // sscanf returns 1 only when a number was read, so text such as "abc" gives 0 and this returns
  // false.
  return std::sscanf(text, "%f", out) == 1;
}

void INI_FILE::ReadFloat(const char* key, float* out, float default_value) {
  float value;
  if (!ScanFloat(key, default_value, &value)) return;
  *out = std::isfinite(value) ? value : default_value;
}

int32_t INI_FILE::ReadInt(const char* key, int32_t default_value) {
  return static_cast<int32_t>(GetPrivateProfileInt(section, key, default_value, file_name));
}

int32_t INI_FILE::ReadIntInRange(const char* key, int32_t default_value, int32_t lowest, int32_t highest,
                                 bool* replaced) {
  const int32_t value = ReadInt(key, default_value);
  if (value >= lowest && value <= highest) return value;
  *replaced = true;
  return default_value;
}

float INI_FILE::ReadFloatInRange(const char* key, float default_value, float lowest, float highest, bool* replaced) {
  // NaN and the infinities are outside every finite range.
  float value;
  if (ScanFloat(key, default_value, &value) && value >= lowest && value <= highest) return value;
  *replaced = true;
  return default_value;
}

bool INI_FILE::ReadBool(const char* key, bool default_value) { return ReadInt(key, default_value ? 1 : 0) != 0; }

void INI_FILE::WriteInt(const char* key, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  WritePrivateProfileString(section, key, text, file_name);
}

void INI_FILE::WriteFloat(const char* key, float value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", value);
  WritePrivateProfileString(section, key, text, file_name);
}

VIDEO_SETTINGS::VIDEO_SETTINGS(const char* section_name) : INI_FILE(section_name) { Load(); }

VIDEO_SETTINGS::~VIDEO_SETTINGS() { Save(); }

void VIDEO_SETTINGS::Load() {
  bool replaced = false;
  active = ReadBool("Active", false);
  full_screen = ReadBool("FullScreen", true);
  width = ReadInt("Width", 800);
  height = ReadInt("Height", 600);
  // A written 64 is outside 8..32, so 16 is used and replaced is set.
  bits_per_pixel = ReadIntInRange("BitsPerPixel", 16, kLowestBitsPerPixel, kHighestBitsPerPixel, &replaced);
  anti_alias = ReadBool("AntiAlias", false);
  force_software_tnl = ReadBool("ForceSoftwareTNL", false);
  // Nothing uses Gamma: any number the player wrote is kept.
  gamma = ReadFloatInRange("Gamma", 1.0f, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                           &replaced);
  shadows_on = ReadBool("ShadowsOn", true);
  // 0 turns the lock off; any other rate must be one a frame can be held to.
  lock_window_frame_rate = ReadFloatInRange("LockWindowFrameRate", 0.0f, 0.0f, kFastestFrameRateLock, &replaced);
  // A rate such as 0.5 passes the range read but is below the slowest lock, so the lock is turned
  // off instead.
  if (lock_window_frame_rate > 0.0f && lock_window_frame_rate < kSlowestFrameRateLock) {
    lock_window_frame_rate = 0.0f;
    replaced = true;
  }
  // Writes the whole section so the file holds the values now in use.
  if (replaced) Save();
}

void VIDEO_SETTINGS::Save() {
  WriteInt("Active", active ? 1 : 0);
  WriteInt("Width", width);
  WriteInt("Height", height);
  WriteInt("BitsPerPixel", bits_per_pixel);
  WriteInt("FullScreen", full_screen ? 1 : 0);
  WriteInt("ForceSoftwareTNL", force_software_tnl ? 1 : 0);
  WriteFloat("Gamma", gamma);
  WriteInt("ShadowsOn", shadows_on ? 1 : 0);
  WriteInt("AntiAlias", anti_alias ? 1 : 0);
  WriteFloat("LockWindowFrameRate", lock_window_frame_rate);
}
