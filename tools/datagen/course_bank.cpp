#include "tools/datagen/course_bank.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <stdexcept>

#include "tools/datagen/course_light.h"
#include "tools/datagen/mesh_builder.h"
#include "tools/datagen/sky_dome.h"
#include "tools/datagen/surface_textures.h"

namespace {

// The entity flag that makes the scene's instance of a mesh receive shadows.
constexpr uint32_t kReceivesShadows = 1u << 13;

// Materials of a level bank, by bank-relative index. Their names decide the
// collision surface of every triangle: the snow and the track are track
// surface, the ramps jump ramps; the obstacles take their kind from their
// object's name (boulders, trees, fences, snow vehicles).
enum LEVEL_MATERIAL : uint32_t {
  kSnowField, kSnowTrack, kJumpRamp, kStone, kBark, kPineBranch, kFenceWood, kPloughPaint, kMachineGrey, kSky,
  kCapSnow, kTyreBlack, kCabGlass, kBeacon, kGunYellow, kMaterialCount
};

struct MATERIAL_SPEC {
  const char* name;
  int texture;  // bank-relative, -1: colour only
  uint32_t colour;
  float glow;   // emissive grey; < 0: the course's snow glow
  uint32_t flags;
};

const MATERIAL_SPEC kMaterials[kMaterialCount] = {
    {"SNOWFIELD", 0, 0xFFFFFFFF, -1.0f, 0},   {"SNOWTRACK", 1, 0xFFFFFFFF, -1.0f, 0},
    {"JUMPRAMP", 2, 0xFFFFFFFF, -1.0f, 0},    {"STONE", 3, 0xFFFFFFFF, 0.3f, 0},
    {"BARK", 4, 0xFFFFFFFF, 0.3f, 0},         {"PINEBRANCH", 5, 0xFFFFFFFF, 0.32f, 0},
    {"FENCEWOOD", 6, 0xFFFFFFFF, 0.3f, 0},    {"PLOUGHPAINT", -1, 0xFFE8701C, 0.3f, 0},
    {"MACHINEGREY", -1, 0xFF7A8696, 0.3f, 0},
    // The sky is its own light: full emissive, seen from inside.
    {"SKY", 7, 0xFFFFFFFF, 1.0f, 1},
    // Snow lying on obstacles: the powder's picture, but a name that leaves
    // the triangle the obstacle's kind.
    {"CAPWHITE", 0, 0xFFFFFFFF, -1.0f, 0},
    {"TYREBLACK", -1, 0xFF24262C, 0.1f, 0},   {"CABGLASS", -1, 0xFF34506E, 0.25f, 0},
    {"BEACONAMBER", -1, 0xFFFFB020, 0.8f, 0},  {"GUNYELLOW", -1, 0xFFF2C21E, 0.3f, 0},
};

const SURFACE_TEXTURE kTextures[] = {SURFACE_TEXTURE::kSnow, SURFACE_TEXTURE::kTrackMarks, SURFACE_TEXTURE::kRamp,
                                     SURFACE_TEXTURE::kRock, SURFACE_TEXTURE::kBark,       SURFACE_TEXTURE::kPine,
                                     SURFACE_TEXTURE::kFence};

std::string Numbered(const char* stem, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%02d", stem, number);
  return name;
}

// The sky picture of a course, painted once for its three levels (which
// are built at the same time).
const file_writer::TextureDesc& CourseSky(int course) {
  static std::once_flag painted[3];
  static file_writer::TextureDesc skies[3];
  const int k = ((course % 3) + 3) % 3;
  std::call_once(painted[k], [k] { skies[k] = SkyTexture(CourseLight(k), 7u + 13u * static_cast<uint32_t>(k)); });
  return skies[k];
}

// A small deterministic generator for placing scenery.
class SCATTER {
 public:
  explicit SCATTER(uint32_t seed) : state_(seed * 747796405u + 2891336453u) {}
  float Next() {
    state_ = state_ * 747796405u + 2891336453u;
    uint32_t word = ((state_ >> ((state_ >> 28u) + 4u)) ^ state_) * 277803737u;
    word = (word >> 22u) ^ word;
    return static_cast<float>(word % 1000000u) / 1000000.0f;
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }

 private:
  uint32_t state_;
};

class LEVEL_BUILDER {
 public:
  LEVEL_BUILDER(TITLE title, int course, COURSE_MODE mode)
      : title_(title),
        course_(course),
        mode_(mode),
        path_(CourseShape(course)),
        scatter_(101 + course * 7),
        light_(CourseLight(course)) {
    if (path_.SmallestRadius() < COURSE_PATH::kHalfWidth + 5.0f) throw std::runtime_error("course bends too tightly");
  }

  MODEL_BANK_WRITER Build() {
    bank_.AddEntity("LEVEL", 1);
    for (SURFACE_TEXTURE kind : kTextures) bank_.textures.push_back(SurfaceTexture(kind));
    // The sky's picture is painted once for the course's three levels, on
    // a thread of its own while the level is built; its place is kept.
    const int course = course_;
    auto sky = std::async(std::launch::async, [course] { return &CourseSky(course); });
    const size_t sky_texture = bank_.textures.size();
    bank_.textures.emplace_back();
    for (const MATERIAL_SPEC& spec : kMaterials) {
      BANK_MATERIAL& material = bank_.AddMaterial(spec.name);
      material.colour = spec.colour;
      material.grey = spec.glow < 0.0f ? light_.snow_glow : spec.glow;
      material.flags = spec.flags;
      if (spec.texture >= 0) {
        BANK_STAGE stage;
        stage.texture = spec.texture;
        material.stages.push_back(stage);
      }
    }
    bank_.scene_colour = 0xFFE6E6E6;
    AddSky();
    AddLight();
    AddTerrain();
    AddRamps();
    AddTrees();
    AddBoulders();
    AddFences();
    AddVehicles();
    AddTrackLines();
    AddFlares();
    if (mode_ == COURSE_MODE::kSlalom) AddGates();
    if (mode_ == COURSE_MODE::kTokenDash) AddTokens();
    bank_.textures[sky_texture] = *sky.get();
    return std::move(bank_);
  }

