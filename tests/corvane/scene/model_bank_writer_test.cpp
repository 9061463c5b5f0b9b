// The model-bank writer puts every field at the offset its layout gives and
// computes offsets and sizes itself.
#include "tools/file_writer/model_bank_writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "corvane/foundation/compressed_block.h"

namespace {

// Reads a little-endian 32-bit value at a byte offset. at() throws on an offset past the end, so a
// wrong offset fails the test instead of reading beyond the bytes.
uint32_t U32(const BANK_BYTES& bytes, size_t at) {
  return uint32_t(bytes.at(at)) | uint32_t(bytes.at(at + 1)) << 8 | uint32_t(bytes.at(at + 2)) << 16 |
         uint32_t(bytes.at(at + 3)) << 24;
}
// Reads the same bits as a signed value, so an all-ones field reads as -1.
int32_t S32(const BANK_BYTES& bytes, size_t at) { return static_cast<int32_t>(U32(bytes, at)); }
// Little-endian 16-bit read; the bytes are promoted to int before the shift.
uint16_t U16(const BANK_BYTES& bytes, size_t at) { return uint16_t(bytes.at(at) | bytes.at(at + 1) << 8); }
// Reinterprets the 32 bits as a float through memcpy.
float F32(const BANK_BYTES& bytes, size_t at) {
  const uint32_t bits = U32(bytes, at);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}
// Reads a fixed n-byte text field and cuts it at the first NUL. A field filled without a NUL comes
// back whole, all n bytes.
std::string Text(const BANK_BYTES& bytes, size_t at, size_t n) {
  std::string text(reinterpret_cast<const char*>(&bytes.at(at)), n);
  return text.substr(0, text.find('\0'));
}

// ROOT lists the other two entities as children by entity index and carries one two-key track. ARM
// uses transform kind 1, with a matrix plus raw rows at 0x10C. LAMP, of type 2, gets raw fields
// set directly at record offsets.
MODEL_BANK_WRITER ThreeEntityBank() {
  MODEL_BANK_WRITER bank;
  BANK_ENTITY& root = bank.AddEntity("ROOT", 1);
  root.children = {1, 2};
  root.flags = 0x1234;
  root.centre = VECTOR3(1, 2, 3);
  root.radius = 7.5f;
  root.SetBox(VECTOR3(-1, -2, -3), VECTOR3(4, 5, 6));
  root.position = VECTOR3(10, 11, 12);
  root.rotation = VECTOR3(0.5f, 0.25f, 0.125f);
  root.scale = VECTOR3(2, 3, 4);
  BANK_TRACK track;
  track.kind = 2;
  track.target = 77;
  track.before = 3;
  track.after = 0;
  // The second key's three extra floats are read back at key + 12 to key + 20, and each key takes
  // 24 bytes.
  track.keys = {{0.0f, 1.0f, 3}, {2.0f, 5.0f, 0, 0.5f, 0.25f, 0.125f}};
  root.tracks.push_back(track);
  BANK_ENTITY& arm = bank.AddEntity("ARM", 1);
  arm.transform_kind = 1;
  arm.matrix.Translation(4, 5, 6);
  arm.SetRows(0x10C, MATRIX().Translation(7, 8, 9));
  BANK_ENTITY& lamp = bank.AddEntity("LAMP", 2);
  lamp.SetU32(0x108, 1).SetF32(0x134, 0.75f);
  return bank;
}

}  // namespace

