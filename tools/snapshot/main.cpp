// snapshot: draws one frame of a data file on the OpenGL device, offscreen,
// and writes it as a PNG. See README.md for the uses.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/snapshot/png_file.h"
#include "tools/snapshot/subjects.h"

namespace {

// Pairs a subject name, as named by a flag or guessed from the input, with the function that draws
// it.
struct SUBJECT_ENTRY {
  const char* name;
  SNAPSHOT_SUBJECT draw;
};

// The names match the flag text after its leading "--", and "rider" is set by --rider.
const SUBJECT_ENTRY kSubjects[] = {
    {"sheet", SnapshotSpriteSheet},
    {"font", SnapshotFontSample},
    {"bank", SnapshotModelBank},
    {"rider", SnapshotRiderPose},
};

int Usage() {
  std::fprintf(stderr,
               "usage: snapshot [options] input output.png\n"
               "  --sheet            a contact sheet of the sprites of a .spr (the default for .spr)\n"
               "  --font             a font .spr printing sample text\n"
               "  --text TEXT        the sample text of --font\n"
               "  --proportional     --font: glyphs advance by their width\n"
               "  --size WxH         the picture's size (640x480)\n"
               "  --bank             a model bank .3df in 3D (the default for .3df)\n"
               "  --marker NAME      --bank: the camera stands at this entity, looking along it\n"
               "  --eye X,Y,Z        --bank: the camera's position (0,50,-100)\n"
               "  --target X,Y,Z     --bank: the point it looks at (0,0,0)\n"
               "  --rider SECONDS    a rider bank's model in its pose at that animation time, placed\n"
               "                     as a race places it, from the chase camera (or --eye, --target)\n");
  // Exit status 2 marks a command-line error. Failures while drawing or writing return 1.
  return 2;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The subject an input stands for when none is named.
const char* SubjectForInput(const std::string& input) {
  // The input is lowercased first, so "TRACK.SPR" and "track.Spr" both give "sheet".
  if (EndsWith(Lower(input), ".spr")) return "sheet";
  if (EndsWith(Lower(input), ".3df")) return "bank";
  return nullptr;
}

}  // namespace

// Parses flags and exactly two positional files, chooses the subject, draws it through a scoped
// engine and writes the PNG.
int main(int argc, char** argv) {
  SNAPSHOT_OPTIONS options;
  std::string subject;
  std::string files[2];
  int file_count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sheet" || arg == "--font" || arg == "--bank") {
      // Removing the "--" gives the subject name, and a later subject flag overrides an earlier
      // one.
      subject = arg.substr(2);
    } else if (arg == "--rider" && i + 1 < argc) {
      subject = "rider";
      if (std::sscanf(argv[++i], "%f", &options.rider_time) != 1) return Usage();
    } else if (arg == "--text" && i + 1 < argc) {
      options.text = argv[++i];
    } else if (arg == "--marker" && i + 1 < argc) {
      options.marker = argv[++i];
    } else if ((arg == "--eye" || arg == "--target") && i + 1 < argc) {
      VECTOR3& point = arg == "--eye" ? options.eye : options.target;
      if (std::sscanf(argv[++i], "%f,%f,%f", &point.x, &point.y, &point.z) != 3) return Usage();
      // Only an explicit eye is recorded, so the rider view can tell a given eye from the default
      // one. The target is used either way.
      if (arg == "--eye") options.eye_given = true;
    } else if (arg == "--proportional") {
      options.proportional = true;
    } else if (arg == "--size" && i + 1 < argc) {
      unsigned w = 0, h = 0;
      // "800x600" passes. "800" scans only one value, and sizes below 16 or above 4096 on either
      // side are rejected.
      if (std::sscanf(argv[++i], "%ux%u", &w, &h) != 2 || w < 16 || h < 16 || w > 4096 || h > 4096) return Usage();
      options.width = w;
      options.height = h;
    } else if (!arg.empty() && arg[0] != '-' && file_count < 2) {
      files[file_count++] = arg;
    } else {
      return Usage();
    }
  }
  // Both an input and an output are required.
  if (file_count != 2) return Usage();
  options.input = files[0];
  options.output = files[1];
  if (subject.empty()) {
    const char* guessed = SubjectForInput(options.input);
    if (!guessed) {
      std::fprintf(stderr, "snapshot: no picture for %s; name one (--sheet, --font, --bank)\n", options.input.c_str());
      return 2;
    }
    subject = guessed;
  }
  SNAPSHOT_SUBJECT draw = nullptr;
  for (const SUBJECT_ENTRY& entry : kSubjects) {
    // There is no break, but the names are distinct, so at most one entry matches.
    if (subject == entry.name) draw = entry.draw;
  }
  if (!draw) return Usage();

  // The engine works in a folder of its own and comes back before the PNG is written.
  try {
    SNAPSHOT_IMAGE image;
    {
      SNAPSHOT_ENGINE engine(options.width, options.height);
      image = draw(engine, options);
    }
    std::string error;
    if (!WritePng(options.output, image.width, image.height, image.pixels, &error)) {
      std::fprintf(stderr, "snapshot: %s\n", error.c_str());
      return 1;
    }
  } catch (const char* message) {
    std::fprintf(stderr, "snapshot: %s\n", *message ? message : "stopped");
    return 1;
  } catch (const std::string& message) {
    // The engine's std::string messages already begin with "snapshot: ", so no prefix is added.
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  std::printf("wrote %s\n", options.output.c_str());
  return 0;
}
