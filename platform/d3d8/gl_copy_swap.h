#pragma once
// Showing a window's back buffer by copying it to the front, which leaves the
// back buffer as it was: Direct3D's copy swap. A swap of buffers leaves the
// back buffer undefined (GLX says so, and Mesa's software rasteriser under a
// plain X server answers no buffer age), so only the copy lets a frame build
// on the last one.
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace platform::d3d8 {

// Copies the current GLX drawable's back buffer (`width` x `height` from its
// lower left corner; only the rectangles `part` of it, top row 0, when
// given) to its front. False, with nothing shown, where the
// current context is not GLX's or the server offers no copy of a part of the
// back buffer (GLX_MESA_copy_sub_buffer): the caller swaps.
bool ShowBackBufferByCopy(int width, int height, const std::vector<RECT>* part = nullptr);

}  // namespace platform::d3d8
