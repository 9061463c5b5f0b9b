/*
 * Checks a generated level bank by rebuilding its collision triangles in world space and testing
 * the track against them. CheckCourse first checks entity names and the required top-level
 * entities. It then walks each top-level mesh, checking its polygon tree and shadow flag, and,
 * unless it is a flare, slalom gate or cable, adds its triangles with their surface kinds to a
 * GROUND_GRID. The track lines are read from their markers' position keys and probed downward
 * through that grid for height and surface, while a LINE_NEIGHBOURHOOD over the centre line tells
 * how close obstacles and trees come. Each finding is appended as text to the report's problems,
 * and most checks stop at their first failure.
 */
#include "tools/datagen/course_check.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "game/world/mesh_geom.h"
#include "tools/datagen/mesh_builder.h"

namespace {

// A collision triangle already placed in world space, with the surface kind given by its material
// and its object's name.
struct WORLD_TRIANGLE {
  VECTOR3 p[3];
  uint8_t kind;
};

// The level's triangles in world space, binned on a horizontal grid for
// vertical ray casts.
class GROUND_GRID {
 public:
  // Cell width on x and z. A triangle is listed in every cell its horizontal bounding box touches,
  // so one large triangle can sit in many cells.
  static constexpr float kCell = 20.0f;

  // Stores the triangle and records its index, not a pointer, in each covered cell, so later
  // growth of triangles_ leaves the bins valid. Example: a triangle spanning x 15 to 45 covers
  // cells 0, 1 and 2 on x.
  void Add(const WORLD_TRIANGLE& triangle) {
    const size_t index = triangles_.size();
    triangles_.push_back(triangle);
    float lo_x = 1e30f, hi_x = -1e30f, lo_z = 1e30f, hi_z = -1e30f;
    for (const VECTOR3& p : triangle.p) {
      lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
      lo_z = std::min(lo_z, p.z), hi_z = std::max(hi_z, p.z);
    }
    for (int x = Cell(lo_x); x <= Cell(hi_x); ++x)
      for (int z = Cell(lo_z); z <= Cell(hi_z); ++z) cells_[{x, z}].push_back(index);
  }

  // The first triangle below the point (highest hit under it), if any.
  const WORLD_TRIANGLE* Below(const VECTOR3& point, float* hit_y) const {
    // Only the cell holding the point's x and z is searched. That is enough because Add listed
    // each triangle in every cell its box overlaps.
    const auto found = cells_.find({Cell(point.x), Cell(point.z)});
    if (found == cells_.end()) return nullptr;
    const WORLD_TRIANGLE* best = nullptr;
    for (size_t index : found->second) {
      const WORLD_TRIANGLE& t = triangles_[index];
      float y;
      // A hit counts only at or below the point, and the highest such hit wins, so a probe above a
      // ramp finds the ramp and not the snow under it. *hit_y is read only once best is set.
      if (VerticalHit(t, point.x, point.z, &y) && y <= point.y && (!best || y > *hit_y)) {
        best = &t;
        *hit_y = y;
      }
    }
    return best;
  }

  const std::vector<WORLD_TRIANGLE>& Triangles() const { return triangles_; }

 private:
  // Uses floor rather than truncation, so negative coordinates land in negative cells: -5 gives
  // cell -1, not 0.
  static int Cell(float v) { return static_cast<int>(std::floor(v / kCell)); }

