#pragma once
// The settings file: one text file of "[Section]" and "Key=Value" lines in
// the private-profile format, named after the program file (".ini") in the
// root folder of the program's drive; with no drive part (as on Linux) that
// is the current folder. Each INI_FILE is one section of it, read and
// written key by key, so keys the program does not know survive.
#include <cstdint>

#include "corvane/foundation/file_path.h"

class INI_FILE {
 public:
  static constexpr int kSectionSize = 64;

  char file_name[kPathSize] = {};
  char section[kSectionSize] = {};

  // other_file_name, when given, lends its own name in place of the program's.
  explicit INI_FILE(const char* section_name, const char* other_file_name = nullptr);
  virtual ~INI_FILE() = default;
  INI_FILE(const INI_FILE&) = delete;
  INI_FILE& operator=(const INI_FILE&) = delete;

  virtual void Load() = 0;
  virtual void Save() = 0;

  // Reads a "%f" value; text that does not scan leaves out unchanged, and a
  // value that is not finite counts as the default.
  void ReadFloat(const char* key, float* out, float default_value);
  int32_t ReadInt(const char* key, int32_t default_value);
  bool ReadBool(const char* key, bool default_value);
  // The same, for a value its user needs within lowest..highest: one outside
  // (or a float that does not scan, or one that is not finite) gives the
  // default and sets *replaced.
  int32_t ReadIntInRange(const char* key, int32_t default_value, int32_t lowest, int32_t highest, bool* replaced);
  float ReadFloatInRange(const char* key, float default_value, float lowest, float highest, bool* replaced);
  // Failed writes are ignored: settings are never worth a fatal error.
  void WriteInt(const char* key, int32_t value);
  void WriteFloat(const char* key, float value);

 private:
  // The key's text (the default's "%f" text when the key is absent) scanned
  // as "%f"; false when it does not scan.
  bool ScanFloat(const char* key, float default_value, float* out);
};

// The running program's file name, taken once from the system.
const char* ProgramFileName();

class GRAPHICS_SETTINGS : public INI_FILE {
 public:
  GRAPHICS_SETTINGS() : INI_FILE("Graphics") {}
  void Load() override {}
  void Save() override {}
};

class SYSTEM_SETTINGS : public INI_FILE {
 public:
  SYSTEM_SETTINGS() : INI_FILE("System") {}
  void Load() override {}
  void Save() override {}
};

// One display adapter's section ("Video Card (Adapter %d)"): loaded when it
// is made, saved back when it is destroyed. A value outside the range its
// user needs is read as its default, and the section is written back at once
// (the window's size is checked later, against the sizes the adapter offers).
class VIDEO_SETTINGS : public INI_FILE {
 public:
  bool active = false;
  int32_t width = 800;
  int32_t height = 600;
  int32_t bits_per_pixel = 16;
  bool full_screen = true;
  bool force_software_tnl = false;
  float gamma = 1.0f;
  bool shadows_on = true;
  bool anti_alias = false;
  float lock_window_frame_rate = 0.0f;  // frames per second; 0 = no lock

  // The ranges the settings' users need.
  static constexpr int32_t kLowestBitsPerPixel = 8;
  static constexpr int32_t kHighestBitsPerPixel = 32;
  // A lock slower than this would hold each frame for minutes.
  static constexpr float kSlowestFrameRateLock = 1.0f;
  static constexpr float kFastestFrameRateLock = 1000.0f;

  explicit VIDEO_SETTINGS(const char* section_name);
  ~VIDEO_SETTINGS() override;

  void Load() override;
  void Save() override;
};
