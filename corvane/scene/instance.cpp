#include "corvane/scene/instance.h"

INSTANCE::INSTANCE() { nodes.SetName("INSTANCE::ChildPRS"); }

PRS* INSTANCE::Node(int index) const {
  if (index < 0 || index >= nodes.Count()) return nullptr;
  return nodes[index];
}

void INSTANCE::SkipNode(int* node_index) const {
  const PRS* node = Node(*node_index);
  ++*node_index;
  if (!node) return;
  for (int i = 0; i < node->children.Count(); ++i) SkipNode(node_index);
}
