/*
 * Implements the camera entity. Construction reads an optional field of view, and placement
 * changes drop a directly set camera matrix. Update, run as a view begins, calls BuildViewMatrix
 * and then CompensateViewport, then builds the projection, the forward vector and the texture
 * projection. The view and projection are pushed to the device only when the view carries one.
 */
#include "corvane/scene/camera.h"

#include <algorithm>
#include <cmath>

#include "corvane/render/d3d_failure.h"
#include "corvane/render/interface_space.h"
#include "platform/d3d8/d3d8.h"

CAMERA::CAMERA() : ENTITY() { type = ENTITY_TYPE_CAMERA; }

CAMERA::CAMERA(const BANK_RECORD* record) : ENTITY(record) {
  type = ENTITY_TYPE_CAMERA;
  if (!record) return;
  const float stored = record->F32(CAMERA_RECORD_FIELD_OF_VIEW);
  if (stored != 0.0f) field_of_view = stored;
}

void CAMERA::SetPos(const VECTOR4& position) {
  ENTITY::SetPos(position);
  // With the flag cleared, the next Update rebuilds camera_matrix from the placement instead of
  // inverting the stored one.
  flags &= ~ENTITY_FLAG_CAMERA_MATRIX;
}

void CAMERA::SetRot(const VECTOR4& rotation) {
  ENTITY::SetRot(rotation);
  flags &= ~ENTITY_FLAG_CAMERA_MATRIX;
}

void CAMERA::LookAt(const VECTOR3& point) {
  VECTOR4 position;
  placement.GetPos(position);
  const VECTOR3 d = point - position;
  // Yaw is atan2(x, z), so +Z is yaw 0: a point at (1, 0, 1) from the camera gives yaw pi/4 and
  // pitch 0.
  const float pitch = std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z));
  const float yaw = std::atan2(d.x, d.z);
  SetRot(VECTOR4(pitch, yaw, 0.0f));
}

void CAMERA::Update(const CAMERA_VIEW& view) {
  VECTOR4 angles(0.0f, 0.0f, 0.0f);
  BuildViewMatrix(angles);
  CompensateViewport(view);

  // With fog on, far 500 and fog_end 100 give min(500, 170) = 170.
  const float far_plane = view.fog ? std::min(view.far_plane, FOG_FAR_FACTOR * view.fog_end) : view.far_plane;
  projection_matrix.Perspective(field_of_view, view.near_plane, far_plane, aspect);

  MATRIX rotation;
  rotation.Rotation(angles);
  forward = VECTOR4(0.0f, 0.0f, 1.0f, 1.0f);
  forward.Transform(rotation);

  if (view.device) {
    D3D_CHECK(view.device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view_matrix)));
    D3D_CHECK(view.device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection_matrix)));
  }

  MATRIX bias;
  bias.TextureBias();
  view_matrix.Product(projection_matrix, texture_projection);
  texture_projection.Multiply(bias);
}

// The view matrix and heading, from the stored camera matrix or from the
// placement; `angles` receives the placement's rotation angles.
void CAMERA::BuildViewMatrix(VECTOR4& angles) {
  if (flags & ENTITY_FLAG_CAMERA_MATRIX) {
    // A directly set matrix is the camera's world placement, so the view is its inverse.
    camera_matrix.Inverse(view_matrix);
    const VECTOR4 ahead = camera_matrix.TransformPoint(VECTOR3(0.0f, 0.0f, 1.0f));
    heading = std::atan2(ahead.x, ahead.z);
    VECTOR4 position, scale;
    // angles still come from the placement, so Update's forward vector follows the placement, not
    // the stored matrix.
    placement.Split(position, angles, scale);
    return;
  }
  VECTOR4 position;
  placement.GetPos(position);
  placement.GetRot(angles);
  const VECTOR3 unit(1.0f, 1.0f, 1.0f);
  camera_matrix.Compose(angles, unit, position);
  view_matrix.ComposeYXZ(-angles, unit, -position);
  MATRIX scaling;
  scaling.Scaling(view_scale);
  view_matrix.Multiply(scaling);
  heading = angles.y;
}

// A viewport that reaches past the interface's edges is drawn clipped to
// them: shift and scale the view so the projection still covers the whole
// requested rectangle.
void CAMERA::CompensateViewport(const CAMERA_VIEW& view) {
  const float width = InterfaceWidth;
  const float height = InterfaceHeight;
  const RECT2D& r = view.viewport;
  const float left = std::clamp(r.left, 0.0f, width);
  const float right = std::clamp(r.right, 0.0f, width);
  const float top = std::clamp(r.top, 0.0f, height);
  const float bottom = std::clamp(r.bottom, 0.0f, height);
  float shift = 0.0f;
  // Each overhang shifts the view by 2*overhang/(width/2): with width 640 and left at -32, the
  // shift is -64/320 = -0.2.
  if (r.left < left) shift += 2.0f * (r.left - left) / (width * 0.5f);
  if (r.right > right) shift += 2.0f * (r.right - right) / (width * 0.5f);
  MATRIX translation;
  translation.Translation(shift, 0.0f, 0.0f);
  MATRIX scaling;
  // Scales by how much wider the projection rectangle is than the visible part: a projection of
  // 0..640 over a visible 0..608 gives 640/608.
  scaling.Scaling((view.projection.right - view.projection.left) / (right - left),
                  (view.projection.bottom - view.projection.top) / (bottom - top), 1.0f);
  view_matrix.Multiply(translation);
  view_matrix.Multiply(scaling);
}
