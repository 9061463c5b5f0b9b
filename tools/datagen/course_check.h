#pragma once
// The generator's own checks of a level bank, against the bank's own
// triangles (as the game's collision mesh will hold them): the names the
// game looks for, the track lines' height over the snow and their spacing,
// the borders' distance, the finish on the run-out, the surface kinds under
// and beside the track, and the polygon trees.
#include <string>
#include <vector>

#include "tools/datagen/course_bank.h"

struct COURSE_REPORT {
  std::vector<std::string> problems;  // empty when the bank passes
  size_t triangles = 0;               // every mesh triangle of the level
  size_t track_keys = 0;
  float track_length = 0.0f;          // along the centre line's keys
};

COURSE_REPORT CheckCourse(const MODEL_BANK_WRITER& bank, TITLE title, COURSE_MODE mode);

// The world placement of a level entity (its own position, rotation and
// scale; the level's root sits at the origin).
MATRIX EntityPlacement(const BANK_ENTITY& entity);
