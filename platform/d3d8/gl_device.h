#pragma once
// The OpenGL device: a compatibility-profile context on the device window's
// SDL window, fixed-function drawing into a framebuffer object of the back
// buffer's size, and Present scaling that image into the window.
//
// Images are kept top row first, as Direct3D keeps them: rendering is flipped
// vertically so that row 0 of every render target and texture is the top row.
#include "platform/d3d8/d3d8.h"

namespace platform::d3d8 {

// The Direct3D object of the OpenGL device: one adapter per SDL display.
// Null when SDL's video subsystem cannot start.
IDirect3D8* CreateOpenGLDirect3D8();

}  // namespace platform::d3d8
