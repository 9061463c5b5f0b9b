// Leak-checker settings for the OpenGL snapshot tests, as the platform tests use them.
#include "tests/platform/sanitizer_options.cpp"
