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
// The GL storage of a render target's colour, created without pixels from
// data described as GL_BGRA bytes. The 8-bit formats take an unsized format,
// which lets GL keep the window's own layout (blue first, with alpha): a copy
// between such a target and the window then moves rows rather than shading
// each pixel. X8R8G8B8 is kept with an alpha it does not have: see
// TargetStoresUnusedAlpha.
GLint TargetInternalFormat(D3DFORMAT format);
// Whether a target of this format stores alpha bits the format lacks. Such
// a target is sampled with alpha 1 and blended as if its alpha were 1.
bool TargetStoresUnusedAlpha(D3DFORMAT format);
GLenum CompareFunction(DWORD function);
GLenum BlendFactor(DWORD blend);
// The factor for a target without alpha, where the destination's alpha is 1.
DWORD BlendFactorWithoutTargetAlpha(DWORD blend);
GLenum BlendOperation(DWORD operation);
GLenum StencilOperation(DWORD operation);
GLenum AddressMode(DWORD mode);
GLenum PrimitiveMode(D3DPRIMITIVETYPE type);

void ColourToFloats(D3DCOLOR colour, float out[4]);
void ColourValue(const D3DCOLORVALUE& value, float out[4]);
// Row-vector product a x b, as Direct3D composes transforms.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b);

}  // namespace platform::d3d8
