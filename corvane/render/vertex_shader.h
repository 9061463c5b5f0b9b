#pragma once
// Vertex shaders of a video card. Drawing code looks up the shader at the
// index its object holds and calls Set with the object's vertex format before
// it draws. The only shader made is each card's default at index 0, made
// again after every device creation or reset, which selects the fixed-function
// pipeline for the format. The base class carries the constant upload a
// programmable shader would use.
#include <cstdint>

#include "platform/d3d8/d3d8.h"

class VIDEO_CARD;

class VSHADER {
 public:
  uint32_t handle = 0;  // 0: no shader program
  uint32_t creation[3] = {};
  IDirect3DDevice8* device = nullptr;  // the card's, taken at construction
  uint8_t reserved[13] = {};
  char name[256];

  explicit VSHADER(VIDEO_CARD* card);
  VSHADER(const VSHADER&) = delete;
  VSHADER& operator=(const VSHADER&) = delete;
  virtual ~VSHADER();

  // Makes the shader current for vertices of the format. The base class
  // uploads its constants (Apply); the further arguments are for subclasses.
  virtual void Set(uint32_t vertex_format, const void* first = nullptr, const void* second = nullptr);
  virtual void Update(const void* argument);
  // Deletes the shader program, when one is held.
  virtual void Delete();

  // Constants c0 and c1 (the engine's numbers), c10 to c13 (view x
  // projection, transposed) and c14 to c17 (world, transposed).
  void Apply();
};

// The default shader: the fixed-function pipeline for the vertex format.
class VSHADER_FIXED : public VSHADER {
 public:
  explicit VSHADER_FIXED(VIDEO_CARD* card) : VSHADER(card) {}
  // SetVertexShader with the format, and stream 1 unbound, on the current
  // view's card.
  void Set(uint32_t vertex_format, const void* first = nullptr, const void* second = nullptr) override;
};

// Empties the card's shader table (each shader deleted, first entry first)
// and stores a new default shader at index 0. The card calls it after every
// device creation or reset.
void ResetVertexShaders(VIDEO_CARD* card);
// Deletes every shader of the card's table.
void DeleteVertexShaders(VIDEO_CARD* card);