  // Solves the barycentric weights a and b of (x, z) in the triangle's horizontal projection by
  // Cramer's rule, then interpolates y with the same weights.
  static bool VerticalHit(const WORLD_TRIANGLE& t, float x, float z, float* y) {
    const float x0 = t.p[0].x, z0 = t.p[0].z;
    const float e1x = t.p[1].x - x0, e1z = t.p[1].z - z0, e2x = t.p[2].x - x0, e2z = t.p[2].z - z0;
    const float det = e1x * e2z - e2x * e1z;
    // A triangle seen edge-on from above, such as a vertical wall, has no projected area and is
    // never hit.
    if (std::fabs(det) < 1e-9f) return false;
    const float px = x - x0, pz = z - z0;
    const float a = (px * e2z - e2x * pz) / det, b = (e1x * pz - px * e1z) / det;
    // The small tolerance lets a point on an edge shared by two triangles hit one of them instead
    // of falling through the seam.
    if (a < -1e-5f || b < -1e-5f || a + b > 1.0f + 1e-5f) return false;
    *y = t.p[0].y + a * (t.p[1].y - t.p[0].y) + b * (t.p[2].y - t.p[0].y);
    return true;
  }

  std::vector<WORLD_TRIANGLE> triangles_;
  // Keyed by (cell x, cell z). Only cells that hold at least one triangle exist.
  std::map<std::pair<int, int>, std::vector<size_t>> cells_;
};

// Names are compared and reported by their first 16 characters only.
std::string EntityName(const BANK_ENTITY& entity) { return entity.name.substr(0, 16); }

// Searches only the direct children of entity 0, case-insensitively, and returns the first match.
// Deeper entities are never found.
const BANK_ENTITY* FindTopLevel(const MODEL_BANK_WRITER& bank, const std::string& name) {
  if (bank.entities.empty()) return nullptr;
  for (int32_t child : bank.entities[0].children) {
    const BANK_ENTITY& entity = bank.entities[child];
    if (strcasecmp(EntityName(entity).c_str(), name.c_str()) == 0) return &entity;
  }
  return nullptr;
}

// The points of a track line: its position keys, in key order.
std::vector<VECTOR3> LinePoints(const BANK_ENTITY& marker) {
  std::vector<VECTOR3> points;
  const BANK_TRACK* axes[3] = {nullptr, nullptr, nullptr};
  // Track kinds 0, 1 and 2 supply x, y and z. A later track of the same kind replaces an earlier
  // one, and other kinds are ignored.
  for (const BANK_TRACK& track : marker.tracks)
    if (track.kind < 3) axes[track.kind] = &track;
  if (!axes[0] || !axes[1] || !axes[2]) return points;
  // If the axes hold different key counts, the line is cut to the shortest. A missing axis gives
  // an empty line.
  const size_t count = std::min({axes[0]->keys.size(), axes[1]->keys.size(), axes[2]->keys.size()});
  for (size_t i = 0; i < count; ++i)
    points.emplace_back(axes[0]->keys[i].value, axes[1]->keys[i].value, axes[2]->keys[i].value);
  return points;
}

float HorizontalDistance(const VECTOR3& a, const VECTOR3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Horizontal distance from a point to a segment of a line.
float DistanceToSegment(const VECTOR3& a, const VECTOR3& b, const VECTOR3& p) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float length2 = dx * dx + dz * dz;
  // Projects p onto the segment and clamps the result to its ends. A zero-length segment measures
  // to a. Example: a=(0,0), b=(10,0), p=(15,3) gives t=1.5, clamped to 1, so the distance is
  // hypot(5,3), about 5.83.
  float t = length2 > 0 ? ((p.x - a.x) * dx + (p.z - a.z) * dz) / length2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(p.x - (a.x + t * dx), p.z - (a.z + t * dz));
}

// A line's segments binned on a horizontal grid, to ask whether a point
// lies within a distance of the line. Every obstacle vertex asks; a search
// of the whole line for each took most of the generator's time.
class LINE_NEIGHBOURHOOD {
 public:
  static constexpr float kCell = 16.0f;

