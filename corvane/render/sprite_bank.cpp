/*
 * Reads a sprite file into two buffers, the header and body as one image and the texture block on
 * its own, and checks every count, offset and texture record against them before using any of it.
 * Init then makes the bank's textures in a block of slots on each video card. It copies the sprite
 * records, with texture indices moved to those slots, and the kerning tables, so the file buffers
 * can be freed while the bank is still drawn. Every draw puts two triangles, six vertices, into
 * the primitive buffer. Load comes before Init, and Init before Free.
 */
#include "corvane/render/sprite_bank.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "corvane/foundation/error.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/little_endian.h"
#include "corvane/foundation/matrix.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/memory_profiler.h"
#include "corvane/render/current_view.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/texture.h"
#include "corvane/render/texture_info.h"
#include "corvane/render/video_card.h"

namespace {

// Header fields.
constexpr size_t kBodySize = 0x008;
// Byte offsets of 32-bit header fields; the last ends at byte 292, inside the 420-byte header, so
// every field can be read straight from the header or the file image.
constexpr size_t kTextureBlockSize = 0x088;
constexpr size_t kTextureCount = 0x108;
constexpr size_t kSpriteCount = 0x110;
constexpr size_t kSpriteTable = 0x114;
constexpr size_t kClassTable = 0x118;
constexpr size_t kClassCount = 0x11c;
constexpr size_t kMatrix = 0x120;

// Read field by field from the 44-byte record: the texture index at byte 0, then the ten floats at
// bytes 4 to 40 in the order listed, so the record layout does not rest on the struct's padding.
SPRITE ReadSprite(const uint8_t* record) {
  SPRITE sprite;
  sprite.texture = ReadU32(record);
  float* fields[10] = {&sprite.advance, &sprite.line_height, &sprite.width, &sprite.height,   &sprite.au,
                       &sprite.av,      &sprite.bu,          &sprite.bv,    &sprite.origin_x, &sprite.origin_y};
  for (int f = 0; f < 10; ++f) *fields[f] = ReadF32(record + 4 + 4 * f);
  return sprite;
}

// Whether [offset, offset + bytes) lies inside a block of size bytes.
bool Inside(uint64_t offset, uint64_t bytes, uint64_t size) { return offset <= size && bytes <= size - offset; }

// The six vertices of a screen quad: top-left, top-right, bottom-left;
// top-right, bottom-right, bottom-left.
void EmitScreenQuad(const SPRITE& sprite, const VECTOR2 corners[4], int32_t layer, uint32_t colour, uint32_t palette,
                    uint32_t additive) {
  // Two triangles sharing the top-right to bottom-left diagonal, each vertex taking the sprite's
  // texture corner that matches its place: au/av at the left/top, bu/bv at the right/bottom.
  PRIM* prim = PRIM_BUFFER::Begin(PRIM_SCREEN_TEXTURED, 2);
  // The sort key is built from the card slot cut to 16 bits, the palette and whether blending is
  // additive.
  SetRenderSortKey(prim, uint16_t(sprite.texture), 0, palette, additive != 0);
  prim->SetLayer(uint32_t(layer));
  // Callers pass the corners going round the quad (top-left, top-right, bottom-right,
  // bottom-left), so corners[2] is the bottom-right, not the bottom-left of the vertex order
  // above.
  const VECTOR2& tl = corners[0];
  const VECTOR2& tr = corners[1];
  const VECTOR2& br = corners[2];
  const VECTOR2& bl = corners[3];
  prim->SetVertex2DUV(0, tl, colour, VECTOR2(sprite.au, sprite.av));
  prim->SetVertex2DUV(1, tr, colour, VECTOR2(sprite.bu, sprite.av));
  prim->SetVertex2DUV(2, bl, colour, VECTOR2(sprite.au, sprite.bv));
  prim->SetVertex2DUV(3, tr, colour, VECTOR2(sprite.bu, sprite.av));
  prim->SetVertex2DUV(4, br, colour, VECTOR2(sprite.bu, sprite.bv));
  prim->SetVertex2DUV(5, bl, colour, VECTOR2(sprite.au, sprite.bv));
  PRIM_BUFFER::End(prim);
}

}  // namespace

SPRITE::SPRITE()
    : advance(0), line_height(0), width(0), height(0), au(0), av(0), bu(0), bv(0), origin_x(0), origin_y(0) {}

