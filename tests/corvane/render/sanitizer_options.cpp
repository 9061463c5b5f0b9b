// This program draws on the OpenGL device too (DrawingOnGlDevice tests), so it
// takes the same leak-checker settings for the GL driver as the platform tests.
#include "tests/platform/sanitizer_options.cpp"
