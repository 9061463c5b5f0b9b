/*
 * Serializes a MODEL_BANK_WRITER's materials, entities, textures and scene fields into a bank file
 * image. IMAGE_BUILDER appends 4-byte-aligned zeroed regions to a byte vector and patches
 * little-endian fields into them by index, so every offset it returns counts from that vector's
 * start. Write lays out the header and body in one vector, reserving each table before filling it;
 * the Write helpers then reserve child data (stages, tracks, keys, trees) after their parent
 * records. A separate vector holds the vertex block, and Pack wraps each part before the file is
 * concatenated.
 */
#include "tools/file_writer/model_bank_writer.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "tools/file_writer/compressed_block_writer.h"

namespace bl = bank_layout;

namespace {

// A growing little-endian image: parts are reserved at 4-byte boundaries and
// their fields written in place afterwards.
class IMAGE_BUILDER {
 public:
  explicit IMAGE_BUILDER(BANK_BYTES& bytes) : bytes_(bytes) {}

  // Reserves n zero bytes and returns their position (0 for n = 0, which the
  // files read as "none").
  uint32_t Reserve(size_t n) {
    if (n == 0) return 0;
    while (bytes_.size() % 4) bytes_.push_back(0);
    const size_t at = bytes_.size();
    bytes_.resize(at + n, 0);
    return static_cast<uint32_t>(at);
  }

  void U8(size_t at, uint8_t value) { bytes_.at(at) = value; }
  // Fields go in little-endian one byte at a time through at(), so a write outside the reserved
  // bytes throws instead of growing the vector.
  void U16(size_t at, uint16_t value) {
    U8(at, static_cast<uint8_t>(value));
    U8(at + 1, static_cast<uint8_t>(value >> 8));
  }
  void U32(size_t at, uint32_t value) {
    U16(at, static_cast<uint16_t>(value));
    U16(at + 2, static_cast<uint16_t>(value >> 16));
  }
  void S32(size_t at, int32_t value) { U32(at, static_cast<uint32_t>(value)); }
  void F32(size_t at, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    U32(at, bits);
  }
  void Vector(size_t at, const VECTOR3& v) {
    F32(at, v.x);
    F32(at + 4, v.y);
    F32(at + 8, v.z);
  }
  // Only rows 0 to 3 and columns 0 to 2 are stored, as 12 floats row by row; column 3 is never
  // written.
  void Rows(size_t at, const MATRIX& matrix) {
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 3; ++column) F32(at + 4 * (3 * row + column), matrix.m[row][column]);
  }
  void Text(size_t at, const std::string& text, size_t width) {
    if (text.size() > width) throw std::invalid_argument("name longer than " + std::to_string(width) + ": " + text);
    for (size_t i = 0; i < text.size(); ++i) U8(at + i, static_cast<uint8_t>(text[i]));
  }
  void Raw(size_t at, const uint8_t* data, size_t n) {
    if (n) std::memcpy(&bytes_.at(at), data, n);
  }

 private:
  BANK_BYTES& bytes_;
};

// Reserves and fills one track's keys and returns their offset, which is 0 when there are none.
// Kind 9 stores 52-byte records of a time and 12 matrix floats; every other kind stores 24-byte
// scalar keys. Only the vector matching the kind is read.
uint32_t WriteKeys(IMAGE_BUILDER& out, const BANK_TRACK& track) {
  if (track.kind == 9) {
    const uint32_t at = out.Reserve(track.matrix_keys.size() * bl::kMatrixKeySize);
    for (size_t i = 0; i < track.matrix_keys.size(); ++i) {
      const size_t key = at + i * bl::kMatrixKeySize;
      out.F32(key, track.matrix_keys[i].time);
      out.Rows(key + 4, track.matrix_keys[i].matrix);
    }
    return at;
  }
  const uint32_t at = out.Reserve(track.keys.size() * bl::kKeySize);
  for (size_t i = 0; i < track.keys.size(); ++i) {
    const size_t key = at + i * bl::kKeySize;
    const BANK_KEY& k = track.keys[i];
    out.F32(key, k.time);
    out.F32(key + 4, k.value);
    out.U32(key + 8, k.interpolation);
    out.F32(key + 12, k.p0);
    out.F32(key + 16, k.p1);
    out.F32(key + 20, k.p2);
  }
  return at;
}

