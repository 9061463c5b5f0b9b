// The camera's matrices: placement, look-at, fog-limited far plane, viewports
// past the interface's edges, and what reaches the device.
#include "corvane/scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "corvane/render/interface_space.h"
#include "tests/corvane/scene/fake_device_fixture.h"
#include "tests/corvane/scene/scene_fixture.h"
#include "tests/support/fatal.h"
#include "tests/support/maths_expect.h"

namespace {

// Angles in the look-at cases are in radians.
constexpr float kPi = 3.14159265f;

// The whole 640 x 480 interface as viewport and projection rectangle.
CAMERA_VIEW FullScreenView() {
  CAMERA_VIEW view;
  // The first pair spans x and the second y, as the viewport tests below read them.
  view.viewport = RECT2D{0, 640, 0, 480};
  view.projection = RECT2D{0, 640, 0, 480};
  return view;
}

// Fixes the interface size at 640 x 480 for each test, because the viewport checks are worked out
// against it, and restores the saved size before the base fixture tears down.
class CameraTest : public FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    saved_ = {InterfaceWidth, InterfaceHeight};
    InterfaceWidth = 640.0f;
    InterfaceHeight = 480.0f;
  }
  void TearDown() override {
    InterfaceWidth = saved_.first;
    InterfaceHeight = saved_.second;
    FakeDeviceTest::TearDown();
  }
  std::pair<float, float> saved_;
};

// 1.0471976 is pi / 3 and 1.3333334 is 4 / 3; at the origin with no turn, both the view and the
// camera matrix must be identity.
TEST_F(CameraTest, ADefaultCameraAtTheOriginLooksDownZWithAnIdentityView) {
  CAMERA camera;
  EXPECT_EQ(camera.type, uint32_t(ENTITY_TYPE_CAMERA));
  EXPECT_FLOAT_EQ(camera.field_of_view, 1.0471976f);
  EXPECT_FLOAT_EQ(camera.aspect, 1.3333334f);
  camera.Update(FullScreenView());
  EXPECT_TRUE(MatrixNear(camera.view_matrix, MATRIX(), 0));
  EXPECT_TRUE(Vector4Near(camera.forward, VECTOR4(0, 0, 1, 1), 0));
  EXPECT_EQ(camera.heading, 0.0f);
  EXPECT_TRUE(MatrixNear(camera.camera_matrix, MATRIX(), 0));
}

TEST_F(CameraTest, LookAtTurnsTheCameraToThePoint) {
  // angles holds the expected rotation: pitch in x, heading in y, roll in z.
  struct CASE {
    VECTOR3 from, to, angles;
  } cases[] = {
      {VECTOR3(0, 0, 0), VECTOR3(0, 0, 5), VECTOR3(0, 0, 0)},
      {VECTOR3(2, 0, 3), VECTOR3(3, 0, 4), VECTOR3(0, kPi / 4, 0)},
      {VECTOR3(0, 0, 0), VECTOR3(0, 5, 0), VECTOR3(-kPi / 2, 0, 0)},
      {VECTOR3(0, 0, 0), VECTOR3(-1, -std::sqrt(2.0f), 1), VECTOR3(kPi / 4, -kPi / 4, 0)},
  };
  // E.g. the fourth case: the direction (-1, -sqrt 2, 1) has length 2 and horizontal length sqrt
  // 2, so it pitches down by pi / 4 and heads left by -pi / 4. A target straight up gives a pitch
  // of -pi / 2.
  for (const CASE& c : cases) {
    CAMERA camera;
    camera.SetPos(VECTOR4(c.from));
    camera.flags |= ENTITY_FLAG_CAMERA_MATRIX;
    camera.LookAt(c.to);
    EXPECT_TRUE(Vector3Near(camera.placement.prs.rotation, c.angles, 1e-6f));
    EXPECT_EQ(camera.flags & ENTITY_FLAG_CAMERA_MATRIX, 0u);
    camera.Update(FullScreenView());
    EXPECT_NEAR(camera.heading, c.angles.y, 1e-6f);
    // The forward direction points at the target.
    VECTOR3 towards = c.to - c.from;
    towards.Normalize();
    EXPECT_TRUE(Vector3Near(camera.forward, towards, 1e-5f));
  }
}

// From (3, 4, -5) to (-2, 1, 7) the offset is (-5, -3, 12). The view matrix must put the target on
// +z at that length, and the camera matrix must be its inverse.
TEST_F(CameraTest, TheViewMatrixTakesTheTargetOntoTheViewAxis) {
  CAMERA camera;
  camera.SetPos(VECTOR4(3, 4, -5));
  camera.LookAt(VECTOR3(-2, 1, 7));
  camera.Update(FullScreenView());
  const VECTOR4 target = camera.view_matrix.TransformPoint(VECTOR3(-2, 1, 7));
  EXPECT_NEAR(target.x, 0.0f, 1e-4f);
  EXPECT_NEAR(target.y, 0.0f, 1e-4f);
  EXPECT_NEAR(target.z, std::sqrt(25.0f + 9 + 144), 1e-4f);
  MATRIX product;
  camera.camera_matrix.Product(camera.view_matrix, product);
  EXPECT_TRUE(MatrixNear(product, MATRIX(), 1e-5f));
}

