#pragma once
// The 3D part of a title's data set: the nine level banks (three courses in
// three modes), checked as they are made, and the riders, gates, pick-ups
// and medals.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datagen/title.h"

struct MODEL_FILE {
  std::string path;  // relative to the data set
  std::vector<uint8_t> bytes;
  size_t triangles = 0;
};

// Builds, checks and packs every model bank of the title. A level that
// fails its checks throws, naming the level and its problems. When
// png_folder is not empty, a top-down picture of each level goes there.
std::vector<MODEL_FILE> ModelFiles(TITLE title, const std::string& png_folder);
