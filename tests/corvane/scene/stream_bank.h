#pragma once
// A streaming level bank for the streaming tests: a grid one cell wide with
// a row of cells along +z, cell r holding mesh r + 1, a textured square
// across its cell facing -z, drawn with material r and texture r.
#include <cstring>
#include <string>
#include <vector>

#include "tools/file_writer/model_bank_writer.h"

inline void PutStreamFloats(BANK_BYTES& out, std::initializer_list<float> values) {
  for (float v : values) {
    uint8_t bytes[4];
    std::memcpy(bytes, &v, 4);
    out.insert(out.end(), bytes, bytes + 4);
  }
}

constexpr float kStreamCellSize = 10.0f;

// bad_index_cell: the cell whose mesh names a vertex it does not have (-1: none).
inline MODEL_BANK_WRITER StreamingLevelBank(int cells, int bad_index_cell = -1) {
  MODEL_BANK_WRITER bank;
  bank.AddEntity("ROOT", 1);
  for (int r = 0; r < cells; ++r) {
    bank.textures.push_back(
        file_writer::MakeTexture(TEXFMT_A8R8G8B8, 4, 4, std::vector<uint32_t>(16, 0xFF000000u | uint32_t(r * 20))));
    BANK_MATERIAL& material = bank.AddMaterial("CELL" + std::to_string(r));
    BANK_STAGE stage;
    stage.texture = r;
    material.stages.push_back(stage);
    BANK_ENTITY& quad = bank.AddEntity("QUAD" + std::to_string(r), 0);
    quad.flags = (1u << 4) | (1u << 8);  // normal, one texture pair: 32 bytes a vertex
    const float z = (float(r) + 0.5f) * kStreamCellSize;
    quad.SetBox(VECTOR3(-5, 0, z), VECTOR3(5, 10, z));
    quad.vertex_count = 4;
    const float corners[4][2] = {{-5, 0}, {5, 0}, {5, 10}, {-5, 10}};
    for (const auto& c : corners) PutStreamFloats(quad.vertex_data, {c[0], c[1], z, 0, 0, -1, 0.5f, 0.5f});
    quad.indices = {0, 2, 1, 0, 3, 2};
    if (r == bad_index_cell) quad.indices[4] = 7;
    BANK_MESH_GROUP group;
    group.index_count = 6;
    group.material = uint32_t(r);
    quad.groups.push_back(group);
  }
  bank.grid_width = 1;
  bank.grid_depth = cells;
  bank.grid_origin = VECTOR3(-5, 0, 0);
  bank.grid_cell_size = VECTOR3(10, 10, kStreamCellSize);
  for (int r = 0; r < cells; ++r) bank.grid_cells.push_back(uint16_t(r + 1));
  return bank;
}