 private:
  BANK_ENTITY& AddTopLevel(const std::string& name, uint32_t type) {
    const int32_t index = static_cast<int32_t>(bank_.entities.size());
    bank_.entities[0].children.push_back(index);
    return bank_.AddEntity(name, type);
  }

  // Adds the mesh as a top-level object (the caller skips empty meshes
  // when it needs the entity).
  BANK_ENTITY* AddMesh(const std::string& name, const MESH_BUILDER& mesh) {
    if (mesh.Empty()) return nullptr;
    BANK_ENTITY& entity = AddTopLevel(name, 0);
    mesh.FillEntity(entity, true);
    return &entity;
  }

  BANK_ENTITY& AddMarker(const std::string& name, const VECTOR3& position) {
    BANK_ENTITY& marker = AddTopLevel(name, 1);
    marker.position = position;
    marker.SetRows(0x10C, MATRIX());
    return marker;
  }

  // The sky: a marker that the scene makes a sky instance (it follows the
  // camera and is drawn first, behind everything), holding the dome. Being
  // no mesh itself, it stays out of the collision mesh.
  void AddSky() {
    constexpr uint32_t kSkyFlag = 1u << 16;
    const int32_t sky = static_cast<int32_t>(bank_.entities.size());
    AddMarker("SKY", VECTOR3(0.0f, 0.0f, 0.0f)).flags |= kSkyFlag;
    const int32_t dome = static_cast<int32_t>(bank_.entities.size());
    bank_.entities[sky].children.push_back(dome);
    SkyDome(kSky).FillEntity(bank_.AddEntity("SKYDOME", 0), false);
  }

  // The sun of the course's light; its strength brings level snow, with the
  // snow's own glow, to full white, so slopes turned from the sun shade
  // softly.
  void AddLight() {
    BANK_ENTITY& light = AddTopLevel("FDIRECT01", 2);
    light.rotation = VECTOR3(light_.sun_pitch, light_.sun_yaw, 0.0f);
    light.SetU32(0x108, 0);
    const float strength =
        std::clamp((1.08f - light_.snow_glow - 0.125f) / std::max(std::sin(light_.sun_pitch), 0.35f), 0.35f, 1.0f);
    light.SetF32(0x10C, strength * static_cast<float>(light_.sun.r))
        .SetF32(0x110, strength * static_cast<float>(light_.sun.g))
        .SetF32(0x114, strength * static_cast<float>(light_.sun.b));
    light.SetF32(0x118, 1000.0f);
    light.SetF32(0x134, 1.0f);
    // The scene culls a light by its box like any entity. The sun lights
    // the whole course, so its box is a cube about its origin that holds
    // every point of the course and the camera's height above it, whatever
    // the sun's rotation: the camera is always inside it.
    const float reach = CourseReach() + kCameraMargin;
    light.SetBox(VECTOR3(-reach, -reach, -reach), VECTOR3(reach, reach, reach));
    light.centre = VECTOR3();
    light.radius = reach * std::sqrt(3.0f);
  }

  // How far the course's ground reaches from the origin.
  float CourseReach() const {
    float reach = 0.0f;
    for (int i = 0; i < path_.StationCount(); ++i)
      for (float u : {-COURSE_PATH::kHalfWidth, COURSE_PATH::kHalfWidth})
        reach = std::max(reach, Length3(path_.Ground(i * COURSE_PATH::kStep, u)));
    return reach;
  }
  static constexpr float kCameraMargin = 200.0f;
  static constexpr float kGateOffset = 1.0f;     // of a gate from the centre line
  static constexpr float kRampSpacing = 380.0f;  // course length per jump ramp
  static constexpr float kRampOffset = 3.0f;     // of a ramp's middle from the centre line, outward
  static constexpr float kSlalomRampOffset = 8.0f;
  static constexpr float kSlopeRelief = 1.2f;  // how much steeper the lit valley sides look

  // The snow's normal at a point, from the neighbouring points across and
  // along.
  VECTOR3 GroundNormal(float s, float u) const {
    const float du = 3.0f;
    const VECTOR3 across = Sub3(path_.Ground(s, u + du), path_.Ground(s, u - du));
    const VECTOR3 along = Sub3(path_.Ground(s + COURSE_PATH::kStep, u), path_.Ground(s - COURSE_PATH::kStep, u));
    const VECTOR3 normal = Unit3(Cross3(across, along));
    return normal.y < 0.0f ? Scale3(normal, -1.0f) : normal;
  }

  // The valley: rows of vertices across the run at every station, shared
  // within a piece; the track between its borders wears the groomed snow.
  void AddTerrain() {
    const auto& columns = ProfileColumns();
    const int rows_per_piece = 25;
    int piece = 1;
    for (int first = 0; first < path_.StationCount() - 1; first += rows_per_piece, ++piece) {
      const int last = std::min(first + rows_per_piece, path_.StationCount() - 1);
      MESH_BUILDER mesh;
      std::vector<uint16_t> index;
      for (int i = first; i <= last; ++i) {
        for (size_t j = 0; j < columns.size(); ++j) {
          const float s = i * COURSE_PATH::kStep;
          const VECTOR3 p = path_.Ground(s, columns[j]);
          VECTOR3 normal = GroundNormal(s, columns[j]);
          // Beyond the track the valley sides and their mounds are lit as
          // if their shape, against the run's own fall, were steeper, so
          // they show it in the sun's light; the snow itself (and so the
          // ride) stays as it is.
          const float beyond =
              std::clamp((std::fabs(columns[j]) - COURSE_PATH::kTrackHalfWidth) / 10.0f, 0.0f, 1.0f);
          if (beyond > 0.0f) {
            const VECTOR3 run = GroundNormal(s, 0.0f);
            normal = Unit3(Add3(run, Scale3(Sub3(normal, run), 1.0f + kSlopeRelief * beyond)));
          }
          index.push_back(mesh.AddVertex({p, normal, columns[j] / 10.0f, s / 10.0f}));
        }
      }
      const size_t width = columns.size();
      for (int i = 0; i < last - first; ++i) {
        for (size_t j = 0; j + 1 < width; ++j) {
          const bool on_track = std::fabs(columns[j]) <= COURSE_PATH::kTrackHalfWidth &&
                                std::fabs(columns[j + 1]) <= COURSE_PATH::kTrackHalfWidth;
          const uint32_t material = on_track ? kSnowTrack : kSnowField;
          const uint16_t a = index[i * width + j], b = index[i * width + j + 1];
          const uint16_t c = index[(i + 1) * width + j + 1], d = index[(i + 1) * width + j];
          mesh.AddTriangle(material, a, b, c);
          mesh.AddTriangle(material, a, c, d);
        }
      }
      // The snow receives the shadows of the riders on it.
      if (BANK_ENTITY* ground = AddMesh(Numbered("GROUND", piece), mesh)) ground->flags |= kReceivesShadows;
    }
  }

