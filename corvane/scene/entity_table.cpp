#include "corvane/scene/entity_table.h"

#include "corvane/render/video_card_resources.h"
#include "corvane/scene/material.h"

SPARSE_ARRAY<ENTITY> Entities;

ENTITY* EntityAt(int index) {
  if (index < 0 || index >= Entities.Count()) return nullptr;
  return Entities[index];
}

namespace {

// The graphics shut-down releases every material, then every entity, while
// the video cards still exist (meshes give back their vertex buffers). Banks
// released later find their slots empty and leave the tables alone.
void ReleaseMaterialsAndEntitiesNow() {
  Materials.Reset();
  Entities.Reset();
}

const bool g_release_hook_set = (SetReleaseMaterialsAndEntitiesHook(&ReleaseMaterialsAndEntitiesNow), true);

}  // namespace
