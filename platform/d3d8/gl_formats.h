#pragma once
// How Direct3D values are expressed in OpenGL: texture formats, compare
// functions, blend factors, stencil operations, address modes, primitive
// types, colours and matrices.
#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/d3d8/d3d8_types.h"

namespace platform::d3d8 {

struct GlFormat {
  GLint internal;
  GLenum format;
  GLenum type;
};

// False for formats GL is not handed directly (DXT1 and depth formats).
bool GlFormatOf(D3DFORMAT format, GlFormat* out);
GLenum CompareFunction(DWORD function);
GLenum BlendFactor(DWORD blend);
GLenum BlendOperation(DWORD operation);
GLenum StencilOperation(DWORD operation);
GLenum AddressMode(DWORD mode);
GLenum PrimitiveMode(D3DPRIMITIVETYPE type);

void ColourToFloats(D3DCOLOR colour, float out[4]);
void ColourValue(const D3DCOLORVALUE& value, float out[4]);
// Row-vector product a x b, as Direct3D composes transforms.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b);

}  // namespace platform::d3d8
