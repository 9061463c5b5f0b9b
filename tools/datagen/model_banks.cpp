#include "tools/datagen/model_banks.h"

#include <cmath>
#include <cstdio>

#include "tools/datagen/canvas.h"
#include "tools/datagen/mesh_builder.h"
#include "tools/datagen/surface_textures.h"

namespace {

constexpr float kPi = 3.14159265f;

BANK_MATERIAL& ColourMaterial(MODEL_BANK_WRITER& bank, const std::string& name, uint32_t colour) {
  BANK_MATERIAL& material = bank.AddMaterial(name);
  material.colour = colour;
  material.grey = 0.25f;
  return material;
}

int32_t AddChild(MODEL_BANK_WRITER& bank, int32_t parent, const std::string& name, uint32_t type) {
  const int32_t index = static_cast<int32_t>(bank.entities.size());
  bank.entities[parent].children.push_back(index);
  bank.AddEntity(name, type);
  return index;
}

int32_t AddMeshChild(MODEL_BANK_WRITER& bank, int32_t parent, const std::string& name, const MESH_BUILDER& mesh,
                     const VECTOR3& position) {
  const int32_t index = AddChild(bank, parent, name, 0);
  mesh.FillEntity(bank.entities[index], false);
  bank.entities[index].position = position;
  return index;
}

MATRIX At(const VECTOR3& position) {
  MATRIX m;
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  return m;
}

// ---- Race objects ----------------------------------------------------------

// A model bank whose root holds one named model (a marker or a mesh).
MODEL_BANK_WRITER SingleModelBank(const std::string& root_name) {
  MODEL_BANK_WRITER bank;
  bank.AddEntity(root_name + "_BANK", 1);
  return bank;
}

// A slow turn about the vertical axis, looping.
BANK_TRACK Spin(float seconds) {
  BANK_TRACK track;
  track.kind = 4;
  track.before = 0;
  track.after = 0;
  for (int i = 0; i <= 4; ++i) {
    BANK_KEY key;
    key.time = seconds * i / 4.0f;
    key.value = 2.0f * kPi * i / 4.0f;
    track.keys.push_back(key);
  }
  return track;
}

// A gate: a pole with a flag panel on the side away from where it is
// passed. In the gate's frame -z points down the track and +x to the
// skier's left; the whole gate is built at 1 / scale of its drawn size.
MODEL_BANK_WRITER GateBank(TITLE title, bool blue) {
  const float drawn_scale = title == TITLE::kKaltaro ? 1.5f : 2.5f;
  const float k = 1.0f / drawn_scale;
  MODEL_BANK_WRITER bank;
  bank.AddEntity("GATES", 1);
  const std::string name = blue ? "SLALOMBLUE" : "SLALOMRED";
  BANK_MATERIAL& flag = ColourMaterial(bank, blue ? "GATEBLUE" : "GATERED", blue ? 0xFF1E50E6 : 0xFFE61E28);
  flag.grey = 0.4f;
  ColourMaterial(bank, "GATEPOLE", 0xFFF0F0F0);
  const int32_t gate = AddChild(bank, 0, name, 1);
  bank.entities[gate].SetRows(0x10C, MATRIX());
  MESH_BUILDER pole, panel;
  pole.AddPrism(1, VECTOR3(0, 0, 0), VECTOR3(0, 1.9f * k, 0), 0.04f * k, 0.03f * k, 6, true);
  const float away = blue ? -1.0f : 1.0f;  // blue gates are passed on their left (+x)
  const VECTOR3 a(0, 1.0f * k, 0), b(away * 0.9f * k, 1.0f * k, 0), c(away * 0.9f * k, 1.75f * k, 0),
      d(0, 1.75f * k, 0);
  panel.AddFlatQuad(0, a, b, c, d);
  panel.AddFlatQuad(0, d, c, b, a);
  AddMeshChild(bank, gate, name.substr(0, 7) + "POLE", pole, VECTOR3());
  const int32_t panel_entity = AddMeshChild(bank, gate, name.substr(0, 7) + "FLAG", panel, VECTOR3());
  // The flag sways: a turn about the pole over the gates' 1.5 s loop.
  BANK_TRACK sway;
  sway.kind = 4;
  sway.before = 0;
  sway.after = 0;
  const float times[] = {0.0f, 0.75f, 1.5f}, values[] = {-0.25f, 0.25f, -0.25f};
  for (int i = 0; i < 3; ++i) {
    BANK_KEY key;
    key.time = times[i];
    key.value = values[i];
    key.interpolation = 1;
    sway.keys.push_back(key);
  }
  bank.entities[panel_entity].tracks.push_back(sway);
  return bank;
}

// A disc about an axis: two faces showing the whole picture of the face
// material (its centre at the disc's centre) and an edge band in the edge
// material.
void AddDisc(MESH_BUILDER& mesh, uint32_t face, uint32_t edge, const VECTOR3& centre, const VECTOR3& axis, float radius,
             float thickness, int sides) {
  const VECTOR3 n = Unit3(axis);
  const VECTOR3 helper = std::fabs(n.y) < 0.9f ? VECTOR3(0, 1, 0) : VECTOR3(1, 0, 0);
  const VECTOR3 e1 = Unit3(Cross3(helper, n)), e2 = Cross3(n, e1);
  for (int side = -1; side <= 1; side += 2) {
    const VECTOR3 middle = Add3(centre, Scale3(n, side * thickness * 0.5f));
    const VECTOR3 normal = Scale3(n, static_cast<float>(side));
    const uint16_t hub = mesh.AddVertex({middle, normal, 0.5f, 0.5f});
    std::vector<uint16_t> ring;
    for (int i = 0; i <= sides; ++i) {
      const float a = 6.2831853f * i / sides;
      // The picture reads the right way round from each side.
      const float c = std::cos(a), s = std::sin(a);
      ring.push_back(mesh.AddVertex({Add3(middle, Add3(Scale3(e1, radius * c), Scale3(e2, radius * s))), normal,
                                     0.5f + 0.5f * c * side, 0.5f - 0.5f * s}));
    }
    for (int i = 0; i < sides; ++i) {
      if (side > 0) mesh.AddTriangle(face, hub, ring[i], ring[i + 1]);
      else mesh.AddTriangle(face, hub, ring[i + 1], ring[i]);
    }
  }
  mesh.AddPrism(edge, Add3(centre, Scale3(n, -thickness * 0.5f)), Add3(centre, Scale3(n, thickness * 0.5f)), radius,
                radius, sides, false);
}

// ---- Pictures of the pick-ups and medals ------------------------------------

void StarPath(cairo_t* cr, double x, double y, double outer, double inner, int points) {
  for (int i = 0; i < 2 * points; ++i) {
    const double a = -kPi / 2 + kPi * i / points, r = (i % 2) ? inner : outer;
    if (i == 0) cairo_move_to(cr, x + r * std::cos(a), y + r * std::sin(a));
    else cairo_line_to(cr, x + r * std::cos(a), y + r * std::sin(a));
  }
  cairo_close_path(cr);
}

// A struck face of metal: shaded from a light above left, a raised rim, and
// a star in relief; `laurel` adds a wreath (the medals).
file_writer::TextureDesc MetalFace(RGB light, RGB dark, bool laurel) {
  const int size = 128;
  CANVAS canvas(size, size);
  cairo_t* cr = canvas.cr();
  const double c = size / 2.0;
  cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, size, size);
  cairo_pattern_add_color_stop_rgb(body, 0, std::min(1.0, light.r * 1.1), std::min(1.0, light.g * 1.1), std::min(1.0, light.b * 1.1));
  cairo_pattern_add_color_stop_rgb(body, 1, dark.r, dark.g, dark.b);
  cairo_set_source(cr, body);
  cairo_paint(cr);
  cairo_pattern_destroy(body);
  // The rim: a lit ring and its shadow.
  cairo_set_line_width(cr, 7.0);
  SetColour(cr, dark);
  cairo_arc(cr, c + 1.5, c + 1.5, c - 9, 0, 2 * kPi);
  cairo_stroke(cr);
  SetColour(cr, light);
  cairo_arc(cr, c - 1.5, c - 1.5, c - 9, 0, 2 * kPi);
  cairo_stroke(cr);
  if (laurel) {
    for (int side = -1; side <= 1; side += 2) {
      for (int i = 0; i < 6; ++i) {
        const double a = kPi / 2 + side * (0.5 + 0.33 * i);
        const double x = c + (c - 24) * std::cos(a), y = c + (c - 24) * std::sin(a);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, a + side * 0.6);
        cairo_scale(cr, 7, 3.2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
        cairo_restore(cr);
        SetColour(cr, dark, 0.9);
        cairo_fill(cr);
      }
    }
  }
  // The star: its shadow, then its face.
  StarPath(cr, c + 2, c + 2, laurel ? 30 : 38, laurel ? 13 : 16, 5);
  SetColour(cr, dark);
  cairo_fill(cr);
  StarPath(cr, c - 1, c - 1, laurel ? 30 : 38, laurel ? 13 : 16, 5);
  SetColour(cr, {std::min(1.0, light.r * 1.15), std::min(1.0, light.g * 1.15), std::min(1.0, light.b * 1.15)});
  cairo_fill(cr);
  return CanvasTexture(canvas);
}