  // Jump ramps sit between two keys of the track lines: a kicker that
  // curves up to its lip, with a drop behind. The ramp's picture runs from
  // the foot (v = 1) to the lip (v = 0), where its warning line is. Each
  // stands where a bend is sharpest, across the centre line and reaching
  // into the outer half of the track: a rider who holds the middle or does
  // not steer (and drifts out) jumps it, while the racing line keeps inside
  // and passes it (a jump slows a racer: the air caps the speed). A slalom
  // keeps its ramps in the outer half, clear of the gates' weave.
  void AddRamps() {
    const float length = 11.0f, lip = 2.1f, half_width = 4.5f;
    const int count = static_cast<int>(path_.Shape().finish / kRampSpacing);
    for (int k = 0; k < count; ++k) {
      const float nominal = path_.Shape().finish * (k + 1) / (count + 1);
      float sharpest = nominal;
      for (float s = nominal - kRampSpacing * 0.4f; s <= nominal + kRampSpacing * 0.4f; s += kTrackKeySpacing)
        if (std::fabs(path_.Turn(s)) > std::fabs(path_.Turn(sharpest))) sharpest = s;
      const float key = std::round(sharpest / kTrackKeySpacing) * kTrackKeySpacing;
      const float outward = mode_ == COURSE_MODE::kSlalom ? kSlalomRampOffset : kRampOffset;
      const float s0 = key + 1.5f, offset = path_.Turn(key) > 0.0f ? outward : -outward;
      ramps_.push_back(s0);
      MESH_BUILDER mesh;
      const int steps = 6;
      auto rise = [&](int i) { return lip * std::pow(static_cast<float>(i) / steps, 1.7f); };
      auto top = [&](int i, float side) {
        return Add3(path_.Ground(s0 + length * i / steps, offset + side * half_width), VECTOR3(0, rise(i), 0));
      };
      auto foot = [&](int i, float side) { return path_.Ground(s0 + length * i / steps, offset + side * half_width); };
      for (int i = 0; i < steps; ++i) {
        const float v0 = 1.0f - static_cast<float>(i) / steps, v1 = 1.0f - static_cast<float>(i + 1) / steps;
        // Corners in the order that faces up (right, left, then on up).
        const VECTOR3 surface[2][3] = {{top(i, -1.0f), top(i, 1.0f), top(i + 1, 1.0f)},
                                       {top(i, -1.0f), top(i + 1, 1.0f), top(i + 1, -1.0f)}};
        const float surface_uv[2][3][2] = {{{1.0f, v0}, {0.0f, v0}, {0.0f, v1}}, {{1.0f, v0}, {0.0f, v1}, {1.0f, v1}}};
        for (int t = 0; t < 2; ++t) mesh.AddFlatTriangle(kJumpRamp, surface[t], surface_uv[t]);
        // Sides down to the snow.
        if (i > 0) {
          mesh.AddFlatQuad(kJumpRamp, foot(i, 1.0f), foot(i + 1, 1.0f), top(i + 1, 1.0f), top(i, 1.0f), 1.0f, 0.2f);
          mesh.AddFlatQuad(kJumpRamp, foot(i + 1, -1.0f), foot(i, -1.0f), top(i, -1.0f), top(i + 1, -1.0f), 1.0f, 0.2f);
        }
      }
      mesh.AddFlatQuad(kJumpRamp, foot(steps, 1.0f), foot(steps, -1.0f), top(steps, -1.0f), top(steps, 1.0f), 1.0f, 0.2f);
      AddMesh(Numbered("JUMP", k + 1), mesh);
    }
  }

  // How finely a pine is built: the tall ones of the front row, seen close,
  // in full detail, the middling ones with a tier fewer; the rows behind,
  // seen through the fog, without trunks, the farthest with two tiers of
  // four sides (the sizes and counts of each row keep a race frame's
  // triangles near those of the sparser forest this one replaced).
  struct PINE_DETAIL {
    int tiers, sides, trunk_sides;
  };
  static constexpr PINE_DETAIL kFrontPine{4, 6, 3}, kMiddlePine{3, 6, 3}, kBackPine{3, 6, 0}, kFarPine{2, 4, 0};
  // The pine picture holds three kinds of needle side by side; a tree
  // takes one, so the forest varies in colour at no extra cost.
  static constexpr int kPineKinds = 3;
  // How far a pine's widest branches reach from its trunk, for its height
  // (the broadest kind), and how near the centre line they may come.
  static constexpr float kPineReach = 0.45f;
  static constexpr float kForestClearance = 21.5f;
  static constexpr float kSmallPine = 8.0f;  // tall
  static constexpr float kTallPine = 11.0f;

