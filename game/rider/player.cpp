#include "game/rider/player.h"

#include <cstdio>

#include "corvane/foundation/matrix.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "game/career/player_profile.h"
#include "game/rider/rider_host.h"
#include "game/world/physics_world.h"

namespace {

constexpr float kSphereRadius = 0.25f;
constexpr float kBodyMass = 400.0f;
constexpr float kBoxWidth = 0.8f;
constexpr float kBoxHeight = 1.4f;
constexpr float kProbeLength = 50.0f;
constexpr float kProbeLift = 0.5f;
constexpr float kProbeRetryLift = 10.0f;
constexpr int kProbeContacts = 5;

// Entries of the idle (straight ride) pose of each sport.
constexpr int32_t kIdleEntry[2] = {29, 2};

constexpr ANIMATION_RANGE Frames(int32_t start, int32_t end, float speed) {
  return ANIMATION_RANGE{static_cast<float>(start) / 30.0f, static_cast<float>(end) / 30.0f, speed};
}

}  // namespace

// Times are whole thirtieths of a second.
const ANIMATION_RANGE PlayerAnimations[kPlayerAnimationCount] = {
    // The snowboarder.
    Frames(0, 0, 1.0f), Frames(10, 120, 1.0f), Frames(125, 200, 1.0f), Frames(205, 260, 2.0f),
    Frames(265, 320, 2.0f), Frames(325, 370, 1.0f), Frames(375, 440, 1.0f), Frames(450, 485, 2.5f),
    Frames(490, 516, 1.0f), Frames(525, 546, 1.0f), Frames(564, 610, 2.5f), Frames(614, 645, 2.5f),
    Frames(650, 805, 1.0f), Frames(810, 857, 2.0f), Frames(870, 940, 1.0f), Frames(945, 1030, 1.0f),
    Frames(1040, 1090, 2.0f), Frames(1111, 1140, 1.0f), Frames(1145, 1170, 1.0f), Frames(1180, 1235, 2.0f),
    Frames(1240, 1295, 2.0f), Frames(1300, 1345, 1.2f), Frames(1350, 1413, 1.2f), Frames(1420, 1480, 2.0f),
    Frames(1500, 1569, 1.0f), Frames(1570, 1600, 2.5f), Frames(1600, 1653, 2.5f),
    // The skier.
    Frames(0, 0, 1.0f), Frames(5, 125, 1.0f), Frames(130, 181, 1.0f), Frames(186, 216, 2.0f),
    Frames(221, 251, 2.0f), Frames(256, 300, 1.0f), Frames(305, 346, 1.0f), Frames(352, 390, 2.5f),
    Frames(395, 440, 2.5f), Frames(440, 480, 2.5f), Frames(480, 560, 1.0f), Frames(571, 600, 1.0f),
    Frames(621, 668, 1.0f), Frames(681, 741, 1.0f), Frames(746, 810, 2.0f), Frames(821, 881, 1.0f),
    Frames(891, 926, 2.0f), Frames(936, 1062, 1.0f), Frames(1075, 1105, 2.0f), Frames(1110, 1140, 2.0f),
    Frames(1145, 1205, 1.0f), Frames(1210, 1247, 2.0f), Frames(1255, 1292, 2.0f), Frames(1300, 1341, 1.2f),
    Frames(1350, 1394, 1.2f), Frames(1400, 1438, 2.5f), Frames(1438, 1483, 2.5f),
};

PLAYER::PLAYER(RIDER_HOST* owner) : race(owner) {
  // A new race starts from the same shared contact state whatever the last
  // race left in it (its yaw, its finished friction), so runs repeat exactly.
  PlayerContact = PLAYER_CONTACT_STATE();
  CreateBody(race->GetPhysics());
  dBodySetPosition(body, 0, 0, 0);

  char file_name[64];
  const int32_t number = race->GetRaceSetup()->character + 1;
  if (Sport() == 1) {
    snprintf(file_name, sizeof(file_name), "snowbdr\\sb%02d.3df", number);
  } else {
    snprintf(file_name, sizeof(file_name), "ski\\ski%02d.3df", number);
  }
  bank.Load(file_name, false);
  bank.Init();
  bank.Free();
  model.Bind(bank, "SBDER");
  animation_entry = kIdleEntry[Sport()];
  model.Play(PlayerAnimations[animation_entry], PLAY_LOOP);

  obstacle_box = dCreateBox(race->GetPhysics().GetObstacleSpace(), kBoxWidth, kBoxHeight, kBoxWidth);

  spray.Create(PARTICLE_EFFECT_PLAYER_SPRAY);
  spray_on = 1;
  trail.Init(TRAIL_TRACKS);
  boost_trail.Init(Sport() == 1 ? TRAIL_BOOST_BOARD : TRAIL_BOOST_SKI);
  // The spray is marked on until the first update finds the rider off the
  // ground or slow, which turns it off properly.
  spray.Stop();
}