// Writes a track table and its keys; returns the table's offset (0 when
// there are no tracks).
uint32_t WriteTracks(IMAGE_BUILDER& out, const std::vector<BANK_TRACK>& tracks) {
  const uint32_t table = out.Reserve(tracks.size() * bl::kTrackSize);
  for (size_t i = 0; i < tracks.size(); ++i) {
    const size_t record = table + i * bl::kTrackSize;
    const BANK_TRACK& track = tracks[i];
    // The count stored at 0x1C comes from the same vector WriteKeys will choose, so the count and
    // the keys always agree.
    const size_t keys = track.kind == 9 ? track.matrix_keys.size() : track.keys.size();
    out.U32(record + 0x00, track.kind);
    out.U32(record + 0x04, track.target);
    out.U32(record + 0x10, track.before);
    out.U32(record + 0x14, track.after);
    out.S32(record + 0x1C, static_cast<int32_t>(keys));
    // Keys are reserved after the whole table, so a two-track table is followed by track 0's keys,
    // then track 1's.
    out.U32(record + 0x20, WriteKeys(out, track));
  }
  return table;
}

// Fills the 104-byte material record. Its stage table is reserved after whatever the image already
// holds, and each stage's tracks follow in stage order. The material's own tracks come after all
// of the stage data.
void WriteMaterial(IMAGE_BUILDER& out, size_t record, const BANK_MATERIAL& material) {
  // Text throws for names over 16 bytes; shorter names keep the reserved zeros after them.
  out.Text(record + 0x00, material.name, 16);
  out.U32(record + 0x10, material.flags);
  out.S32(record + 0x14, static_cast<int32_t>(material.stages.size()));
  const uint32_t stages = out.Reserve(material.stages.size() * bl::kStageSize);
  out.U32(record + 0x18, stages);
  out.U32(record + 0x1C, material.colour);
  out.F32(record + 0x20, material.grey);
  out.U32(record + 0x24, material.param1);
  out.F32(record + 0x28, material.param2);
  out.U32(record + 0x2C, material.param3);
  out.U8(record + 0x30, material.param4);
  out.U8(record + 0x31, material.param5);
  out.U16(record + 0x32, material.param6);
  out.S32(record + 0x34, material.linked);
  out.U8(record + 0x38, material.param7);
  out.U8(record + 0x39, material.param8);
  out.U16(record + 0x3A, material.param9);
  for (size_t i = 0; i < material.stages.size(); ++i) {
    const size_t entry = stages + i * bl::kStageSize;
    const BANK_STAGE& stage = material.stages[i];
    out.U32(entry + 0, stage.flags);
    out.S32(entry + 4, stage.texture);
    out.S32(entry + 8, static_cast<int32_t>(stage.tracks.size()));
    out.U32(entry + 12, WriteTracks(out, stage.tracks));
  }
  out.S32(record + 0x60, static_cast<int32_t>(material.tracks.size()));
  out.U32(record + 0x64, WriteTracks(out, material.tracks));
}

