#pragma once
// The level banks: a course (one of three) in a mode ("sp" race, "to" token
// dash, "sl" slalom) for a title, as a model bank.
#include <string>

#include "tools/datagen/course_path.h"
#include "tools/datagen/title.h"
#include "tools/file_writer/model_bank_writer.h"

enum class COURSE_MODE { kRace, kTokenDash, kSlalom };

// The file suffix of a mode: "sp", "to" or "sl".
const char* ModeSuffix(COURSE_MODE mode);
// The shape of course 0, 1 or 2 (longer and twistier as they go).
COURSE_SHAPE CourseShape(int course);

// Spacing of the track lines' keys along the run; a multiple of the
// station spacing so every key lies on a terrain row.
constexpr float kTrackKeySpacing = 12.0f;
// Height of the track lines above the snow.
constexpr float kTrackLineHeight = 1.5f;

MODEL_BANK_WRITER CourseBank(TITLE title, int course, COURSE_MODE mode);