// One check per header field of a bank that holds three records and nothing else: entity count 3
// at 0x12C, material and texture counts of 0 at 0x11C and 0x124, and -1 at 0x13C and 0x140. The
// file is the 400-byte header, then the body, then the vertex block.
TEST(ModelBankWriter, HeaderCountsTablesAndSizes) {
  const BANK_IMAGE image = ThreeEntityBank().Write();
  const BANK_BYTES& file = image.file;
  EXPECT_EQ(U32(file, 0x10), 0u);
  EXPECT_EQ(S32(file, 0x12C), 3);
  EXPECT_EQ(U32(file, 0x130), 400u);  // the entity table opens the body
  EXPECT_EQ(S32(file, 0x11C), 0);
  EXPECT_EQ(U32(file, 0x120), 0u);
  EXPECT_EQ(S32(file, 0x124), 0);
  EXPECT_EQ(S32(file, 0x13C), -1);
  EXPECT_EQ(S32(file, 0x140), -1);
  const uint32_t body = U32(file, 0x14);
  const uint32_t vertices = U32(file, 0x18);
  EXPECT_EQ(400u + body + vertices, file.size());
  EXPECT_EQ(vertices, 3u * 12u);  // records only: no meshes
  EXPECT_EQ(U32(file, 0x94), 0u);
  // Entity records lie back to back from offset 400, 368 bytes apart.
  EXPECT_EQ(image.entity_offsets, (std::vector<uint32_t>{400, 400 + 368, 400 + 2 * 368}));
  // main_block is the header plus the body, without the vertex block.
  EXPECT_EQ(BANK_BYTES(file.begin(), file.begin() + 400 + body), image.main_block);
}

// Offsets are absolute within main_block, header included, and pointer fields such as children,
// corners and tracks hold offsets of the same kind.
TEST(ModelBankWriter, EntityRecordFieldsAtTheirOffsets) {
  const BANK_IMAGE image = ThreeEntityBank().Write();
  const BANK_BYTES& m = image.main_block;
  const size_t root = image.entity_offsets[0];
  EXPECT_EQ(Text(m, root, 16), "ROOT");
  EXPECT_EQ(U32(m, root + 0x10), 1u);
  EXPECT_EQ(U32(m, root + 0x14), 0x1234u);
  EXPECT_EQ(S32(m, root + 0x1C), 2);
  const uint32_t children = U32(m, root + 0x24);
  EXPECT_EQ(S32(m, children), 1);
  EXPECT_EQ(S32(m, children + 4), 2);
  EXPECT_EQ(F32(m, root + 0x28), 1.0f);
  EXPECT_EQ(F32(m, root + 0x30), 3.0f);
  EXPECT_EQ(F32(m, root + 0x40), 7.5f);
  // Corners are eight 12-byte points, so corner 7's z lies at 7 * 12 + 8 = 92.
  const uint32_t corners = U32(m, root + 0x44);
  EXPECT_EQ(F32(m, corners), -1.0f);              // corner 0 = lo
  EXPECT_EQ(F32(m, corners + 7 * 12 + 8), 6.0f);  // corner 7 = hi
  EXPECT_EQ(S32(m, root + 0x48), 1);
  // A track holds kind, target, before and after at 0x00, 0x04, 0x10 and 0x14, then its key count
  // and key offset at 0x1C and 0x20.
  const uint32_t track = U32(m, root + 0x4C);
  EXPECT_EQ(U32(m, track + 0x00), 2u);
  EXPECT_EQ(U32(m, track + 0x04), 77u);
  EXPECT_EQ(U32(m, track + 0x10), 3u);
  EXPECT_EQ(U32(m, track + 0x14), 0u);
  EXPECT_EQ(S32(m, track + 0x1C), 2);
  const uint32_t keys = U32(m, track + 0x20);
  EXPECT_EQ(F32(m, keys + 24), 2.0f);
  EXPECT_EQ(F32(m, keys + 24 + 4), 5.0f);
  EXPECT_EQ(U32(m, keys + 24 + 8), 0u);
  EXPECT_EQ(F32(m, keys + 24 + 12), 0.5f);
  EXPECT_EQ(F32(m, keys + 24 + 20), 0.125f);
  EXPECT_EQ(U32(m, root + 0x50), 0u);
  EXPECT_EQ(F32(m, root + 0x54), 10.0f);
  EXPECT_EQ(F32(m, root + 0x60), 0.5f);
  EXPECT_EQ(F32(m, root + 0x6C), 2.0f);
  EXPECT_EQ(F32(m, root + 0x74), 4.0f);
  // The box is stored lo, then hi. With lo x at 0x8C, hi z is at 0x8C + 12 + 8 = 0xA0.
  EXPECT_EQ(F32(m, root + 0x8C), -1.0f);
  EXPECT_EQ(F32(m, root + 0xA0), 6.0f);
  // 0xF0 holds the tree's node count, 0 here; StoredOctreeAndGrid sets it to 2.
  EXPECT_EQ(S32(m, root + 0xF0), 0);

  const size_t arm = image.entity_offsets[1];
  // With transform kind 1, the area from 0x54 holds a matrix of 12-byte rows in place of position,
  // rotation and scale.
  EXPECT_EQ(U32(m, arm + 0x50), 1u);
  EXPECT_EQ(F32(m, arm + 0x54), 1.0f);            // row 0, column 0
  EXPECT_EQ(F32(m, arm + 0x54 + 36), 4.0f);       // row 3 = translation
  EXPECT_EQ(F32(m, arm + 0x10C + 36 + 8), 9.0f);  // marker matrix row 3, z
  EXPECT_EQ(U32(m, arm + 0x24), 0u);              // no children: offset 0
  EXPECT_EQ(U32(m, arm + 0x44), 0u);              // no corners
  EXPECT_EQ(U32(m, arm + 0x4C), 0u);              // no tracks

  const size_t lamp = image.entity_offsets[2];
  // Raw fields set through SetU32 and SetF32 land unchanged.
  EXPECT_EQ(U32(m, lamp + 0x108), 1u);
  EXPECT_EQ(F32(m, lamp + 0x134), 0.75f);
}