// Fills the tree fields at 0xF0 to 0x104 of an entity record. With no nodes it writes nothing,
// leaving those fields zero even if vertices or polygons are present.
void WriteTree(IMAGE_BUILDER& out, size_t record, const BANK_TREE& tree) {
  if (tree.nodes.empty()) return;
  // The vertex and polygon counts are stored as 16-bit values at 0xF4 and 0xF6, hence the 65535
  // limit.
  if (tree.vertices.size() > 0xFFFF || tree.polygons.size() > 0xFFFF)
    throw std::invalid_argument("a stored tree holds at most 65535 vertices and polygons");
  out.S32(record + 0xF0, static_cast<int32_t>(tree.nodes.size()));
  out.U16(record + 0xF4, static_cast<uint16_t>(tree.vertices.size()));
  out.U16(record + 0xF6, static_cast<uint16_t>(tree.polygons.size()));
  const uint32_t nodes = out.Reserve(tree.nodes.size() * bl::kTreeNodeSize);
  out.U32(record + 0xF8, nodes);
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const size_t node = nodes + i * bl::kTreeNodeSize;
    const BANK_TREE_NODE& n = tree.nodes[i];
    out.S32(node + 0, static_cast<int32_t>(n.polygons.size()));
    // Each node's 16-bit polygon index list is reserved while that node is written, so the lists
    // follow the node table in node order. A node with no polygons gets offset 0.
    const uint32_t indices = out.Reserve(n.polygons.size() * 2);
    for (size_t p = 0; p < n.polygons.size(); ++p) out.U16(indices + 2 * p, n.polygons[p]);
    out.U32(node + 4, indices);
    out.Vector(node + 8, n.min);
    out.Vector(node + 20, n.max);
    for (size_t c = 0; c < 8; ++c) out.S32(node + 32 + 4 * c, n.children[c]);
    for (size_t f = 0; f < 6; ++f) out.S32(node + 64 + 4 * f, n.neighbours[f]);
  }
  const uint32_t vertices = out.Reserve(tree.vertices.size() * 12);
  for (size_t i = 0; i < tree.vertices.size(); ++i) out.Vector(vertices + 12 * i, tree.vertices[i]);
  out.U32(record + 0xFC, vertices);
  const uint32_t values = out.Reserve(tree.values.size() * 4);
  for (size_t i = 0; i < tree.values.size(); ++i) out.U32(values + 4 * i, tree.values[i]);
  out.U32(record + 0x100, values);
  const uint32_t polygons = out.Reserve(tree.polygons.size() * bl::kTreePolygonSize);
  for (size_t i = 0; i < tree.polygons.size(); ++i) {
    const size_t polygon = polygons + i * bl::kTreePolygonSize;
    const BANK_TREE_POLYGON& p = tree.polygons[i];
    for (size_t v = 0; v < 3; ++v) out.U16(polygon + 2 * v, p.vertices[v]);
    // The low two flag bits are packed with the material shifted left by 2: flags 1 and material 5
    // give 1 | 20 = 21. Material bits above 14 are lost in the 16-bit cast.
    out.U16(polygon + 6, static_cast<uint16_t>((p.flags & 3) | (p.material << 2)));
  }
  out.U32(record + 0x104, polygons);
}