// A pick-up's sign: a rounded tile in its colour with a white icon.
enum class ICON { kBolt, kSpikes };
file_writer::TextureDesc IconTile(RGB colour, ICON icon) {
  const int size = 64;
  CANVAS canvas(size, size);
  cairo_t* cr = canvas.cr();
  SetColour(cr, {colour.r * 0.55, colour.g * 0.55, colour.b * 0.55});
  cairo_paint(cr);
  RoundedRectangle(cr, 3, 3, size - 6, size - 6, 9);
  SetColour(cr, colour);
  cairo_fill(cr);
  SetColour(cr, {1.0, 1.0, 1.0});
  if (icon == ICON::kBolt) {
    cairo_move_to(cr, 36, 8);
    cairo_line_to(cr, 18, 36);
    cairo_line_to(cr, 31, 36);
    cairo_line_to(cr, 26, 57);
    cairo_line_to(cr, 47, 26);
    cairo_line_to(cr, 34, 26);
    cairo_close_path(cr);
    cairo_fill(cr);
  } else {
    // A boot sole with its spikes.
    RoundedRectangle(cr, 12, 14, 40, 18, 7);
    cairo_fill(cr);
    for (int i = 0; i < 5; ++i) {
      cairo_move_to(cr, 13 + i * 8, 34);
      cairo_line_to(cr, 17 + i * 8, 50);
      cairo_line_to(cr, 21 + i * 8, 34);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  }
  return CanvasTexture(canvas);
}

BANK_MATERIAL& TexturedMaterial(MODEL_BANK_WRITER& bank, const std::string& name, int texture, float glow) {
  BANK_MATERIAL& material = bank.AddMaterial(name);
  material.colour = 0xFFFFFFFF;
  material.grey = glow;
  BANK_STAGE stage;
  stage.texture = texture;
  material.stages.push_back(stage);
  return material;
}

enum class PICKUP_SHAPE { kBoost, kGrip, kMagnet, kPointsUp, kToken };

MODEL_BANK_WRITER PickupBank(PICKUP_SHAPE shape, const std::string& model) {
  MODEL_BANK_WRITER bank = SingleModelBank("PICKUP");
  MESH_BUILDER mesh;
  switch (shape) {
    case PICKUP_SHAPE::kBoost: {
      bank.textures.push_back(IconTile({0.92, 0.16, 0.10}, ICON::kBolt));
      TexturedMaterial(bank, "BOOSTSIGN", 0, 0.45f);
      mesh.AddBox(0, At(VECTOR3(0, 0.9f, 0)), VECTOR3(0.5f, 0.5f, 0.5f));
      break;
    }
    case PICKUP_SHAPE::kGrip: {
      bank.textures.push_back(IconTile({0.12, 0.66, 0.28}, ICON::kSpikes));
      TexturedMaterial(bank, "GRIPSIGN", 0, 0.45f);
      mesh.AddBox(0, At(VECTOR3(0, 0.9f, 0)), VECTOR3(0.5f, 0.5f, 0.5f));
      break;
    }
    case PICKUP_SHAPE::kMagnet: {
      ColourMaterial(bank, "MAGNETRED", 0xFFE01818).grey = 0.35f;
      ColourMaterial(bank, "MAGNETSTEEL", 0xFFE8EEF4).grey = 0.45f;
      // A horseshoe: a thick arc with steel tips.
      for (int i = 0; i <= 8; ++i) {
        const float angle = kPi * i / 8.0f;
        MATRIX m;
        m.RotationZ(angle);
        m.m[3][0] = 0.4f * std::cos(angle);
        m.m[3][1] = 1.0f + 0.4f * std::sin(angle);
        mesh.AddBox(0, m, VECTOR3(0.09f, 0.15f, 0.15f));
      }
      for (float side : {-1.0f, 1.0f}) {
        mesh.AddBox(0, At(VECTOR3(side * 0.4f, 0.85f, 0)), VECTOR3(0.15f, 0.15f, 0.15f));
        mesh.AddBox(1, At(VECTOR3(side * 0.4f, 0.6f, 0)), VECTOR3(0.15f, 0.11f, 0.16f));
      }
      break;
    }
    case PICKUP_SHAPE::kPointsUp: {
      ColourMaterial(bank, "POINTSPURPLE", 0xFFB040FF).grey = 0.35f;
      ColourMaterial(bank, "POINTSLIGHT", 0xFFE8B8FF).grey = 0.5f;
      // A cut gem: a flat crown over a deep point.
      mesh.AddPrism(1, VECTOR3(0, 1.25f, 0), VECTOR3(0, 1.5f, 0), 0.5f, 0.3f, 8, true);
      mesh.AddPrism(0, VECTOR3(0, 1.25f, 0), VECTOR3(0, 0.45f, 0), 0.5f, 0.0f, 8, false);
      break;
    }
    case PICKUP_SHAPE::kToken: {
      // A gold coin with a star struck on both faces.
      bank.textures.push_back(MetalFace({1.0, 0.84, 0.25}, {0.70, 0.48, 0.06}, false));
      TexturedMaterial(bank, "TOKENFACE", 0, 0.4f);
      ColourMaterial(bank, "TOKENGOLD", 0xFFE0A820).grey = 0.4f;
      AddDisc(mesh, 0, 1, VECTOR3(0, 0.85f, 0), VECTOR3(0, 0, 1), 0.45f, 0.1f, 16);
      break;
    }
  }
  const int32_t entity = AddMeshChild(bank, 0, model, mesh, VECTOR3());
  bank.entities[entity].tracks.push_back(Spin(2.0f));
  return bank;
}

struct MEDAL_METAL {
  RGB light, dark;
  uint32_t edge;
};

MODEL_BANK_WRITER MedalBank(TITLE title, const std::string& model, const MEDAL_METAL& metal) {
  MODEL_BANK_WRITER bank = SingleModelBank("MEDAL");
  // The menus light their models with white ambient light: the pictures
  // carry the metal's colour and shading, with no glow to wash them out.
  bank.textures.push_back(MetalFace(metal.light, metal.dark, true));
  TexturedMaterial(bank, model + "FACE", 0, 0.0f);
  ColourMaterial(bank, "RIBBON", 0xFF2040C0).grey = 0.0f;
  ColourMaterial(bank, model + "EDGE", metal.edge).grey = 0.0f;
  MESH_BUILDER mesh;
  // The medal screens turn the medal about the upright through its origin
  // and write the page's texts under it: the disc sits a little above the
  // origin, clear of them at 640 x 480.
  if (title == TITLE::kKaltaro) {
    // A disc facing the viewer (its faces along z) and a ribbon.
    const float lift = 0.15f;
    AddDisc(mesh, 0, 2, VECTOR3(0, lift, 0), VECTOR3(0, 0, -1), 0.7f, 0.14f, 28);
    mesh.AddBox(1, At(VECTOR3(0, 1.0f + lift, 0)), VECTOR3(0.22f, 0.35f, 0.02f));
  } else {
    // The second title's medal screen tips its medal up by a quarter turn
    // about x, shrinks it to an eighth and shows it 80 units away: the same
    // disc lies flat here (faces along y, the ribbon towards +z, which the
    // tip turns upwards), 128 times the size, so it looks as large.
    const float k = 128.0f, lift = 0.3f * k;
    AddDisc(mesh, 0, 2, VECTOR3(0, 0, lift), VECTOR3(0, 1, 0), 0.7f * k, 0.14f * k, 28);
    mesh.AddBox(1, At(VECTOR3(0, 0, 1.0f * k + lift)), VECTOR3(0.22f * k, 0.02f * k, 0.35f * k));
  }
  AddMeshChild(bank, 0, model, mesh, VECTOR3());
  return bank;
}

}  // namespace

