// Where each vertex component lies for a vertex format, in 4-byte words.
#include <gtest/gtest.h>

#include <array>

#include "corvane/render/vertex_buffer.h"
#include "tests/support/fatal.h"

namespace {

using Offsets = std::array<int32_t, VERTEX_COMPONENTS>;

// Fills an array of VERTEX_COMPONENTS offsets through VertexFormatOffsets, one word offset per
// component and -1 for a component the format lacks; the array starts uninitialised, so each
// comparison counts on every entry being written.
Offsets OffsetsOf(uint32_t format) {
  Offsets offsets;
  VertexFormatOffsets(format, offsets.data());
  return offsets;
}

}  // namespace

TEST(VertexFormat, ComponentsFollowTheDirect3DLayoutOrder) {
  struct Case {
    uint32_t format;
    Offsets offsets;  // position, normal, point size, diffuse, specular, texture coordinates
  };
  // Offsets count 4-byte words: XYZ takes 3, each XYZBn weight adds one, normal 3, the rest one
  // each; for XYZB3 with everything, position 0 to 5, normal 6, point size 9, diffuse 10, specular
  // 11, texture 12.
  const Case cases[] = {
      {D3DFVF_XYZ, {0, -1, -1, -1, -1, -1}},
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, {0, 3, -1, 6, -1, 7}},
      {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE, {0, -1, 3, 4, -1, -1}},
      {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, {0, -1, -1, 3, 4, 5}},
      {D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, {0, 4, -1, -1, -1, 7}},
      {D3DFVF_XYZB2 | D3DFVF_NORMAL | D3DFVF_SPECULAR, {0, 5, -1, -1, 8, -1}},
      {D3DFVF_XYZB3 | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1,
       {0, 6, 9, 10, 11, 12}},
  };
  // The format is streamed in hex so a failing case names its flags.
  for (const Case& c : cases) EXPECT_EQ(OffsetsOf(c.format), c.offsets) << std::hex << c.format;
}

TEST(VertexFormat, OtherPositionKindsAreFatal) {
  // Zero has no position at all; XYZRHW, XYZB4 and XYZB5 are position kinds the layout rejects,
  // even alongside other components.
  const uint32_t formats[] = {0, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DFVF_XYZB4, D3DFVF_XYZB5 | D3DFVF_TEX1};
  for (uint32_t format : formats) {
    char message[128];
    // The message prints the whole format, other component bits included.
    std::snprintf(message, sizeof message, "VERTEX_BUFFER::Fill, Unsupported vertex position format 0x%x", format);
    EXPECT_FATAL(OffsetsOf(format), message);
  }
}