// Release and Free each null and zero what they give back, so a bank already released and freed
// passes through both without giving anything back twice.
SPRITE_BANK::~SPRITE_BANK() {
  Release();
  Free();
}

// ---- Loading ----

void SPRITE_BANK::Load(const char* path) {
  // Anything an earlier Load or Init left is given back first, so a bank can be loaded again in
  // place; Release also puts first_texture back to -1, which Init's second-call test relies on.
  Release();
  Free();
  // The name is kept for error messages, cut to 255 characters; a null path gives an empty name.
  std::snprintf(name, sizeof name, "%s", path ? path : "");
  ERROR_FILE_SCOPE reading(name);
  ReadFile(path);
  CheckFile();
}

// The buffers are freed before the fatal error, so none stays allocated under a half-read bank.
void SPRITE_BANK::Corrupt(const char* what) {
  Free();
  Error("SPRITE_BANK::Load(%s) - %s\n", name, what);
}

void SPRITE_BANK::ReadFile(const char* path) {
  // The size comes from the file system before the file is opened; a size of zero or less is taken
  // as 0, which fails the header test below.
  const int32_t file_size = FileSystem().GetSize(path);
  FILE_HANDLE* file = FileSystem().Open(path, kFileModeReadBinary);
  if (!file) Error("SPRITE_BANK::Load(%s) - Unable to open file\n", name);
  const uint64_t size = file_size > 0 ? uint64_t(file_size) : 0;
  // Any short read is treated as a truncated file; a zero-byte request, as for an empty body,
  // skips Read altogether.
  auto read_exactly = [&](void* destination, uint64_t bytes) {
    if (bytes && file->Read(destination, int32_t(bytes)) != int32_t(bytes)) {
      Corrupt("File is truncated");
    }
  };

  uint8_t header[SPRITE_FILE_HEADER_SIZE];
  // The file must hold the whole 420-byte header before any of it is read.
  if (size < SPRITE_FILE_HEADER_SIZE) Corrupt("File is truncated");
  read_exactly(header, SPRITE_FILE_HEADER_SIZE);
  const uint64_t body_size = ReadU32(header + kBodySize);
  const uint32_t textures = ReadU32(header + kTextureCount);
  const uint64_t block_size = ReadU32(header + kTextureBlockSize);
  // Sizes are checked against the file before anything is allocated.
  if (!Inside(SPRITE_FILE_HEADER_SIZE, body_size, size)) Corrupt("File is truncated");
  // The texture block follows the body directly: with a 1000-byte body it must fit between byte
  // 1420 and the file's end. A bank without textures reads no block.
  if (textures != 0) {
    if (block_size == 0) Error("SPRITE_BANK::Load(%s) - No texture data in file\n", name);
    if (!Inside(SPRITE_FILE_HEADER_SIZE + body_size, block_size, size)) Corrupt("File is truncated");
  }

  // The image keeps the header at its start, so header offsets count from byte 0 of it; anything
  // they point at must lie in header or body, since the texture block is kept apart.
  file_image_size = uint32_t(SPRITE_FILE_HEADER_SIZE + body_size);
  file_image = static_cast<uint8_t*>(Malloc(int32_t(file_image_size), __FILE__, "SPRITE_BANK::Load", __LINE__));
  std::memcpy(file_image, header, SPRITE_FILE_HEADER_SIZE);
  read_exactly(file_image + SPRITE_FILE_HEADER_SIZE, body_size);
  if (textures != 0) {
    // This allocation is tested for failure; the buffers read so far are freed before the error.
    texture_block = static_cast<uint8_t*>(MallocRaw(int32_t(block_size), __FILE__, "SPRITE_BANK::Load", __LINE__));
    if (!texture_block) {
      Free();
      Error("SPRITE_BANK::Load, Out of memory (this->TextureMem)\n");
    }
    texture_block_size = uint32_t(block_size);
    read_exactly(texture_block, block_size);
  }
  FileSystem().Close(file);
}

// If any of the three fields is zero the bank has no kerning, and neither CheckFile nor Init reads
// the tables.
bool SPRITE_BANK::HasKerningInFile() const {
  // A class table is only used together with a matrix of at least one class.
  return ReadU32(file_image + kClassTable) != 0 && ReadU32(file_image + kMatrix) != 0 &&
         ReadU32(file_image + kClassCount) != 0;
}

