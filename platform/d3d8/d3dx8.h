#pragma once
// The one helper of the Direct3D extension library the engine uses: the name
// of a result code, for its fatal Direct3D failure message.
#include "platform/d3d8/d3d8_types.h"

// Writes the code's name (e.g. "D3DERR_DEVICELOST"), cut to fit and always
// terminated, into buffer; unknown codes are written as "Unknown error 0x...".
HRESULT D3DXGetErrorStringA(HRESULT result, char* buffer, UINT buffer_length);
