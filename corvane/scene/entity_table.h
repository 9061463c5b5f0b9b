#pragma once
// The engine's one table of entities: every entity lives in a slot, and
// entities, instances and nodes name each other by slot index. A model bank
// takes a run of consecutive slots; entities made by code take single ones.
// At exit the table releases and deletes every entity still in it.
#include "corvane/foundation/cvstl.h"
#include "corvane/scene/entity.h"

extern SPARSE_ARRAY<ENTITY> Entities;

// The entity in slot index, or null for an empty slot or an index outside
// the table.
ENTITY* EntityAt(int index);
