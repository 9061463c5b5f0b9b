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
  // Failed writes are ignored: settings are never worth a fatal error.
  void WriteInt(const char* key, int32_t value);
  void WriteFloat(const char* key, float value);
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
// is made, saved back when it is destroyed.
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

  explicit VIDEO_SETTINGS(const char* section_name);
  ~VIDEO_SETTINGS() override;

  void Load() override;
  void Save() override;
};
