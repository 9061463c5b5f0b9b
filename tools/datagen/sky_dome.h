#pragma once
// The sky of a level: a dome around the camera, inside the fog's start
// distance, painted in the course's light: the sky's gradient, clouds and a
// ring of mountains, the nearest range tallest, whose feet recede into the
// haze that the far slopes are fogged into (the fog's own colour) at the
// horizon; below it the far valley's snowy rolling ground, its woods a fine
// grain of pines thinning out toward its far end, fading down into the
// same haze at the dome's foot. The picture covers half the circle and
// repeats once around.
#include <cstdint>
#include <string>

#include "tools/datagen/course_light.h"
#include "tools/datagen/mesh_builder.h"
#include "tools/file_writer/texture_writer.h"

// The dome's radius: the game's fog starts at 35 units.
constexpr float kSkyRadius = 30.0f;
// The dome's lowest ring (degrees), wholly in the fog's colour: low enough
// that the course's fogged slopes, clipped at the far plane, end above it
// even looking down a steep stretch, so that between them and the horizon
// the far valley shows. The view's clear colour, the fog's, lies below.
constexpr float kSkyDomeFoot = -18.0f;

// The row (0 at the zenith, 1 at the bottom edge) at which an elevation (in
// degrees, -20 to 90) lies in the sky picture: the rows crowd where the
// mountains and the far valley stand, near the horizon; and back.
float SkyPictureV(float elevation_degrees);
float SkyElevationAt(float v);

// The sky picture (2048 x 512, 16-bit 5:6:5, one level); png_path, when not
// empty, gets a PNG of it.
file_writer::TextureDesc SkyTexture(const COURSE_LIGHT& light, uint32_t seed, const std::string& png_path = "");

// The dome: rings from below the horizon to the zenith, seen from inside,
// around the origin, in one material.
MESH_BUILDER SkyDome(uint32_t material);
