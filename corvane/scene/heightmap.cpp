/*
 * Builds a height-map entity from a bank record by copying its grid settings and sample table.
 * Render sets the world transform and vertex format, then gives the owned batch a draw callback.
 * The patches call that callback each time the batch fills and once at the end.
 */
#include "corvane/scene/heightmap.h"

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/current_view.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/bank_fields.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/material.h"
#include "corvane/scene/prs.h"
#include "platform/d3d8/d3d8.h"


namespace {
constexpr DWORD kTerrainFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;
}

HEIGHTMAP::HEIGHTMAP(const BANK_RECORD& record, const ENTITY_BANK& bank) : ENTITY(&record) {
  type = ENTITY_TYPE_HEIGHTMAP;
  using namespace heightmap_record;
  patches.width = record.S32(kWidth);
  patches.depth = record.S32(kDepth);
  patches.cell_size = ReadPoint(record, kCellSize);
  patches.minimum = ReadPoint(record, kMinimum);
  patches.maximum = ReadPoint(record, kMaximum);
  patches.repeat_u = record.F32(kRepeatU);
  patches.repeat_v = record.F32(kRepeatV);
  // A first_material of -1 leaves the record's material index as it stands; otherwise the index is
  // moved into the bank's run of global slots.
  material = record.S32(kMaterial) + (bank.first_material == -1 ? 0 : bank.first_material);
  // There is one sample per grid point: a 64 x 64 map has 65 x 65 = 4225 samples of 16 bytes each
  // (height, then the normal, as floats), so 16900 floats are copied.
  const size_t count = size_t(patches.width + 1) * size_t(patches.depth + 1);
  const BANK_BLOCK& block = record.Block();
  const uint64_t samples = record.U32(entity_record::kHeightSamples);
  block.RequireTable(samples, int64_t(count), kSampleSize, "height samples");
  patches.samples.resize(count * 4);
  for (size_t i = 0; i < count * 4; ++i) patches.samples[i] = block.F32(samples + 4 * i);
  batch = TRACKED_NEW("HEIGHTMAP::HEIGHTMAP") HEIGHTMAP_BATCH();
}

// Release nulls batch after deleting it, so an earlier Release does not lead to a second delete
// here.
HEIGHTMAP::~HEIGHTMAP() { HEIGHTMAP::Release(); }

void HEIGHTMAP::Release() {
  ENTITY::Release();
  patches.samples.clear();
  patches.samples.shrink_to_fit();
  delete batch;
  batch = nullptr;
}

void HEIGHTMAP::RenderShadows(INSTANCE*, int*) { Error("HEIGHTMAP::RenderShadows, Ouch\n"); }

void HEIGHTMAP::Render(INSTANCE* instance, int* node_index) {
  const PRS* node = instance ? instance->Node(*node_index) : nullptr;
  VIDEO_CARD* card = CurrentViewState.card;
  if (!node || !batch || !card || !card->device || !CurrentViewState.has_camera) return;
  const MATRIX& world = node->node_matrix;

  // Vertices hold x and z in cells, so the world transform scales by the cell size and shifts to
  // the minimum corner before the node matrix. Heights pass through unscaled.
  MATRIX scaling, translation, list_world, scaled;
  scaling.Scaling(patches.cell_size.x, 1.0f, patches.cell_size.z);
  translation.Translation(patches.minimum.x, 0.0f, patches.minimum.z);
  scaling.Product(translation, scaled);
  scaled.Product(world, list_world);

  // The camera's position is the translation of the inverse view matrix.
  MATRIX camera_matrix, world_inverse;
  CurrentViewState.camera_view.Inverse(camera_matrix);
  world.Inverse(world_inverse);
  VECTOR4 camera(camera_matrix.m[3][0], camera_matrix.m[3][1], camera_matrix.m[3][2], 1.0f);
  // The patches measure distances in the map's own space, so the camera is taken back through the
  // inverse of the node matrix.
  camera.Transform(world_inverse);
  camera_position = camera;

  MATRIX clip;
  // Culling tests patch boxes given in the map's space, so the clip matrix starts from the node
  // matrix.
  world.Product(CurrentViewState.camera_texture_projection, clip);

  MATERIAL* surface = MaterialAt(material);
  if (surface && !surface->Apply(-1)) return;  // a link to no material draws nothing
  IDirect3DDevice8* device = card->device;
  D3D_CHECK(device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&list_world)));
  D3D_CHECK(device->SetVertexShader(kTerrainFormat));
  batch->draw = [device](const HEIGHTMAP_BATCH& b) {
    D3D_CHECK(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(b.vertices.size()), UINT(b.indices.size() / 3),
                                            b.indices.data(), D3DFMT_INDEX16, b.vertices.data(),
                                            sizeof(HEIGHTMAP_VERTEX)));
  };
  patches.Render(clip, camera, *batch);
}
