#include "game/physics_world.h"

#include <exception>

#include "corvane/foundation/matrix.h"
#include "game/mesh_geom.h"
#include "game/ode_hooks.h"

PLAYER_CONTACT_STATE PlayerContact;

namespace {

// Contact buffers are static so that contact generation allocates nothing.
dContact ground_contacts[PHYSICS_WORLD::kMaxContacts];
dContact obstacle_contacts[PHYSICS_WORLD::kMaxContacts];

bool EitherIsSpace(dGeomID a, dGeomID b) { return dGeomIsSpace(a) || dGeomIsSpace(b); }

// A failure inside a contact rule (the library's own reports end in the
// fatal error, which is thrown) is held here until the space's collision
// pass has returned: thrown through the pass it would leave the space
// locked, and every later destruction of a geom in it would abort the
// process inside the library.
std::exception_ptr pending_failure;

template <typename RULE>
void Guarded(RULE rule) {
  if (pending_failure) return;
  try {
    rule();
  } catch (...) {
    pending_failure = std::current_exception();
  }
}

// The kind of the level triangle a contact hit: the side of whichever geom
// is the level mesh names the triangle.
uint8_t HitKind(const dContactGeom& contact) {
  if (const MeshGeom* mesh = MeshGeom::FromGeom(contact.g1)) return mesh->KindOf(contact.side1);
  if (const MeshGeom* mesh = MeshGeom::FromGeom(contact.g2)) return mesh->KindOf(contact.side2);
  return SURFACE_TRACK;
}

void SetSurface(dSurfaceParameters& out, const CONTACT_SURFACE& surface) {
  out.mode = surface.mode;
  out.mu = surface.mu;
  out.mu2 = surface.mu2;
  out.bounce = surface.bounce;
  out.bounce_vel = surface.bounce_velocity;
  out.soft_cfm = surface.soft_cfm;
}

// The player's heading laid into the contact plane: m x (heading x m).
void SetFrictionDirection(dContact& contact, float yaw) {
  MATRIX turn;
  turn.Rotation(0.0f, yaw, 0.0f);
  const VECTOR4 h4 = turn.TransformPoint(VECTOR3(1.0f, 0.0f, 0.0f));
  const VECTOR3 heading(h4.x, h4.y, h4.z);
  VECTOR3 m(static_cast<float>(contact.geom.normal[0]), static_cast<float>(contact.geom.normal[1]),
            static_cast<float>(contact.geom.normal[2]));
  m.Normalize();
  m.Scale(-1.0f);
  VECTOR3 direction = Cross(m, Cross(heading, m));
  direction.Normalize();
  contact.fdir1[0] = direction.x;
  contact.fdir1[1] = direction.y;
  contact.fdir1[2] = direction.z;
  contact.fdir1[3] = 0;
}

}  // namespace

CONTACT_SURFACE CommonContactSurface() {
  CONTACT_SURFACE s;
  s.mode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftCFM | dContactBounce;
  s.mu = 0.05;
  s.mu2 = 10.0;
  s.bounce = 0.005;
  s.bounce_velocity = 0.3;
  s.soft_cfm = 0.00001;
  return s;
}

CONTACT_SURFACE BodyGroundContactSurface(const PLAYER_CONTACT_STATE& state) {
  CONTACT_SURFACE s = CommonContactSurface();
  s.mode |= dContactMu2 | dContactFDir1;
  s.mu = 5.0;
  if (state.riding) s.mu = 0.01;
  if (state.finished) s.mu = 2.5;
  if (state.crashed) s.mu = 2.1;
  s.mu2 = 3.0 * state.grip_scale;
  return s;
}

void ApplyObstacleBatch(const uint8_t* kinds, int count, PLAYER_CONTACT_STATE& state, bool* make_joint) {
  if (count <= 0) return;
  state.obstacle_hit = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t k = kinds[i];
    if (k >= SURFACE_ROCK && k <= SURFACE_LARGE_OBSTACLE) {
      state.obstacle_hit = 1;
      state.obstacle_kind = k;
      make_joint[i] = true;
    } else if (k == SURFACE_GROUND) {
      state.obstacle_hit = 1;
      state.obstacle_kind = 0;
      make_joint[i] = false;
    } else {
      // Ramp and track contacts stop the box only beside an obstacle met
      // earlier in the same batch.
      make_joint[i] = state.obstacle_hit && state.obstacle_kind != 0;
    }
  }
}

