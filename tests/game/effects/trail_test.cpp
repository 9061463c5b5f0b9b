// Trails: the ring of points (when a point is stored, gaps, wrap-around) as
// tables of positions handed in, and the ribbon handed to the primitive
// buffer (segments, fade, edges).
#include "game/effects/trail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corvane/render/prim_buffer.h"
#include "tests/game/effects/effects_fixture.h"
#include "tests/support/fatal.h"

namespace {

struct TRAIL_STEP {
  uint8_t on;
  float x;
};

struct RING_CASE {
  const char* name;
  std::vector<TRAIL_STEP> steps;  // AddPoint (on, (x, 0, 0)) then Update, each
  int32_t count, head;
  std::vector<std::pair<float, uint8_t>> newest;  // position x and on flag, newest first
};

void Feed(TRAIL& trail, const std::vector<TRAIL_STEP>& steps) {
  for (const TRAIL_STEP& s : steps) {
    trail.AddPoint(s.on, VECTOR4(s.x, 0.0f, 0.0f));
    trail.Update(0.04f);
  }
}

TEST(TrailRing, PointsStoredGapsAndWrapAround) {
  std::vector<TRAIL_STEP> straight;
  for (int i = 0; i <= 20; ++i) straight.push_back({1, float(i)});
  const RING_CASE cases[] = {
      {"the first position only sets the origin", {{1, 0.0f}}, 0, 0, {}},
      {"0.3 stores nothing", {{1, 0.0f}, {1, 0.3f}}, 0, 0, {}},
      // The first stored point follows a gap (nothing was on before it), so
      // it is stored twice.
      {"0.32 stores the point, twice after a gap", {{1, 0.0f}, {1, 0.32f}}, 2, 2, {{0.32f, 1}, {0.32f, 1}}},
      {"moves add up from the last stored point",
       {{1, 0.0f}, {1, 0.32f}, {1, 0.5f}, {1, 0.7f}},
       3,
       3,
       {{0.7f, 1}, {0.32f, 1}, {0.32f, 1}}},
      // Every point stored after an airborne frame is stored twice.
      {"airborne points are gaps, and landing restarts the ribbon",
       {{1, 0.0f}, {1, 0.5f}, {0, 1.0f}, {0, 1.5f}, {1, 2.0f}, {1, 2.5f}},
       8,
       8,
       {{2.5f, 1}, {2.0f, 1}, {2.0f, 1}, {1.5f, 0}, {1.5f, 0}, {1.0f, 0}, {0.5f, 1}, {0.5f, 1}}},
      {"a jump of more than 2 units is a gap; 1.9 is not",
       {{1, 0.0f}, {1, 0.5f}, {1, 3.0f}, {1, 4.9f}},
       4,
       4,
       {{4.9f, 1}, {3.0f, 0}, {0.5f, 1}, {0.5f, 1}}},
      {"after 16 points the oldest is overwritten and the count stays 15",
       straight,
       15,
       21 % 16,
       {{20.0f, 1}, {19.0f, 1}, {18.0f, 1}}},
  };
  for (const RING_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    TRAIL trail;
    Feed(trail, c.steps);
    EXPECT_EQ(trail.count, c.count);
    EXPECT_EQ(trail.head, c.head);
    for (size_t i = 0; i < c.newest.size(); ++i) {
      const TRAIL_POINT& p = trail.points[trail.NewestIndex(int32_t(i))];
      EXPECT_FLOAT_EQ(p.position.x, c.newest[i].first) << i;
      EXPECT_EQ(p.on, c.newest[i].second) << i;
    }
  }
}

TEST(TrailRing, ResetForgetsThePointsAndTheLastPosition) {
  TRAIL trail;
  Feed(trail, {{1, 0.0f}, {1, 1.0f}, {1, 2.0f}});
  trail.Reset();
  EXPECT_EQ(trail.count, 0);
  EXPECT_EQ(trail.head, 0);
  trail.Update(0.04f);  // no position handed in since: nothing
  EXPECT_EQ(trail.count, 0);
  Feed(trail, {{1, 50.0f}, {1, 51.0f}});  // measured from the first new position: no jump
  EXPECT_EQ(trail.count, 1);
  EXPECT_EQ(trail.points[trail.NewestIndex(0)].on, 1);
}

TEST(TrailRing, NewPointsTakeTheWidthOfTheirTime) {
  TRAIL trail;
  trail.SetWidth(0.3f);
  Feed(trail, {{1, 0.0f}, {1, 1.0f}});
  trail.SetWidth(0.42f);
  Feed(trail, {{1, 2.0f}});
  EXPECT_EQ(trail.points[trail.NewestIndex(0)].width, 0.42f);
  EXPECT_EQ(trail.points[trail.NewestIndex(1)].width, 0.3f);
}

class TrailDrawTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    trail_.Init(TRAIL_TRACKS);
    PRIM_BUFFER::Reset(nullptr);
  }
  void TearDown() override {
    trail_.Release();
    EffectsTest::TearDown();
  }
  // The one textured world record drawn, or null.
  static PRIM* Drawn() {
    PRIM* prim = PrimBuffer.lists[0][PRIM_WORLD_TEXTURED];
    if (prim) {
      EXPECT_EQ(prim->next, nullptr);
    }
    return prim;
  }
  static const PRIM_WORLD_UV_VERTEX& Vertex(const PRIM* prim, int i) {
    return static_cast<const PRIM_WORLD_UV_VERTEX*>(prim->vertices)[i];
  }
  // Hands a new trail the origin and then x = 1, 2, ... with the given on
  // flags (the first point is stored twice, as after any gap).
  static void Store(TRAIL& trail, const std::vector<uint8_t>& on) {
    trail.AddPoint(1, VECTOR4(0.0f, 0.0f, 0.0f));
    for (size_t i = 0; i < on.size(); ++i) {
      trail.AddPoint(on[i], VECTOR4(float(i + 1), 0.0f, 0.0f));
      trail.Update(0.04f);
    }
  }
  void Store(const std::vector<uint8_t>& on) { Store(trail_, on); }
  TRAIL trail_;
};

