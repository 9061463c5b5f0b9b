// Writes the 2D-and-sound data set of one title:
//
//   datagen kaltaro|pellorin output-folder [--sound-font file.sf2] [--png folder]
#include <cstdio>
#include <exception>
#include <string>

#include "tools/datagen/data_set.h"
#include "tools/datagen/level_caches.h"
#include "tools/datagen/music.h"

int main(int argc, char** argv) {
  TITLE title;
  if (argc < 3 || !ParseTitle(argv[1], &title)) {
    std::fprintf(stderr, "usage: datagen kaltaro|pellorin output-folder [--sound-font file.sf2] [--png folder]\n");
    return 2;
  }
  DATA_SET_OPTIONS options;
  options.sound_font = DefaultSoundFont();
  // Options come in name-value pairs from the fourth argument on; a last option with no value
  // after it is ignored, since the loop needs i + 1 < argc.
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--sound-font") {
      options.sound_font = argv[i + 1];
    } else if (option == "--png") {
      options.png_folder = argv[i + 1];
    } else {
      std::fprintf(stderr, "datagen: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  try {
    const auto written = WriteDataSet(title, argv[2], options);
    // The caches come second because they are built by loading the levels of the data set just
    // written to the same folder; the printed count covers only WriteDataSet's files.
    WriteLevelCaches(title, argv[2]);
    std::printf("datagen: %zu files written to %s\n", written.size(), argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "datagen: %s\n", e.what());
    return 1;
  }
  return 0;
}
