#pragma once
// The light of each course: the sun (its direction and colour) and the
// colours the sky dome is painted in: morning on the first course, noon on
// the second, evening on the third.
#include "tools/datagen/canvas.h"

struct COURSE_LIGHT {
  const char* name;
  RGB zenith, horizon;        // the sky straight up and just above the haze
  RGB glow;                   // the low sky toward the sun's side
  RGB cloud_lit, cloud_shade;
  RGB peak_lit, peak_shade;   // snow on the distant mountains
  RGB rock;                   // their bare rock and forests
  double cloud_cover;         // 0 clear to 1 overcast
  RGB sun;                    // the light's colour
  float sun_pitch, sun_yaw;   // the light's rotation (radians): height and heading
  float snow_glow;            // the snow materials' own light (emissive grey)
};

// The fog colour the game draws the far slopes in: the sky fades into it at
// the horizon.
constexpr RGB kHaze{0.9, 0.9, 0.9};

const COURSE_LIGHT& CourseLight(int course);