// A three-vertex mesh with one group and a matrix track, plus a marker, checks the mesh counts,
// the group layout, matrix keys and the vertex block's per-entity records.
TEST(ModelBankWriter, MeshGroupsVertexRecordsAndMatrixKeys) {
  MODEL_BANK_WRITER bank;
  BANK_ENTITY& mesh = bank.AddEntity("MESH", 0);
  mesh.vertex_count = 3;
  mesh.vertex_data = BANK_BYTES(36, 0xAB);
  mesh.indices = {0, 1, 2};
  BANK_MESH_GROUP group;
  group.primitive = 1;
  group.value = 9;
  group.index_count = 3;
  group.values[7] = 0x5A;
  group.material = 4;
  mesh.groups.push_back(group);
  BANK_TRACK matrix_track;
  matrix_track.kind = 9;
  matrix_track.matrix_keys.push_back({0.5f, MATRIX().Translation(1, 2, 3)});
  mesh.tracks.push_back(matrix_track);
  bank.AddEntity("MARK", 1);
  const BANK_IMAGE image = bank.Write();
  const BANK_BYTES& m = image.main_block;
  const size_t record = image.entity_offsets[0];
  // Vertex count, index count and group count sit at 0x108, 0x10C and 0x110.
  EXPECT_EQ(S32(m, record + 0x108), 3);
  EXPECT_EQ(S32(m, record + 0x10C), 3);
  EXPECT_EQ(S32(m, record + 0x110), 1);
  const uint32_t groups = U32(m, record + 0xE8);
  // A group packs the primitive and value as bytes, the index count as 16 bits at +2, the values
  // from +4 (values[7] at +11) and the material at +12.
  EXPECT_EQ(m.at(groups), 1);
  EXPECT_EQ(m.at(groups + 1), 9);
  EXPECT_EQ(U16(m, groups + 2), 3);
  EXPECT_EQ(m.at(groups + 11), 0x5A);
  EXPECT_EQ(U32(m, groups + 12), 4u);
  const uint32_t track = U32(m, record + 0x4C);
  EXPECT_EQ(S32(m, track + 0x1C), 1);
  // A matrix key is a time followed by 48 bytes of 12-byte rows, so row 3's y sits at 4 + 36 + 4.
  const uint32_t key = U32(m, track + 0x20);
  EXPECT_EQ(F32(m, key), 0.5f);
  EXPECT_EQ(F32(m, key + 4 + 36 + 4), 2.0f);  // row 3, y
  // The key after it would start 52 bytes on: the body ends no earlier.
  EXPECT_GE(m.size(), key + 52u);

  // The vertex block opens with one 12-byte record per entity, holding the vertex and index
  // offsets at +4 and +8; the marker's record at 12 has a vertex offset of 0. Index 2 is the third
  // 16-bit index, at indices + 4.
  const BANK_BYTES& v = image.vertex_block;
  EXPECT_EQ(U32(image.file, 0x18), v.size());
  const uint32_t vertices = U32(v, 4);
  const uint32_t indices = U32(v, 8);
  EXPECT_GE(vertices, 24u);  // after both records
  EXPECT_EQ(v.at(vertices), 0xAB);
  EXPECT_EQ(v.at(vertices + 35), 0xAB);
  EXPECT_EQ(U16(v, indices + 4), 2);
  EXPECT_EQ(U32(v, 12 + 4), 0u);  // the marker has no geometry
}

