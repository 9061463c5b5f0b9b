#pragma once
// What the OpenGL device last sent to its context, so that each GL state is
// sent only when its value changes. Everything the device sets goes through
// here; Forget() makes every state unknown again (the next set sends it).
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "platform/d3d8/gl_functions.h"

namespace platform::d3d8 {

constexpr int kGlUnits = 8;

class GlStateCache {
 public:
  enum Cap {
    kDepthTest,
    kBlend,
    kAlphaTest,
    kCullFace,
    kStencilTest,
    kFog,
    kLighting,
    kNormalize,
    kScissorTest,
    kColorMaterial,
    kPointSprite,
    kProgramPointSize,
    kLight0,
    kCapCount = kLight0 + 8
  };

  // Single values; a GL call that takes several is sent when any of them
  // changed (compare with `|`, so every one is recorded).
  enum Value {
    kDepthFunc,
    kDepthMask,
    kBlendSource,
    kBlendDestination,
    kBlendEquation,
    kAlphaFunc,
    kAlphaRef,
    kCullFaceMode,
    kPolygonMode,
    kShadeModel,
    kColourMask,
    kStencilFunc,
    kStencilRef,
    kStencilValueMask,
    kStencilFail,
    kStencilDepthFail,
    kStencilPass,
    kStencilWriteMask,
    kFogMode,
    kFogStart,
    kFogEnd,
    kFogDensity,
    kFogColour,
    kViewportX,
    kViewportY,
    kViewportWidth,
    kViewportHeight,
    kDepthNear,
    kDepthFar,
    kScissorX,
    kScissorY,
    kScissorWidth,
    kScissorHeight,
    kClearColour,
    kClearDepth,
    kClearStencil,
    kAmbient,
    kLocalViewer,
    kColourControl,
    kPointSize,
    kPointMin,
    kPointMax,
    kPointScaleA,
    kPointScaleB,
    kPointScaleC,
    kColourMaterialFace,
    kCurrentColour,  // white after glColor4f(1, 1, 1, 1); unknown after colour arrays
    kCurrentNormal,  // zero after glNormal3f(0, 0, 0); unknown after normal arrays
    kDrawFramebuffer,
    kReadFramebuffer,
    kProgram,
    kMatrixMode,
    kActiveUnit,
    kClientUnit,
    kArrayBuffer,
    kElementBuffer,
    kVertexArray,
    kNormalArray,
    kColourArray,
    kSizeArray,
    kValueCount
  };

  // Per texture unit.
  enum UnitValue {
    kUnitTexture2D,
    kUnitTexGen,  // enabled coordinates, a bit each for S, T, R, Q
    kUnitBinding,
    kUnitTexCoordArray,
    kUnitEnvColour,
    kUnitCoordReplace,
    kUnitValueCount
  };

  // Vertex arrays: the buffer and the layout last given.
  enum Array { kVertices, kNormals, kColours, kSizes, kTexCoords0, kArrayCount = kTexCoords0 + kGlUnits };

  explicit GlStateCache(const GlFunctions* gl) : gl_(gl) { Forget(); }

  void Forget();
  // Vertex arrays and buffer bindings unknown (buffers were deleted).
  void ForgetBuffers();
  // Texture bindings unknown (textures were deleted).
  void ForgetTextures();

  // True when the value differs from the one last sent; records it.
  bool Changed(Value value, uint32_t v) {
    if (known_[value] && values_[value] == v) return false;
    known_[value] = true;
    values_[value] = v;
    return true;
  }
  bool ChangedFloat(Value value, float f) { return Changed(value, FloatBits(f)); }
  // Several values sent by one GL call: records every one of them (none is
  // skipped once one is found changed); true when any differed.
  bool AnyChanged(std::initializer_list<std::pair<Value, uint32_t>> values) {
    bool changed = false;
    for (const auto& [value, v] : values) changed = Changed(value, v) || changed;
    return changed;
  }
  static uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  void Unknown(Value value) { known_[value] = false; }
  bool UnitChanged(int unit, UnitValue value, uint32_t v) {
    if (unit_known_[unit][value] && unit_values_[unit][value] == v) return false;
    unit_known_[unit][value] = true;
    unit_values_[unit][value] = v;
    return true;
  }
  void UnitUnknown(int unit, UnitValue value) { unit_known_[unit][value] = false; }

