/*
 * Holds the cache's out-of-line parts: the GL name for each cap, the resets that mark recorded
 * state unknown after deletions or lost context, and matrix loading that skips a matrix equal to
 * the one last sent.
 */
#include "platform/d3d8/gl_state_cache.h"

#include <algorithm>

namespace platform::d3d8 {

// Order must follow the Cap enum, so kLight0 + i maps to GL_LIGHT0 + i.
const GLenum GlStateCache::kCapNames[kCapCount] = {
    GL_DEPTH_TEST,  GL_BLEND,    GL_ALPHA_TEST, GL_CULL_FACE, GL_STENCIL_TEST, GL_FOG,    GL_LIGHTING,
    GL_NORMALIZE,   GL_SCISSOR_TEST, GL_COLOR_MATERIAL, GL_POINT_SPRITE, GL_VERTEX_PROGRAM_POINT_SIZE,
    GL_LIGHT0,      GL_LIGHT1,   GL_LIGHT2,     GL_LIGHT3,    GL_LIGHT4,       GL_LIGHT5, GL_LIGHT6,
    GL_LIGHT7};

void GlStateCache::Forget() {
  std::fill(caps_, caps_ + kCapCount, int8_t(-1));
  std::fill(known_, known_ + kValueCount, false);
  for (auto& unit : unit_known_) std::fill(unit, unit + kUnitValueCount, false);
  std::fill(matrix_known_, matrix_known_ + 2 + kGlUnits, false);
  std::fill(array_known_, array_known_ + kArrayCount, false);
}

void GlStateCache::ForgetBuffers() {
  Unknown(kArrayBuffer);
  Unknown(kElementBuffer);
  std::fill(array_known_, array_known_ + kArrayCount, false);
}

void GlStateCache::ForgetTextures() {
  for (auto& unit : unit_known_) unit[kUnitBinding] = false;
}

void GlStateCache::LoadMatrix(GLenum mode, const float* m) {
  int slot = mode == GL_PROJECTION ? 0 : mode == GL_MODELVIEW ? 1 : 2 + std::max(0, active_unit());
  // With the active unit unknown its recorded number cannot be trusted, so unit 0 is made active
  // and slot 2 used.
  if (mode == GL_TEXTURE && !known_[kActiveUnit]) ActiveUnit(0), slot = 2;
  if (matrix_known_[slot] && std::memcmp(matrices_[slot], m, sizeof matrices_[slot]) == 0) return;
  matrix_known_[slot] = true;
  std::memcpy(matrices_[slot], m, sizeof matrices_[slot]);
  // glLoadMatrixf writes the current mode's matrix (for textures, the active unit's), so the mode
  // is set first.
  MatrixMode(mode);
  glLoadMatrixf(m);
}

}  // namespace platform::d3d8