// One material with a stage track and a material track, and no entities, so the file ends with the
// body.
TEST(ModelBankWriter, MaterialsStagesAndTheirTracks) {
  MODEL_BANK_WRITER bank;
  BANK_MATERIAL& material = bank.AddMaterial("SNOW");
  material.flags = 9;
  material.colour = 0x80112233;
  material.grey = 0.5f;
  material.param4 = 3;
  material.param9 = 0xBEEF;
  material.linked = 12;
  BANK_STAGE stage;
  stage.flags = 4;
  stage.texture = 2;
  BANK_TRACK offset_track;
  offset_track.kind = 12;
  offset_track.keys = {{0, 0}, {1, 1}};
  stage.tracks.push_back(offset_track);
  material.stages.push_back(stage);
  BANK_TRACK fade;
  fade.kind = 21;
  fade.keys = {{0, 1}};
  material.tracks.push_back(fade);
  const BANK_IMAGE image = bank.Write();
  const BANK_BYTES& m = image.main_block;
  EXPECT_EQ(S32(m, 0x11C), 1);
  EXPECT_EQ(S32(m, 0x12C), 0);
  EXPECT_EQ(U32(m, 0x18), 0u);  // no entities: no vertex block
  const size_t record = U32(m, 0x120);
  EXPECT_EQ(record, image.material_offsets[0]);
  EXPECT_EQ(Text(m, record, 16), "SNOW");
  EXPECT_EQ(U32(m, record + 0x10), 9u);
  EXPECT_EQ(S32(m, record + 0x14), 1);
  EXPECT_EQ(U32(m, record + 0x1C), 0x80112233u);
  EXPECT_EQ(F32(m, record + 0x20), 0.5f);
  EXPECT_EQ(m.at(record + 0x30), 3);
  EXPECT_EQ(S32(m, record + 0x34), 12);
  EXPECT_EQ(U16(m, record + 0x3A), 0xBEEF);
  // A stage record holds flags, texture, track count and track offset at +0, +4, +8 and +12.
  const uint32_t stages = U32(m, record + 0x18);
  EXPECT_EQ(U32(m, stages), 4u);
  EXPECT_EQ(S32(m, stages + 4), 2);
  EXPECT_EQ(S32(m, stages + 8), 1);
  const uint32_t stage_track = U32(m, stages + 12);
  EXPECT_EQ(U32(m, stage_track), 12u);
  // The stage track's second key's value, at key offset + 24 + 4.
  EXPECT_EQ(F32(m, U32(m, stage_track + 0x20) + 24 + 4), 1.0f);
  // Material tracks have their count at 0x60 and their offset at 0x64; the first word there is the
  // kind, 21.
  EXPECT_EQ(S32(m, record + 0x60), 1);
  EXPECT_EQ(U32(m, U32(m, record + 0x64)), 21u);
  EXPECT_EQ(image.file.size(), 400u + U32(m, 0x14));
}

