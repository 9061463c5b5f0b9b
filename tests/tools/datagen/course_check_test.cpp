// The generator's level checks: every course of both titles passes them, and
// each check catches the fault it is there for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/world/mesh_geom.h"
#include "tools/datagen/course_bank.h"
#include "tools/datagen/course_check.h"
#include "tools/datagen/course_path.h"

namespace {

BANK_ENTITY* Find(MODEL_BANK_WRITER& bank, const std::string& name) {
  for (BANK_ENTITY& entity : bank.entities)
    if (entity.name == name) return &entity;
  return nullptr;
}

bool Mentions(const COURSE_REPORT& report, const std::string& text) {
  return std::any_of(report.problems.begin(), report.problems.end(),
                     [&](const std::string& problem) { return problem.find(text) != std::string::npos; });
}

TEST(CourseCheckTest, EveryCourseOfBothTitlesPassesAndIsAMinuteLong) {
  for (TITLE title : {TITLE::kKaltaro, TITLE::kPellorin}) {
    for (int course = 0; course < 3; ++course) {
      for (COURSE_MODE mode : {COURSE_MODE::kRace, COURSE_MODE::kTokenDash, COURSE_MODE::kSlalom}) {
        const MODEL_BANK_WRITER bank = CourseBank(title, course, mode);
        const COURSE_REPORT report = CheckCourse(bank, title, mode);
        EXPECT_TRUE(report.problems.empty()) << course << ModeSuffix(mode) << ": " << report.problems.front();
        // At the ground speed limit of 40 a second the run still takes over
        // a minute.
        EXPECT_GT(report.track_length, 40.0f * 60.0f * 0.85f) << course;
        EXPECT_GT(report.triangles, 5000u);
        EXPECT_LT(report.triangles, 200000u);
      }
    }
  }
}

TEST(CourseCheckTest, TheForestLinesTheRunJustBeyondTheCamerasReach) {
  // Along two thirds of each race course, each side's stretch of forest has
  // a pine whose branches come within eight units of the border (16 units
  // from the centre line); none comes within the camera's reach (the
  // checks).
  for (int course = 0; course < 3; ++course) {
    MODEL_BANK_WRITER bank = CourseBank(TITLE::kKaltaro, course, COURSE_MODE::kRace);
    const BANK_ENTITY* centre = Find(bank, "TrackCentre");
    ASSERT_NE(centre, nullptr);
    std::vector<std::pair<float, float>> line;
    for (size_t k = 0; k < centre->tracks[0].keys.size(); ++k)
      line.emplace_back(centre->tracks[0].keys[k].value, centre->tracks[2].keys[k].value);
    int stretches = 0, lined = 0;
    for (const BANK_ENTITY& entity : bank.entities) {
      if (entity.name.rfind("TREES", 0) != 0) continue;
      ++stretches;
      // The keys near the stretch: within its box and 30 units around.
      float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
      for (const VECTOR3& v : entity.tree.vertices) {
        x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), z0 = std::min(z0, v.z), z1 = std::max(z1, v.z);
      }
      std::vector<std::pair<float, float>> near;
      for (const auto& key : line)
        if (key.first > x0 - 30.0f && key.first < x1 + 30.0f && key.second > z0 - 30.0f && key.second < z1 + 30.0f)
          near.push_back(key);
      float nearest = 1e30f;
      for (const VECTOR3& v : entity.tree.vertices)
        for (const auto& key : near) nearest = std::min(nearest, std::hypot(v.x - key.first, v.z - key.second));
      lined += nearest < 24.0f;
    }
    ASSERT_GT(stretches, 50) << course;
    EXPECT_GT(lined, stretches * 2 / 3) << course;
  }
}

// The centre line of a level: its keys on the ground plane (x, z).
std::vector<std::pair<float, float>> CentreLine(MODEL_BANK_WRITER& bank) {
  std::vector<std::pair<float, float>> line;
  const BANK_ENTITY* centre = Find(bank, "TrackCentre");
  if (!centre) return line;
  for (size_t k = 0; k < centre->tracks[0].keys.size(); ++k)
    line.emplace_back(centre->tracks[0].keys[k].value, centre->tracks[2].keys[k].value);
  return line;
}

// The pines of a forest mesh, each by its axis: the points (x, z) where
// two or more tiers have their tops, one above the other.
std::vector<std::pair<float, float>> PineAxes(const BANK_ENTITY& forest) {
  std::map<std::pair<float, float>, std::set<float>> heights;
  for (const VECTOR3& v : forest.tree.vertices) heights[{v.x, v.z}].insert(v.y);
  std::vector<std::pair<float, float>> axes;
  for (const auto& [at, ys] : heights)
    if (ys.size() >= 2) axes.push_back(at);
  return axes;
}

