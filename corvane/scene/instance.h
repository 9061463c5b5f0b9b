#pragma once
// One placed copy of an entity hierarchy, with one node (PRS) per entity in
// pre-order. Only what the entity classes use is here so far: the flags, the
// node list and skipping a node's subtree.
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/scene/prs.h"

constexpr uint32_t INSTANCE_NEVER_CULLED = 1u << 2;
constexpr uint32_t INSTANCE_NO_AMBIENT = 1u << 3;
constexpr uint32_t INSTANCE_INITIAL_FLAGS = 0x20000000;

class INSTANCE {
 public:
  uint32_t flags = INSTANCE_INITIAL_FLAGS;
  ARRAY<PRS> nodes;  // "INSTANCE::ChildPRS"

  INSTANCE();
  INSTANCE(const INSTANCE&) = delete;
  INSTANCE& operator=(const INSTANCE&) = delete;
  ~INSTANCE() = default;

  int NodeCount() const { return nodes.Count(); }
  // Node i, or null outside the list.
  PRS* Node(int index) const;
  // Advances the index past the subtree of the node it names.
  void SkipNode(int* node_index) const;
};
