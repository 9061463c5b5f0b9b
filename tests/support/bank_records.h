#pragma once
// Records of a written model bank, as the scene classes read them: a view of
// the image's main block and its entity records.
#include <cstddef>

#include "corvane/scene/bank_block.h"
#include "corvane/scene/entity.h"
#include "tools/file_writer/model_bank_writer.h"

class WRITTEN_BANK {
 public:
  explicit WRITTEN_BANK(BANK_IMAGE written)
      : image(std::move(written)), main(image.main_block.data(), image.main_block.size()) {}
  WRITTEN_BANK(const WRITTEN_BANK&) = delete;
  WRITTEN_BANK& operator=(const WRITTEN_BANK&) = delete;

  BANK_RECORD Entity(size_t i) const {
    return BANK_RECORD(main, image.entity_offsets.at(i), entity_record::kSize, "entity");
  }
  size_t EntityCount() const { return image.entity_offsets.size(); }
  // Writes a 32-bit value into entity i's record (to make it hostile).
  void PatchEntity(size_t i, uint32_t field, uint32_t value) {
    for (int b = 0; b < 4; ++b) image.main_block.at(image.entity_offsets.at(i) + field + b) = uint8_t(value >> (8 * b));
  }

  BANK_IMAGE image;
  BANK_BLOCK main;
};