  // Keeps a reference to the line, so the vector must outlive this object. The first pass keeps
  // the minimum and maximum cells, with columns_ and rows_ holding the maxima until they are
  // turned into counts.
  explicit LINE_NEIGHBOURHOOD(const std::vector<VECTOR3>& line) : line_(line) {
    // On an empty line the sentinels stay, cells_ stays empty, Within scans no cell and Distance
    // returns 1e30.
    if (line.empty()) return;
    for (const VECTOR3& p : line) {
      x0_ = std::min(x0_, Cell(p.x)), z0_ = std::min(z0_, Cell(p.z));
      columns_ = std::max(columns_, Cell(p.x)), rows_ = std::max(rows_, Cell(p.z));
    }
    columns_ = columns_ - x0_ + 1;
    rows_ = rows_ - z0_ + 1;
    cells_.resize(static_cast<size_t>(columns_) * rows_);
    // Segment i joins keys i and i+1 and is listed in every cell of its bounding box.
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      const int x0 = Cell(std::min(line[i].x, line[i + 1].x)), x1 = Cell(std::max(line[i].x, line[i + 1].x));
      const int z0 = Cell(std::min(line[i].z, line[i + 1].z)), z1 = Cell(std::max(line[i].z, line[i + 1].z));
      for (int x = x0; x <= x1; ++x)
        for (int z = z0; z <= z1; ++z) cells_[Index(x, z)].push_back(i);
    }
  }

  // Whether a segment of the line passes closer than `limit` to the point.
  bool Within(const VECTOR3& p, float limit) const {
    // The search box reaches limit past the point on each side and is clamped to the grid, since
    // cells outside it hold no segments.
    const int x_first = std::max(Cell(p.x - limit), x0_), x_last = std::min(Cell(p.x + limit), x0_ + columns_ - 1);
    const int z_first = std::max(Cell(p.z - limit), z0_), z_last = std::min(Cell(p.z + limit), z0_ + rows_ - 1);
    for (int x = x_first; x <= x_last; ++x)
      for (int z = z_first; z <= z_last; ++z)
        for (size_t i : cells_[Index(x, z)])
          if (DistanceToSegment(line_[i], line_[i + 1], p) < limit) return true;
    return false;
  }

  // Horizontal distance from the point to the nearest segment.
  float Distance(const VECTOR3& p) const {
    float best = 1e30f;
    // Scans every segment without the grid. CheckCourse calls it only twice.
    for (size_t i = 0; i + 1 < line_.size(); ++i) best = std::min(best, DistanceToSegment(line_[i], line_[i + 1], p));
    return best;
  }

 private:
  static int Cell(float v) { return static_cast<int>(std::floor(v / kCell)); }
  // Row-major from (x0_, z0_). Callers must pass cells inside the grid.
  size_t Index(int x, int z) const { return static_cast<size_t>(z - z0_) * columns_ + (x - x0_); }

  const std::vector<VECTOR3>& line_;
  // Sentinels so the first key sets both minimum and maximum.
  int x0_ = INT_MAX, z0_ = INT_MAX, columns_ = INT_MIN, rows_ = INT_MIN;
  std::vector<std::vector<size_t>> cells_;  // row by row from (x0_, z0_)
};

// Requires every tree polygon to be named exactly once across all nodes, the tree to match the
// mesh's triangle count, and every material and vertex index to be in range. An out-of-range index
// ends the check at once.
void CheckTree(const BANK_ENTITY& entity, const MODEL_BANK_WRITER& bank, COURSE_REPORT& report) {
  const std::string name = EntityName(entity);
  const BANK_TREE& tree = entity.tree;
  if (tree.nodes.empty()) {
    report.problems.push_back(name + ": no polygon tree");
    return;
  }
  // The number of times the nodes name each polygon.
  std::vector<int> seen(tree.polygons.size(), 0);
  for (const BANK_TREE_NODE& node : tree.nodes)
    for (uint16_t index : node.polygons) {
      if (index >= seen.size()) {
        report.problems.push_back(name + ": tree names a polygon it does not hold");
        return;
      }
      ++seen[index];
    }
  if (std::any_of(seen.begin(), seen.end(), [](int count) { return count != 1; }))
    report.problems.push_back(name + ": a polygon is not held exactly once by the tree");
  // Mesh triangles come from the index count divided by three.
  size_t mesh_triangles = entity.indices.size() / 3;
  if (mesh_triangles != tree.polygons.size()) report.problems.push_back(name + ": tree and mesh differ in size");
  for (const BANK_TREE_POLYGON& polygon : tree.polygons) {
    if (polygon.material >= bank.materials.size()) {
      report.problems.push_back(name + ": polygon material outside the bank");
      return;
    }
    for (uint16_t v : polygon.vertices)
      if (v >= tree.vertices.size()) {
        report.problems.push_back(name + ": polygon vertex outside the tree");
        return;
      }
  }
}

