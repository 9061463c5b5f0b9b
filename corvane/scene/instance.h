#pragma once
// One placed copy of an entity hierarchy, with one node (PRS) per entity in
// pre-order, and a list of levels of detail: alternative root entities of
// the same hierarchy shape chosen by squared camera distance. Each frame the
// instance recomputes the matrices of the nodes that changed, culls nodes
// against the view, fades with distance and submits itself, its lights and
// its shadow role to the current view; when the view draws its lists, it
// sets the render switches and draws its hierarchy.
#include <cfloat>
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/matrix.h"
#include "corvane/foundation/vector.h"
#include "corvane/scene/prs.h"

class ENTITY;
class INSTANCE_SHADOW;

constexpr uint32_t INSTANCE_NO_ZWRITE = 1u << 0;
constexpr uint32_t INSTANCE_NO_ZTEST = 1u << 1;
constexpr uint32_t INSTANCE_NEVER_CULLED = 1u << 2;
constexpr uint32_t INSTANCE_NO_AMBIENT = 1u << 3;
constexpr uint32_t INSTANCE_UNSORTED = 1u << 4;
constexpr uint32_t INSTANCE_FOLLOWS_CAMERA = 1u << 5;
constexpr uint32_t INSTANCE_TRANSLUCENT = 1u << 6;
constexpr uint32_t INSTANCE_RECEIVES_SHADOWS = 1u << 7;
constexpr uint32_t INSTANCE_CASTS_SHADOW = 1u << 8;
constexpr uint32_t INSTANCE_SOFT_SHADOW = 1u << 9;
constexpr uint32_t INSTANCE_CULL_REVERSE = 1u << 11;
constexpr uint32_t INSTANCE_NO_FOG = 1u << 12;
constexpr uint32_t INSTANCE_PASS_LIGHTS = 1u << 28;
constexpr uint32_t INSTANCE_NORMALISE = 1u << 29;
constexpr uint32_t INSTANCE_HAS_PARTICLES = 1u << 30;
constexpr uint32_t INSTANCE_INITIAL_FLAGS = 0x20000000;

// Behaviour modes a mesh gives its instances.
enum INSTANCE_BEHAVIOUR : uint32_t {
  BEHAVIOUR_NONE = 0,
  BEHAVIOUR_PLAY_ONCE = 1,
  BEHAVIOUR_RETURN_TO_BASE = 2,
  BEHAVIOUR_HIDDEN = 3,
};
constexpr uint32_t BEHAVIOUR_AUTO_END = 1u << 0;

struct INSTANCE_LOD {
  int32_t entity = -1;
  float distance_squared = 0.0f;
};

class INSTANCE {
 public:
  float track_high = -1.0f;
  float track_low = -1.0f;
  uint32_t flags = INSTANCE_INITIAL_FLAGS;
  int32_t current_level = 0;
  ARRAY<INSTANCE_LOD> levels;  // "INSTANCE::LOD", ascending distance
  ARRAY<PRS> nodes;            // "INSTANCE::ChildPRS"
  INSTANCE_SHADOW* shadow = nullptr;
  float fade = 0.0f;
  float speed = 1.0f;
  float fade_near_squared = FLT_MAX;
  float fade_far_squared = FLT_MAX;
  VECTOR4 colour{1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t behaviour_mode = 0;
  uint32_t behaviour_flags = 0;
  int32_t base_entity = -1;
  int32_t node_serial = 0;

  INSTANCE();
  INSTANCE(const INSTANCE&) = delete;
  INSTANCE& operator=(const INSTANCE&) = delete;
  virtual ~INSTANCE();

  void Init();
  // Distance 0 installs the entity as the only level and rebuilds the
  // nodes; any other distance adds a level, which must have the first
  // level's hierarchy shape (fatal otherwise).
  void SetEntity(int entity, float distance);
  void SetShadow(float near_distance, float far_distance);
  void Release();

  virtual void Draw();
  virtual void UpdateHierarchy(int entity, int* node_index, const MATRIX* parent, bool force);
  virtual void UpdateTransforms();
  virtual void RenderNode(int entity, int* node_index);
  virtual void Render();
  virtual void Update();

  void Advance(float dt, bool force);
  void SetTime(float t);

  int NodeCount() const { return nodes.Count(); }
  // Node i, or null outside the list.
  PRS* Node(int index) const;
  // Advances the index past the subtree of the node it names.
  void SkipNode(int* node_index) const;
  int ShowNode(int index);
  int HideNode(int index);
  int StopNodeAnimation(int index);
  void SetNodePos(const VECTOR4& position, int index);
  void SetNodeRot(const VECTOR4& rotation, int index);
  VECTOR4 GetNodePos(int index) const;
  VECTOR4 GetNodeRot(int index) const;
  void SetNodeMatrix(const MATRIX& matrix, int index);
  void GetNodeMatrix(MATRIX& out, bool without_translation, int index) const;
  const MATRIX* GetNodeMatrixPtr(int index) const;
  // Loads node i's matrix into the current view's device world matrix n.
  void SetNodeWorld(int n, int index);
  float GetAnimTime(int index) const;
  float GetAnimLength() const;
  void GetColour(VECTOR4& out) const { out = colour; }
  bool CheckBehaviour() const;
  void EndBehaviour();

  // The level of detail for a squared camera distance.
  int ChooseLevel(float distance_squared) const;
  // The fade for a squared camera distance.
  float FadeFor(float distance_squared) const;
  int RootEntity() const;

  // Shadows (the receiving side).
  void ReceiveShadows();
  void RenderShadow(const struct ACTIVE_SHADOW& caster);

 private:
  void BuildNodes(int entity, int* node_index);
  int SetNodeBits(int index, uint32_t set, uint32_t clear);
  void CheckLevelShape(int entity) const;
  void ComputeNodeMatrix(PRS* node, int node_index, const ENTITY* entity, const MATRIX* parent, MATRIX& out) const;
};
