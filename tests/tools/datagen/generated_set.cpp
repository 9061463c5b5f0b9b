/*
 * Fills each title's data-set record on first request and keeps it in a function-local map for
 * later calls. FilesUnder lists a folder's files as sorted relative paths, and the other helpers
 * add the folder to the engine's search paths, read a file's raw bytes or name a test parameter.
 */
#include "tests/tools/datagen/generated_set.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "corvane/foundation/file_system.h"

const GENERATED_SET& GeneratedSet(TITLE title) {
  static std::map<TITLE, GENERATED_SET> sets;
  // operator[] adds an empty entry on first use, and an empty folder marks it as not yet filled;
  // map nodes never move, so the returned references stay valid.
  GENERATED_SET& set = sets[title];
  if (set.folder.empty()) {
    set.folder = std::string(DATAGEN_DATA_ROOT) + "/" + (title == TITLE::kKaltaro ? "kaltaro" : "pellorin");
    set.files = FilesUnder(set.folder);
  }
  return set;
}

std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  // A missing folder gives an empty list instead of letting the directory iterator throw.
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // relative() with generic_string() gives "/" separators on every platform, and only regular
    // files are listed, not folders.
    if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
  }
  // Directory iteration order is unspecified, so the list is sorted to compare equal across runs.
  std::sort(files.begin(), files.end());
  return files;
}

void SearchSet(const GENERATED_SET& set) { FileSystem().AddPath(set.folder.c_str()); }

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // istreambuf_iterator copies every byte unformatted, whitespace included; a file that cannot be
  // opened yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string TitleName(TITLE title) { return title == TITLE::kKaltaro ? "Kaltaro" : "Pellorin"; }
