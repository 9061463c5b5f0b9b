#pragma once
// A rider on a plain test course: the generated rider model, a race logic
// without a level, a straight sloping strip of snow 100 units wide with its
// three track lines along +x, and an input map whose actions the test holds
// down directly. Frames run the race's physics steps, the ground probe and
// the rider's update as the race does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corvane/foundation/controller_map.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/memory.h"
#include "corvane/scene/entity_table.h"
#include "game/game_action.h"
#include "game/race/game_logic.h"
#include "game/rider/player.h"
#include "game/world/player_contact.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"

// The race's frame time.
constexpr float kDt = 1.0f / 32.0f;

class TEST_LOGIC : public GameLogic {
 public:
  TEST_LOGIC() : GameLogic(nullptr) {}
  void ModeInit(SCENE*, MeshGeom*) override {}
  void ModeFree() override {}
  void ModeUpdate(float) override {}
  void DrawHud(VECTOR4) override {}
};

class PLAYER_TEST_RIG {
 public:
  // The course drops `drop` units over each unit along x; with a cell size
  // its snow is a grid of square cells of two triangles each, else one quad.
  explicit PLAYER_TEST_RIG(int32_t sport = 0, float drop = 0.0f, float cell = 0.0f) : sandbox_(false) {
    Entities.Reset();
    graphics_.Start();
    FileSystem().AddPath((std::string(FRONT_END_DATA_ROOT) + (sport == 1 ? "/pellorin" : "/kaltaro")).c_str());
    PlayerContact = PLAYER_CONTACT_STATE();
    BuildInput();
    logic = std::make_unique<TEST_LOGIC>();
    logic->race_setup = RACE_SETUP{0, sport, 0, 0};
    logic->input = &input;
    logic->state = RACE_STATE_RACING;
    logic->result.time = 10.0f;  // past the start kick
    BuildCourse(drop, cell);
    player = new PLAYER(logic.get());
    logic->player = player;
  }

  ~PLAYER_TEST_RIG() {
    delete player;
    logic->player = nullptr;
    logic.reset();
    PlayerContact = PLAYER_CONTACT_STATE();
  }

  static constexpr float kLength = 400.0f;

  // Height of the snow at x.
  float Ground(float x) const { return -drop_ * x; }

  void Hold(GAME_ACTION action, bool down) {
    keys->actions[action]->state = down ? CONTROLLER_ACTION::STATE_DOWN : CONTROLLER_ACTION::STATE_UP;
  }

  // One race frame of the rider: contact flags cleared, physics sub-steps,
  // ground probe, update, and the race's copy of the position.
  void Frame(float dt) {
    PlayerContact.ClearContactFlags();
    float rest = dt;
    while (rest > 0.0f) {
      const float step = rest < 0.02f ? rest : 0.02f;
      rest -= step;
      player->SyncBox();
      logic->physics.Step(step);
    }
    player->ProbeGround(logic->physics);
    player->Update(dt);
    Follow();
    if (logic->state == RACE_STATE_RACING) logic->result.time += dt;
  }

  // The race's copy of the rider's position and place along the track.
  void Follow() {
    player->GetPosition(logic->player_position);
    logic->player_yaw = player->GetYaw();
    const float t = logic->track.centre.NearestParameter(logic->player_position);
    if (t != -1.0f) logic->track_parameter = t;
  }

  // Puts the rider at x on the snow, at rest, and lets it settle there.
  void Place(float x, float z = 0.0f) {
    player->Reset(VECTOR3(x, Ground(x) + 0.05f, z), VECTOR3(0, 0, 0));
    Follow();
  }

  void SetVelocity(float x, float y, float z) { dBodySetLinearVel(player->body, x, y, z); }

  VECTOR3 Force() const {
    const dReal* f = dBodyGetForce(player->body);
    return VECTOR3(static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]));
  }

  void ClearForce() { dBodySetForce(player->body, 0, 0, 0); }

  CONTROLLER_MAP input;
  CONTROLLER_INPUT* keys = nullptr;
  std::unique_ptr<TEST_LOGIC> logic;
  PLAYER* player = nullptr;

 private:
  void BuildInput() {
    keys = input.inputs.Add();
    keys->actions.Add(14);
    input.snapshots.Add();
  }

  void BuildCourse(float drop, float cell) {
    drop_ = drop;
    MeshGeom& mesh = logic->collision_mesh;
    const float x0 = -50.0f, x1 = kLength + 50.0f, w = 50.0f;
    const int columns = cell > 0.0f ? static_cast<int>((x1 - x0) / cell) : 1;
    const int rows = cell > 0.0f ? static_cast<int>(2.0f * w / cell) : 1;
    mesh.vertex_count = (columns + 1) * (rows + 1);
    mesh.triangle_count = 2 * columns * rows;
    mesh.vertices = static_cast<MESH_VERTEX*>(
        Malloc(mesh.vertex_count * static_cast<int32_t>(sizeof(MESH_VERTEX)), __FILE__, "test", __LINE__));
    mesh.triangles = static_cast<MESH_TRIANGLE*>(
        Malloc(mesh.triangle_count * static_cast<int32_t>(sizeof(MESH_TRIANGLE)), __FILE__, "test", __LINE__));
    for (int i = 0; i <= columns; ++i) {
      for (int j = 0; j <= rows; ++j) {
        const float x = x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(columns);
        const float z = -w + 2.0f * w * static_cast<float>(j) / static_cast<float>(rows);
        mesh.vertices[i * (rows + 1) + j] = MESH_VERTEX{x, Ground(x), z, 0};
      }
    }
    int32_t n = 0;
    for (int i = 0; i < columns; ++i) {
      for (int j = 0; j < rows; ++j) {
        const int32_t a = i * (rows + 1) + j, b = a + rows + 1, c = b + 1, d = a + 1;
        // Wound to face up.
        mesh.triangles[n++] = MESH_TRIANGLE{a, c, b, SURFACE_TRACK, {0, 0, 0}};
        mesh.triangles[n++] = MESH_TRIANGLE{a, d, c, SURFACE_TRACK, {0, 0, 0}};
      }
    }
    mesh.Build(logic->physics.GetGroundSpace());

    const int kPoints = 41;
    VECTOR4 centre[kPoints], left[kPoints], right[kPoints];
    for (int i = 0; i < kPoints; ++i) {
      const float x = kLength * static_cast<float>(i) / (kPoints - 1);
      centre[i] = VECTOR4(x, Ground(x) + 1.0f, 0.0f);
      left[i] = VECTOR4(x, Ground(x) + 1.0f, 10.0f);
      right[i] = VECTOR4(x, Ground(x) + 1.0f, -10.0f);
    }
    logic->track.centre.ExtractPoints(centre, kPoints);
    logic->track.left.ExtractPoints(left, kPoints);
    logic->track.right.ExtractPoints(right, kPoints);
    logic->track.centre.Smooth();
    logic->track.left.Smooth();
    logic->track.right.Smooth();
  }

  FILE_SYSTEM_SANDBOX sandbox_;
  FAKE_GRAPHICS graphics_;
  float drop_ = 0.0f;
};