  // A pine: a trunk and tiers of drooping, ragged branches, each tier
  // snow-laden on its upper half (the branch texture's top is snow).
  static void AddPine(MESH_BUILDER& mesh, const VECTOR3& base, float height, uint32_t seed, PINE_DETAIL detail) {
    const VECTOR3 up(0.0f, 1.0f, 0.0f);
    // The trunk shows only below the lowest tier, on the taller pines of
    // the front row; the rows behind and the small pines stand with their
    // lowest branches on the snow.
    if (detail.trunk_sides > 0) AddTrunk(mesh, base, height, detail.trunk_sides);
    const int tiers = detail.tiers, sides = detail.sides;
    // The needle kind's third of the picture, a little inside its edges.
    const float kind = static_cast<float>(seed % kPineKinds);
    auto u_of = [kind](float u) { return (kind + 0.06f + 0.88f * u) / kPineKinds; };
    // Slim spruces and broad firs.
    const float girth = 0.82f + 0.05f * static_cast<float>((seed / 3u) % 7u);
    // From the top tier down: each tier's skirt hides the top of the one
    // below, whose hidden part the depth test then skips unshaded.
    for (int t = tiers - 1; t >= 0; --t) {
      const float f = static_cast<float>(t) / tiers;
      // Tiers overlap less the more of them there are; the topmost reaches
      // the tree's top.
      const float bottom = height * (0.16f + 0.72f * f);
      const float top = t + 1 == tiers ? height : bottom + height * (0.5f - 0.28f * f) * 4.0f / (tiers + 1);
      const float radius = girth * height * (0.36f - 0.27f * f) * (0.9f + 0.02f * static_cast<float>(seed % 11));
      const VECTOR3 apex = Add3(base, Scale3(up, std::min(top, height)));
      const float twist = 0.7f * t + 0.37f * static_cast<float>(seed % 7);
      // The tier's faces share its apex and rim: a tier costs the vertex
      // stage sides + 1 vertices, not three a face. The apex faces up, so
      // the snow on top is lit; each rim vertex faces out along the cone.
      const uint16_t top_vertex = mesh.AddVertex({apex, up, u_of(0.5f), 0.0f});
      std::vector<uint16_t> rim(sides);
      for (int i = 0; i < sides; ++i) {
        // Branch tips stick out and droop; between them the rim tucks in.
        const float angle = twist + 6.2831853f * i / sides;
        const float reach = radius * ((i % 2) ? 0.72f : 1.0f) * (0.92f + 0.08f * f);
        const float droop = (i % 2) ? 0.0f : -0.06f * height;
        const VECTOR3 outward(std::cos(angle), 0.0f, std::sin(angle));
        const VECTOR3 at = Add3(base, Add3(Scale3(outward, reach), VECTOR3(0.0f, bottom + droop, 0.0f)));
        const VECTOR3 normal = Unit3(Add3(Scale3(outward, apex.y - at.y), Scale3(up, reach)));
        // Tips and tucks take the picture's two edges, so each face spans
        // it once (mirrored on every other face).
        rim[i] = mesh.AddVertex({at, normal, u_of((i % 2) ? 1.0f : 0.0f), static_cast<float>(kPineNeedlesFoot)});
      }
      // One face from each pair of neighbouring rim vertices to the apex,
      // the picture laid over it from needles at the rim to snow at the top.
      for (int i = 0; i < sides; ++i) mesh.AddTriangle(kPineBranch, rim[i], top_vertex, rim[(i + 1) % sides]);
    }
  }

  // A pine's trunk: a tapered prism up into its lowest tier, its bark from
  // the strip along the foot of the pine's own picture, so that the whole
  // pine is one material.
  static void AddTrunk(MESH_BUILDER& mesh, const VECTOR3& base, float height, int sides) {
    const VECTOR3 top = Add3(base, VECTOR3(0.0f, height * 0.35f, 0.0f));
    const float bark_top = static_cast<float>(kPineBarkTop) + 0.02f, bark_foot = 0.98f;
    std::vector<uint16_t> low(sides + 1), high(sides + 1);
    for (int i = 0; i <= sides; ++i) {
      const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(sides);
      const VECTOR3 outward(std::cos(angle), 0.0f, std::sin(angle));
      const float u = static_cast<float>(i) / static_cast<float>(sides);
      low[i] = mesh.AddVertex({Add3(base, Scale3(outward, 0.07f * height)), outward, u, bark_foot});
      high[i] = mesh.AddVertex({Add3(top, Scale3(outward, 0.04f * height)), outward, u, bark_top});
    }
    for (int i = 0; i < sides; ++i) {
      mesh.AddTriangle(kPineBranch, low[i], high[i], high[i + 1]);
      mesh.AddTriangle(kPineBranch, low[i], high[i + 1], low[i + 1]);
    }
  }

  // The machines parked beside the track (along, across): the forest keeps
  // clear of them.
  std::vector<std::pair<float, float>> ParkedMachines() const {
    std::vector<std::pair<float, float>> parked;
    for (int k = 0; k < 3; ++k) parked.emplace_back(PloughAlong(k), PloughAcross(k));
    for (int k = 0; k < 4; ++k) parked.emplace_back(SnowMachineAlong(k), SnowMachineAcross(k));
    return parked;
  }
  float PloughAlong(int k) const { return path_.Shape().finish * (0.2f + 0.3f * k); }
  static float PloughAcross(int k) { return (k % 2 ? -1.0f : 1.0f) * 27.0f; }
  float SnowMachineAlong(int k) const { return path_.Shape().finish * (0.1f + 0.22f * k); }
  static float SnowMachineAcross(int k) { return (k % 2 ? 1.0f : -1.0f) * 24.0f; }

  // How near the centre line a pine's branches may come at s on a side.
  // Beyond the camera's reach behind a rider on the border; and on the
  // outside of a bend farther, where a rider who runs straight on instead
  // of turning (and the camera behind) drifts off the track: as far as a
  // straight run from a stretch back would leave the run there, and more.
  float ForestClearance(float s, float side) const {
    constexpr float kRunOn = 100.0f, kMargin = 14.0f, kFarthest = 38.0f;
    const float from = std::max(s - kRunOn, 0.0f);
    const VECTOR3 straight = Add3(path_.Centre(from), Scale3(path_.Forward(from), s - from));
    const float drift = side * Dot3(Sub3(straight, path_.Centre(s)), path_.Left(s));
    return std::clamp(drift + kMargin, kForestClearance, kFarthest);
  }

