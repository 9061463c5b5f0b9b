// The track lines' ground fit of both titles, through the title record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <vector>

#include "game/title.h"
#include "game/world/mesh_geom.h"
#include "game/world/spline.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "tests/support/file_system_sandbox.h"

namespace {

using ::testing::FloatNear;
using ::testing::Pointwise;

// A valley floor at y 0 and a bridge deck at y 32, both over x 0..10. Ray
// hits are one-sided: the floor is seen from above only, the deck from both
// sides.
class GroundFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    space_ = dHashSpaceCreate(nullptr);
    const VECTOR3 vertices[] = {{0, 0, -5},  {10, 0, -5},  {10, 0, 5},  {0, 0, 5},
                                {0, 32, -5}, {10, 32, -5}, {10, 32, 5}, {0, 32, 5}};
    const MESH_SOURCE_POLYGON polygons[] = {{0, 2, 1, "SNOW"}, {0, 3, 2, "SNOW"}, {4, 5, 6, "SNOW"},
                                            {4, 6, 7, "SNOW"}, {4, 6, 5, "SNOW"}, {4, 7, 6, "SNOW"}};
    MeshGeomBuilder builder;
    builder.AddPolygons("GROUND", MATRIX().Identity(), vertices, 8, polygons, 6);
    builder.Save(mesh_, space_, "valley");
  }
  void TearDown() override {
    SelectTitle(KaltaroTitle);
    mesh_.Release();
    dSpaceDestroy(space_);
  }

  // The heights the points end at after the selected title's ground fit.
  std::vector<float> Fit(const GAME_TITLE& title, const std::vector<VECTOR4>& points) {
    SelectTitle(title);
    Spline spline;
    spline.ExtractPoints(points.data(), static_cast<int32_t>(points.size()));
    spline.DropToGround(mesh_);
    std::vector<float> heights;
    for (int32_t i = 0; i < spline.Count(); ++i) {
      EXPECT_EQ(spline.sections[i].position.w, 1.0f);
      heights.push_back(spline.sections[i].position.y);
    }
    return heights;
  }

  FILE_SYSTEM_SANDBOX sandbox_;
  dSpaceID space_ = nullptr;
  MeshGeom mesh_;
};

const std::vector<VECTOR4> kPoints = {
    VECTOR4(5, 30, 0),    // 2 under the deck, 30 above the floor
    VECTOR4(5, 40, 0),    // above the deck
    VECTOR4(5, -3, 0),    // under the floor: nothing below, the deck far above
    VECTOR4(5, -990, 0),  // deep under it: the deck is out of reach
    VECTOR4(50, 7, 0),    // beside both: nothing either way
};

TEST_F(GroundFitTest, SnowboardTitleLandsOnTheSurfaceBelowEvenWhenOneAboveIsNearer) {
  EXPECT_THAT(Fit(PellorinTitle, kPoints), Pointwise(FloatNear(1e-4f), std::vector<float>{0, 32, 32, -990, 7}));
}

TEST_F(GroundFitTest, SkiTitleTakesTheNearerSurface) {
  EXPECT_THAT(Fit(KaltaroTitle, kPoints), Pointwise(FloatNear(1e-4f), std::vector<float>{32, 32, 32, -990, 7}));
}

}  // namespace
