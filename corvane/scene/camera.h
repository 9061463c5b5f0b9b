#pragma once
// The camera entity (type 3) that a view looks through. Its placement is the
// entity's (position and rotation angles). Each time a view begins, Update
// turns the placement and the view's settings into the view and projection
// matrices, sets them on the device, and keeps what others read: the forward
// direction, the heading, the view matrix and a texture-projection matrix.
#include <cstdint>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/rect2d.h"
#include "corvane/foundation/vector.h"
#include "corvane/scene/entity.h"

struct IDirect3DDevice8;

// Entity flag: the camera matrix was set directly and is used as it stands
// (the placement is not read). Every change of the placement clears it.
constexpr uint32_t ENTITY_FLAG_CAMERA_MATRIX = 1u << 24;

// Where the field of view lies in the entity record's type area (0 = default).
constexpr uint32_t CAMERA_RECORD_FIELD_OF_VIEW = 0x108;

// What the camera reads of the view being begun.
struct CAMERA_VIEW {
  IDirect3DDevice8* device = nullptr;  // none: the matrices are only computed
  RECT2D viewport;                     // the Direct3D viewport, interface units
  RECT2D projection;                   // what the projection covers, interface units
  float near_plane = 0.25f;
  float far_plane = 500.0f;
  bool fog = false;
  float fog_end = 10.0f;
};

class CAMERA : public ENTITY {
 public:
  static constexpr float DEFAULT_FIELD_OF_VIEW = 1.0471976f;  // pi / 3
  static constexpr float DEFAULT_ASPECT = 1.3333334f;         // 4 / 3
  // With fog on, nothing is drawn beyond this many times the fog's end.
  static constexpr float FOG_FAR_FACTOR = 1.7f;

  float field_of_view = DEFAULT_FIELD_OF_VIEW;  // vertical, radians
  float aspect = DEFAULT_ASPECT;
  VECTOR4 view_scale{1.0f, 1.0f, 1.0f, 1.0f};  // applied after the view transform
  MATRIX camera_matrix;                        // the placement as a matrix
  VECTOR4 forward{0.0f, 0.0f, 0.0f, 1.0f};     // unit view direction in world space
  float heading = 0.0f;                        // rotation about Y, radians
  MATRIX texture_projection;                   // view x projection x texture bias
  MATRIX view_matrix;
  MATRIX projection_matrix;

  CAMERA();
  // From a model-bank entity record: its field of view when not 0.
  explicit CAMERA(const BANK_RECORD* record);

  // Move or turn the camera (fatal on a matrix placement, as for any
  // entity); the stored camera matrix is no longer used afterwards.
  void SetPos(const VECTOR4& position);
  void SetRot(const VECTOR4& rotation);
  // Turns the camera to face the point; fatal "Unable to SetRot" on a matrix
  // placement.
  void LookAt(const VECTOR3& point);
  // Builds the matrices for the view being begun and sets the view and
  // projection transforms on its device (a failure there is fatal).
  void Update(const CAMERA_VIEW& view);

  // A camera draws nothing.
  void Render(INSTANCE* /*instance*/, int* /*node_index*/) override {}
  void Release() override { ENTITY::Release(); }

 private:
  void BuildViewMatrix(VECTOR4& angles);
  void CompensateViewport(const CAMERA_VIEW& view);
};