// Eight names are required in every mode, plus two for slalom and six for token dash. FindTopLevel
// matches them case-insensitively.
std::vector<std::string> RequiredNames(COURSE_MODE mode) {
  std::vector<std::string> names = {"StartPoint",  "TrackCentre",   "TrackLeft",     "TrackRight",
                                    "FLARERED00",  "FLAREBLUE00",   "SNOWPLOUGH00",  "SNOWMACHINE00"};
  if (mode == COURSE_MODE::kSlalom) names.insert(names.end(), {"SLALOMR00", "SLALOML00"});
  if (mode == COURSE_MODE::kTokenDash)
    names.insert(names.end(), {"TokenSpline", "TOKEN00", "TOKENEND00", "PICKUPBOOST00", "PICKUPGRIP00",
                               "PICKUPMAGNET00"});
  return names;
}

// The sky: one top-level marker (no mesh of its own, so it stays out of the
// collision mesh) with the sky flag, holding meshes that lie inside the
// fog's start distance, where the game draws them unfogged.
void CheckSky(const MODEL_BANK_WRITER& bank, const std::function<void(const std::string&)>& problem) {
  // The sky's flag is bit 16. Each vertex position must lie closer than 35 units to the sky's mesh
  // origin.
  constexpr uint32_t kSkyFlag = 1u << 16;
  constexpr float kFogStart = 35.0f;
  const BANK_ENTITY* sky = nullptr;
  // If several children carry the flag, the last one is taken.
  for (int32_t child : bank.entities[0].children)
    if (bank.entities[child].flags & kSkyFlag) sky = &bank.entities[child];
  if (!sky) {
    problem("no sky");
    return;
  }
  // Across this file type 0 is a mesh, 1 a marker and 2 a light.
  if (sky->type != 1) problem("the sky is not a marker");
  bool drawn = false;
  for (int32_t child : sky->children) {
    const BANK_ENTITY& mesh = bank.entities[child];
    if (mesh.type != 0) continue;
    drawn = true;
    if (mesh.vertex_count <= 0) continue;
    // The stride comes from the buffer size over the vertex count, and the first 12 bytes of each
    // vertex are read as a float position. Example: 240 bytes for 10 vertices gives a stride of
    // 24. A stride under 12 skips the mesh.
    const size_t stride = mesh.vertex_data.size() / static_cast<size_t>(mesh.vertex_count);
    for (size_t i = 0; stride >= 12 && i < static_cast<size_t>(mesh.vertex_count); ++i) {
      float p[3];
      std::memcpy(p, &mesh.vertex_data[i * stride], sizeof p);
      // Length is measured in the mesh's own coordinates, without its placement.
      if (Length3(VECTOR3(p[0], p[1], p[2])) >= kFogStart) {
        problem("the sky reaches into the fog");
        break;
      }
    }
  }
  if (!drawn) problem("the sky holds no mesh");
}

