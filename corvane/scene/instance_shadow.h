#pragma once
// The projected shadow of an instance: a small square render target into
// which the instance is drawn each frame as a grey silhouette on white,
// seen from above along the shadow light; receivers project it onto their
// own polygons around the caster and multiply it into the frame.
#include <cstdint>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/vector.h"
#include "corvane/render/texture_info.h"

class CAMERA;
class INSTANCE;
class UPL_NON_INDEXED;
class VIEW;

constexpr int32_t SHADOW_TEXTURE_SIZE = 64;
// The texture format code of a shadow's picture (R5G6B5, or where the card
// falls back to).
constexpr uint32_t SHADOW_TEXTURE_CODE = 5;
constexpr int32_t SHADOW_BLUR_TAPS = 6;
constexpr int32_t SHADOW_LIST_VERTICES = 6144;
constexpr int32_t SHADOW_QUERY_CAPACITY = 8192;

class INSTANCE_SHADOW {
 public:
  UPL_NON_INDEXED* polygons = nullptr;
  CAMERA* camera = nullptr;
  MATRIX texture_transform;
  // Where the last Update drew the caster in the picture, in texture
  // coordinates (left, top, right, bottom as x, y, z, w), the blur and the
  // filter's reach included: the rest of the picture is white.
  VECTOR4 drawn_area{0.0f, 0.0f, 1.0f, 1.0f};
  int32_t texture_slot = -1;
  VIEW* view = nullptr;
  TEXTURE_INFO description{};

  INSTANCE_SHADOW();
  ~INSTANCE_SHADOW();
  INSTANCE_SHADOW(const INSTANCE_SHADOW&) = delete;
  INSTANCE_SHADOW& operator=(const INSTANCE_SHADOW&) = delete;

  bool Init();
  void Update(INSTANCE* instance);
};