  void Enable(Cap cap, bool on) {
    int8_t state = on ? 1 : 0;
    if (caps_[cap] == state) return;
    caps_[cap] = state;
    if (on)
      glEnable(kCapNames[cap]);
    else
      glDisable(kCapNames[cap]);
  }

  void ActiveUnit(int unit) {
    if (Changed(kActiveUnit, uint32_t(unit))) gl_->ActiveTexture(GLenum(GL_TEXTURE0 + unit));
  }
  void ClientUnit(int unit) {
    if (Changed(kClientUnit, uint32_t(unit))) gl_->ClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
  }
  int active_unit() const { return int(values_[kActiveUnit]); }
  // Binds a 2D texture on the active unit.
  void BindTexture(GLuint name) {
    int unit = known_[kActiveUnit] ? int(values_[kActiveUnit]) : -1;
    if (unit < 0) {
      ActiveUnit(0);
      unit = 0;
    }
    if (UnitChanged(unit, kUnitBinding, name)) glBindTexture(GL_TEXTURE_2D, name);
  }
  void BindArrayBuffer(GLuint name) {
    if (Changed(kArrayBuffer, name)) gl_->BindBuffer(GL_ARRAY_BUFFER, name);
  }
  void BindElementBuffer(GLuint name) {
    if (Changed(kElementBuffer, name)) gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
  }
  void BindDrawFramebuffer(GLuint name) {
    if (Changed(kDrawFramebuffer, name)) gl_->BindFramebuffer(GL_DRAW_FRAMEBUFFER, name);
  }
  void BindReadFramebuffer(GLuint name) {
    if (Changed(kReadFramebuffer, name)) gl_->BindFramebuffer(GL_READ_FRAMEBUFFER, name);
  }
  void UseProgram(GLuint program) {
    if (Changed(kProgram, program)) gl_->UseProgram(program);
  }
  void MatrixMode(GLenum mode) {
    if (Changed(kMatrixMode, mode)) glMatrixMode(mode);
  }
  // Loads a matrix of the mode (texture matrices of the active unit).
  void LoadMatrix(GLenum mode, const float* m);

  void ClientState(Value array, GLenum name, bool on) {
    if (!Changed(array, on ? 1 : 0)) return;
    if (on)
      glEnableClientState(name);
    else
      glDisableClientState(name);
  }
  void TexCoordArray(int unit, bool on) {
    if (!UnitChanged(unit, kUnitTexCoordArray, on ? 1 : 0)) return;
    ClientUnit(unit);
    if (on)
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    else
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  // True when the array's source differs from the one last given; records it.
  // The caller then binds `buffer` and sends the pointer.
  bool ArrayChanged(Array array, GLuint buffer, GLint size, GLenum type, GLsizei stride, const void* pointer) {
    ArraySource source{buffer, size, type, stride, pointer};
    if (array_known_[array] && std::memcmp(&arrays_[array], &source, sizeof source) == 0) return false;
    array_known_[array] = true;
    arrays_[array] = source;
    return true;
  }

  const GlFunctions& gl() const { return *gl_; }

 private:
  struct ArraySource {
    GLuint buffer;
    GLint size;
    GLenum type;
    GLsizei stride;
    const void* pointer;
  };
  static const GLenum kCapNames[kCapCount];

  const GlFunctions* gl_;
  int8_t caps_[kCapCount];  // -1 unknown
  uint32_t values_[kValueCount];
  bool known_[kValueCount];
  uint32_t unit_values_[kGlUnits][kUnitValueCount];
  bool unit_known_[kGlUnits][kUnitValueCount];
  float matrices_[2 + kGlUnits][16];  // projection, modelview, texture units
  bool matrix_known_[2 + kGlUnits];
  ArraySource arrays_[kArrayCount];
  bool array_known_[kArrayCount];
};

}  // namespace platform::d3d8