// Fills one 368-byte (0x170) entity record and reserves its children, corners, tracks, mesh
// groups, height samples and tree after it.
void WriteEntity(IMAGE_BUILDER& out, size_t record, const BANK_ENTITY& entity) {
  // The raw type area is copied first so that, for type 0 entities, the mesh counts written later
  // at 0x108, 0x10C and 0x110 overwrite bytes set through the setters.
  out.Raw(record + 0x108, entity.type_area.data(), entity.type_area.size());
  out.Text(record + 0x00, entity.name, 16);
  out.U32(record + 0x10, entity.type);
  out.U32(record + 0x14, entity.flags);
  out.S32(record + 0x1C, static_cast<int32_t>(entity.children.size()));
  const uint32_t children = out.Reserve(entity.children.size() * 4);
  for (size_t i = 0; i < entity.children.size(); ++i) out.S32(children + 4 * i, entity.children[i]);
  out.U32(record + 0x24, children);
  out.Vector(record + 0x28, entity.centre);
  out.F32(record + 0x40, entity.radius);
  // Zero corners leave offset 0 at 0x44; any count other than zero or eight is rejected.
  if (!entity.corners.empty() && entity.corners.size() != 8)
    throw std::invalid_argument("an entity has eight corners or none");
  const uint32_t corners = out.Reserve(entity.corners.size() * 12);
  for (size_t i = 0; i < entity.corners.size(); ++i) out.Vector(corners + 12 * i, entity.corners[i]);
  out.U32(record + 0x44, corners);
  out.S32(record + 0x48, static_cast<int32_t>(entity.tracks.size()));
  out.U32(record + 0x4C, WriteTracks(out, entity.tracks));
  out.U32(record + 0x50, entity.transform_kind);
  // Kind 1 stores the 12 matrix floats over 0x54 to 0x83; any other kind stores position, rotation
  // and scale over 0x54 to 0x77.
  if (entity.transform_kind == 1) {
    out.Rows(record + 0x54, entity.matrix);
  } else {
    out.Vector(record + 0x54, entity.position);
    out.Vector(record + 0x60, entity.rotation);
    out.Vector(record + 0x6C, entity.scale);
  }
  out.Vector(record + 0x8C, entity.bounds_min);
  out.Vector(record + 0x98, entity.bounds_max);
  // Only meshes (type 0) get the 16-byte group table at 0xE8. The index count at 0x10C is the
  // length of indices, while the indices themselves go into the vertex block.
  if (entity.type == 0) {
    const uint32_t groups = out.Reserve(entity.groups.size() * bl::kGroupSize);
    for (size_t i = 0; i < entity.groups.size(); ++i) {
      const size_t entry = groups + i * bl::kGroupSize;
      const BANK_MESH_GROUP& g = entity.groups[i];
      out.U8(entry + 0, g.primitive);
      out.U8(entry + 1, g.value);
      out.U16(entry + 2, g.index_count);
      out.Raw(entry + 4, g.values.data(), g.values.size());
      out.U32(entry + 12, g.material);
    }
    out.U32(record + 0xE8, groups);
    out.S32(record + 0x108, entity.vertex_count);
    out.S32(record + 0x10C, static_cast<int32_t>(entity.indices.size()));
    out.S32(record + 0x110, static_cast<int32_t>(entity.groups.size()));
  }
  // Height maps (type 5) store their floats in order, and the offset goes at 0xEC.
  if (entity.type == 5) {
    const uint32_t samples = out.Reserve(entity.height_samples.size() * 4);
    for (size_t i = 0; i < entity.height_samples.size(); ++i) out.F32(samples + 4 * i, entity.height_samples[i]);
    out.U32(record + 0xEC, samples);
  }
  WriteTree(out, record, entity.tree);
}

// Builds the vertex block in its own vector, so its offsets count from the block's start. It holds
// one 12-byte record per entity in entity order, then each mesh's vertex bytes and 16-bit indices.
BANK_BYTES WriteVertexBlock(const std::vector<BANK_ENTITY>& entities) {
  BANK_BYTES block;
  IMAGE_BUILDER out(block);
  const uint32_t records = out.Reserve(entities.size() * bl::kVertexRecordSize);
  for (size_t i = 0; i < entities.size(); ++i) {
    const size_t record = records + i * bl::kVertexRecordSize;
    const BANK_ENTITY& entity = entities[i];
    out.U32(record + 0, entity.vertex_record_word0);
    // Non-mesh entities keep only word 0, and their vertex and index offsets stay 0.
    if (entity.type != 0) continue;
    const uint32_t vertices = out.Reserve(entity.vertex_data.size());
    out.Raw(vertices, entity.vertex_data.data(), entity.vertex_data.size());
    out.U32(record + 4, vertices);
    const uint32_t indices = out.Reserve(entity.indices.size() * 2);
    for (size_t k = 0; k < entity.indices.size(); ++k) out.U16(indices + 2 * k, entity.indices[k]);
    out.U32(record + 8, indices);
  }
  return block;
}

