#pragma once
// Records of a written model bank, as the scene classes read them.
#include <cstddef>

#include "corvane/scene/bank_record.h"
#include "corvane/scene/entity.h"
#include "tools/file_writer/model_bank_writer.h"

// The i-th entity record of the image's main block (the image must outlive it).
inline BANK_RECORD EntityRecordOf(const BANK_IMAGE& image, size_t i) {
  return BANK_RECORD(image.main_block.data(), image.main_block.size(), image.entity_offsets.at(i),
                     entity_record::kSize, "entity");
}
