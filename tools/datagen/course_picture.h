#pragma once
// A top-down picture of a level bank for a person to look at: every
// triangle coloured by its surface kind and shaded by its slope, the track
// lines and the named points.
#include <string>

#include "tools/file_writer/model_bank_writer.h"

void WriteCoursePicture(const MODEL_BANK_WRITER& bank, const std::string& png_path);
