#pragma once
// A fresh folder under the system's temporary folder, removed with its
// content when the object goes. Enter() makes it the current folder until then.
#include <string>

#include "tests/support/byte_writer.h"

class TEMP_FOLDER {
 public:
  TEMP_FOLDER();
  ~TEMP_FOLDER();
  TEMP_FOLDER(const TEMP_FOLDER&) = delete;
  TEMP_FOLDER& operator=(const TEMP_FOLDER&) = delete;

  const std::string& Path() const { return path_; }
  void Enter();

  // Relative names use '/' and exact letter case; parent folders are made.
  void WriteFile(const std::string& name, const Bytes& bytes) const;
  void WriteText(const std::string& name, const std::string& text) const { WriteFile(name, BytesOf(text)); }
  void MakeFolder(const std::string& name) const;
  Bytes ReadFile(const std::string& name) const;
  std::string ReadText(const std::string& name) const;
  bool Has(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_folder_;
};
