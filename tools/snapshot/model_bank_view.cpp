// A model bank drawn in 3D: the bank is loaded and created on the card, a
// camera is put at a named marker (looking along its forward axis) or at a
// given eye looking at a target, and every root hierarchy of the bank is
// drawn once from there.
#include <cmath>
#include <cstdio>
#include <memory>
#include <strings.h>
#include <vector>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/current_view.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/prs.h"
#include "platform/d3d8/d3d8.h"
#include "tools/snapshot/subjects.h"

namespace {

// Appends the nodes of an entity's hierarchy in pre-order with their world
// matrices (the placement relative to the parent, then the parent's).
void AddNodes(INSTANCE& instance, int32_t entity_index, const MATRIX& parent) {
  ENTITY* entity = EntityAt(entity_index);
  if (!entity) return;
  PRS* node = instance.nodes.AddItem(entity->CreateNode());
  node->entity = entity_index;
  node->flags |= PRS_VISIBLE;
  MATRIX local;
  entity->placement.GetMatrix(local);
  local.Product(parent, node->node_matrix);
  const MATRIX world = node->node_matrix;
  for (int32_t c = 0; c < entity->child_count; ++c) {
    node->children.Add(entity->children[c]);
    AddNodes(instance, entity->children[c], world);
  }
}

// The bank's entity of that name (16 characters, case ignored), or null.
ENTITY* FindByName(const ENTITY_BANK& bank, const std::string& name) {
  for (int32_t i = 0; i < bank.entity_count; ++i) {
    ENTITY* entity = EntityAt(bank.first_entity + i);
    if (entity && strncasecmp(entity->name, name.c_str(), 16) == 0) return entity;
  }
  return nullptr;
}

// Places the camera: at the marker when one is named, else at eye towards target.
void PlaceCamera(CAMERA& camera, const ENTITY_BANK& bank, const SNAPSHOT_OPTIONS& options) {
  if (!options.marker.empty()) {
    const ENTITY* marker = FindByName(bank, options.marker);
    if (!marker) Error("snapshot: no entity named %s in the bank", options.marker.c_str());
    MATRIX world;
    marker->placement.GetMatrix(world);
    const VECTOR3 eye(world.m[3][0], world.m[3][1], world.m[3][2]);
    const VECTOR3 ahead(world.m[2][0], world.m[2][1], world.m[2][2]);
    camera.SetPos(VECTOR4(eye.x, eye.y, eye.z, 1));
    camera.LookAt(VECTOR3(eye.x + ahead.x, eye.y + ahead.y, eye.z + ahead.z));
    return;
  }
  camera.SetPos(VECTOR4(options.eye.x, options.eye.y, options.eye.z, 1));
  camera.LookAt(options.target);
}

}  // namespace

SNAPSHOT_IMAGE SnapshotModelBank(SNAPSHOT_ENGINE& engine, const SNAPSHOT_OPTIONS& options) {
  const std::string name = engine.AddFile(options.input);
  ENTITY_BANK bank;
  bank.Load(name.c_str(), false);
  bank.Init();
  bank.Free();

  // Roots: entities that are nobody's child.
  std::vector<bool> is_child(size_t(bank.entity_count), false);
  for (int32_t i = 0; i < bank.entity_count; ++i) {
    const ENTITY* entity = EntityAt(bank.first_entity + i);
    for (int32_t c = 0; entity && c < entity->child_count; ++c) {
      const int32_t child = entity->children[c] - bank.first_entity;
      if (child >= 0 && child < bank.entity_count) is_child[size_t(child)] = true;
    }
  }
  std::vector<std::unique_ptr<INSTANCE>> instances;
  MATRIX identity;
  identity.Identity();
  for (int32_t i = 0; i < bank.entity_count; ++i) {
    if (is_child[size_t(i)]) continue;
    instances.emplace_back(new INSTANCE);
    AddNodes(*instances.back(), bank.first_entity + i, identity);
  }

  CAMERA camera;
  PlaceCamera(camera, bank, options);
  VIDEO_CARD* card = engine.Card();
  engine.BeginFrame(options.clear_colour);
  CAMERA_VIEW view;
  view.device = card->device;
  view.viewport = RECT2D{0, float(engine.Width()), 0, float(engine.Height())};
  view.projection = view.viewport;
  view.far_plane = options.far_plane;
  camera.aspect = float(engine.Width()) / float(engine.Height());
  camera.Update(view);
  CurrentViewState.has_camera = true;
  CurrentViewState.camera_view = camera.view_matrix;
  CurrentViewState.camera_texture_projection = camera.texture_projection;
  card->SetRenderState(D3DRS_ZENABLE, TRUE);
  card->SetRenderState(D3DRS_LIGHTING, FALSE);
  card->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  card->device->SetTexture(0, nullptr);
  for (auto& instance : instances) {
    int node_index = 0;
    Entities[instance->nodes[0]->entity]->RenderHierarchy(instance.get(), &node_index);
  }
  SNAPSHOT_IMAGE image = engine.EndFrame();
  std::printf("%s: %d entities, %d textures, %d roots\n", options.input.c_str(), bank.entity_count,
              bank.texture_count, int(instances.size()));
  instances.clear();
  bank.Release();
  return image;
}