// PLAIN returns a copy, while the block methods wrap the whole part in a single 16-byte-headed
// block. The final return covers values outside the three named ones.
BANK_BYTES Pack(const BANK_BYTES& part, BANK_PACKING packing) {
  switch (packing) {
    case BANK_PACKING::PLAIN:
      return part;
    case BANK_PACKING::STORED_BLOCKS:
      return EncodeCompressedBlock(part, BLOCK_METHOD_STORED);
    case BANK_PACKING::DEFLATE_BLOCKS:
      return EncodeCompressedBlock(part, BLOCK_METHOD_DEFLATE);
  }
  return part;
}

}  // namespace

// Record offsets map into type_area by subtracting 0x108, so 0x108 is type_area[0] and 0x16F is
// the last byte. Offsets outside that range make at() throw std::out_of_range.
BANK_ENTITY& BANK_ENTITY::SetU8(size_t record_offset, uint8_t value) {
  type_area.at(record_offset - 0x108) = value;
  return *this;
}

// Bytes go in low first, so a value that crosses 0x16F throws only after its lower bytes are
// stored.
BANK_ENTITY& BANK_ENTITY::SetU16(size_t record_offset, uint16_t value) {
  SetU8(record_offset, static_cast<uint8_t>(value));
  return SetU8(record_offset + 1, static_cast<uint8_t>(value >> 8));
}

BANK_ENTITY& BANK_ENTITY::SetU32(size_t record_offset, uint32_t value) {
  SetU16(record_offset, static_cast<uint16_t>(value));
  return SetU16(record_offset + 2, static_cast<uint16_t>(value >> 16));
}

BANK_ENTITY& BANK_ENTITY::SetF32(size_t record_offset, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return SetU32(record_offset, bits);
}

BANK_ENTITY& BANK_ENTITY::SetRows(size_t record_offset, const MATRIX& rows) {
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column) SetF32(record_offset + 4 * (3 * row + column), rows.m[row][column]);
  return *this;
}

// Corner i takes hi on each axis whose bit is set (bit 0 x, bit 1 y, bit 2 z); i = 5 gives (hi.x,
// lo.y, hi.z).
BANK_ENTITY& BANK_ENTITY::SetBox(const VECTOR3& lo, const VECTOR3& hi) {
  corners.clear();
  for (int i = 0; i < 8; ++i)
    corners.push_back(VECTOR3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z));
  bounds_min = lo;
  bounds_max = hi;
  return *this;
}

// The returned reference is valid only until the next AddEntity, since emplace_back may reallocate
// the vector.
BANK_ENTITY& MODEL_BANK_WRITER::AddEntity(const std::string& name, uint32_t type) {
  entities.emplace_back();
  entities.back().name = name;
  entities.back().type = type;
  return entities.back();
}

BANK_MATERIAL& MODEL_BANK_WRITER::AddMaterial(const std::string& name) {
  materials.emplace_back();
  materials.back().name = name;
  return materials.back();
}