TEST_F(TrailDrawTest, FewerThanFourPointsDrawNothing) {
  Store({1, 1});  // three points: the first twice
  ASSERT_EQ(trail_.count, 3);
  trail_.Draw();
  EXPECT_EQ(Drawn(), nullptr);
}

TEST_F(TrailDrawTest, SegmentsFadeInBehindTheHeadAndOutToTheTail) {
  const struct {
    const char* name;
    std::vector<uint8_t> on;
    std::vector<float> alphas;  // of the drawn segments, newest first
  } cases[] = {
      {"four points: three segments fading in", {1, 1, 1}, {0.25f, 0.5f, 0.75f}},
      // Points 5, 4, 4, 3 (off), 2, 1, 1: the off point's segment is left out.
      {"a gap draws no quad for the segment it starts", {1, 1, 0, 1, 1}, {0.25f, 0.5f, 0.75f, 2.0f / 7.0f, 1.0f / 7.0f}},
      {"fifteen points", std::vector<uint8_t>(16, 1), {0.25f, 0.5f, 0.75f, 11 / 15.0f, 10 / 15.0f, 9 / 15.0f, 8 / 15.0f,
                                                      7 / 15.0f, 6 / 15.0f, 5 / 15.0f, 4 / 15.0f, 3 / 15.0f,
                                                      2 / 15.0f, 1 / 15.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PRIM_BUFFER::Reset(nullptr);
    TRAIL trail;
    trail.Init(TRAIL_TRACKS);
    Store(trail, c.on);
    trail.Draw();
    PRIM* prim = Drawn();
    ASSERT_NE(prim, nullptr);
    ASSERT_EQ(prim->vertex_count, 6 * c.alphas.size());
    for (size_t s = 0; s < c.alphas.size(); ++s) {
      const uint32_t alpha = Vertex(prim, int(6 * s)).colour >> 24;
      EXPECT_NEAR(alpha, c.alphas[s] * 255.0f, 1.0f) << "segment " << s;
      EXPECT_EQ(Vertex(prim, int(6 * s)).colour & 0xFFFFFF, 0xFFFFFFu);
    }
    EXPECT_EQ(prim->TextureIndex(), trail.sprite_bank.sprites[0].texture);
    EXPECT_FALSE(prim->Additive());
  }
}

TEST_F(TrailDrawTest, AllSegmentsInAGapDrawNothing) {
  Store({0, 0, 0, 0});
  trail_.Draw();
  EXPECT_EQ(Drawn(), nullptr);
}

TEST_F(TrailDrawTest, QuadsJoinEdgeToEdgeAcrossTheWidth) {
  trail_.SetWidth(0.5f);
  Store({1, 1, 1});  // x = 1, 1, 2, 3: the newest at 3
  trail_.Draw();
  PRIM* prim = Drawn();
  ASSERT_NE(prim, nullptr);
  // Walking back along -x, the side is (0, 0, -1) x width.
  const struct {
    int vertex;
    float x, z, u, v;
  } expected[] = {{0, 3, -0.5f, 0, 0}, {1, 3, 0.5f, 1, 0}, {2, 2, -0.5f, 0, 1},  {3, 3, 0.5f, 1, 0},
                  {4, 2, 0.5f, 1, 1},  {5, 2, -0.5f, 0, 1}, {6, 2, -0.5f, 0, 0}, {10, 1, 0.5f, 1, 1}};
  for (const auto& e : expected) {
    const PRIM_WORLD_UV_VERTEX& v = Vertex(prim, e.vertex);
    EXPECT_FLOAT_EQ(v.x, e.x) << e.vertex;
    EXPECT_FLOAT_EQ(v.z, e.z) << e.vertex;
    EXPECT_EQ(v.u, e.u) << e.vertex;
    EXPECT_EQ(v.v, e.v) << e.vertex;
  }
  // The last segment's two points are one place (the doubled first point):
  // with no direction it has no width, and its older edge closes there.
  const PRIM_WORLD_UV_VERTEX& tail = Vertex(prim, 16);
  EXPECT_FLOAT_EQ(tail.x, 1.0f);
}

TEST_F(TrailDrawTest, EachKindLoadsItsPicture) {
  namespace fs = std::filesystem;
  const struct {
    int32_t kind;
    const char* file;
  } kinds[] = {{TRAIL_BOOST_SKI, "boost.spr"}, {TRAIL_BOOST_BOARD, "boostsb.spr"}, {TRAIL_TRACKS, "trail.spr"}};
  const fs::path part = fs::path(sandbox_->folder.Path()) / "part";
  for (const auto& k : kinds) {
    // Without its own picture the kind's load fails, naming that file.
    fs::rename(part / k.file, part / "away");
    TRAIL missing;
    const std::string message = FatalMessage([&] { missing.Init(k.kind); });
    fs::rename(part / "away", part / k.file);
    EXPECT_NE(message.find(std::string("part\\") + k.file), std::string::npos) << k.kind << ": " << message;
    TRAIL trail;
    trail.Init(k.kind);
    EXPECT_GT(trail.sprite_bank.sprite_count, 0) << k.kind;
    EXPECT_EQ(trail.width, TRAIL::kDefaultWidth);
  }
  TRAIL none;
  none.Init(3);
  EXPECT_EQ(none.sprite_bank.sprite_count, 0);
  Store({1, 1, 1, 1});
  for (int i = 0; i < TRAIL::kPoints; ++i) none.points[i] = trail_.points[i];
  none.count = trail_.count;
  none.head = trail_.head;
  none.Draw();  // no picture: nothing to draw with
  EXPECT_EQ(Drawn(), nullptr);
}

}  // namespace