PHYSICS_WORLD::PHYSICS_WORLD() {
  // Errors and debug reports keep the program's handler: after either
  // handler returns the library would exit or abort. Messages are ignored.
  dSetMessageHandler(OdeNullHandler);
  world_ = dWorldCreate();
  ground_space_ = dHashSpaceCreate(nullptr);
  contact_group_ = dJointGroupCreate(0);
  obstacle_space_ = dHashSpaceCreate(nullptr);
  dWorldSetGravity(world_, 0, -8.0, 0);
  dWorldSetQuickStepNumIterations(world_, 8);
  dWorldSetERP(world_, 0.4);
  dWorldSetCFM(world_, 0.00001);
  dWorldSetContactMaxCorrectingVel(world_, 10.0);
  dWorldSetContactSurfaceLayer(world_, 0.001);
}

PHYSICS_WORLD::~PHYSICS_WORLD() {
  // The library itself stays open: it is closed once, at program exit.
  dJointGroupDestroy(contact_group_);
  dGeomDestroy(reinterpret_cast<dGeomID>(ground_space_));
  dGeomDestroy(reinterpret_cast<dGeomID>(obstacle_space_));
  dWorldDestroy(world_);
}

void PHYSICS_WORLD::Step(float dt) {
  Collide(ground_space_, GroundContact);
  Collide(obstacle_space_, ObstacleContact);
  dWorldQuickStep(world_, dt);
  dJointGroupEmpty(contact_group_);
}

void PHYSICS_WORLD::Collide(dSpaceID space, dNearCallback* rule) {
  pending_failure = nullptr;
  dSpaceCollide(space, this, rule);
  if (!pending_failure) return;
  // The space is unlocked again: the failure goes on its way, and the
  // race shuts down in order. The contacts of this step are dropped.
  dJointGroupEmpty(contact_group_);
  std::exception_ptr failure = pending_failure;
  pending_failure = nullptr;
  std::rethrow_exception(failure);
}

void PHYSICS_WORLD::Attach(const dContact& contact, dGeomID geom1, dGeomID geom2) {
  dJointID joint = dJointCreateContact(world_, contact_group_, &contact);
  dJointAttach(joint, dGeomGetBody(geom1), dGeomGetBody(geom2));
}

void PHYSICS_WORLD::GroundContact(void* data, dGeomID geom1, dGeomID geom2) {
  Guarded([=] { GroundPair(data, geom1, geom2); });
}

void PHYSICS_WORLD::ObstacleContact(void* data, dGeomID geom1, dGeomID geom2) {
  Guarded([=] { ObstaclePair(data, geom1, geom2); });
}

void PHYSICS_WORLD::GroundPair(void* data, dGeomID geom1, dGeomID geom2) {
  if (EitherIsSpace(geom1, geom2)) {
    dSpaceCollide2(geom1, geom2, data, GroundContact);
    return;
  }
  auto* self = static_cast<PHYSICS_WORLD*>(data);
  const int n = dCollide(geom1, geom2, kMaxContacts, &ground_contacts[0].geom, sizeof(dContact));
  const bool has_body = dGeomGetBody(geom1) || dGeomGetBody(geom2);
  for (int i = 0; i < n; ++i) {
    dContact& contact = ground_contacts[i];
    if (HitKind(contact.geom) == SURFACE_RAMP) PlayerContact.ramp = 1;
    if (has_body) {
      PlayerContact.on_ground = 1;
      SetSurface(contact.surface, BodyGroundContactSurface(PlayerContact));
      SetFrictionDirection(contact, PlayerContact.yaw);
    } else {
      SetSurface(contact.surface, CommonContactSurface());
    }
    self->Attach(contact, geom1, geom2);
  }
}

void PHYSICS_WORLD::ObstaclePair(void* data, dGeomID geom1, dGeomID geom2) {
  if (EitherIsSpace(geom1, geom2)) {
    dSpaceCollide2(geom1, geom2, data, ObstacleContact);
    return;
  }
  auto* self = static_cast<PHYSICS_WORLD*>(data);
  const int n = dCollide(geom1, geom2, kMaxContacts, &obstacle_contacts[0].geom, sizeof(dContact));
  uint8_t kinds[kMaxContacts] = {};
  bool make_joint[kMaxContacts];
  for (int i = 0; i < n; ++i) kinds[i] = HitKind(obstacle_contacts[i].geom);
  ApplyObstacleBatch(kinds, n, PlayerContact, make_joint);
  for (int i = 0; i < n; ++i) {
    if (!make_joint[i]) continue;
    SetSurface(obstacle_contacts[i].surface, CommonContactSurface());
    self->Attach(obstacle_contacts[i], geom1, geom2);
  }
}
