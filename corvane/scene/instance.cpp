/*
 * Keeps one placed copy of an entity hierarchy. SetEntity builds one PRS node per entity in
 * pre-order and records levels of detail sorted by squared distance. Every recursive walk below
 * shares that order: it advances a node index and uses SkipNode to jump over a subtree. Render
 * runs UpdateTransforms, which recomputes changed matrices down from the first level's root, then
 * RenderNode picks the level and fade at the root and submits the instance, its shadow and its
 * lights to the current view. Draw later turns flags, colour and fade into render switches, and
 * Update and EndBehaviour carry out the mesh's behaviour mode.
 */
#include "corvane/scene/instance.h"

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/current_view.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/render_switches.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance_shadow.h"
#include "corvane/scene/light.h"
#include "corvane/scene/marker.h"
#include "corvane/scene/object.h"
#include "corvane/scene/view.h"

namespace {

float SquaredDistance(const VECTOR3& a, const VECTOR3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Null when there is no current view, so callers must cope with a missing camera.
CAMERA* ViewCamera() { return CurrentView ? CurrentView->camera : nullptr; }

VECTOR3 CameraPosition(const CAMERA* camera) {
  VECTOR4 p;
  camera->placement.GetPos(p);
  return VECTOR3(p.x, p.y, p.z);
}

// The number of entities of a hierarchy, each counted once per place.
int HierarchySize(int entity, int depth) {
  const ENTITY* e = EntityAt(entity);
  // A missing entity or a depth past 1024 counts as one node and stops the recursion; a child
  // shared by two parents is counted under each.
  if (!e || depth > 1024) return 1;
  int size = 1;
  for (int32_t i = 0; i < e->child_count; ++i) size += HierarchySize(e->children[i], depth + 1);
  return size;
}

// Whether two hierarchies have the same number of children at every node.
bool SameShape(int a, int b, int depth) {
  const ENTITY* x = EntityAt(a);
  const ENTITY* y = EntityAt(b);
  // Two missing entities match (both null); at the depth limit only the same pointer matches.
  if (!x || !y || depth > 1024) return x == y;
  if (x->child_count != y->child_count) return false;
  for (int32_t i = 0; i < x->child_count; ++i)
    if (!SameShape(x->children[i], y->children[i], depth + 1)) return false;
  return true;
}

}  // namespace

INSTANCE::INSTANCE() { Init(); }

INSTANCE::~INSTANCE() { Release(); }

void INSTANCE::Init() {
  track_high = track_low = -1.0f;
  flags = INSTANCE_INITIAL_FLAGS;
  colour = VECTOR4(1.0f, 1.0f, 1.0f, 1.0f);
  speed = 1.0f;
  fade_near_squared = fade_far_squared = FLT_MAX;
  shadow = nullptr;
  node_serial = 0;
  levels.SetName("INSTANCE::LOD");
  nodes.SetName("INSTANCE::ChildPRS");
}

void INSTANCE::Release() {
  delete shadow;
  shadow = nullptr;
  levels.Reset();
  current_level = -1;
  while (nodes.Count() > 0) nodes.RemoveAt(uint32_t(nodes.Count() - 1));
  nodes.Reset();
  node_serial = 0;
}

PRS* INSTANCE::Node(int index) const {
  if (index < 0 || index >= nodes.Count()) return nullptr;
  return nodes[index];
}

void INSTANCE::SkipNode(int* node_index) const {
  const PRS* node = Node(*node_index);
  ++*node_index;
  if (!node) return;
  // Recursing once per child moves the index past each child's whole subtree, because the nodes
  // lie in pre-order; a missing node advances the index by one only.
  for (int i = 0; i < node->children.Count(); ++i) SkipNode(node_index);
}

int INSTANCE::RootEntity() const {
  // An out-of-range level, such as the -1 left by Release, falls back to the first level, or to -1
  // when there are no levels.
  if (current_level < 0 || current_level >= levels.Count()) return levels.Count() ? levels[0]->entity : -1;
  return levels[current_level]->entity;
}

void INSTANCE::SetEntity(int entity, float distance) {
  if (!EntityAt(entity)) Error("INSTANCE::SetEntity - no entity in slot %d", entity);
  if (distance != 0.0f) {
    // The new level must match the first level's shape, because every level draws through the same
    // nodes.
    CheckLevelShape(entity);
    const float d2 = distance * distance;
    int at = levels.Count();
    // Keeps the levels in ascending squared distance, and a new level goes before any existing
    // level with an equal value. Example: levels at 0 and 100 and distance 5 give 25, inserted at
    // index 1.
    for (int i = 0; i < levels.Count(); ++i) {
      if (levels[i]->distance_squared >= d2) {
        at = i;
        break;
      }
    }
    INSTANCE_LOD* level = levels.InsertAt(uint32_t(at));
    level->entity = entity;
    level->distance_squared = d2;
    return;
  }
  // Release also deletes the shadow and drops every level, so distance 0 always starts over with a
  // single level.
  Release();
  INSTANCE_LOD* level = levels.Add();
  level->entity = entity;
  level->distance_squared = 0.0f;
  current_level = 0;
  // Both flags are worked out again from the new hierarchy: BuildNodes sets the translucent flag
  // and the loop below sets the particle flag.
  flags &= ~(INSTANCE_TRANSLUCENT | INSTANCE_HAS_PARTICLES);
  int k = 0;
  BuildNodes(entity, &k);
  for (int i = 0; i < nodes.Count(); ++i) {
    const ENTITY* e = EntityAt(nodes[i]->entity);
    if (e && e->type == ENTITY_TYPE_PARTICLE_SYSTEM) flags |= INSTANCE_HAS_PARTICLES;
    if (const OBJECT* mesh = dynamic_cast<const OBJECT*>(e)) mesh->CheckBones(nodes.Count(), e->name);
  }
  const ENTITY* root = EntityAt(entity);
  if (root->type == ENTITY_TYPE_OBJECT) {
    const OBJECT* mesh = dynamic_cast<const OBJECT*>(root);
    behaviour_mode = mesh ? mesh->behaviour_mode : 0;
    behaviour_flags = mesh ? mesh->behaviour_flags : 0;
    base_entity = entity;
    // A play-once mesh starts with its whole hierarchy's animation stopped.
    if (behaviour_mode == BEHAVIOUR_PLAY_ONCE) StopNodeAnimation(0);
  } else {
    // Only the mode is reset; behaviour_flags and base_entity keep their earlier values.
    behaviour_mode = 0;
  }
}

void INSTANCE::CheckLevelShape(int entity) const {
  // Every level draws through the first level's nodes: the hierarchies must
  // match child for child.
  if (levels.Count() == 0) return;
  if (!SameShape(levels[0]->entity, entity, 0) || HierarchySize(entity, 0) != nodes.Count())
    Error("INSTANCE::SetEntity - level of detail \"%s\" has another hierarchy than \"%s\"", EntityAt(entity)->name,
          EntityAt(levels[0]->entity) ? EntityAt(levels[0]->entity)->name : "?");
}

void INSTANCE::BuildNodes(int entity, int* node_index) {
  ENTITY* e = EntityAt(entity);
  if (!e) Error("INSTANCE::BuildNodes - no entity in slot %d", entity);
  // The node index doubles as a depth and size guard against runaway hierarchies.
  if (*node_index > 65535) Error("INSTANCE::BuildNodes - the hierarchy of \"%s\" is too deep", e->name);
  PRS* node = e->CreateNode();
  // When a node already exists at this index, its state is copied into the new node before the old
  // one is deleted.
  if (*node_index < nodes.Count()) {
    PRS* old = nodes[*node_index];
    node->Copy(*old);
    nodes.items[*node_index] = node;
    delete old;
  } else {
    nodes.AddItem(node);
  }
  if (e->IsTranslucent()) flags |= INSTANCE_TRANSLUCENT;
  // The serial keeps counting across rebuilds until Release resets it.
  node->serial = node_serial++;
  node->entity = entity;
  node->children.Reset();
  node->SetAnimation(-1, 0.0f);
  node->SetTime(0.0f);
  // The index is advanced before the children are walked, which gives the pre-order that SkipNode
  // and the other walks rely on.
  ++*node_index;
  for (int32_t i = 0; i < e->child_count; ++i) {
    // The children list holds entity slots, not node indices; the walks pass them on as entities.
    node->children.Add(e->children[i]);
    BuildNodes(e->children[i], node_index);
  }
}

void INSTANCE::SetShadow(float near_distance, float far_distance) {
  // Both distances zero remove the shadow; otherwise an existing shadow is kept as it is.
  if (near_distance == 0.0f && far_distance == 0.0f) {
    delete shadow;
    shadow = nullptr;
    flags &= ~INSTANCE_CASTS_SHADOW;
    return;
  }
  if (shadow) return;
  shadow = TRACKED_NEW("INSTANCE::SetShadow") INSTANCE_SHADOW();
  // If Init fails, the shadow is deleted and the cast flag stays clear.
  if (shadow->Init()) {
    flags |= INSTANCE_CASTS_SHADOW;
  } else {
    delete shadow;
    shadow = nullptr;
  }
}

int INSTANCE::ChooseLevel(float d2) const {
  int level = 0;
  while (level + 1 < levels.Count() && d2 > levels[level + 1]->distance_squared) ++level;
  return level;
}

float INSTANCE::FadeFor(float d2) const {
  if (d2 < fade_near_squared) return 1.0f;
  // Linear from 1 at the near distance to 0 at the far one. Example: near² 100, far² 400 and d2
  // 250 give 150/300 = 0.5. With the FLT_MAX defaults, any finite distance gives 1.
  if (d2 < fade_far_squared) return (fade_far_squared - d2) / (fade_far_squared - fade_near_squared);
  return 0.0f;
}

void INSTANCE::ComputeNodeMatrix(PRS* node, int node_index, const ENTITY* e, const MATRIX* parent, MATRIX& n) const {
  const CAMERA* camera = ViewCamera();
  const bool follows = node_index == 0 && (flags & INSTANCE_FOLLOWS_CAMERA) && camera;
  // A given matrix skips the parent; the root that follows the camera is multiplied by the camera
  // matrix instead.
  if (node->flags & PRS_MATRIX_GIVEN) {
    n = node->node_matrix;
    if (follows) node->node_matrix.Product(camera->camera_matrix, n);
    return;
  }
  VECTOR4 p, r, s;
  node->placement.Split(p, r, s);
  MATRIX m;
  if (e->flags & ENTITY_FLAG_COMPOSE_XYZ) {
    // The rotation and scale are kept, but the camera's position replaces the node's.
    if (follows)
      m.ComposeXYZ(r, s, CameraPosition(camera));
    else if (e->flags & ENTITY_FLAG_FACES_CAMERA)
      m.ComposeXYZ(VECTOR3(0.0f, camera ? camera->heading : 0.0f, 0.0f), s, p);
    else if (node->placement.kind == TRANSFORM::KIND_MATRIX)
      node->placement.GetMatrix(m);
    else
      m.ComposeXYZ(r, s, p);
  } else {
    if (follows) {
      node->placement.GetMatrix(m);
      const VECTOR3 c = CameraPosition(camera);
      // Row 3 holds the translation, so adding the camera position moves the root with the camera.
      m.m[3][0] += c.x, m.m[3][1] += c.y, m.m[3][2] += c.z;
    } else if (e->flags & ENTITY_FLAG_FACES_CAMERA) {
      VECTOR4 angles(0.0f, 0.0f, 0.0f);
      if (camera) camera->placement.GetRot(angles);
      m.Compose(VECTOR3(0.0f, camera ? angles.y : 0.0f, 0.0f), s, p);
    } else {
      node->placement.GetMatrix(m);
    }
  }
  // The local matrix times the parent's gives the node's world matrix.
  m.Product(*parent, n);
}

void INSTANCE::UpdateHierarchy(int entity, int* node_index, const MATRIX* parent, bool force) {
  const int k = *node_index;
  PRS* node = Node(k);
  ENTITY* e = EntityAt(entity);
  if (!node || !e) {
    ++*node_index;
    return;
  }
  // Fade starts at zero each walk until the root computes it below.
  if (k == 0) fade = 0.0f;
  if (node->flags & PRS_HIDDEN) {
    node->flags &= ~PRS_VISIBLE;
    SkipNode(node_index);
    return;
  }
  bool child_force = force;
  // Nodes that face the camera are recomputed every time, because the camera may have turned.
  if ((node->flags & PRS_DIRTY) || force || (e->flags & ENTITY_FLAG_FACES_CAMERA)) {
    MATRIX n;
    ComputeNodeMatrix(node, k, e, parent, n);
    node->node_matrix = n;
    if (e->type == ENTITY_TYPE_MARKER)
      static_cast<MARKER_ENTITY*>(e)->marker_matrix.Product(n, node->skin_matrix);
    else
      node->skin_matrix = n;
    // Once a node's matrix changes, every descendant must be recomputed against it.
    child_force = true;
  }
  node->flags |= PRS_VISIBLE;
  const CAMERA* camera = ViewCamera();
  // Only the root culls: its matrix origin's distance to the camera picks the level (when there
  // are two or more) and the fade. A fade of 0.01 or less, or an entity that reports itself
  // invisible, hides the whole instance.
  if (k == 0 && camera) {
    const VECTOR3 origin(node->node_matrix.m[3][0], node->node_matrix.m[3][1], node->node_matrix.m[3][2]);
    const float d2 = SquaredDistance(CameraPosition(camera), origin);
    if (levels.Count() >= 2) current_level = ChooseLevel(d2);
    fade = FadeFor(d2);
    if (fade <= 0.01f || !e->IsVisible(this, node_index)) node->flags &= ~PRS_VISIBLE;
  }
  // A forced walk still visits culled subtrees so their matrices stay current; otherwise they are
  // skipped with their dirty flags kept.
  if (force || (node->flags & PRS_VISIBLE)) {
    node->flags &= ~PRS_DIRTY;
    ++*node_index;
    for (int i = 0; i < node->children.Count(); ++i)
      UpdateHierarchy(node->children.data[i], node_index, &node->node_matrix, child_force);
  } else {
    node->flags &= ~PRS_VISIBLE;
    SkipNode(node_index);
  }
}

void INSTANCE::UpdateTransforms() {
  if (nodes.Count() == 0 || levels.Count() == 0) return;
  // The walk always follows the first level's hierarchy, which every level shares.
  current_level = 0;
  int k = 0;
  const MATRIX identity;
  // Camera-following and particle instances recompute every node every time.
  UpdateHierarchy(levels[0]->entity, &k, &identity, (flags & (INSTANCE_FOLLOWS_CAMERA | INSTANCE_HAS_PARTICLES)) != 0);
}

void INSTANCE::RenderNode(int entity, int* node_index) {
  const int k = *node_index;
  PRS* node = Node(k);
  ENTITY* e = EntityAt(entity);
  if (!node || !e) {
    ++*node_index;
    return;
  }
  if (k == 0) fade = 0.0f;
  if (node->flags & PRS_HIDDEN) {
    node->flags &= ~PRS_VISIBLE;
    SkipNode(node_index);
    return;
  }
  VIEW* view = CurrentView;
  float d2 = 0.0f;
  if (k == 0) {
    if (view && view->camera) {
      // Unlike UpdateHierarchy, this uses the entity's centre rather than the node's origin.
      // Without a camera, d2 stays 0, which picks level 0.
      const VECTOR4 centre = node->node_matrix.TransformPoint(e->centre);
      d2 = SquaredDistance(CameraPosition(view->camera), centre);
    }
    if (levels.Count() >= 2) current_level = ChooseLevel(d2);
    fade = FadeFor(d2);
    if (fade <= 0.01f) node->flags &= ~PRS_VISIBLE;
    if (view) {
      // The shadow is offered only while the instance is not faded out.
      if (shadow && (flags & INSTANCE_CASTS_SHADOW) && fade > 0.01f) view->AddShadow(shadow, this);
      if (flags & INSTANCE_RECEIVES_SHADOWS) view->AddReceiver(this);
    }
  }
  // Visibility comes from UpdateTransforms, or from the fade just computed at the root.
  if (!(node->flags & PRS_VISIBLE)) {
    SkipNode(node_index);
    return;
  }
  if (e->type == ENTITY_TYPE_LIGHT && (flags & INSTANCE_PASS_LIGHTS) && view) {
    LIGHT* light = static_cast<LIGHT*>(e);
    light->Update(this, k);
    view->AddLight(light);
  }
  // Only the root submits the instance, with its squared distance.
  if (k == 0 && view) view->AddRenderObject(this, d2);
  node->flags &= ~PRS_DIRTY;
  ++*node_index;
  for (int i = 0; i < node->children.Count(); ++i) RenderNode(node->children.data[i], node_index);
}

void INSTANCE::Render() {
  UpdateTransforms();
  if (nodes.Count() == 0 || levels.Count() == 0) return;
  int k = 0;
  // UpdateTransforms may have changed current_level, so the root entity is read after it runs.
  RenderNode(RootEntity(), &k);
}

void INSTANCE::Draw() {
  const VIEW* view = CurrentView;
  const float* vc = view ? view->colour : nullptr;
  RenderColour[0] = colour.x * (vc ? vc[0] : 1.0f);
  RenderColour[1] = colour.y * (vc ? vc[1] : 1.0f);
  RenderColour[2] = colour.z * (vc ? vc[2] : 1.0f);
  // Alpha carries the distance fade as well as the colours.
  RenderColour[3] = colour.w * (vc ? vc[3] : 1.0f) * fade;
  RenderPalette = 0;
  RenderZWrite = !(flags & INSTANCE_NO_ZWRITE);
  // The view's background depth testing overrides the no-ztest flag.
  RenderZTest = !(flags & INSTANCE_NO_ZTEST) || (view && view->background_depth_tested);
  RenderAmbient = !(flags & INSTANCE_NO_AMBIENT);
  RenderCullReverse = (flags & INSTANCE_CULL_REVERSE) != 0;
  RenderFog = !(flags & INSTANCE_NO_FOG);
  VIDEO_CARD* card = CurrentViewCard("INSTANCE::Draw");
  if (flags & INSTANCE_NORMALISE) card->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
  card->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  if (ENTITY* root = EntityAt(RootEntity())) {
    int k = 0;
    root->RenderHierarchy(this, &k);
  }
  // Colour and fog go back to their defaults so the next draw starts clean.
  for (float& c : RenderColour) c = 1.0f;
  RenderFog = 1;
}

void INSTANCE::Update() {
  if (nodes.Count() == 0) return;
  if (shadow) shadow->Update(this);
  if (CheckBehaviour() && (behaviour_flags & BEHAVIOUR_AUTO_END) &&
      (behaviour_mode == BEHAVIOUR_PLAY_ONCE || behaviour_mode == BEHAVIOUR_RETURN_TO_BASE)) {
    // Auto-end fires once node 0's time reaches the longest animation among the nodes.
    if (GetAnimLength() <= GetAnimTime(0)) EndBehaviour();
  }
}

void INSTANCE::Advance(float dt, bool force) {
  // Example: speed 0.5 turns dt 0.02 into 0.01 for every node.
  for (int i = 0; i < nodes.Count(); ++i) nodes[i]->Advance(dt * speed, force);
}

void INSTANCE::SetTime(float t) {
  for (int i = 0; i < nodes.Count(); ++i) nodes[i]->SetTime(t);
}

int INSTANCE::SetNodeBits(int index, uint32_t set, uint32_t clear) {
  int k = index;
  PRS* node = Node(k);
  // An invalid index changes nothing and returns the next index.
  if (!node) return index + 1;
  int end = index;
  SkipNode(&end);
  // The bits are set, then cleared, over the node's whole subtree, so a bit named in both ends up
  // clear; the return is the first index after the subtree.
  for (int i = index; i < end && i < nodes.Count(); ++i) nodes[i]->flags = (nodes[i]->flags | set) & ~clear;
  return end;
}

int INSTANCE::ShowNode(int index) { return SetNodeBits(index, 0, PRS_HIDDEN); }
int INSTANCE::HideNode(int index) { return SetNodeBits(index, PRS_HIDDEN, 0); }
int INSTANCE::StopNodeAnimation(int index) { return SetNodeBits(index, 0, PRS_ANIMATE); }

void INSTANCE::SetNodePos(const VECTOR4& position, int index) {
  if (PRS* node = Node(index)) node->SetPos(position);
}
void INSTANCE::SetNodeRot(const VECTOR4& rotation, int index) {
  if (PRS* node = Node(index)) node->SetRot(rotation);
}
VECTOR4 INSTANCE::GetNodePos(int index) const {
  VECTOR4 out;
  if (const PRS* node = Node(index)) node->GetPos(out);
  return out;
}
VECTOR4 INSTANCE::GetNodeRot(int index) const {
  VECTOR4 out(0.0f, 0.0f, 0.0f);
  if (const PRS* node = Node(index)) node->GetRot(out);
  return out;
}

void INSTANCE::SetNodeMatrix(const MATRIX& matrix, int index) {
  PRS* node = Node(index);
  if (!node) return;
  node->node_matrix = matrix;
  // The given matrix is used as the node's world matrix on the next UpdateHierarchy, without its
  // parent; the dirty flag makes sure that happens.
  node->flags |= PRS_MATRIX_GIVEN | PRS_DIRTY;
}

void INSTANCE::GetNodeMatrix(MATRIX& out, bool without_translation, int index) const {
  if (const PRS* node = Node(index)) node->GetMatrix(out, without_translation);
}

const MATRIX* INSTANCE::GetNodeMatrixPtr(int index) const {
  const PRS* node = Node(index);
  return node ? &node->node_matrix : nullptr;
}

void INSTANCE::SetNodeWorld(int n, int index) {
  const PRS* node = Node(index);
  if (!node) return;
  VIDEO_CARD* card = CurrentViewCard("INSTANCE::SetNodeWorld");
  // The cast assumes MATRIX has D3DMATRIX's layout.
  D3D_CHECK(card->device->SetTransform(D3DTS_WORLDMATRIX(UINT(n)), reinterpret_cast<const D3DMATRIX*>(&node->node_matrix)));
}

float INSTANCE::GetAnimTime(int index) const {
  const PRS* node = Node(index);
  return node ? node->GetAnimTime() : 0.0f;
}

float INSTANCE::GetAnimLength() const {
  float length = 0.0f;
  for (int i = 0; i < nodes.Count(); ++i) {
    const float l = nodes[i]->GetAnimLength();
    if (l > length) length = l;
  }
  return length;
}

bool INSTANCE::CheckBehaviour() const {
  const PRS* root = Node(0);
  if (!root) return false;
  switch (behaviour_mode) {
    case BEHAVIOUR_PLAY_ONCE:
      // Each case reports whether the behaviour is still under way: the animation has not gone
      // back to zero, the root is showing another entity, or the root is hidden.
      return root->GetAnimTime() != 0.0f;
    case BEHAVIOUR_RETURN_TO_BASE:
      return root->entity != base_entity;
    case BEHAVIOUR_HIDDEN:
      return (root->flags & PRS_HIDDEN) != 0;
    default:
      return false;
  }
}

void INSTANCE::EndBehaviour() {
  switch (behaviour_mode) {
    case BEHAVIOUR_PLAY_ONCE:
      StopNodeAnimation(0);
      SetTime(0.0f);
      break;
    case BEHAVIOUR_RETURN_TO_BASE:
      // Rebuilding from base_entity with distance 0 also drops every other level and the shadow.
      SetEntity(base_entity, 0.0f);
      SetTime(0.0f);
      break;
    case BEHAVIOUR_HIDDEN:
      ShowNode(0);
      break;
    default:
      break;
  }
}
