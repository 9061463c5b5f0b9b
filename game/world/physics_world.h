#pragma once
// The race's rigid-body world: one world, a ground space (the player's
// spheres and the level mesh) and an obstacle space (the player's obstacle
// box and a second geom on the same mesh data), one contact group, and the two
// contact rules that turn collisions with the level mesh into contact joints
// and into the flags the player update reads.
#include <ode/ode.h>

#include <cstdint>

#include "game/world/player_contact.h"

// The surface parameters of one contact joint.
struct CONTACT_SURFACE {
  int mode = 0;
  double mu = 0, mu2 = 0, bounce = 0, bounce_velocity = 0, soft_cfm = 0;
};

// The surface every level contact starts from.
CONTACT_SURFACE CommonContactSurface();
// A ground contact of a body: direction-dependent friction from the player's
// state (the heading is laid into the contact plane by the caller).
CONTACT_SURFACE BodyGroundContactSurface(const PLAYER_CONTACT_STATE& state);
// The obstacle rule over one batch of contacts with these surface kinds:
// updates the hit flag and kind and says which contacts get a joint. A batch
// without contacts changes nothing.
void ApplyObstacleBatch(const uint8_t* kinds, int count, PLAYER_CONTACT_STATE& state, bool* make_joint);

class PHYSICS_WORLD {
 public:
  static constexpr int kMaxContacts = 20;

  PHYSICS_WORLD();
  ~PHYSICS_WORLD();
  PHYSICS_WORLD(const PHYSICS_WORLD&) = delete;
  PHYSICS_WORLD& operator=(const PHYSICS_WORLD&) = delete;

  dWorldID GetWorld() const { return world_; }
  dSpaceID GetGroundSpace() const { return ground_space_; }
  dSpaceID GetObstacleSpace() const { return obstacle_space_; }

  // Collides both spaces, steps the world and empties the contact group. A
  // fatal error raised inside a contact rule (the library's reports among
  // them) leaves the step once the space's collision pass is over, so that
  // the space is not left locked and the race can be destroyed in order.
  void Step(float dt);

  static void GroundContact(void* data, dGeomID geom1, dGeomID geom2);
  static void ObstacleContact(void* data, dGeomID geom1, dGeomID geom2);

 private:
  void Collide(dSpaceID space, dNearCallback* rule);
  static void GroundPair(void* data, dGeomID geom1, dGeomID geom2);
  static void ObstaclePair(void* data, dGeomID geom1, dGeomID geom2);
  void Attach(const dContact& contact, dGeomID geom1, dGeomID geom2);

  dWorldID world_;
  dSpaceID ground_space_;
  dSpaceID obstacle_space_;
  dJointGroupID contact_group_;
};
