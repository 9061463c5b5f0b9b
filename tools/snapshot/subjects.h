#pragma once
// What the snapshot tool can draw. Each subject loads its input through the
// engine, draws one frame and hands back the picture; a new kind of input
// (model banks, levels) is a new subject in the table of main.cpp.
#include <cstdint>
#include <string>

#include "corvane/foundation/vector.h"
#include "tools/snapshot/snapshot_engine.h"

struct SNAPSHOT_OPTIONS {
  std::string input;   // the data file
  std::string output;  // the PNG
  uint32_t width = 640;
  uint32_t height = 480;
  std::string text;           // font sample: the text to print (a default when empty)
  bool proportional = false;  // font sample: glyphs advance by their width
  std::string marker;         // model bank: the camera stands at this entity
  VECTOR3 eye{0.0f, 50.0f, -100.0f};  // model bank: the camera without a marker
  VECTOR3 target{0.0f, 0.0f, 0.0f};
  bool eye_given = false;   // --eye was given
  float rider_time = 0.0f;  // rider pose: the animation time
  float far_plane = 2000.0f;
  uint32_t clear_colour = 0xFF000000u;
};

using SNAPSHOT_SUBJECT = SNAPSHOT_IMAGE (*)(SNAPSHOT_ENGINE& engine, const SNAPSHOT_OPTIONS& options);

// A contact sheet of every sprite of a .spr, each fitted into a cell over a
// checkerboard (empty sprites leave a dark cell); a list of the sprites goes
// to standard output.
SNAPSHOT_IMAGE SnapshotSpriteSheet(SNAPSHOT_ENGINE& engine, const SNAPSHOT_OPTIONS& options);
// A font .spr printing sample lines at a few scales and alignments and a
// paragraph wrapped into a framed rectangle.
SNAPSHOT_IMAGE SnapshotFontSample(SNAPSHOT_ENGINE& engine, const SNAPSHOT_OPTIONS& options);

// A model bank (.3df) drawn from a camera at a named marker or at an eye
// looking at a target.
SNAPSHOT_IMAGE SnapshotModelBank(SNAPSHOT_ENGINE& engine, const SNAPSHOT_OPTIONS& options);

// A rider bank's model at an animation time, placed and lit as a race
// places it and seen from the chase camera (or from a given eye).
SNAPSHOT_IMAGE SnapshotRiderPose(SNAPSHOT_ENGINE& engine, const SNAPSHOT_OPTIONS& options);

// Screen drawing aids shared by the subjects (interface units = pixels).
void DrawFilledRect(float left, float top, float right, float bottom, uint32_t colour, uint32_t layer);
void DrawFrameRect(float left, float top, float right, float bottom, uint32_t colour, uint32_t layer);
