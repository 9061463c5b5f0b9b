#pragma once
// The height-map entity: terrain given as a regular grid of height samples,
// copied out of its model bank and regenerated into a vertex batch every
// time it is drawn (HEIGHTMAP_PATCHES does the geometry).
#include <cstdint>

#include "corvane/scene/entity.h"
#include "corvane/scene/heightmap_patches.h"

class ENTITY_BANK;

// Fields of the record's type area.
namespace heightmap_record {
constexpr uint32_t kWidth = 0x108;
constexpr uint32_t kDepth = 0x10C;
constexpr uint32_t kCellSize = 0x110;
constexpr uint32_t kMinimum = 0x11C;
constexpr uint32_t kMaximum = 0x128;
constexpr uint32_t kMaterial = 0x134;
constexpr uint32_t kRepeatU = 0x138;
constexpr uint32_t kRepeatV = 0x13C;
constexpr uint32_t kSampleSize = 16;
}  // namespace heightmap_record

class HEIGHTMAP : public ENTITY {
 public:
  HEIGHTMAP_PATCHES patches;
  int32_t material = -1;  // slot in the global material table
  VECTOR4 camera_position;
  HEIGHTMAP_BATCH* batch = nullptr;  // owned

  // From a record of a checked bank (the loader refuses maps that are not
  // square with a power-of-two side).
  HEIGHTMAP(const BANK_RECORD& record, const ENTITY_BANK& bank);
  ~HEIGHTMAP() override;

  void Render(INSTANCE* instance, int* node_index) override;
  // Fatal: a height map cannot be drawn into a shadow texture.
  void RenderShadows(INSTANCE* instance, int* node_index) override;
  void Release() override;
};