  struct PLACED_PINE {
    VECTOR3 base;
    float height;
    uint32_t seed;
    PINE_DETAIL detail;
    float order;  // ascending: drawn first
  };
  // How far a pine at (s, u) of a stretch stands from a rider on the centre
  // line coming toward the stretch (squared).
  static float NearFirst(float start, float s, float u) {
    const float along = s - (start - 20.0f);
    return along * along + u * u;
  }

  // A forest along both sides of the run: a dense front row of pines of
  // every size lining the run just beyond its borders, their branches
  // clear of where the chase camera swings, and rows of taller ones behind
  // out to the valley's edge. One mesh per side and stretch, so the scene
  // skips the stretches out of view, and the back rows cost few triangles.
  void AddTrees() {
    const float stretch = 75.0f;
    struct ROWS {
      int count;
      float from, to;  // across the run, beyond the clearance
      float lowest, highest;
      float skew;      // > 1: more of the smaller sizes
    };
    const ROWS kRows[] = {{16, 0.0f, 27.0f, 2.5f, 16.0f, 1.6f},
                          {8, 27.0f, 41.0f, 5.0f, 20.0f, 1.0f},
                          {7, 41.0f, 56.0f, 8.0f, 22.0f, 1.0f}};
    const auto parked = ParkedMachines();
    // The forest draws from a generator of its own: the rocks stay where
    // they are when it changes.
    SCATTER forest(211u + 7u * static_cast<uint32_t>(course_));
    int piece = 1;
    for (float start = 0.0f; start < path_.Length(); start += stretch) {
      for (float side : {-1.0f, 1.0f}) {
        std::vector<PLACED_PINE> pines;
        int number = 0;
        for (const ROWS& row : kRows) {
          for (int i = 0; i < row.count; ++i, ++number) {
            const float s = start + forest.Range(0.0f, stretch);
            const float height = row.lowest + (row.highest - row.lowest) * std::pow(forest.Next(), row.skew);
            // The widest branches stay beyond where the chase camera swings
            // behind a rider on the border.
            const float inner = std::max(row.from, ForestClearance(s, side) + height * kPineReach);
            const float u = side * forest.Range(inner, std::max(inner, row.to));
            if (s > path_.Length() - 4.0f) continue;
            // The run-out stays open ahead of the finish.
            if (s > path_.Shape().finish - 20.0f && std::fabs(u) < 45.0f) continue;
            const float spread = height * kPineReach + 4.0f;
            if (std::any_of(parked.begin(), parked.end(), [&](const std::pair<float, float>& at) {
                  return std::fabs(at.first - s) < spread && std::fabs(at.second - u) < spread;
                }))
              continue;
            const float across = std::fabs(u);
            // The small ones, low beside the run, need no more than the
            // rows behind.
            const PINE_DETAIL detail = across < 30.0f && height > kTallPine    ? kFrontPine
                                       : across < 30.0f && height > kSmallPine ? kMiddlePine
                                       : across < 42.0f                        ? kBackPine
                                                                               : kFarPine;
            // A pine without a trunk stands lower, its lowest branches on the
            // snow.
            const float sunk = detail.trunk_sides > 0 ? 0.3f : 0.3f + 0.14f * height;
            const VECTOR3 base = Add3(path_.Ground(s, u), VECTOR3(0.0f, -sunk, 0.0f));
            pines.push_back({base, height, static_cast<uint32_t>(piece * 31 + number), detail, NearFirst(start, s, u)});
          }
        }
        // Drawn in one call in the order of its triangles, the piece puts
        // the pines a rider coming down the run sees nearest first: those
        // they hide behind them then fail the depth test before they are
        // shaded.
        std::stable_sort(pines.begin(), pines.end(),
                         [](const PLACED_PINE& a, const PLACED_PINE& b) { return a.order < b.order; });
        MESH_BUILDER mesh;
        for (const PLACED_PINE& pine : pines) AddPine(mesh, pine.base, pine.height, pine.seed, pine.detail);
        AddMesh(Numbered("TREES", piece++), mesh);
      }
    }
  }

  // Boulders with a cap of snow, some in small groups.
  void AddBoulders() {
    const float stretch = 300.0f;
    int piece = 1;
    for (float start = 60.0f; start < path_.Shape().finish; start += stretch, ++piece) {
      MESH_BUILDER mesh;
      for (int i = 0; i < 8; ++i) {
        const float s = start + scatter_.Range(0.0f, stretch);
        if (s > path_.Shape().finish) continue;
        const float side = (i % 2) ? 1.0f : -1.0f;
        const float u = side * scatter_.Range(18.5f, 40.0f);
        const float size = scatter_.Range(0.8f, 2.2f);
        const VECTOR3 centre = Add3(path_.Ground(s, u), VECTOR3(0.0f, size * 0.35f, 0.0f));
        const uint32_t seed = 7u * piece + i;
        mesh.AddLump(kStone, centre, VECTOR3(size * 1.3f, size, size * 1.1f), seed);
        mesh.AddLump(kCapSnow, Add3(centre, VECTOR3(0.0f, size * 0.62f, 0.0f)),
                     VECTOR3(size * 0.95f, size * 0.42f, size * 0.8f), seed + 1000u, MESH_BUILDER::LUMP_PART::kCap);
        if (i % 3 == 0) {
          const VECTOR3 beside = Add3(path_.Ground(s + size * 1.6f, u + side * size), VECTOR3(0.0f, size * 0.15f, 0.0f));
          mesh.AddLump(kStone, beside, VECTOR3(size * 0.7f, size * 0.5f, size * 0.6f), seed + 2000u);
        }
      }
      AddMesh(Numbered("BOULDER", piece), mesh);
    }
  }