// The scene culls a light by its box like any entity: the course's lights
// hold, in their boxes, every triangle of the course and the air above it
// where the camera goes, so every frame of the race is lit.
void CheckLights(const MODEL_BANK_WRITER& bank, const std::vector<WORLD_TRIANGLE>& triangles,
                 const std::function<void(const std::string&)>& problem) {
  // Every vertex of every collision triangle, and the point 50 units above it, must lie inside
  // each light's box.
  constexpr float kCameraHeight = 50.0f;
  for (int32_t child : bank.entities[0].children) {
    const BANK_ENTITY& light = bank.entities[child];
    if (light.type != 2) continue;
    MATRIX to_light;
    // The box is in the light's local space, so world points go through the inverse of its
    // placement.
    EntityPlacement(light).Inverse(to_light);
    auto inside = [&](const VECTOR3& world) {
      const VECTOR3 p = TransformPoint(to_light, world);
      return p.x >= light.bounds_min.x && p.x <= light.bounds_max.x && p.y >= light.bounds_min.y &&
             p.y <= light.bounds_max.y && p.z >= light.bounds_min.z && p.z <= light.bounds_max.z;
    };
    for (const WORLD_TRIANGLE& t : triangles) {
      bool held = true;
      // Each light reports at most once, at its first failing triangle.
      for (const VECTOR3& p : t.p) held = held && inside(p) && inside(Add3(p, VECTOR3(0.0f, kCameraHeight, 0.0f)));
      if (!held) {
        problem(EntityName(light) + ": the light's box does not hold the course");
        break;
      }
    }
  }
}

// The snow receives the riders' shadows.
void CheckSnowReceivesShadows(const MODEL_BANK_WRITER& bank, const BANK_ENTITY& entity,
                              const std::function<void(const std::string&)>& problem) {
  // Bit 13 marks an entity that receives shadows. Without it, any polygon whose material name
  // starts with "SNOW" reports once.
  constexpr uint32_t kReceivesShadows = 1u << 13;
  if (entity.flags & kReceivesShadows) return;
  for (const BANK_TREE_POLYGON& polygon : entity.tree.polygons) {
    if (polygon.material < bank.materials.size() && bank.materials[polygon.material].name.rfind("SNOW", 0) == 0) {
      problem(EntityName(entity) + ": snow that receives no shadows");
      return;
    }
  }
}

}  // namespace

MATRIX EntityPlacement(const BANK_ENTITY& entity) {
  MATRIX m;
  // Kind 1 takes the stored matrix as it is. Any other kind composes rotation, scale and position.
  if (entity.transform_kind == 1) return entity.matrix;
  m.Compose(entity.rotation, entity.scale, entity.position);
  return m;
}

