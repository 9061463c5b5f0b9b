/*
 * Creates a uniquely named folder with mkdtemp and reads and writes files by names relative to it.
 * On destruction it puts back the current folder that Enter saved, then removes the folder.
 */
#include "tests/support/temp_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TEMP_FOLDER::TEMP_FOLDER() {
  std::string pattern = (fs::temp_directory_path() / "corvane-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TEMP_FOLDER::~TEMP_FOLDER() {
  // The old current folder is restored before the removal, so the process is not left inside a
  // deleted folder.
  if (!previous_folder_.empty()) fs::current_path(previous_folder_);
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

void TEMP_FOLDER::Enter() {
  // Only the first Enter saves the current folder, so entering again still restores the original
  // one.
  if (previous_folder_.empty()) previous_folder_ = fs::current_path().string();
  fs::current_path(path_);
}

void TEMP_FOLDER::WriteFile(const std::string& name, const Bytes& bytes) const {
  const fs::path full = fs::path(path_) / name;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Checking the stream after the write also catches an open that failed, since a failed open
  // leaves the stream in a failed state.
  if (!out) throw std::runtime_error("write " + name);
}

void TEMP_FOLDER::MakeFolder(const std::string& name) const { fs::create_directories(fs::path(path_) / name); }

Bytes TEMP_FOLDER::ReadFile(const std::string& name) const {
  std::ifstream in(fs::path(path_) / name, std::ios::binary);
  if (!in) throw std::runtime_error("read " + name);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TEMP_FOLDER::ReadText(const std::string& name) const {
  const Bytes bytes = ReadFile(name);
  return std::string(bytes.begin(), bytes.end());
}

bool TEMP_FOLDER::Has(const std::string& name) const { return fs::exists(fs::path(path_) / name); }