TEST(CourseCheckTest, TheFrontRowIsADenseLineOfPines) {
  // On each race course, the pines standing within 32 units of the centre
  // line (the front row, just beyond the camera's reach) number over 11 a
  // side in each 75 units of run, on average: a close wall of trees, not
  // clumps with snow between.
  for (int course = 0; course < 3; ++course) {
    MODEL_BANK_WRITER bank = CourseBank(TITLE::kKaltaro, course, COURSE_MODE::kRace);
    const auto line = CentreLine(bank);
    ASSERT_FALSE(line.empty());
    int stretches = 0, front = 0;
    for (const BANK_ENTITY& entity : bank.entities) {
      if (entity.name.rfind("TREES", 0) != 0) continue;
      ++stretches;
      for (const auto& pine : PineAxes(entity)) {
        float nearest = 1e30f;
        for (const auto& key : line) nearest = std::min(nearest, std::hypot(pine.first - key.first, pine.second - key.second));
        front += nearest < 32.0f;
      }
    }
    ASSERT_GT(stretches, 50) << course;
    EXPECT_GT(front, stretches * 11) << course << ": " << front << " front-row pines in " << stretches << " stretches";
  }
}

TEST(CourseCheckTest, EachCheckCatchesItsFault) {
  const struct {
    const char* fault;
    std::function<void(MODEL_BANK_WRITER&)> spoil;
    const char* expected;
  } cases[] = {
      {"centre key sunk into the snow",
       [](MODEL_BANK_WRITER& bank) { Find(bank, "TrackCentre")->tracks[1].keys[40].value -= 1.0f; },
       "TrackCentre key 40 is not 1 to 2 units above the snow"},
      {"centre key floating",
       [](MODEL_BANK_WRITER& bank) { Find(bank, "TrackCentre")->tracks[1].keys[7].value += 0.6f; },
       "TrackCentre key 7 is not 1 to 2"},
      {"border far from the centre",
       [](MODEL_BANK_WRITER& bank) { Find(bank, "TrackLeft")->tracks[0].keys[30].value -= 30.0f; },
       "more than 20 units from the centre"},
      {"keys crowded together",
       [](MODEL_BANK_WRITER& bank) {
         BANK_ENTITY* centre = Find(bank, "TrackCentre");
         for (int axis : {0, 2}) centre->tracks[axis].keys[11].value = centre->tracks[axis].keys[10].value + 0.5f;
       },
       "under 10 apart"},
      {"keys not in hold mode", [](MODEL_BANK_WRITER& bank) { Find(bank, "TrackCentre")->tracks[0].after = 0; },
       "hold mode"},
      {"ground of plain kind",
       [](MODEL_BANK_WRITER& bank) {
         for (BANK_MATERIAL& material : bank.materials)
           if (material.name == "SNOWTRACK") material.name = "GROOMED";
       },
       "kind 0"},
      {"no run-out",
       [](MODEL_BANK_WRITER& bank) {
         // Take away the last terrain piece and the one before it.
         for (int k = 0; k < 2; ++k) {
           auto& children = bank.entities[0].children;
           int32_t last = -1;
           for (int32_t child : children)
             if (bank.entities[child].name.rfind("GROUND", 0) == 0) last = child;
           children.erase(std::find(children.begin(), children.end(), last));
         }
       },
       "past the finish"},
      {"boulder on the track",
       [](MODEL_BANK_WRITER& bank) {
         BANK_ENTITY* boulder = Find(bank, "BOULDER03");
         BANK_ENTITY* centre = Find(bank, "TrackCentre");
         const VECTOR3 target(centre->tracks[0].keys[60].value, 0, centre->tracks[2].keys[60].value);
         const VECTOR3 from = boulder->tree.vertices[0];
         boulder->position = VECTOR3(target.x - from.x, 0.0f, target.z - from.z);
       },
       "obstacle triangle lies on the track"},
      {"tree by the track",
       [](MODEL_BANK_WRITER& bank) {
         BANK_ENTITY* trees = Find(bank, "TREES05");
         BANK_ENTITY* centre = Find(bank, "TrackCentre");
         const VECTOR3 target(centre->tracks[0].keys[60].value, 0, centre->tracks[2].keys[60].value);
         const VECTOR3 from = trees->tree.vertices[0];
         trees->position = VECTOR3(target.x - from.x + 18.0f, 0.0f, target.z - from.z);
       },
       "chase camera's way"},
      {"polygon twice in the tree",
       [](MODEL_BANK_WRITER& bank) { Find(bank, "GROUND02")->tree.nodes[0].polygons[5] = 4; },
       "GROUND02: a polygon is not held exactly once"},
      {"material outside the bank",
       [](MODEL_BANK_WRITER& bank) { Find(bank, "TREES02")->tree.polygons[3].material = 60; },
       "material outside the bank"},
      {"no start point", [](MODEL_BANK_WRITER& bank) { Find(bank, "StartPoint")->name = "Begin"; }, "missing StartPoint"},
      {"name too long", [](MODEL_BANK_WRITER& bank) { Find(bank, "FLARERED03")->name = "FLARERED03LONGER"; },
       "longer than 15"},
      {"sun's box a point",
       [](MODEL_BANK_WRITER& bank) { Find(bank, "FDIRECT01")->SetBox(VECTOR3(), VECTOR3()); },
       "FDIRECT01: the light's box does not hold the course"},
      {"sun's box short of the far end",
       [](MODEL_BANK_WRITER& bank) {
         Find(bank, "FDIRECT01")->SetBox(VECTOR3(-1500, -1500, -1500), VECTOR3(1500, 1500, 1500));
       },
       "FDIRECT01: the light's box does not hold the course"},
      {"snow without shadows", [](MODEL_BANK_WRITER& bank) { Find(bank, "GROUND03")->flags &= ~(1u << 13); },
       "GROUND03: snow that receives no shadows"},
      {"no sky", [](MODEL_BANK_WRITER& bank) { Find(bank, "SKY")->flags = 0; }, "no sky"},
      {"sky as a mesh", [](MODEL_BANK_WRITER& bank) { Find(bank, "SKY")->type = 0; }, "the sky is not a marker"},
      {"sky out in the fog",
       [](MODEL_BANK_WRITER& bank) {
         // The tenth vertex twice as far out.
         BANK_ENTITY* dome = Find(bank, "SKYDOME");
         const size_t stride = dome->vertex_data.size() / static_cast<size_t>(dome->vertex_count);
         for (int axis = 0; axis < 3; ++axis) {
           float value;
           std::memcpy(&value, &dome->vertex_data[10 * stride + 4 * axis], 4);
           value *= 2.0f;
           std::memcpy(&dome->vertex_data[10 * stride + 4 * axis], &value, 4);
         }
       },
       "the sky reaches into the fog"},
  };
  const MODEL_BANK_WRITER pristine = CourseBank(TITLE::kKaltaro, 0, COURSE_MODE::kRace);
  for (const auto& c : cases) {
    MODEL_BANK_WRITER bank = pristine;
    c.spoil(bank);
    const COURSE_REPORT report = CheckCourse(bank, TITLE::kKaltaro, COURSE_MODE::kRace);
    EXPECT_TRUE(Mentions(report, c.expected)) << c.fault << ": "
                                              << (report.problems.empty() ? "no problem found" : report.problems.front());
  }
}

