#pragma once
// The data sets of both titles as the build generated them (build/data/<title>),
// and helpers to read them.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datagen/title.h"

struct GENERATED_SET {
  std::string folder;
  std::vector<std::string> files;  // relative paths with "/", sorted
};

const GENERATED_SET& GeneratedSet(TITLE title);

// The sorted relative paths of every file under a folder.
std::vector<std::string> FilesUnder(const std::string& folder);

// Makes the set's folder the file system's only search path (after a
// FILE_SYSTEM_SANDBOX without the current folder).
void SearchSet(const GENERATED_SET& set);

std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Test-name suffix for a title parameter.
std::string TitleName(TITLE title);
