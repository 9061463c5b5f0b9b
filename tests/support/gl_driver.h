#pragma once
// Tests that draw on the OpenGL device call this first. The video subsystem
// and the GL library then stay loaded for the whole test program: once the GL
// driver is unloaded, its own leftovers show up in the leak report without a
// module name to recognise them by. False when there is no video.
bool KeepOpenGLDriverLoaded();