// With fog on and fog_end 100, the far plane drops from 500 to 170. With fog off, or with fog_end
// 1000, it stays at 500. A tolerance of 0 requires the same Perspective call.
TEST_F(CameraTest, FogLimitsTheFarPlane) {
  struct CASE {
    bool fog;
    float fog_end, far_plane, expected_far;
  } cases[] = {{true, 100, 500, 170}, {false, 100, 500, 500}, {true, 1000, 500, 500}};
  for (const CASE& c : cases) {
    CAMERA camera;
    CAMERA_VIEW view = FullScreenView();
    view.near_plane = 0.5f;
    view.fog = c.fog;
    view.fog_end = c.fog_end;
    view.far_plane = c.far_plane;
    camera.Update(view);
    MATRIX expected;
    expected.Perspective(camera.field_of_view, 0.5f, c.expected_far, camera.aspect);
    EXPECT_TRUE(MatrixNear(camera.projection_matrix, expected, 0)) << c.expected_far;
  }
}

// The expected matrix is the x scale of 2 with the x shift written into the translation row.
TEST_F(CameraTest, AViewportPastTheLeftEdgeShiftsAndScalesTheView) {
  CAMERA camera;
  CAMERA_VIEW view = FullScreenView();
  view.viewport = RECT2D{-320, 320, 0, 480};
  camera.Update(view);
  MATRIX expected;
  expected.Scaling(2, 1, 1);
  expected.m[3][0] = -2 * 2;  // the shift of -2, then the scale of 2
  EXPECT_TRUE(MatrixNear(camera.view_matrix, expected, 0));
}

TEST_F(CameraTest, AViewportPastBothEdgesAndAPartialProjection) {
  CAMERA camera;
  CAMERA_VIEW view = FullScreenView();
  view.viewport = RECT2D{-160, 800, -100, 240};
  view.projection = RECT2D{0, 320, 0, 480};
  camera.Update(view);
  // Shift 2 (-160) / 320 + 2 (800 - 640) / 320 = 0; scale 320 / 640 and 480 / 240.
  MATRIX expected;
  expected.Scaling(0.5f, 2, 1);
  EXPECT_TRUE(MatrixNear(camera.view_matrix, expected, 0));
}

// The camera sits at (1, 2, 3), so (2, 2, 3) is one unit along camera x. The view scale is applied
// after the inverse placement, giving x = 2.6.
TEST_F(CameraTest, TheViewScaleFollowsTheInversePlacement) {
  CAMERA camera;
  camera.SetPos(VECTOR4(1, 2, 3));
  camera.view_scale = VECTOR4(2.6f, 2.6f, 1, 1);
  camera.Update(FullScreenView());
  const VECTOR4 p = camera.view_matrix.TransformPoint(VECTOR3(2, 2, 3));
  EXPECT_TRUE(Vector4Near(p, VECTOR4(2.6f, 0, 0, 1), 1e-6f));
}

// Transform states 2 and 3 are D3DTS_VIEW and D3DTS_PROJECTION. Each must be set exactly once, and
// the device must hold copies that match bit for bit. The texture projection is view times
// projection times the texture bias.
TEST_F(CameraTest, UpdateSetsTheViewAndProjectionOnTheDevice) {
  CAMERA camera;
  camera.SetPos(VECTOR4(1, 2, 3));
  camera.SetRot(VECTOR4(0.1f, 0.2f, 0.3f));
  CAMERA_VIEW view = FullScreenView();
  view.device = device_;
  camera.Update(view);
  EXPECT_EQ(fake_->CountCalls("SetTransform(2,"), 1u);
  EXPECT_EQ(fake_->CountCalls("SetTransform(3,"), 1u);
  D3DMATRIX set_view, set_projection;
  ASSERT_EQ(device_->GetTransform(D3DTS_VIEW, &set_view), D3D_OK);
  ASSERT_EQ(device_->GetTransform(D3DTS_PROJECTION, &set_projection), D3D_OK);
  EXPECT_EQ(std::memcmp(&set_view, &camera.view_matrix, sizeof set_view), 0);
  EXPECT_EQ(std::memcmp(&set_projection, &camera.projection_matrix, sizeof set_projection), 0);
  MATRIX expected, bias;
  camera.view_matrix.Product(camera.projection_matrix, expected);
  expected.Multiply(bias.TextureBias());
  EXPECT_TRUE(MatrixNear(camera.texture_projection, expected, 0));
  // A point ahead inside the frustum maps into 0 <= x, y, z <= w.
  const VECTOR4 ahead =
      camera.texture_projection.TransformPoint(camera.camera_matrix.TransformPoint(VECTOR3(0, 0, 10)));
  EXPECT_EQ(ahead.ClipCode(), 0u);
}