// Runs on the image only, after ReadFile, so every offset is tested against file_image_size; a
// sprite table, class table or matrix reaching past the body is rejected.
void SPRITE_BANK::CheckFile() {
  const uint8_t* header = file_image;
  const uint64_t sprites_in_file = ReadU32(header + kSpriteCount);
  const uint64_t textures = ReadU32(header + kTextureCount);
  const uint64_t table = ReadU32(header + kSpriteTable);
  // The count times 44 is worked out in 64 bits from 32-bit fields, so a huge count cannot wrap to
  // a small size and pass the test.
  if (!Inside(table, sprites_in_file * SPRITE_RECORD_SIZE, file_image_size)) Corrupt("Sprite table outside the file");
  for (uint64_t i = 0; i < sprites_in_file; ++i) {
    // Only the texture index, the first field of each record, is checked; a bank with no textures
    // rejects any sprite.
    if (ReadU32(file_image + table + i * SPRITE_RECORD_SIZE) >= textures) Corrupt("Sprite uses a missing texture");
  }
  if (HasKerningInFile()) {
    const uint64_t classes = ReadU32(header + kClassTable);
    const uint64_t n = ReadU32(header + kClassCount);
    // One class byte per sprite and an n-by-n byte matrix: with n = 3 the matrix is 9 bytes, and a
    // class of 3 is rejected while 255 (no class) is allowed.
    if (!Inside(classes, sprites_in_file, file_image_size)) Corrupt("Kerning classes outside the file");
    if (!Inside(ReadU32(header + kMatrix), n * n, file_image_size)) Corrupt("Kerning matrix outside the file");
    for (uint64_t i = 0; i < sprites_in_file; ++i) {
      const uint8_t c = file_image[classes + i];
      if (c != SPRITE_NO_KERNING_CLASS && c >= n) Corrupt("Kerning class beyond the matrix");
    }
  }
  CheckTextures();
}

// Texture records sit at the start of the texture block, one TEXTURE_INFO_SIZE record each; each
// is read and checked the way Init will read it, with its frame table resolved inside the block,
// before Init makes anything.
void SPRITE_BANK::CheckTextures() {
  const uint64_t textures = ReadU32(file_image + kTextureCount);
  if (textures == 0) return;
  if (!Inside(0, textures * TEXTURE_INFO_SIZE, texture_block_size)) Corrupt("Texture table outside the file");
  try {
    for (uint64_t i = 0; i < textures; ++i) {
      TEXTURE_INFO info = ReadTextureInfo(texture_block + i * TEXTURE_INFO_SIZE, TEXTURE_INFO_SIZE);
      ValidateTextureInfo(info);
      if (info.flags & TEXTURE_FLAG_RENDER_TARGET) continue;  // made without data
      // The frames live only for this check; info.frame_data points into them just until the next
      // record.
      std::vector<TEXTURE_FRAME_DATA> frames(info.FrameCount());
      ReadTextureImageTable(info, texture_block, texture_block_size, frames.data());
      info.frame_data = frames.data();
      ValidateTextureFrames(info);
    }
  } catch (const char* message) {
    // The reading and checking functions throw a C string on a bad record; it is copied into a
    // local buffer of kErrorMessageSize bytes, cut if longer, and becomes the fatal Corrupt error.
    char reason[kErrorMessageSize];
    std::snprintf(reason, sizeof reason, "%s", message);
    Corrupt(reason);
  }
}

// ---- Creating and releasing ----