TEST(CourseCheckTest, ModeObjectsAreRequiredOnlyInTheirMode) {
  MODEL_BANK_WRITER slalom = CourseBank(TITLE::kPellorin, 1, COURSE_MODE::kSlalom);
  Find(slalom, "SLALOML00")->name = "GATE00";
  EXPECT_TRUE(Mentions(CheckCourse(slalom, TITLE::kPellorin, COURSE_MODE::kSlalom), "missing SLALOML00"));
  MODEL_BANK_WRITER tokens = CourseBank(TITLE::kKaltaro, 2, COURSE_MODE::kTokenDash);
  for (BANK_ENTITY& entity : tokens.entities)
    if (entity.name.find("PICKUPPOINTSUP") == 0) entity.name = "PICKUPSCORE";
  EXPECT_TRUE(Mentions(CheckCourse(tokens, TITLE::kKaltaro, COURSE_MODE::kTokenDash), "PICKUPPOINTSUP"));
  EXPECT_TRUE(CheckCourse(CourseBank(TITLE::kKaltaro, 2, COURSE_MODE::kRace), TITLE::kKaltaro, COURSE_MODE::kRace)
                  .problems.empty());
}

// The gates stand where the pass rule makes the rider weave: a kind-0
// (blue) gate is passed on its left and stands left of the centre line, a
// red one the other way round, in both titles, although the titles name
// them differently.
TEST(CourseCheckTest, BlueGatesStandLeftOfTheLineAndRedGatesRight) {
  for (TITLE title : {TITLE::kKaltaro, TITLE::kPellorin}) {
    MODEL_BANK_WRITER bank = CourseBank(title, 0, COURSE_MODE::kSlalom);
    const COURSE_PATH path(CourseShape(0));
    const std::string blue = title == TITLE::kKaltaro ? "SLALOMR" : "SLALOML";
    const std::string red = title == TITLE::kKaltaro ? "SLALOML" : "SLALOMR";
    int blue_count = 0, red_count = 0;
    for (const BANK_ENTITY& entity : bank.entities) {
      const bool is_blue = entity.name.rfind(blue, 0) == 0, is_red = entity.name.rfind(red, 0) == 0;
      if (!is_blue && !is_red) continue;
      // Offset across the run at the nearest station.
      float best = 1e30f, side = 0.0f;
      for (int i = 0; i < path.StationCount(); ++i) {
        const VECTOR3 c = path.Station(i);
        const float dx = entity.position.x - c.x, dz = entity.position.z - c.z;
        if (dx * dx + dz * dz < best) {
          best = dx * dx + dz * dz;
          const VECTOR3 left = path.Left(i * COURSE_PATH::kStep);
          side = dx * left.x + dz * left.z;
        }
      }
      if (is_blue) {
        EXPECT_GT(side, 0.5f) << entity.name;
        ++blue_count;
      } else {
        EXPECT_LT(side, -0.5f) << entity.name;
        ++red_count;
      }
    }
    EXPECT_GT(blue_count, 10);
    EXPECT_GT(red_count, 10);
  }
}

}  // namespace
