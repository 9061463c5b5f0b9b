/*
 * Translates Direct3D 8 formats, render states and values into their OpenGL counterparts through
 * free functions that share no state. A texture format becomes a GL internal format plus the
 * layout of the bytes handed to GL. Enumerated states go through switches or small tables indexed
 * by the Direct3D value, and unknown values fall back to a fixed default such as GL_ALWAYS, GL_ONE
 * or GL_KEEP. Colours are unpacked to four floats, and matrices are multiplied in Direct3D's
 * row-vector order.
 */
#include "platform/d3d8/gl_formats.h"

#include "platform/d3d8/pixel_formats.h"

namespace platform::d3d8 {

// Formats without alpha use an RGB internal format so they sample alpha as 1.
// The 16-bit formats keep sized 16-bit internal formats: GL holds them in
// half the bytes of an 8-bit one, and samples them as their channels widened
// to 8 bits would.
bool GlFormatOf(D3DFORMAT format, GlFormat* out) {
  // Any format without a case, such as compressed or depth formats, returns false and leaves *out
  // untouched.
  switch (format) {
    case D3DFMT_A8R8G8B8:
      *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
      return true;
    case D3DFMT_X8R8G8B8:
      *out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
      return true;
    case D3DFMT_R8G8B8:
      *out = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
      return true;
    case D3DFMT_R5G6B5:
      *out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
      return true;
    case D3DFMT_X1R5G5B5:
      *out = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
      return true;
    case D3DFMT_A1R5G5B5:
      *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
      return true;
    case D3DFMT_A4R4G4B4:
      *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
      return true;
    case D3DFMT_X4R4G4B4:
      *out = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
      return true;
    case D3DFMT_V8U8:
    case D3DFMT_A8L8:
      // Stored only: nothing in the fixed-function path reads bump maps.
      *out = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
      return true;
    case D3DFMT_A8:
      *out = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE};
      return true;
    case D3DFMT_L8:
      *out = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE};
      return true;
    default:
      return false;
  }
}

GLenum CompareFunction(DWORD function) {
  // The table is indexed by the Direct3D compare value; index 0 and any value above 8 give
  // GL_ALWAYS. For example, 3 gives kFunctions[3], which is GL_EQUAL.
  static const GLenum kFunctions[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return function <= 8 ? kFunctions[function] : GL_ALWAYS;
}

GLint TargetInternalFormat(D3DFORMAT format) {
  // Both 8-bit formats get unsized GL_RGBA, so an X8R8G8B8 target stores alpha bits too.
  if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) return GL_RGBA;
  return FormatHasAlpha(format) ? GL_RGBA8 : GL_RGB8;
}

// A8R8G8B8 also gets GL_RGBA, but its alpha is real, so only the X format answers true.
bool TargetStoresUnusedAlpha(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8; }

DWORD BlendFactorWithoutTargetAlpha(DWORD blend) {
  // The destination alpha counts as 1 here. DESTALPHA becomes ONE, and INVDESTALPHA, which is 1 -
  // 1, becomes ZERO.
  if (blend == D3DBLEND_DESTALPHA) return D3DBLEND_ONE;
  // The saturated source alpha is the smaller of it and 1 - 1.
  if (blend == D3DBLEND_INVDESTALPHA || blend == D3DBLEND_SRCALPHASAT) return D3DBLEND_ZERO;
  return blend;
}

GLenum BlendFactor(DWORD blend) {
  switch (blend) {
    case D3DBLEND_ZERO:
      return GL_ZERO;
    case D3DBLEND_ONE:
      return GL_ONE;
    case D3DBLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
      return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

GLenum BlendOperation(DWORD operation) {
  static const GLenum kOperations[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                       GL_MIN,      GL_MAX};
  // Index 0 and any value above 5 give GL_FUNC_ADD, and 1 to 5 follow the table, so 4 gives
  // GL_MIN.
  return operation <= 5 ? kOperations[operation] : GL_FUNC_ADD;
}

GLenum StencilOperation(DWORD operation) {
  switch (operation) {
    case D3DSTENCILOP_ZERO:
      return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
      return GL_REPLACE;
    // The saturating Direct3D operations map to GL's clamping ones, and INCR and DECR map to the
    // _WRAP forms. Unknown values keep the stencil.
    case D3DSTENCILOP_INCRSAT:
      return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
      return GL_DECR;
    case D3DSTENCILOP_INVERT:
      return GL_INVERT;
    case D3DSTENCILOP_INCR:
      return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

GLenum AddressMode(DWORD mode) {
  switch (mode) {
    case D3DTADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
      return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_REPEAT;
  }
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST:
      return GL_POINTS;
    case D3DPT_LINELIST:
      return GL_LINES;
    case D3DPT_LINESTRIP:
      return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
      return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
      return GL_TRIANGLE_FAN;
    default:
      return GL_TRIANGLES;
  }
}

// D3DCOLOR packs alpha, red, green and blue from the high byte down. For example, 0x80FF0000 gives
// 1, 0, 0 and an alpha of 128/255, about 0.502.
void ColourToFloats(D3DCOLOR colour, float out[4]) {
  out[0] = float((colour >> 16) & 255) / 255.0f;
  out[1] = float((colour >> 8) & 255) / 255.0f;
  out[2] = float(colour & 255) / 255.0f;
  out[3] = float(colour >> 24) / 255.0f;
}

void ColourValue(const D3DCOLORVALUE& value, float out[4]) {
  out[0] = value.r;
  out[1] = value.g;
  out[2] = value.b;
  out[3] = value.a;
}

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  // The result starts at zero so the inner loop can accumulate. Element (i, j) is row i of a times
  // column j of b, so a vector times the result applies a first.
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
  return r;
}

}  // namespace platform::d3d8