void SPRITE_BANK::Init() {
  // A bank that holds slots or sprites must be released before Init runs again.
  if (first_texture != -1 || sprites) Error("SPRITE_BANK::Init called twice\n");
  // The texture and sprite records are checked as they are made.
  ERROR_FILE_SCOPE reading(name);
  // Init reads everything from the file image and texture block, so Free must not come before it.
  if (!file_image) Error("SPRITE_BANK::Init(%s) - No file loaded\n", name);
  texture_count = int32_t(ReadU32(file_image + kTextureCount));
  const int32_t count = int32_t(ReadU32(file_image + kSpriteCount));

  // The records' frames, resolved in the texture block (checked by Load).
  std::vector<TEXTURE_INFO> infos(static_cast<size_t>(texture_count));
  // These frame tables must outlive the CreateTexture calls below, since each info's frame_data
  // points into its own vector; render-target records keep no frames.
  std::vector<std::vector<TEXTURE_FRAME_DATA>> frames(static_cast<size_t>(texture_count));
  for (int32_t i = 0; i < texture_count; ++i) {
    infos[i] = ReadTextureInfo(texture_block + size_t(i) * TEXTURE_INFO_SIZE, TEXTURE_INFO_SIZE);
    if (infos[i].flags & TEXTURE_FLAG_RENDER_TARGET) continue;
    frames[i].resize(infos[i].FrameCount());
    ReadTextureImageTable(infos[i], texture_block, texture_block_size, frames[i].data());
    infos[i].frame_data = frames[i].data();
  }
  // Each card reserves texture_count consecutive slots and fills them in order, so bank texture i
  // goes to slot + i on that card.
  for (VIDEO_CARD* card : VideoCards) {
    if (!card) continue;
    int32_t slot;
    {
      MEMORY_POOL_SCOPE pool("TextureArray");
      slot = card->textures.Add(uint32_t(texture_count));
    }
    first_texture = slot;
    // Not deferred: each texture is created and uploaded now from the texture block, which is why
    // the block may only be freed after Init.
    for (int32_t i = 0; i < texture_count; ++i) card->CreateTexture(slot + i, &infos[i], false);
  }

  if (count > 0) {
    sprites = static_cast<SPRITE*>(Malloc(int32_t(sizeof(SPRITE)) * count, "?", "?", 0));
    const uint8_t* table = file_image + ReadU32(file_image + kSpriteTable);
    // Each record is copied with its texture index moved onto the card slots: with first_texture
    // 40, a sprite of bank texture 2 draws with slot 42.
    for (int32_t i = 0; i < count; ++i) SetSprite(sprites[i], ReadSprite(table + size_t(i) * SPRITE_RECORD_SIZE), first_texture);
  }
  sprite_count = count;

  // The class bytes and matrix are copied out of the file image, so kerning still works after
  // Free.
  if (HasKerningInFile() && count > 0) {
    const int32_t n = int32_t(ReadU32(file_image + kClassCount));
    kerning_classes = static_cast<uint8_t*>(Malloc(count, __FILE__, "SPRITE_BANK::Init", __LINE__));
    std::memcpy(kerning_classes, file_image + ReadU32(file_image + kClassTable), size_t(count));
    kerning_class_count = n;
    kerning_matrix = static_cast<int8_t*>(Malloc(n * n, __FILE__, "SPRITE_BANK::Init", __LINE__));
    std::memcpy(kerning_matrix, file_image + ReadU32(file_image + kMatrix), size_t(n) * size_t(n));
  }
}

void SPRITE_BANK::SetSprite(SPRITE& destination, const SPRITE& source, int32_t first_slot) {
  destination = source;
  destination.texture = source.texture + uint32_t(first_slot);
}

void SPRITE_BANK::Release() {
  // The sprites exist whether or not a video card took the textures.
  sprite_count = 0;
  ::Free(sprites, "?", "?", 0);
  sprites = nullptr;
  if (first_texture != -1) {
    const int32_t end = first_texture + texture_count;
    // Special textures pointing into the bank's slots are cleared: with first_texture 40 and 3
    // textures, slots 40 to 42 are reset to -1 and slot 43 is kept.
    if (SpecialTexture1 >= first_texture && SpecialTexture1 < end) SpecialTexture1 = -1;
    if (SpecialTexture2 >= first_texture && SpecialTexture2 < end) SpecialTexture2 = -1;
    for (VIDEO_CARD* card : VideoCards) {
      // The same range is removed from every card, matching how Init reserved it.
      if (card) card->textures.RemoveAt(uint32_t(first_texture), texture_count);
    }
    texture_count = 0;
    first_texture = -1;
  }
  ::Free(kerning_classes, __FILE__, "SPRITE_BANK::Release", __LINE__);
  ::Free(kerning_matrix, __FILE__, "SPRITE_BANK::Release", __LINE__);
  kerning_classes = nullptr;
  kerning_matrix = nullptr;
  kerning_class_count = 0;
}

void SPRITE_BANK::Free() {
  ::Free(file_image, __FILE__, "SPRITE_BANK::Free", __LINE__);
  ::Free(texture_block, __FILE__, "SPRITE_BANK::Free", __LINE__);
  file_image = nullptr;
  texture_block = nullptr;
  file_image_size = 0;
  texture_block_size = 0;
}

