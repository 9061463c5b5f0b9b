#pragma once
// Writes the data set of one title into a folder: the string table, the
// fonts, every picture bank, every sound and every model bank (levels,
// riders, gates, pick-ups, medals).
#include <string>
#include <vector>

#include "tools/datagen/title.h"

struct DATA_SET_OPTIONS {
  std::string sound_font;  // General MIDI .sf2 for the music
  std::string png_folder;  // when not empty, a PNG of every picture goes here
};

// Returns the paths written, relative to the folder. Throws on a failure.
std::vector<std::string> WriteDataSet(TITLE title, const std::string& folder, const DATA_SET_OPTIONS& options);