// With a matrix placement and the flag set, Update inverts the stored camera matrix as it stands.
// Heading and forward still come from it: a quarter turn about y faces +x.
TEST_F(CameraTest, AStoredCameraMatrixIsUsedAsItStands) {
  CAMERA camera;
  camera.placement.kind = TRANSFORM::KIND_MATRIX;
  camera.placement.matrix.RotationY(kPi / 2);
  camera.camera_matrix.RotationY(kPi / 2);
  camera.flags |= ENTITY_FLAG_CAMERA_MATRIX;
  camera.Update(FullScreenView());
  MATRIX inverse;
  camera.camera_matrix.Inverse(inverse);
  EXPECT_TRUE(MatrixNear(camera.view_matrix, inverse, 0));
  EXPECT_NEAR(camera.heading, kPi / 2, 1e-6f);
  EXPECT_TRUE(Vector4Near(camera.forward, VECTOR4(1, 0, 0, 1), 1e-6f));
}

// SetPos and SetRot each clear the flag. The later Update therefore uses the position (1, 0, 0)
// and ignores the stored translation (5, 5, 5), so that point maps to the origin.
TEST_F(CameraTest, MovingOrTurningTheCameraStopsUsingTheStoredMatrix) {
  CAMERA camera;
  camera.camera_matrix.Translation(5, 5, 5);
  camera.flags |= ENTITY_FLAG_CAMERA_MATRIX;
  camera.SetPos(VECTOR4(1, 0, 0));
  EXPECT_EQ(camera.flags & ENTITY_FLAG_CAMERA_MATRIX, 0u);
  camera.flags |= ENTITY_FLAG_CAMERA_MATRIX;
  camera.SetRot(VECTOR4(0, 0, 0));
  EXPECT_EQ(camera.flags & ENTITY_FLAG_CAMERA_MATRIX, 0u);
  camera.Update(FullScreenView());
  EXPECT_TRUE(Vector4Near(camera.view_matrix.TransformPoint(VECTOR3(1, 0, 0)), VECTOR4(0, 0, 0, 1), 0));
}

// A matrix placement without a stored matrix has no angles to read or write, so Update fails in
// GetRot and LookAt fails in SetRot.
TEST_F(CameraTest, AMatrixPlacementWithoutAStoredMatrixIsFatal) {
  CAMERA camera;
  camera.placement.kind = TRANSFORM::KIND_MATRIX;
  EXPECT_FATAL(camera.Update(FullScreenView()), "Unable to GetRot");
  EXPECT_FATAL(camera.LookAt(VECTOR3(1, 0, 0)), "Unable to SetRot");
}

// Cameras built from entity records of type 3 in a written bank.
class CameraRecordTest : public SceneTest {};

// CAM1 stores 0.75, which is used. CAM2 leaves the field at zero and falls back to the default.
// The aspect is the default in both.
TEST_F(CameraRecordTest, TheRecordGivesTheFieldOfViewWhenNotZero) {
  MODEL_BANK_WRITER bank;
  bank.AddEntity("CAM1", 3).SetF32(CAMERA_RECORD_FIELD_OF_VIEW, 0.75f).position = VECTOR3(1, 2, 3);
  bank.AddEntity("CAM2", 3);
  const WRITTEN_BANK image(bank.Write());
  const BANK_RECORD first = image.Entity(0);
  const BANK_RECORD second = image.Entity(1);
  const CAMERA narrow(&first);
  const CAMERA plain(&second);
  EXPECT_EQ(narrow.type, uint32_t(ENTITY_TYPE_CAMERA));
  EXPECT_STREQ(narrow.name, "CAM1");
  EXPECT_EQ(narrow.field_of_view, 0.75f);
  EXPECT_EQ(narrow.aspect, CAMERA::DEFAULT_ASPECT);
  EXPECT_TRUE(Vector4Near(narrow.placement.prs.position, VECTOR4(1, 2, 3), 0));
  EXPECT_EQ(plain.field_of_view, CAMERA::DEFAULT_FIELD_OF_VIEW);
}

// The main block is cut two bytes into the field-of-view float, so reading the camera from that
// record must report a corrupt bank.
TEST_F(CameraRecordTest, ATruncatedRecordIsFatal) {
  MODEL_BANK_WRITER bank;
  bank.AddEntity("CAM", 3).SetF32(CAMERA_RECORD_FIELD_OF_VIEW, 0.75f);
  WRITTEN_BANK image(bank.Write());
  const uint32_t offset = image.image.entity_offsets[0];
  image.image.main_block.resize(offset + CAMERA_RECORD_FIELD_OF_VIEW + 2);
  const BANK_BLOCK cut(image.image.main_block.data(), image.image.main_block.size());
  EXPECT_CORRUPT_BANK(BANK_RECORD record(cut, offset, entity_record::kSize, "entity"); CAMERA camera(&record));
}

}  // namespace
