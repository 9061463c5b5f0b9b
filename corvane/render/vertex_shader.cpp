/*
 * Implements the base vertex shader's constant upload and the fixed-function default, and rebuilds
 * a card's shader table. Apply reads the device's world, view and projection transforms and writes
 * them, with eight fixed numbers, into shader constants. VSHADER_FIXED's Set instead hands the
 * vertex format to the current view's device. ResetVertexShaders empties the table and stores a
 * fresh default at index 0.
 */
#include "corvane/render/vertex_shader.h"

#include <cstring>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/current_view.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/video_card.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

MATRIX ReadTransform(IDirect3DDevice8* device, D3DTRANSFORMSTATETYPE state) {
  MATRIX matrix;
  D3D_CHECK(device->GetTransform(state, reinterpret_cast<D3DMATRIX*>(&matrix)));
  return matrix;
}

}  // namespace

// device is null when no card is given; the destructor checks for that case.
VSHADER::VSHADER(VIDEO_CARD* card) : device(card ? card->device : nullptr) { std::strcpy(name, "NO NAME"); }

VSHADER::~VSHADER() {
  // As Delete, but a destructor cannot report the failure.
  if (handle && device) device->DeleteVertexShader(handle);
  handle = 0;
}

void VSHADER::Set(uint32_t, const void*, const void*) { Apply(); }

void VSHADER::Update(const void*) {}

void VSHADER::Delete() {
  if (!handle) return;
  D3D_CHECK(device->DeleteVertexShader(handle));
  handle = 0;
}

void VSHADER::Apply() {
  const MATRIX world = ReadTransform(device, D3DTS_WORLD);
  const MATRIX view = ReadTransform(device, D3DTS_VIEW);
  const MATRIX projection = ReadTransform(device, D3DTS_PROJECTION);
  // The eight floats fill the two four-float registers c0 and c1.
  const float numbers[8] = {0.0f, 1.0f, 2.0f, 0.5f, kPi, 1.0f / kPi, 2.0f * kPi, 1.0f / (2.0f * kPi)};
  MATRIX view_projection;
  view.Product(projection, view_projection);
  view_projection.Transpose();
  MATRIX world_transposed = world;
  world_transposed.Transpose();
  D3D_CHECK(device->SetVertexShaderConstant(0, numbers, 2));
  D3D_CHECK(device->SetVertexShaderConstant(10, &view_projection, 4));
  D3D_CHECK(device->SetVertexShaderConstant(14, &world_transposed, 4));
}

void VSHADER_FIXED::Set(uint32_t vertex_format, const void*, const void*) {
  IDirect3DDevice8* current = CurrentViewCard("VSHADER::Set")->device;
  D3D_CHECK(current->SetVertexShader(vertex_format));
  // Unbinds stream 1, so a buffer left there by earlier drawing is not bound during this format's
  // draws.
  D3D_CHECK(current->SetStreamSource(1, nullptr, 0));
}

void DeleteVertexShaders(VIDEO_CARD* card) {
  while (card->shaders.Count() > 0) {
    VSHADER* shader = card->shaders[0];
    // The entry is read before its slot is removed. It is then deleted here, with its program
    // deleted first.
    card->shaders.RemoveAt(0);
    if (shader) {
      shader->Delete();
      delete shader;
    }
  }
}

void ResetVertexShaders(VIDEO_CARD* card) {
  DeleteVertexShaders(card);
  card->shaders.Add(TRACKED_NEW("VIDEO_CARD::SetVideoMode") VSHADER_FIXED(card));
}