std::vector<NAMED_BANK> ObjectBanks(TITLE title) {
  const bool first = title == TITLE::kKaltaro;
  std::vector<NAMED_BANK> banks;
  for (int rider = 0; rider < 5; ++rider) {
    char path[32];
    std::snprintf(path, sizeof path, first ? "ski/ski%02d.3df" : "snowbdr/sb%02d.3df", rider + 1);
    banks.push_back({path, RiderBank(title, rider), "SBDER"});
  }
  banks.push_back({"slalom/blue.3df", GateBank(title, true), "SLALOMBLUE"});
  banks.push_back({"slalom/red.3df", GateBank(title, false), "SLALOMRED"});
  const std::string boost = first ? "BOST" : "BOX01", grip = first ? "GRIP" : "BOX01";
  const std::string points = first ? "POINTSUP" : "LINE01", token = first ? "TOKEN" : "CYLINDER01";
  banks.push_back({"pickups/boost.3df", PickupBank(PICKUP_SHAPE::kBoost, boost), boost});
  banks.push_back({"pickups/grip.3df", PickupBank(PICKUP_SHAPE::kGrip, grip), grip});
  banks.push_back({"pickups/magnet.3df", PickupBank(PICKUP_SHAPE::kMagnet, "LINE01"), "LINE01"});
  banks.push_back({"pickups/pointsup.3df", PickupBank(PICKUP_SHAPE::kPointsUp, points), points});
  banks.push_back({"pickups/token.3df", PickupBank(PICKUP_SHAPE::kToken, token), token});
  banks.push_back({"medals/gold.3df", MedalBank(title, "GOLD", {{1.0, 0.82, 0.22}, {0.66, 0.44, 0.04}, 0xFFC89418}),
                   "GOLD"});
  banks.push_back({"medals/silver.3df", MedalBank(title, "SILVER", {{0.92, 0.94, 0.98}, {0.50, 0.54, 0.62}, 0xFFA8ACB8}),
                   "SILVER"});
  banks.push_back({"medals/bronze.3df", MedalBank(title, "BRONZ", {{0.86, 0.52, 0.26}, {0.44, 0.22, 0.08}, 0xFF8A4A20}),
                   "BRONZ"});
  return banks;
}