  // Wooden fences along the outside of the bends, just beyond the borders:
  // round posts with pointed tops, each with a cap of snow, and three rails
  // of boards.
  void AddFences() {
    const float segment = 3.0f, height = 1.3f;
    int piece = 1;
    const float stretch = 240.0f;
    for (float start = 120.0f; start + 90.0f < path_.Shape().finish; start += stretch, ++piece) {
      MESH_BUILDER mesh;
      const float side = (piece % 2) ? 1.0f : -1.0f;
      const float u = side * 19.0f;
      for (float s = start; s <= start + 90.0f; s += segment) {
        const VECTOR3 a = path_.Ground(s, u);
        const VECTOR3 post_top = Add3(a, VECTOR3(0, height + 0.1f, 0));
        mesh.AddPrism(kFenceWood, Add3(a, VECTOR3(0, -0.3f, 0)), post_top, 0.1f, 0.085f, 6, false);
        mesh.AddPrism(kCapSnow, post_top, Add3(post_top, VECTOR3(0, 0.16f, 0)), 0.1f, 0.0f, 6, false);
        if (s + segment > start + 90.0f) break;
        const VECTOR3 b = path_.Ground(s + segment, u);
        // Rails as boards: the game draws fences two-sided.
        for (int rail = 0; rail < 3; ++rail) {
          const VECTOR3 low(0.0f, 0.3f + 0.42f * rail, 0.0f), high(0.0f, 0.45f + 0.42f * rail, 0.0f);
          mesh.AddFlatQuad(kFenceWood, Add3(a, low), Add3(b, low), Add3(b, high), Add3(a, high), 2.0f, 0.25f);
        }
      }
      AddMesh(Numbered("FENCE", piece), mesh);
    }
  }

  // A yaw about y whose rotation carries local +z onto the direction.
  static float YawFacing(const VECTOR3& direction) {
    const float yaw = std::atan2(direction.x, direction.z);
    MATRIX m;
    m.Rotation(0.0f, yaw, 0.0f);
    const VECTOR3 z = TransformDirection(m, VECTOR3(0.0f, 0.0f, 1.0f));
    return Dot3(z, direction) > 0.99f * Length3(direction) ? yaw : -yaw;
  }

  // A box in a frame: centre and half size in the frame's own axes.
  static void AddPart(MESH_BUILDER& mesh, uint32_t material, const MATRIX& frame, const VECTOR3& centre,
                      const VECTOR3& half) {
    MATRIX m = frame;
    const VECTOR3 at = TransformPoint(frame, centre);
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    mesh.AddBox(material, m, half);
  }

  // A piste basher: an orange body on two dark tracks, a glazed cab with a
  // beacon, and a wide grey blade in front (+z), all from the snow up.
  static void AddPlough(MESH_BUILDER& mesh, const MATRIX& frame) {
    for (float side : {-1.0f, 1.0f}) {
      AddPart(mesh, kTyreBlack, frame, VECTOR3(side * 1.15f, 0.45f, 0.0f), VECTOR3(0.4f, 0.45f, 2.1f));
      AddPart(mesh, kMachineGrey, frame, VECTOR3(side * 1.57f, 0.45f, 0.0f), VECTOR3(0.03f, 0.2f, 1.6f));
    }
    AddPart(mesh, kPloughPaint, frame, VECTOR3(0.0f, 1.2f, 0.2f), VECTOR3(1.25f, 0.45f, 2.2f));
    AddPart(mesh, kPloughPaint, frame, VECTOR3(0.0f, 2.0f, -0.6f), VECTOR3(0.95f, 0.4f, 0.85f));
    AddPart(mesh, kCabGlass, frame, VECTOR3(0.0f, 2.05f, 0.28f), VECTOR3(0.85f, 0.3f, 0.04f));
    for (float side : {-1.0f, 1.0f})
      AddPart(mesh, kCabGlass, frame, VECTOR3(side * 0.97f, 2.05f, -0.6f), VECTOR3(0.03f, 0.3f, 0.7f));
    AddPart(mesh, kPloughPaint, frame, VECTOR3(0.0f, 2.45f, -0.6f), VECTOR3(1.0f, 0.05f, 0.9f));
    const VECTOR3 beacon = TransformPoint(frame, VECTOR3(0.0f, 2.5f, -0.6f));
    mesh.AddPrism(kBeacon, beacon, Add3(beacon, VECTOR3(0.0f, 0.25f, 0.0f)), 0.13f, 0.1f, 6, true);
    // The blade: a wide curved plate in front, on two arms.
    AddPart(mesh, kMachineGrey, frame, VECTOR3(0.0f, 0.55f, 3.0f), VECTOR3(1.9f, 0.5f, 0.1f));
    AddPart(mesh, kMachineGrey, frame, VECTOR3(0.0f, 1.1f, 2.92f), VECTOR3(1.9f, 0.08f, 0.16f));
    for (float side : {-1.0f, 1.0f})
      AddPart(mesh, kTyreBlack, frame, VECTOR3(side * 0.7f, 0.8f, 2.55f), VECTOR3(0.08f, 0.08f, 0.45f));
  }

  // Snow ploughs parked beside the track and snow machines aimed at it. A
  // plough is built in its own frame and its node stands where it is parked:
  // the game places the plough (and its engine's sound) at its node.
  void AddVehicles() {
    for (int k = 0; k < 3; ++k) {
      const float s = PloughAlong(k), u = PloughAcross(k);
      MESH_BUILDER mesh;
      AddPlough(mesh, MATRIX());
      BANK_ENTITY* plough = AddMesh(Numbered("SNOWPLOUGH", k), mesh);
      plough->position = path_.Ground(s, u);
      plough->rotation = VECTOR3(0.0f, YawFacing(path_.Forward(s)), 0.0f);
    }
    for (int k = 0; k < 4; ++k) {
      AddSnowMachine(k, SnowMachineAlong(k), SnowMachineAcross(k));
    }
  }

