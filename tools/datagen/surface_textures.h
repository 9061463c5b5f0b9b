#pragma once
// The textures of the 3D data set, drawn in code: snow, the groomed track
// with ski marks, rock, bark, pine needles, fence slats, and plain panels
// for painted objects.
#include <cstdint>
#include <string>

#include "tools/datagen/canvas.h"
#include "tools/file_writer/texture_writer.h"

enum class SURFACE_TEXTURE { kSnow, kTrackMarks, kRock, kBark, kPine, kFence, kRamp, kPaint };

// The pine picture: needles and snow above kPineNeedlesFoot (texture v),
// bark below kPineBarkTop, for the trunks.
constexpr double kPineNeedlesFoot = 0.86;
constexpr double kPineBarkTop = 0.9;

// A 64 x 64 (128 x 128 for the snow and the track) A8R8G8B8 texture, with
// its mip chain except for the pines, the snow and the track (one level:
// cheaper to draw). png_path, when not empty, gets a PNG of the top level.
file_writer::TextureDesc SurfaceTexture(SURFACE_TEXTURE kind, const std::string& png_path = "");

// A canvas's picture as an A8R8G8B8 texture, with its mip chain or without
// (a picture only ever seen magnified draws faster without); png_path, when
// not empty, gets a PNG of it.
file_writer::TextureDesc CanvasTexture(const CANVAS& canvas, const std::string& png_path = "", bool mip_chain = true);
