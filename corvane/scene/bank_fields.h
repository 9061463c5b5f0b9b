#pragma once
// Reads of the compound fields that entity records share: points and
// matrices stored as three-float rows.
#include <cstdint>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/vector.h"
#include "corvane/scene/bank_block.h"

// (x, y, z, 1) from three f32 at `field`.
VECTOR4 ReadPoint(const BANK_RECORD& record, uint32_t field);
VECTOR4 ReadPoint(const BANK_BLOCK& block, uint64_t offset);
// Four rows of three f32 at `field` into rows 0..3 of out, whose fourth
// column becomes (0, 0, 0, 1).
void ReadRows4x3(const BANK_RECORD& record, uint32_t field, MATRIX& out);
