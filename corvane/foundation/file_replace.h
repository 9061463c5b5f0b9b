#pragma once
// Writing a whole file so that readers see either the old file or the new
// one: the bytes go to "<name>.tmp" beside it, which is then renamed over
// the file in one step.
#include <cstdint>

// True once the file holds the bytes: they were all written and the
// temporary file closed (a buffered write meets a full disk only at the
// close) before the rename. On failure the temporary file is deleted and
// the old file, if any, stays as it was. A failed write or close goes to the
// file-error callback in force on the calling thread, as any does.
bool WriteFileReplacing(const char* name, const void* bytes, int32_t size);