float SPRITE_BANK::GetKerning(int32_t i, int32_t j) const {
  // The unsigned casts make negative indices fail too: i = -1 becomes 0xFFFFFFFF and returns 0.
  if (uint32_t(i) >= uint32_t(sprite_count)) return 0.0f;
  // Kerning applies only when both tables exist, j is a sprite of the bank and neither sprite has
  // class 255; otherwise the glyph's own advance stands.
  if (kerning_classes && kerning_matrix && uint32_t(j) < uint32_t(sprite_count)) {
    const uint8_t ci = kerning_classes[i];
    const uint8_t cj = kerning_classes[j];
    if (ci != SPRITE_NO_KERNING_CLASS && cj != SPRITE_NO_KERNING_CLASS) {
      // Row ci, column cj of the matrix: with 4 classes, ci = 1 and cj = 2 read entry 6. The
      // signed byte, from -128 to 127, is used in place of the advance, not added to it.
      return float(kerning_matrix[ci * kerning_class_count + cj]);
    }
  }
  return sprites[i].advance;
}

// ---- Drawing ----

void SPRITE_BANK::Draw(int32_t sprite, const RECT2D& rect, int32_t layer, const uint32_t* colour) {
  // The bank's palette and additive setting go with every sprite; the colour is read through the
  // pointer.
  DrawRect(sprites[sprite], rect, layer, colour, palette, additive);
}

void SPRITE_BANK::DrawRotated(int32_t sprite, const VECTOR2& position, int32_t layer, const uint32_t* colour,
                              const VECTOR2& scale, float angle) {
  DrawRectRotated(sprites[sprite], position, layer, colour, scale, angle, palette, additive);
}

void SPRITE_BANK::Draw3D(int32_t sprite, const VECTOR3& position, const VECTOR2& scale, const uint32_t* colour,
                         float angle) {
  DrawBillboard(sprites[sprite], position, scale, colour, angle, palette, additive, depth_bias);
}

void SPRITE_BANK::DrawRect(const SPRITE& sprite, const RECT2D& rect, int32_t layer, const uint32_t* colour,
                           uint32_t palette, uint32_t additive) {
  // An empty texture area draws nothing, as does a rectangle wholly beyond one edge of the
  // interface, such as one whose left edge is at or past InterfaceWidth.
  if (sprite.IsEmpty()) return;
  if (!(rect.left < InterfaceWidth && rect.right >= 0 && rect.top < InterfaceHeight && rect.bottom >= 0)) return;
  // Widened by half a unit so that the quad covers the pixels it reaches.
  const float x0 = rect.left - 0.5f, x1 = rect.right + 0.5f;
  const float y0 = rect.top - 0.5f, y1 = rect.bottom + 0.5f;
  const VECTOR2 corners[4] = {VECTOR2(x0, y0), VECTOR2(x1, y0), VECTOR2(x1, y1), VECTOR2(x0, y1)};
  EmitScreenQuad(sprite, corners, layer, *colour, palette, additive);
}

void SPRITE_BANK::DrawRectPart(const SPRITE& sprite, const RECT2D& rect, int32_t layer, uint32_t colour,
                               uint32_t palette, uint32_t additive, float fu0, float fv0, float fu1, float fv1) {
  if (sprite.IsEmpty()) return;
  SPRITE part = sprite;
  // Fractions are taken of the sprite's own texture span: with au 0.25 and bu 0.75, fu0 0.5 and
  // fu1 1 give part.au 0.5 and part.bu 0.75. Equal fractions leave an empty part, which draws
  // nothing.
  const float du = sprite.bu - sprite.au, dv = sprite.bv - sprite.av;
  part.au = sprite.au + du * fu0;
  part.av = sprite.av + dv * fv0;
  part.bu = sprite.au + du * fu1;
  part.bv = sprite.av + dv * fv1;
  if (part.IsEmpty()) return;
  DrawRect(part, rect, layer, &colour, palette, additive);
}

void SPRITE_BANK::DrawPartial(int32_t sprite, const RECT2D& rect, int32_t layer, float fu0, float fv0, float fu1,
                              float fv1, uint32_t colour) {
  // Unlike Draw, the index is tested, and a bank without sprites draws nothing.
  if (sprite < 0 || sprite >= sprite_count || !sprites) return;
  DrawRectPart(sprites[sprite], rect, layer, colour, palette, additive, fu0, fv0, fu1, fv1);
}

