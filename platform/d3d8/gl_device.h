#pragma once
// The OpenGL device: a compatibility-profile context on the device window's
// SDL window and fixed-function drawing. The back buffer is the window's own
// framebuffer when the window has its size and bits (Present swaps); else a
// framebuffer object of the back buffer's size that Present scales into the
// window.
//
// Images are kept top row first, as Direct3D keeps them: rendering into
// textures is flipped vertically so that row 0 of every render target and
// texture is the top row; the window, whose rows run bottom up, gets the
// picture turned over so that it shows the same.
#include "platform/d3d8/d3d8.h"

namespace platform::d3d8 {

// The Direct3D object of the OpenGL device: one adapter per SDL display.
// Null when SDL's video subsystem cannot start.
IDirect3D8* CreateOpenGLDirect3D8();

}  // namespace platform::d3d8