  // A snow gun's tripod (feet on the snow 1.3 units below the hub) and its
  // yellow fan housing around the back of the barrel, at `units` to the
  // unit.
  static void AddCannonBody(MESH_BUILDER& mesh, const VECTOR3& hub, const VECTOR3& back, const VECTOR3& aim,
                            float units) {
    for (int leg = 0; leg < 3; ++leg) {
      const float angle = 0.5f + 2.0943951f * leg;
      const VECTOR3 foot = Add3(hub, Scale3(VECTOR3(std::cos(angle) * 0.9f, -1.3f, std::sin(angle) * 0.9f), units));
      mesh.AddPrism(kMachineGrey, hub, foot, 0.05f * units, 0.05f * units, 4, false);
    }
    mesh.AddPrism(kGunYellow, Add3(back, Scale3(aim, -0.35f * units)), Add3(back, Scale3(aim, 0.25f * units)),
                  0.62f * units, 0.62f * units, 10, true);
  }

  // The first title finds a machine's nozzle and aim from two vertices with
  // agreed texture coordinates; the second takes a fixed point of the
  // machine's own frame, scaled down from large model units.
  void AddSnowMachine(int number, float s, float u) {
    const VECTOR3 base = path_.Ground(s, u);
    const VECTOR3 toward = Unit3(Scale3(path_.Left(s), u > 0 ? -1.0f : 1.0f));
    const std::string name = Numbered("SNOWMACHINE", number);
    if (title_ == TITLE::kKaltaro) {
      MESH_BUILDER mesh;
      MATRIX stand;
      stand.m[3][0] = base.x;
      stand.m[3][1] = base.y + 0.6f;
      stand.m[3][2] = base.z;
      mesh.AddBox(kMachineGrey, stand, VECTOR3(0.5f, 0.6f, 0.5f));
      const VECTOR3 back = Add3(base, VECTOR3(0.0f, 1.4f, 0.0f));
      const VECTOR3 nozzle = Add3(back, Add3(Scale3(toward, 1.6f), VECTOR3(0.0f, 0.7f, 0.0f)));
      mesh.AddPrism(kMachineGrey, back, nozzle, 0.45f, 0.3f, 8, true);
      AddCannonBody(mesh, Add3(base, VECTOR3(0.0f, 1.3f, 0.0f)), back, Unit3(Sub3(nozzle, back)), 1.0f);
      // The two reference vertices: the nozzle and a point further along its
      // aim.
      const VECTOR3 aim = Add3(nozzle, Add3(toward, VECTOR3(0.0f, 0.45f, 0.0f)));
      const uint16_t a = mesh.AddVertex({nozzle, VECTOR3(0, 1, 0), 0.78125f, 0.1875f});
      const uint16_t b = mesh.AddVertex({aim, VECTOR3(0, 1, 0), 0.78125f, 0.578125f});
      const uint16_t c = mesh.AddVertex({Add3(nozzle, VECTOR3(0, 0.05f, 0)), VECTOR3(0, 1, 0), 0.0f, 0.0f});
      mesh.AddTriangle(kMachineGrey, a, b, c);
      AddMesh(name, mesh);
      return;
    }
    const float scale = 0.025f, units = 1.0f / scale;
    MESH_BUILDER mesh;
    // In the machine's frame: +z toward the track, y up, origin 1 unit above
    // the snow; the nozzle at (0, -40, 54) model units.
    MATRIX stand;
    stand.m[3][1] = -0.4f * units;
    mesh.AddBox(kMachineGrey, stand, VECTOR3(0.5f * units, 0.6f * units, 0.5f * units));
    AddCannonBody(mesh, VECTOR3(0.0f, 0.2f * units, 0.0f), VECTOR3(0.0f, 0.3f * units, 0.0f),
                  Unit3(Sub3(VECTOR3(0.0f, -40.0f, 54.0f), VECTOR3(0.0f, 0.3f * units, 0.0f))), units);
    mesh.AddPrism(kMachineGrey, VECTOR3(0.0f, 0.3f * units, 0.0f), VECTOR3(0.0f, -40.0f, 54.0f), 0.45f * units,
                  0.3f * units, 8, true);
    BANK_ENTITY& entity = AddTopLevel(name, 0);
    mesh.FillEntity(entity, true);
    entity.position = Add3(base, VECTOR3(0.0f, 1.0f, 0.0f));
    entity.rotation = VECTOR3(0.0f, YawFacing(toward), 0.0f);
    entity.scale = VECTOR3(scale, scale, scale);
  }

  // The three track lines: marker nodes whose position tracks step through
  // the line's points, one key a second of track time.
  void AddLine(const std::string& name, float u, float from, float to) {
    BANK_ENTITY& marker = AddMarker(name, path_.Ground(from, u));
    BANK_TRACK tracks[3];
    for (uint32_t kind = 0; kind < 3; ++kind) tracks[kind].kind = kind;
    int key = 0;
    for (float s = from; s <= to + 0.01f; s += kTrackKeySpacing, ++key) {
      const VECTOR3 p = Add3(path_.Ground(s, u), VECTOR3(0.0f, kTrackLineHeight, 0.0f));
      const float values[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; ++k) {
        BANK_KEY bank_key;
        bank_key.time = static_cast<float>(key);
        bank_key.value = values[k];
        tracks[k].keys.push_back(bank_key);
      }
    }
    for (const BANK_TRACK& track : tracks) marker.tracks.push_back(track);
  }

  void AddTrackLines() {
    const float finish = std::floor(path_.Shape().finish / kTrackKeySpacing) * kTrackKeySpacing;
    // The start faces down the run (the game places the rider by the
    // position alone; a camera put at the marker looks down the track).
    AddMarker("StartPoint", Add3(path_.Ground(6.0f, 0.0f), VECTOR3(0.0f, 1.0f, 0.0f))).rotation =
        VECTOR3(0.0f, YawFacing(path_.Forward(6.0f)), 0.0f);
    AddLine("TrackCentre", 0.0f, 0.0f, finish);
    AddLine("TrackLeft", 15.0f, 0.0f, finish);
    AddLine("TrackRight", -15.0f, 0.0f, finish);
  }