// The header fields are all patched into main before its first 400 bytes are copied into file. The
// flags and sizes written near the end must therefore come before the assign.
BANK_IMAGE MODEL_BANK_WRITER::Write(BANK_PACKING packing) const {
  BANK_IMAGE image;
  BANK_BYTES& main = image.main_block;
  IMAGE_BUILDER out(main);
  // Starting from 400 zero header bytes makes every reserved offset a file offset. Because 400 is
  // a multiple of 4, the first table needs no padding.
  main.resize(bl::kHeaderSize, 0);

  // Both tables are reserved before any record is filled, so each table is contiguous and all
  // nested data lands after the entity table.
  const uint32_t material_table = out.Reserve(materials.size() * bl::kMaterialSize);
  const uint32_t entity_table = out.Reserve(entities.size() * bl::kEntitySize);
  for (size_t i = 0; i < materials.size(); ++i) {
    image.material_offsets.push_back(static_cast<uint32_t>(material_table + i * bl::kMaterialSize));
    WriteMaterial(out, image.material_offsets.back(), materials[i]);
  }
  for (size_t i = 0; i < entities.size(); ++i) {
    image.entity_offsets.push_back(static_cast<uint32_t>(entity_table + i * bl::kEntitySize));
    WriteEntity(out, image.entity_offsets.back(), entities[i]);
  }
  // The cell table is written only when both grid dimensions are nonzero; otherwise the header's
  // cell offset stays 0 and grid_cells is ignored.
  uint32_t cells = 0;
  if (grid_width != 0 && grid_depth != 0) {
    cells = out.Reserve(grid_cells.size() * 2);
    for (size_t i = 0; i < grid_cells.size(); ++i) out.U16(cells + 2 * i, grid_cells[i]);
  }

  out.S32(bl::kMaterialCount, static_cast<int32_t>(materials.size()));
  out.U32(bl::kMaterialTable, material_table);
  // The texture count comes from textures, while the texture data itself goes into the texture
  // block.
  out.S32(bl::kTextureCount, static_cast<int32_t>(textures.size()));
  out.S32(bl::kEntityCount, static_cast<int32_t>(entities.size()));
  out.U32(bl::kEntityTable, entity_table);
  out.U32(bl::kSceneColour, scene_colour);
  out.S32(bl::kSpecialTexture1, special_texture_1);
  out.S32(bl::kSpecialTexture2, special_texture_2);
  out.F32(bl::kSceneValue1, scene_value_1);
  out.F32(bl::kSceneValue2, scene_value_2);
  out.U32(bl::kSceneColour2, scene_colour_2);
  out.S32(bl::kGridWidth, grid_width);
  out.S32(bl::kGridDepth, grid_depth);
  out.Vector(bl::kGridOrigin, grid_origin);
  out.Vector(bl::kGridCellSize, grid_cell_size);
  out.U32(bl::kGridCells, cells);

  // With no entities or no textures the matching block stays empty, and its header size becomes 0.
  if (!entities.empty()) image.vertex_block = WriteVertexBlock(entities);
  if (!textures.empty()) image.texture_block = file_writer::WriteTextureBlock(textures);

  // Only the part after the header is packed; the header itself is always stored plain.
  const BANK_BYTES body(main.begin() + bl::kHeaderSize, main.end());
  const BANK_BYTES stored_body = Pack(body, packing);
  const BANK_BYTES stored_vertices = entities.empty() ? BANK_BYTES() : Pack(image.vertex_block, packing);
  const BANK_BYTES stored_textures = textures.empty() ? BANK_BYTES() : Pack(image.texture_block, packing);
  // The flags and the three sizes describe the stored parts, so under either block packing each
  // size includes its 16-byte block header.
  out.U32(bl::kFlags, packing == BANK_PACKING::PLAIN ? 0 : bl::kCompressedFlag);
  out.U32(bl::kBodySize, static_cast<uint32_t>(stored_body.size()));
  out.U32(bl::kVertexBlockSize, static_cast<uint32_t>(stored_vertices.size()));
  out.U32(bl::kTextureBlockSize, static_cast<uint32_t>(stored_textures.size()));

  // main_block keeps the unpacked body with the final header, so material_offsets and
  // entity_offsets index it directly even when the file is compressed.
  image.file.assign(main.begin(), main.begin() + bl::kHeaderSize);
  image.file.insert(image.file.end(), stored_body.begin(), stored_body.end());
  image.file.insert(image.file.end(), stored_vertices.begin(), stored_vertices.end());
  image.file.insert(image.file.end(), stored_textures.begin(), stored_textures.end());
  return image;
}

// Builds the image and writes its file bytes to path, replacing any existing file there.
void MODEL_BANK_WRITER::WriteFile(const std::string& path, BANK_PACKING packing) const {
  const BANK_IMAGE image = Write(packing);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(image.file.data()), static_cast<std::streamsize>(image.file.size()));
  // A stream that failed to open also fails the write, so this one check covers both opening and
  // writing.
  if (!file) throw std::runtime_error("cannot write " + path);
}