// Node 0 lists polygons 0 and 1 and sets child 3 and neighbour 5; node 1 is empty. The grid is 2
// by 1 cells.
TEST(ModelBankWriter, StoredOctreeAndGrid) {
  MODEL_BANK_WRITER bank;
  BANK_ENTITY& mesh = bank.AddEntity("GROUND", 0);
  BANK_TREE_NODE node;
  node.polygons = {0, 1};
  node.min = VECTOR3(-1, -1, -1);
  node.max = VECTOR3(1, 1, 1);
  node.children[3] = 1;
  node.neighbours[5] = 0;
  mesh.tree.nodes = {node, BANK_TREE_NODE()};
  mesh.tree.vertices = {VECTOR3(0, 0, 0), VECTOR3(1, 0, 0), VECTOR3(0, 1, 0)};
  mesh.tree.values = {5, 6, 7};
  mesh.tree.polygons = {{{0, 1, 2}, 2, 9}, {{2, 1, 0}, 1, 0x3FFF}};
  bank.grid_width = 2;
  bank.grid_depth = 1;
  bank.grid_origin = VECTOR3(-5, 0, -5);
  bank.grid_cell_size = VECTOR3(5, 100, 5);
  bank.grid_cells = {0, 1};
  const BANK_IMAGE image = bank.Write();
  const BANK_BYTES& m = image.main_block;
  const size_t record = image.entity_offsets[0];
  // The tree's node count is at 0xF0, then the 16-bit vertex and polygon counts at 0xF4 and 0xF6.
  EXPECT_EQ(S32(m, record + 0xF0), 2);
  EXPECT_EQ(U16(m, record + 0xF4), 3);
  EXPECT_EQ(U16(m, record + 0xF6), 2);
  const uint32_t nodes = U32(m, record + 0xF8);
  // A node is 88 bytes: polygon count and offset, min at +8, max at +20, eight child indices from
  // +32 with unset ones at -1, and neighbours from +64, with neighbour 5 at +84.
  EXPECT_EQ(S32(m, nodes), 2);
  EXPECT_EQ(U16(m, U32(m, nodes + 4) + 2), 1);
  EXPECT_EQ(F32(m, nodes + 8), -1.0f);
  EXPECT_EQ(F32(m, nodes + 20 + 8), 1.0f);
  EXPECT_EQ(S32(m, nodes + 32 + 12), 1);
  EXPECT_EQ(S32(m, nodes + 32), -1);
  EXPECT_EQ(S32(m, nodes + 64 + 20), 0);
  EXPECT_EQ(S32(m, nodes + 88), 0);  // the second node holds nothing
  EXPECT_EQ(U32(m, nodes + 88 + 4), 0u);
  EXPECT_EQ(F32(m, U32(m, record + 0xFC) + 12), 1.0f);
  EXPECT_EQ(U32(m, U32(m, record + 0x100) + 8), 7u);
  const uint32_t polygons = U32(m, record + 0x104);
  EXPECT_EQ(U16(m, polygons + 4), 2);
  // The 16-bit word at +6 packs the polygon's second field in its low two bits and the third above
  // them: (9 << 2) | 2. For the second polygon, 8 bytes on, (0x3FFF << 2) | 1 = 0xFFFD.
  EXPECT_EQ(U16(m, polygons + 6), (9 << 2) | 2);
  EXPECT_EQ(U16(m, polygons + 8 + 6), 0xFFFD);
  // Grid fields in the header: width, depth, origin from 0x158, cell size from 0x164 (y at 0x168),
  // and the cell table offset at 0x170, with 16-bit cells.
  EXPECT_EQ(S32(m, 0x150), 2);
  EXPECT_EQ(S32(m, 0x154), 1);
  EXPECT_EQ(F32(m, 0x158), -5.0f);
  EXPECT_EQ(F32(m, 0x168), 100.0f);
  EXPECT_EQ(U16(m, U32(m, 0x170) + 2), 1);
}