void SPRITE_BANK::DrawRectRotated(const SPRITE& sprite, const VECTOR2& position, int32_t layer,
                                  const uint32_t* colour, const VECTOR2& scale, float angle, uint32_t palette,
                                  uint32_t additive) {
  if (sprite.IsEmpty()) return;
  // Corners start relative to the origin, are scaled, widened half a unit outward, turned and
  // moved to the position; widening after scaling keeps the half-unit margin at any scale. A 10 by
  // 10 sprite with origin (5, 5) at (100, 50), unscaled and unturned, spans 94.5 to 105.5 across
  // and 44.5 to 55.5 down.
  const float w = sprite.width, h = sprite.height, ox = sprite.origin_x, oy = sprite.origin_y;
  VECTOR2 corners[4] = {VECTOR2(-ox, -oy), VECTOR2(w - ox, -oy), VECTOR2(w - ox, h - oy), VECTOR2(-ox, h - oy)};
  const bool scaled = !(scale.x == 1.0f && scale.y == 1.0f);
  const VECTOR2 widen[4] = {VECTOR2(-0.5f, -0.5f), VECTOR2(0.5f, -0.5f), VECTOR2(0.5f, 0.5f), VECTOR2(-0.5f, 0.5f)};
  bool all_right = true, all_left = true, all_below = true, all_above = true;
  for (int c = 0; c < 4; ++c) {
    if (scaled) {
      corners[c].x *= scale.x;
      corners[c].y *= scale.y;
    }
    corners[c] = corners[c] + widen[c];
    if (angle != 0.0f) corners[c].Rotate(angle);
    corners[c] = corners[c] + position;
    all_right = all_right && corners[c].x >= InterfaceWidth;
    all_left = all_left && corners[c].x < 0.0f;
    all_below = all_below && corners[c].y >= InterfaceHeight;
    all_above = all_above && corners[c].y < 0.0f;
  }
  // The quad is dropped only when all four corners lie past the same edge; a turned quad that
  // crosses a corner of the screen is still drawn.
  if (all_right || all_left || all_below || all_above) return;
  EmitScreenQuad(sprite, corners, layer, *colour, palette, additive);
}

void SPRITE_BANK::DrawBillboard(const SPRITE& sprite, const VECTOR3& position, const VECTOR2& scale,
                                const uint32_t* colour, float angle, uint32_t palette, uint32_t additive,
                                float depth_bias) {
  // The centre goes into view space through the current camera, and the bias moves it along view
  // depth, so the quad is built directly in view space and faces the camera.
  VECTOR3 centre;
  CurrentViewState.camera_view.TransformPoint3(centre, position);
  centre.z += depth_bias;
  // With y up in view space, origin_y counts down from the top edge: the top corners sit at
  // +origin_y and the bottom ones at origin_y minus the height.
  const float w = sprite.width, h = sprite.height, ox = sprite.origin_x, oy = sprite.origin_y;
  // View space, y up.
  VECTOR3 corners[4] = {VECTOR3(-ox, oy, 0), VECTOR3(w - ox, oy, 0), VECTOR3(w - ox, oy - h, 0),
                        VECTOR3(-ox, oy - h, 0)};
  const bool scaled = !(scale.x == 1.0f && scale.y == 1.0f);
  MATRIX rotation;
  if (angle != 0.0f) rotation.Rotation(0.0f, 0.0f, angle);
  // Each corner is scaled and turned about the centre before being moved to it; unlike the screen
  // quad there is no half-unit widening and no cull.
  for (VECTOR3& corner : corners) {
    if (scaled) {
      corner.x *= scale.x;
      corner.y *= scale.y;
    }
    if (angle != 0.0f) {
      VECTOR3 turned;
      rotation.TransformPoint3(turned, corner);
      corner = turned;
    }
    corner = corner + centre;
  }
  // Split along the top-left to bottom-right diagonal, unlike the screen quad, and given no layer.
  PRIM* prim = PRIM_BUFFER::Begin(PRIM_CAMERA_TEXTURED, 2);
  SetRenderSortKey(prim, uint16_t(sprite.texture), 0, palette, additive != 0);
  const uint32_t c = *colour;
  prim->SetVertex3DUV(0, corners[0], c, VECTOR2(sprite.au, sprite.av));
  prim->SetVertex3DUV(1, corners[1], c, VECTOR2(sprite.bu, sprite.av));
  prim->SetVertex3DUV(2, corners[2], c, VECTOR2(sprite.bu, sprite.bv));
  prim->SetVertex3DUV(3, corners[0], c, VECTOR2(sprite.au, sprite.av));
  prim->SetVertex3DUV(4, corners[2], c, VECTOR2(sprite.bu, sprite.bv));
  prim->SetVertex3DUV(5, corners[3], c, VECTOR2(sprite.au, sprite.bv));
  PRIM_BUFFER::End(prim);
}
