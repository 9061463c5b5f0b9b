#pragma once
// A loaded bank's first entity as a shadow receiver, with the spatial tree
// the receiver pass looks its polygons up in, and its second as a caster;
// neither is culled. The caster's shadow is the test's to switch on, once it
// stands where the test wants it.
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/spatial_tree.h"
#include "tests/corvane/scene/mesh_bank.h"

inline void SetUpShadowPair(const LOADED_BANK& loaded, INSTANCE& receiver, INSTANCE& caster) {
  ENTITY* ground = Entities[loaded.slots.first_entity];
  ground->tree = new SPATIALTREE();
  ground->tree->AddEntity(ground);
  ground->tree->Build();
  receiver.SetEntity(loaded.slots.first_entity, 0.0f);
  receiver.flags |= INSTANCE_NEVER_CULLED | INSTANCE_RECEIVES_SHADOWS;
  caster.SetEntity(loaded.slots.first_entity + 1, 0.0f);
  caster.flags |= INSTANCE_NEVER_CULLED;
}