// For both packings the header stays unpacked, while the body and the vertex block are compressed
// separately; each must decode to the plain image's bytes.
TEST(ModelBankWriter, PackedPartsDecodeToThePlainOnes) {
  const MODEL_BANK_WRITER bank = ThreeEntityBank();
  const BANK_IMAGE plain = bank.Write();
  for (BANK_PACKING packing : {BANK_PACKING::STORED_BLOCKS, BANK_PACKING::DEFLATE_BLOCKS}) {
    const BANK_IMAGE packed = bank.Write(packing);
    const BANK_BYTES& file = packed.file;
    // The flag at 0x10 is 1 for both packings, against 0 in a plain file.
    EXPECT_EQ(U32(file, 0x10), 1u);
    const uint32_t body_size = U32(file, 0x14);
    const uint32_t vertex_size = U32(file, 0x18);
    ASSERT_EQ(400u + body_size + vertex_size, file.size());
    EXPECT_EQ(file.at(400 + 12), packing == BANK_PACKING::STORED_BLOCKS ? 0 : 6);
    BANK_BYTES body(plain.main_block.size() - 400);
    // DecompressBlock returns the length it wrote, which must equal the plain length.
    ASSERT_EQ(
        DecompressBlock(body.data(), static_cast<int32_t>(body.size()), &file[400], static_cast<int32_t>(body_size)),
        static_cast<int32_t>(body.size()));
    EXPECT_EQ(body, BANK_BYTES(plain.main_block.begin() + 400, plain.main_block.end()));
    BANK_BYTES vertices(plain.vertex_block.size());
    ASSERT_EQ(DecompressBlock(vertices.data(), static_cast<int32_t>(vertices.size()), &file[400 + body_size],
                              static_cast<int32_t>(vertex_size)),
              static_cast<int32_t>(vertices.size()));
    EXPECT_EQ(vertices, plain.vertex_block);
    // The decoded main block is the plain one but for the header's flags and sizes.
    EXPECT_EQ(BANK_BYTES(packed.main_block.begin() + 0x1C, packed.main_block.end()),
              BANK_BYTES(plain.main_block.begin() + 0x1C, plain.main_block.end()));
  }
}

// A 16-character name fills its field with no NUL, and the type follows at byte 16. A 17-character
// name throws from Write, not from AddEntity.
TEST(ModelBankWriter, SixteenCharacterNameHasNoTerminator) {
  MODEL_BANK_WRITER bank;
  bank.AddEntity("ABCDEFGHIJKLMNOP", 1);
  const BANK_IMAGE image = bank.Write();
  const size_t record = image.entity_offsets[0];
  EXPECT_EQ(image.main_block.at(record + 15), 'P');
  EXPECT_EQ(image.main_block.at(record + 16), 1);  // the type follows at once
  MODEL_BANK_WRITER too_long;
  too_long.AddEntity("ABCDEFGHIJKLMNOPQ", 1);
  EXPECT_THROW(too_long.Write(), std::invalid_argument);
}

// Two textures and special index 1 put the texture count at 0x124, the index at 0x13C and the
// texture block size at 0x94, with the block last in the file. Plain files copy it as written, in
// 32-byte records whose width is at +12; deflate files must decode to it.
TEST(ModelBankWriter, TextureBlockFollowsTheVertexBlock) {
  MODEL_BANK_WRITER bank = ThreeEntityBank();
  bank.textures.push_back(file_writer::MakeTexture(TEXFMT_A8R8G8B8, 2, 2, {1, 2, 3, 4}));
  bank.textures.push_back(file_writer::MakeTexture(TEXFMT_R5G6B5, 4, 2, std::vector<uint32_t>(8, 0xFF00FF00)));
  bank.special_texture_1 = 1;
  for (BANK_PACKING packing : {BANK_PACKING::PLAIN, BANK_PACKING::DEFLATE_BLOCKS}) {
    const BANK_IMAGE image = bank.Write(packing);
    const BANK_BYTES& file = image.file;
    EXPECT_EQ(S32(file, 0x124), 2);
    EXPECT_EQ(S32(file, 0x13C), 1);
    const uint32_t texture_size = U32(file, 0x94);
    ASSERT_EQ(400u + U32(file, 0x14) + U32(file, 0x18) + texture_size, file.size());
    EXPECT_EQ(image.texture_block, file_writer::WriteTextureBlock(bank.textures));
    const size_t start = file.size() - texture_size;
    if (packing == BANK_PACKING::PLAIN) {
      EXPECT_EQ(BANK_BYTES(file.begin() + start, file.end()), image.texture_block);
      EXPECT_EQ(U32(file, start + 12), 2u);       // first record's width
      EXPECT_EQ(U32(file, start + 32 + 12), 4u);  // second record's width
    } else {
      BANK_BYTES textures(image.texture_block.size());
      ASSERT_EQ(DecompressBlock(textures.data(), static_cast<int32_t>(textures.size()), &file[start],
                                static_cast<int32_t>(texture_size)),
                static_cast<int32_t>(textures.size()));
      EXPECT_EQ(textures, image.texture_block);
    }
  }
}
