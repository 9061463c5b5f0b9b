#pragma once
// Model-bank content built the way a bank loader builds it: materials in a
// run of the material table, entities of the bank's types in a run of the
// entity table with their child tables, for tests that draw meshes.
#include <cstring>
#include <initializer_list>
#include <memory>

#include "corvane/scene/entity_table.h"
#include "corvane/scene/light.h"
#include "corvane/scene/marker.h"
#include "corvane/scene/material.h"
#include "corvane/scene/object.h"
#include "corvane/scene/particle_system.h"
#include "tests/support/bank_records.h"

inline void PutFloats(BANK_BYTES& bytes, std::initializer_list<float> values) {
  for (float v : values) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    bytes.insert(bytes.end(), b, b + 4);
  }
}

// Builds the written bank's materials and entities into the tables; the
// bank's vertex-buffer run starts at the first card's next free slot.
class LOADED_BANK {
 public:
  explicit LOADED_BANK(const MODEL_BANK_WRITER& writer) : bank(writer.Write()) {
    const int32_t materials = int32_t(bank.image.material_offsets.size());
    slots.material_count = materials;
    slots.first_material = materials ? Materials.Add(uint32_t(materials)) : 0;
    for (int32_t i = 0; i < materials; ++i) {
      const BANK_RECORD record(bank.main, bank.image.material_offsets[size_t(i)], material_record::kSize, "material");
      Materials[slots.first_material + i] = new MATERIAL(record, slots.first_material, 0);
    }
    const int32_t count = int32_t(bank.EntityCount());
    slots.entity_count = count;
    slots.first_entity = Entities.Add(uint32_t(count));
    VIDEO_CARD* card = FirstVideoCard();
    slots.first_vertex_buffer = card ? card->vertex_buffers.Add(uint32_t(count)) : 0;
    vertex_block = BANK_BLOCK(bank.image.vertex_block.data(), bank.image.vertex_block.size());
    for (int32_t i = 0; i < count; ++i) Entities[slots.first_entity + i] = Make(i);
    for (int32_t i = 0; i < count; ++i)
      Entities[slots.first_entity + i]->SetChildrenFromRecord(bank.Entity(size_t(i)), slots.first_entity, count);
  }

  ENTITY* Make(int32_t i) const {
    const BANK_RECORD record = bank.Entity(size_t(i));
    switch (record.U32(entity_record::kType)) {
      case ENTITY_TYPE_OBJECT:
        return new OBJECT(record, vertex_block, uint64_t(i) * 12, slots, i);
      case ENTITY_TYPE_LIGHT:
        return new LIGHT(&record);
      case ENTITY_TYPE_PARTICLE_SYSTEM:
        return new PARTICLE_SYSTEM(record, slots);
      default:
        return new MARKER_ENTITY(&record);
    }
  }

  WRITTEN_BANK bank;
  BANK_BLOCK vertex_block;
  BANK_SLOTS slots;
};