PLAYER::~PLAYER() {
  bank.Release();
  if (obstacle_box) dGeomDestroy(obstacle_box);
  obstacle_box = nullptr;
  DestroyBody();
}

int32_t PLAYER::Sport() const { return race->GetRaceSetup()->sport == 1 ? 1 : 0; }

void PLAYER::CreateBody(PHYSICS_WORLD& world) {
  sphere_radius = kSphereRadius;
  body = dBodyCreate(world.GetWorld());
  // Four wheels in a square whose lowest points lie level with the body's
  // origin: the origin is where the rider touches the snow.
  const float r = sphere_radius;
  const float offsets[4][3] = {{-r, r, -r}, {r, r, -r}, {-r, r, r}, {r, r, r}};
  for (int i = 0; i < 4; ++i) {
    spheres[i] = dCreateSphere(nullptr, r);
    dGeomSetPosition(spheres[i], offsets[i][0], offsets[i][1], offsets[i][2]);
  }
  // Geom transforms are marked deprecated in favour of geom offsets; the
  // transforms are kept because the contacts then name the transform, the
  // geom that sits in the ground space.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  for (int i = 0; i < 4; ++i) {
    sphere_transforms[i] = dCreateGeomTransform(world.GetGroundSpace());
    dGeomTransformSetInfo(sphere_transforms[i], 1);
    dGeomTransformSetCleanup(sphere_transforms[i], 0);
    dGeomTransformSetGeom(sphere_transforms[i], spheres[i]);
    dGeomSetBody(sphere_transforms[i], body);
  }
#pragma GCC diagnostic pop
  dMass mass;
  dMassSetZero(&mass);
  dMassSetBoxTotal(&mass, kBodyMass, 2 * r, r, 2 * r);
  dBodySetMass(body, &mass);
}

void PLAYER::DestroyBody() {
  if (body) dBodyDestroy(body);
  body = nullptr;
  // The transforms leave the ground space with the player: left behind they
  // would hold spheres that no longer exist.
  for (int i = 0; i < 4; ++i) {
    if (sphere_transforms[i]) dGeomDestroy(sphere_transforms[i]);
    if (spheres[i]) dGeomDestroy(spheres[i]);
    sphere_transforms[i] = nullptr;
    spheres[i] = nullptr;
  }
}

void PLAYER::Reset(const VECTOR3& position, const VECTOR3& angles) {
  respawn_pending = 0;
  finish_sound_played = 0;
  boost_trail_on = 0;
  stuck_time = 0.0f;
  fall_cooldown = 0.0f;
  stuck_parameter = 0.0f;
  hit_sound_time = 0.0f;
  crash_time = 0.0f;
  crashed_on_ground = 0;
  crashed_in_air = 0;
  steer_angle = 0.0f;

  dBodySetPosition(body, position.x, position.y, position.z);
  dMatrix3 rotation;
  dRFromEulerAngles(rotation, -angles.x, -angles.y, -angles.z);
  dBodySetRotation(body, rotation);
  dBodySetLinearVel(body, 0, 0, 0);
  dBodySetAngularVel(body, 0, 0, 0);

  animation_state = ANIM_RIDE;
  const int32_t idle = kIdleEntry[Sport()];
  if (!model_hidden && animation_entry != idle) {
    model.Play(PlayerAnimations[idle], PLAY_LOOP);
    animation_entry = idle;
  }
  frame_initialised = 0;
}

void PLAYER::StopEffects() {
  spray.SetRate(0.0f);
  spray.SetVelocity(VECTOR4(0.0f, -1000.0f, -1000.0f));
  spray.Stop();
  // Long enough to age every live particle out.
  spray.Update(2.0f);
  spray_on = 0;
  trail.Reset();
  boost_trail.Reset();
}

void PLAYER::SyncBox() {
  const VECTOR3 up(-smoothed_down.x, -smoothed_down.y, -smoothed_down.z);
  const VECTOR3 f = smoothed_forward;
  const VECTOR3 s = Cross(f, up);
  const VECTOR3 t = Cross(s, f);

  const dReal* p = dBodyGetPosition(body);
  dGeomSetPosition(obstacle_box, p[0] + t.x, p[1] + t.y, p[2] + t.z);

  dMatrix3 rotation;
  if (Dot(s, s) < 1e-12f) {
    // No frame yet (before the first update) or forward along up: upright.
    dRSetIdentity(rotation);
  } else {
    // Columns: the box's x along f, y along t, z along s.
    const VECTOR3 columns[3] = {f, t, s};
    for (int column = 0; column < 3; ++column) {
      rotation[0 * 4 + column] = columns[column].x;
      rotation[1 * 4 + column] = columns[column].y;
      rotation[2 * 4 + column] = columns[column].z;
    }
    rotation[3] = rotation[7] = rotation[11] = 0;
  }
  dGeomSetRotation(obstacle_box, rotation);
}

