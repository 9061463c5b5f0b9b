// The leak-checker settings for processes that run OpenGL tests, the same as
// the platform tests' program uses (the OpenGL tests here are named so that
// its filter recognises them).
#include "tests/platform/sanitizer_options.cpp"
