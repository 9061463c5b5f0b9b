#pragma once
// The engine's fatal Direct3D failure: "<source> (<line>) : D3DFAIL : <name
// of the result code>".
#include "platform/d3d8/d3d8_types.h"

[[noreturn]] void D3DFailure(const char* source, int line, HRESULT result);

// Evaluates a device call once; a failing result ends the program with the
// Direct3D failure message naming this source file and line.
#define D3D_CHECK(call)                                                               \
  do {                                                                                \
    HRESULT d3d_check_result_ = (call);                                               \
    if (FAILED(d3d_check_result_)) D3DFailure(__FILE__, __LINE__, d3d_check_result_); \
  } while (0)
