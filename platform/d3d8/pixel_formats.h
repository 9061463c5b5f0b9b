#pragma once
// Sizes and pixel conversions of the surface formats the device stores.
#include <cstddef>
#include <cstdint>

#include "platform/d3d8/d3d8_types.h"

namespace platform::d3d8 {

// Bytes per pixel of an uncompressed format, 0 for block and unknown formats.
UINT FormatBytesPerPixel(D3DFORMAT format);
bool IsBlockFormat(D3DFORMAT format);  // DXT1..DXT5: 4 x 4 pixel blocks
UINT BlockBytes(D3DFORMAT format);     // 8 for DXT1, 16 for DXT2..5
bool IsDepthFormat(D3DFORMAT format);
bool FormatHasStencil(D3DFORMAT format);  // D15S1, D24S8, D24X4S4
bool FormatHasAlpha(D3DFORMAT format);
// A format the device can store at all (colour, block, bump, depth).
bool IsStorableFormat(D3DFORMAT format);

// Bytes of one row (of pixels, or of blocks) and the number of such rows.
UINT RowBytes(D3DFORMAT format, UINT width);
UINT RowCount(D3DFORMAT format, UINT height);

// One pixel as A8R8G8B8 read from / written to the given layout; formats
// without alpha read as alpha 255. Only the colour formats are converted.
D3DCOLOR ReadPixel(D3DFORMAT format, const uint8_t* pixel);
void WritePixel(D3DFORMAT format, uint8_t* pixel, D3DCOLOR colour);
bool IsConvertibleColourFormat(D3DFORMAT format);

// Decodes one level of DXT1 blocks (row pitch in bytes) into A8R8G8B8 pixels
// (width x height, tightly packed), for devices that lack the format.
void DecodeDxt1(const uint8_t* blocks, UINT pitch, UINT width, UINT height, D3DCOLOR* out);

}  // namespace platform::d3d8
