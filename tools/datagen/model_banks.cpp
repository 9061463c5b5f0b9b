#include "tools/datagen/model_banks.h"

#include <cmath>
#include <cstdio>

#include "tools/datagen/mesh_builder.h"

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

enum class PICKUP_SHAPE { kBoost, kGrip, kMagnet, kPointsUp, kToken };

MODEL_BANK_WRITER PickupBank(PICKUP_SHAPE shape, const std::string& model) {
  MODEL_BANK_WRITER bank = SingleModelBank("PICKUP");
  MESH_BUILDER mesh;
  switch (shape) {
    case PICKUP_SHAPE::kBoost: {
      ColourMaterial(bank, "BOOSTRED", 0xFFFF3A20).grey = 0.5f;
      ColourMaterial(bank, "BOOSTYELLOW", 0xFFFFE040).grey = 0.6f;
      mesh.AddBox(0, At(VECTOR3(0, 0.5f, 0)), VECTOR3(0.45f, 0.45f, 0.45f));
      mesh.AddPrism(1, VECTOR3(0, 1.0f, 0), VECTOR3(0, 1.5f, 0), 0.3f, 0.0f, 6, true);
      break;
    }
    case PICKUP_SHAPE::kGrip: {
      ColourMaterial(bank, "GRIPGREEN", 0xFF30D050).grey = 0.5f;
      ColourMaterial(bank, "GRIPDARK", 0xFF106020).grey = 0.3f;
      mesh.AddBox(0, At(VECTOR3(0, 0.5f, 0)), VECTOR3(0.45f, 0.45f, 0.45f));
      for (int i = -1; i <= 1; ++i) mesh.AddBox(1, At(VECTOR3(0.47f, 0.5f, i * 0.25f)), VECTOR3(0.03f, 0.4f, 0.06f));
      break;
    }
    case PICKUP_SHAPE::kMagnet: {
      ColourMaterial(bank, "MAGNETRED", 0xFFE02020).grey = 0.5f;
      ColourMaterial(bank, "MAGNETSTEEL", 0xFFD0D8E0).grey = 0.5f;
      // A horseshoe: an arc of boxes with steel tips.
      for (int i = 0; i <= 6; ++i) {
        const float angle = kPi * i / 6.0f;
        MATRIX m;
        m.RotationZ(angle);
        m.m[3][0] = 0.4f * std::cos(angle);
        m.m[3][1] = 0.9f + 0.4f * std::sin(angle);
        mesh.AddBox(0, m, VECTOR3(0.1f, 0.12f, 0.12f));
      }
      mesh.AddBox(1, At(VECTOR3(0.4f, 0.75f, 0)), VECTOR3(0.12f, 0.12f, 0.13f));
      mesh.AddBox(1, At(VECTOR3(-0.4f, 0.75f, 0)), VECTOR3(0.12f, 0.12f, 0.13f));
      break;
    }
    case PICKUP_SHAPE::kPointsUp: {
      ColourMaterial(bank, "POINTSPURPLE", 0xFFB040FF).grey = 0.6f;
      // A double pyramid (a gem).
      mesh.AddPrism(0, VECTOR3(0, 0.9f, 0), VECTOR3(0, 1.5f, 0), 0.45f, 0.0f, 6, false);
      mesh.AddPrism(0, VECTOR3(0, 0.9f, 0), VECTOR3(0, 0.3f, 0), 0.45f, 0.0f, 6, false);
      break;
    }
    case PICKUP_SHAPE::kToken: {
      ColourMaterial(bank, "TOKENGOLD", 0xFFFFC830).grey = 0.6f;
      mesh.AddPrism(0, VECTOR3(0, 0.8f, -0.06f), VECTOR3(0, 0.8f, 0.06f), 0.4f, 0.4f, 12, true);
      break;
    }
  }
  const int32_t entity = AddMeshChild(bank, 0, model, mesh, VECTOR3());
  bank.entities[entity].tracks.push_back(Spin(2.0f));
  return bank;
}

MODEL_BANK_WRITER MedalBank(TITLE title, const std::string& model, uint32_t colour) {
  MODEL_BANK_WRITER bank = SingleModelBank("MEDAL");
  ColourMaterial(bank, model + "METAL", colour).grey = 0.45f;
  ColourMaterial(bank, "RIBBON", 0xFF2040C0).grey = 0.3f;
  MESH_BUILDER mesh;
  if (title == TITLE::kKaltaro) {
    // A disc facing the viewer (its faces along z), a raised rim and a ribbon.
    mesh.AddPrism(0, VECTOR3(0, 0, -0.06f), VECTOR3(0, 0, 0.06f), 0.7f, 0.7f, 20, true);
    mesh.AddPrism(0, VECTOR3(0, 0, -0.09f), VECTOR3(0, 0, 0.09f), 0.35f, 0.35f, 10, true);
    mesh.AddBox(1, At(VECTOR3(0, 1.0f, 0)), VECTOR3(0.22f, 0.35f, 0.02f));
  } else {
    // The second title's medal screen tips its medal up by a quarter turn
    // about x, shrinks it to an eighth and shows it 80 units away: the same
    // disc lies flat here (faces along y, the ribbon towards +z, which the
    // tip turns upwards), 128 times the size, so it looks as large.
    const float k = 128.0f;
    mesh.AddPrism(0, VECTOR3(0, -0.06f * k, 0), VECTOR3(0, 0.06f * k, 0), 0.7f * k, 0.7f * k, 20, true);
    mesh.AddPrism(0, VECTOR3(0, -0.09f * k, 0), VECTOR3(0, 0.09f * k, 0), 0.35f * k, 0.35f * k, 10, true);
    mesh.AddBox(1, At(VECTOR3(0, 0, 1.0f * k)), VECTOR3(0.22f * k, 0.02f * k, 0.35f * k));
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
  banks.push_back({"medals/gold.3df", MedalBank(title, "GOLD", 0xFFFFC830), "GOLD"});
  banks.push_back({"medals/silver.3df", MedalBank(title, "SILVER", 0xFFC8CCD8), "SILVER"});
  banks.push_back({"medals/bronze.3df", MedalBank(title, "BRONZ", 0xFFC87838), "BRONZ"});
  return banks;
}