  // Flares mark the borders, red on the left and blue on the right.
  void AddFlares() {
    int number = 0;
    for (float s = 100.0f; s < path_.Shape().finish && number < 100; s += 180.0f, ++number) {
      AddMarker(Numbered("FLARERED", number), path_.Ground(s, 17.0f));
      AddMarker(Numbered("FLAREBLUE", number), path_.Ground(s + 30.0f, -17.0f));
    }
  }

  // Gates alternate across the centre line; each is passed on its outer
  // side, so the line weaves from one side of the track to the other and a
  // rider who holds the middle misses every gate. The titles swap which
  // name means which gate.
  void AddGates() {
    const float spacing = 65.0f;
    int blue = 0, red = 0;
    const char* blue_name = title_ == TITLE::kKaltaro ? "SLALOMR" : "SLALOML";
    const char* red_name = title_ == TITLE::kKaltaro ? "SLALOML" : "SLALOMR";
    for (float s = 120.0f; s < path_.Shape().finish - 60.0f && blue < 100 && red < 100; s += spacing) {
      // No gate beside a ramp: its passing side would run into the ramp.
      if (std::any_of(ramps_.begin(), ramps_.end(), [s](float ramp) { return std::fabs(s - ramp) < 40.0f; })) continue;
      // A blue gate stands left of the line and is passed on its left; a
      // red one stands right and is passed on its right.
      const bool is_blue = (blue + red) % 2 == 0;
      const float u = is_blue ? kGateOffset : -kGateOffset;
      BANK_ENTITY& gate = AddMarker(is_blue ? Numbered(blue_name, blue++) : Numbered(red_name, red++),
                                    path_.Ground(s, u));
      gate.rotation = VECTOR3(0.0f, YawFacing(Scale3(path_.Forward(s), -1.0f)), 0.0f);
    }
  }

  VECTOR3 TokenLinePoint(float s) const {
    // Half a unit up: the token models stand on their own feet above it.
    // The line weaves wider than a rider on the centre line can reach.
    const float u = 9.0f * std::sin(s / 26.0f);
    return Add3(path_.Ground(s, u), VECTOR3(0.0f, 0.5f, 0.0f));
  }

  // A weaving line of tokens down the track, lines of five along it, and
  // power-ups beside it.
  void AddTokens() {
    BANK_ENTITY& spline = AddMarker("TokenSpline", TokenLinePoint(0.0f));
    BANK_TRACK tracks[3];
    for (uint32_t kind = 0; kind < 3; ++kind) tracks[kind].kind = kind;
    int key = 0;
    for (float s = 0.0f; s <= path_.Shape().finish; s += kTrackKeySpacing, ++key) {
      const VECTOR3 p = TokenLinePoint(s);
      const float values[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; ++k) {
        BANK_KEY bank_key;
        bank_key.time = static_cast<float>(key);
        bank_key.value = values[k];
        tracks[k].keys.push_back(bank_key);
      }
    }
    for (const BANK_TRACK& track : tracks) spline.tracks.push_back(track);
    // Lines of five close together on the longer courses, whose default
    // tables ask for higher scores: a rider who chases the tokens reaches
    // the tables, one who keeps to the middle of the track does not.
    const float line_spacing = course_ == 0 ? 82.0f : 58.0f, line_length = course_ == 0 ? 45.0f : 36.0f;
    int number = 0;
    for (float s = 90.0f; s + 60.0f < path_.Shape().finish && number < 100; s += line_spacing, ++number) {
      AddMarker(Numbered("TOKEN", number), TokenLinePoint(s));
      AddMarker(Numbered("TOKENEND", number), TokenLinePoint(s + line_length));
    }
    const char* kinds[] = {"PICKUPBOOST", "PICKUPGRIP", "PICKUPMAGNET", "PICKUPPOINTSUP"};
    int counts[4] = {0, 0, 0, 0};
    int k = 0;
    for (float s = 160.0f; s + 80.0f < path_.Shape().finish; s += 210.0f, ++k) {
      const int kind = k % 4;
      const float u = (k % 2 ? 1.0f : -1.0f) * 9.0f;
      // The points-up name is matched as a part of the name: one digit keeps
      // it within 15 characters.
      const std::string name = kind == 3 ? std::string(kinds[kind]) + std::to_string(counts[kind]++ % 10)
                                         : Numbered(kinds[kind], counts[kind]++);
      AddMarker(name, Add3(path_.Ground(s, u), VECTOR3(0.0f, 0.5f, 0.0f)));
    }
  }

  TITLE title_;
  int course_;
  COURSE_MODE mode_;
  COURSE_PATH path_;
  SCATTER scatter_;
  const COURSE_LIGHT& light_;
  MODEL_BANK_WRITER bank_;
  std::vector<float> ramps_;  // where each ramp starts along the run
};

}  // namespace

const char* ModeSuffix(COURSE_MODE mode) {
  switch (mode) {
    case COURSE_MODE::kRace: return "sp";
    case COURSE_MODE::kTokenDash: return "to";
    case COURSE_MODE::kSlalom: return "sl";
  }
  return "sp";
}

COURSE_SHAPE CourseShape(int course) {
  COURSE_SHAPE shape;
  // The later courses are long: their default tables ask some 140 s.
  constexpr float kFinish[3] = {2100.0f, 5100.0f, 4850.0f};
  shape.finish = kFinish[std::clamp(course, 0, 2)];
  shape.slope = 0.25f + 0.03f * course;
  shape.turn_amplitude = 0.45f + 0.1f * course;
  shape.turn_period = 640.0f - 40.0f * course;
  shape.wiggle_amplitude = 0.15f + 0.03f * course;
  shape.wiggle_period = 300.0f - 20.0f * course;
  shape.phase = 0.7f * course;
  shape.seed = 17u + 31u * course;
  return shape;
}

MODEL_BANK_WRITER CourseBank(TITLE title, int course, COURSE_MODE mode) {
  return LEVEL_BUILDER(title, course, mode).Build();
}