void PLAYER::ProbeGround(PHYSICS_WORLD& /*world*/) {
  dMatrix3 down;
  dRFromZAxis(down, 0, -1, 0);
  dGeomID ray = dCreateRay(nullptr, kProbeLength);
  const dReal* p = dBodyGetPosition(body);
  dGeomSetPosition(ray, p[0], p[1] + kProbeLift, p[2]);
  dGeomSetRotation(ray, down);

  dGeomID mesh = race->GetGroundGeom();
  dContactGeom contacts[kProbeContacts];
  int count = mesh ? dCollide(mesh, ray, kProbeContacts, contacts, sizeof(dContactGeom)) : 0;
  if (count == 0 && mesh) {
    // The body may have fallen through the surface: look from higher up
    // and lift it back onto what that finds.
    dGeomSetPosition(ray, p[0], p[1] + kProbeRetryLift, p[2]);
    count = dCollide(mesh, ray, kProbeContacts, contacts, sizeof(dContactGeom));
    if (count > 0) dBodySetPosition(body, contacts[0].pos[0], contacts[0].pos[1], contacts[0].pos[2]);
  }
  dGeomDestroy(ray);
  ground_distance = kNoGround;
  if (count <= 0) return;

  int nearest = -1;
  for (int i = 0; i < count; ++i) {
    if (contacts[i].depth < 0) continue;
    if (nearest < 0 || contacts[i].depth < contacts[nearest].depth) nearest = i;
  }
  if (nearest < 0) return;
  const dContactGeom& hit = contacts[nearest];
  ground_distance = static_cast<float>(hit.depth);

  MATRIX turn;
  turn.Rotation(0.0f, PlayerContact.yaw, 0.0f);
  const VECTOR4 f = turn.TransformPoint(VECTOR3(1.0f, 0.0f, 0.0f));
  VECTOR3 n(static_cast<float>(hit.normal[0]), static_cast<float>(hit.normal[1]), static_cast<float>(hit.normal[2]));
  n.Normalize();

  dVector3 velocity;
  dBodyGetPointVel(body, hit.pos[0], hit.pos[1], hit.pos[2], velocity);
  const VECTOR3 v(static_cast<float>(velocity[0]), static_cast<float>(velocity[1]), static_cast<float>(velocity[2]));

  const VECTOR3 a = Cross(f, n);
  VECTOR3 b = Cross(n, a);
  b.Normalize();

  ground_forward = VECTOR4(b);
  ground_normal = VECTOR4(n);
  forward_speed = Dot(b, v);
}

void PLAYER::Draw() {
  spray.Draw();
  trail.Draw();
  if (boost_trail_on) boost_trail.Draw();
  if (!model_hidden) model.Draw();
}

// A rider whose model is marked as casting a shadow gets one, as a scene's
// instance of such an entity does: the silhouette the race draws before its
// view and projects onto the receivers under the rider. Once is enough.
void PLAYER::CastShadowIfMarked() {
  if (!model.IsBound()) return;
  INSTANCE& instance = model.GetInstance();
  const ENTITY* root = EntityAt(instance.levels[0]->entity);
  if (root && (root->flags & ENTITY_FLAG_CASTS_SHADOW)) instance.SetShadow(0.0f, 50.0f);
}

void PLAYER::DrawShadow() {
  if (!model_hidden) model.UpdateShadow();
}

VECTOR4& PLAYER::GetPosition(VECTOR4& out) const {
  const dReal* p = dBodyGetPosition(body);
  out = VECTOR4(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 1.0f);
  return out;
}

VECTOR4& PLAYER::GetVelocity(VECTOR4& out) const {
  const dReal* v = dBodyGetLinearVel(body);
  out.x = static_cast<float>(v[0]);
  out.y = static_cast<float>(v[1]);
  out.z = static_cast<float>(v[2]);
  return out;
}

float PLAYER::GetYaw() const { return PlayerContact.yaw; }

void PLAYER::SetAnimation(int32_t entry, int32_t mode) {
  if (model_hidden || entry == animation_entry) return;
  if (entry < 0 || entry >= kPlayerAnimationCount) return;
  model.Play(PlayerAnimations[entry], static_cast<uint32_t>(mode));
  animation_entry = entry;
}