COURSE_REPORT CheckCourse(const MODEL_BANK_WRITER& bank, TITLE title, COURSE_MODE mode) {
  (void)title;
  COURSE_REPORT report;
  auto problem = [&](const std::string& text) { report.problems.push_back(text); };
  // Everything below treats entity 0 as the root, so an empty bank ends the check here.
  if (bank.entities.empty()) {
    problem("no entities");
    return report;
  }
  for (const BANK_ENTITY& entity : bank.entities)
    if (entity.name.size() >= 16) problem(entity.name + ": name longer than 15 characters");
  for (const std::string& name : RequiredNames(mode))
    if (!FindTopLevel(bank, name)) problem("missing " + name);
  if (mode == COURSE_MODE::kTokenDash) {
    bool points_up = false;
    for (int32_t child : bank.entities[0].children)
      points_up |= bank.entities[child].name.find("PICKUPPOINTSUP") != std::string::npos;
    if (!points_up) problem("no PICKUPPOINTSUP object");
  }

  // The collision triangles, each with its surface kind.
  GROUND_GRID grid;
  // Only type-0 children of the root are checked and collected. Nested meshes are not.
  for (int32_t child : bank.entities[0].children) {
    const BANK_ENTITY& entity = bank.entities[child];
    if (entity.type != 0) continue;
    CheckTree(entity, bank, report);
    CheckSnowReceivesShadows(bank, entity, problem);
    const std::string name = EntityName(entity);
    // Flares, slalom gates and cables still have their trees checked but add no collision
    // triangles.
    if (name.find("FLARE") != std::string::npos || name.find("SLALOM") != std::string::npos ||
        name.find("CABLE") != std::string::npos)
      continue;
    const uint8_t object_kind = ObjectKindFromName(name.c_str());
    const MATRIX placement = EntityPlacement(entity);
    for (const BANK_TREE_POLYGON& polygon : entity.tree.polygons) {
      // Polygons whose material lies outside the bank are skipped here. CheckTree has already
      // reported them.
      if (polygon.material >= bank.materials.size()) continue;
      WORLD_TRIANGLE t;
      for (int k = 0; k < 3; ++k) t.p[k] = TransformPoint(placement, entity.tree.vertices[polygon.vertices[k]]);
      t.kind = SurfaceKindFromMaterial(bank.materials[polygon.material].name.c_str(), object_kind);
      // Plain ground is reported but still added, so later probes can land on it.
      if (t.kind == SURFACE_GROUND) problem(name + ": a triangle of plain ground (kind 0)");
      grid.Add(t);
    }
  }
  // Counts only triangles added to the grid, leaving out flares, gates, cables and skipped
  // polygons.
  report.triangles = grid.Triangles().size();
  CheckLights(bank, grid.Triangles(), problem);

  const BANK_ENTITY* centre_marker = FindTopLevel(bank, "TrackCentre");
  const BANK_ENTITY* left_marker = FindTopLevel(bank, "TrackLeft");
  const BANK_ENTITY* right_marker = FindTopLevel(bank, "TrackRight");
  // Missing markers were already reported through RequiredNames. Without all three, the track
  // checks are skipped.
  if (!centre_marker || !left_marker || !right_marker) return report;
  const std::vector<VECTOR3> centre = LinePoints(*centre_marker);
  const std::vector<VECTOR3> left = LinePoints(*left_marker);
  const std::vector<VECTOR3> right = LinePoints(*right_marker);
  report.track_keys = centre.size();
  if (centre.size() < 2) {
    problem("TrackCentre has fewer than two keys");
    return report;
  }
  if (left.size() != centre.size() || right.size() != centre.size()) problem("track lines differ in key count");
  // Every track of the centre marker must have key i at time i and before and after modes of 1.
  // Each mismatching key adds the same message.
  for (const BANK_TRACK& track : centre_marker->tracks)
    for (size_t i = 0; i < track.keys.size(); ++i)
      if (track.keys[i].time != static_cast<float>(i) || track.before != 1 || track.after != 1)
        problem("TrackCentre keys are not at 0, 1, 2 ... in hold mode");

  // Each key must stand 1 to 2 units above the highest surface below it, a band that
  // kTrackLineHeight sits in, and that surface must be track or ramp. A key with nothing under it
  // fails. Each line reports only its first bad key.
  auto check_height = [&](const char* line, const std::vector<VECTOR3>& points) {
    for (size_t i = 0; i < points.size(); ++i) {
      float y = 0.0f;
      const WORLD_TRIANGLE* hit = grid.Below(points[i], &y);
      const float above = hit ? points[i].y - y : -1.0f;
      if (!hit || above < 1.0f || above > 2.0f) {
        problem(std::string(line) + " key " + std::to_string(i) + " is not 1 to 2 units above the snow");
        return;
      }
      if (hit->kind != SURFACE_TRACK && hit->kind != SURFACE_RAMP) {
        problem(std::string(line) + " key " + std::to_string(i) + " lies over an obstacle");
        return;
      }
    }
  };
  check_height("TrackCentre", centre);
  check_height("TrackLeft", left);
  check_height("TrackRight", right);

  // Length sums straight 3D distances between centre keys, so slope counts. Example: 12 across and
  // 5 down gives 13.
  for (size_t i = 0; i + 1 < centre.size(); ++i) {
    const VECTOR3 d = Sub3(centre[i + 1], centre[i]);
    report.track_length += Length3(d);
    if (Length3(d) < 10.0f) problem("TrackCentre keys " + std::to_string(i) + " and the next are under 10 apart");
  }
  // Compares only as many keys as the shortest line holds, and reports only the first bad key.
  for (size_t i = 0; i < std::min({centre.size(), left.size(), right.size()}); ++i) {
    if (HorizontalDistance(left[i], centre[i]) > 20.0f || HorizontalDistance(right[i], centre[i]) > 20.0f) {
      problem("a border lies more than 20 units from the centre at key " + std::to_string(i));
      break;
    }
  }

  // Past the finish (the centre line's last key) the snow goes on, gently,
  // for at least 100 units.
  const VECTOR3 finish = centre.back();
  // The last centre segment's direction, flattened to horizontal and made unit length.
  const VECTOR3 ahead = Unit3(VECTOR3(finish.x - centre[centre.size() - 2].x, 0.0f, finish.z - centre[centre.size() - 2].z));
  // The finish key stands kTrackLineHeight above the snow, so this estimates the snow's height at
  // the finish.
  float previous_y = finish.y - kTrackLineHeight;
  // Probes at 20, 40, 60, 80 and 100 units ahead, from 50 units up. Each must land on track
  // surface.
  for (float along = 20.0f; along <= 100.0f; along += 20.0f) {
    const VECTOR3 probe = Add3(Add3(finish, Scale3(ahead, along)), VECTOR3(0.0f, 50.0f, 0.0f));
    float y = 0.0f;
    const WORLD_TRIANGLE* hit = grid.Below(probe, &y);
    if (!hit || hit->kind != SURFACE_TRACK) {
      problem("no snow " + std::to_string(static_cast<int>(along)) + " units past the finish");
      break;
    }
    // The snow may drop at most 4 units over each 20-unit step, a slope of 0.2. Example: snow at
    // 100 and then 95 drops 5, which is reported.
    if (previous_y - y > 0.2f * 20.0f) problem("the run-out is steep " + std::to_string(static_cast<int>(along)) + " units past the finish");
    previous_y = y;
  }

  // Obstacles keep off the track: no obstacle vertex inside the borders.
  const LINE_NEIGHBOURHOOD near_centre(centre);
  // The track's half-width is the nearer of the first left and right keys to the centre line, and
  // it is used along the whole track.
  const float border = std::min(near_centre.Distance(left.front()), near_centre.Distance(right.front()));
  for (const WORLD_TRIANGLE& t : grid.Triangles()) {
    // Obstacles are the kinds numbered from SURFACE_ROCK to SURFACE_LARGE_OBSTACLE, inclusive.
    if (t.kind < SURFACE_ROCK || t.kind > SURFACE_LARGE_OBSTACLE) continue;
    bool inside = false;
    // Only vertices are tested. One vertex closer than the border is enough.
    for (const VECTOR3& p : t.p) inside |= near_centre.Within(p, border);
    if (inside) {
      problem("an obstacle triangle lies on the track");
      break;
    }
  }

  // Trees stand beyond where the chase camera reaches: it rides 5 units
  // behind the rider and may swing that far wide of a rider on a border in
  // a bend; a unit more keeps its near plane out of the branches.
  constexpr float kCameraArm = 5.0f;
  // Example: a border of 8 gives a clearance of 14.
  const float camera_clearance = border + kCameraArm + 1.0f;
  for (const WORLD_TRIANGLE& t : grid.Triangles()) {
    // Only thin obstacles are held to the wider clearance.
    if (t.kind != SURFACE_THIN_OBSTACLE) continue;
    bool near = false;
    for (const VECTOR3& p : t.p) near |= near_centre.Within(p, camera_clearance);
    if (near) {
      problem("a tree stands in the chase camera's way");
      break;
    }
  }

  CheckSky(bank, problem);

  // The start's own position is probed directly, without EntityPlacement. Any surface kind below
  // it passes.
  if (const BANK_ENTITY* start = FindTopLevel(bank, "StartPoint")) {
    float y = 0.0f;
    if (!grid.Below(start->position, &y)) problem("no snow under the start point");
  }
  // The report always returns with its counts, even when problems were found.
  return report;
}
