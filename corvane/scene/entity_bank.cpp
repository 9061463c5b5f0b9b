/*
 * Loads a model bank, from a named file or from bytes the caller holds, into three blocks: the
 * main block (header plus body), the vertex block and the texture block. LoadFrom reads the parts
 * with ReadBlocks; compressed parts are inflated, the vertex and texture parts on helper threads.
 * Fixup then checks every table, index and link the later steps will follow. Init or InitAndFree
 * then builds textures on each video card, materials and entities in the global arrays, and
 * Release removes them again while Free drops the blocks. UpdateViews must follow every change of
 * a block pointer or size, and faults travel as const char* exceptions raised by Error.
 */
#include "corvane/scene/entity_bank.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "corvane/foundation/compressed_block.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/file_handle.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/memory_profiler.h"
#include "corvane/render/texture.h"
#include "corvane/render/texture_info.h"
#include "corvane/render/vertex_buffer.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/bank_fields.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/heightmap.h"
#include "corvane/scene/bank_slots.h"
#include "corvane/scene/material.h"
#include "corvane/scene/object.h"
#include "corvane/scene/particle_system.h"
#include "corvane/scene/light.h"
#include "corvane/scene/marker.h"
#include "corvane/scene/spatial_tree.h"
#include "corvane/scene/stream.h"
#include "platform/win32/threads.h"

namespace {

// Track records (of materials, stages and entities) and their keys.
constexpr uint32_t kTrackSize = 36;
// Byte offsets inside one 36-byte track record: its kind, how many keys it has and where its key
// table starts in the same block.
constexpr uint32_t kTrackKind = 0x00;
constexpr uint32_t kTrackKeyCount = 0x1C;
constexpr uint32_t kTrackKeys = 0x20;
// Tracks of this kind carry 52-byte keys; every other kind carries 24-byte keys.
constexpr uint32_t kMatrixTrackKind = 9;
constexpr uint32_t kKeySize = 24;
constexpr uint32_t kMatrixKeySize = 52;

// Material records and their stage tables.
constexpr uint32_t kMaterialStageCount = 0x14;
// Offsets inside a material record: its stage table, and the material's own track table.
constexpr uint32_t kMaterialStageTable = 0x18;
constexpr uint32_t kMaterialTrackCount = 0x60;
constexpr uint32_t kMaterialTrackTable = 0x64;
constexpr uint32_t kStageSize = 16;
constexpr uint32_t kStageTexture = 0x04;
constexpr uint32_t kStageTrackCount = 0x08;
constexpr uint32_t kStageTrackTable = 0x0C;

// Type-specific fields the loader checks.
constexpr uint32_t kMeshVertexCount = 0x108;
constexpr uint32_t kMeshIndexCount = 0x10C;
constexpr uint32_t kMeshGroupCount = 0x110;
constexpr uint32_t kGroupSize = 16;
constexpr uint32_t kHeightWidth = 0x108;
constexpr uint32_t kHeightDepth = 0x10C;
constexpr uint32_t kHeightSampleSize = 16;
constexpr uint32_t kTreeNodeSize = 88;
constexpr uint32_t kTreePolygonSize = 8;

// Vertex records.
constexpr uint32_t kVertexDataOffset = 4;
constexpr uint32_t kIndexDataOffset = 8;

// DEFLATE cannot expand data by more than about 1032 to 1; a block that
// claims more is hostile and is refused before anything is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;

// One compressed part inflated into a new block after `prefix` free bytes.
// Fatal (through Error) when its size is out of bounds or its data damaged;
// it touches nothing of the bank, so a thread of its own may run it.
uint8_t* InflateStored(const STORED_PART& stored, size_t prefix, size_t* size_out) {
  // Sizes are signed 32-bit here, as the decompression calls take them.
  const int32_t stored_size = int32_t(stored.size);
  const int32_t unpacked = CompressedBlockUnpackedSize(stored.data, stored_size);
  // The bound is stored size times the ratio plus 64: a 100-byte part may claim at most 100 × 1032
  // + 64 = 103264 bytes.
  if (uint64_t(unpacked) > uint64_t(stored_size) * kMaxInflateRatio + 64) Error("Compressed block is too large");
  // The prefix stays uninitialised for the caller to fill; the main block puts the header there.
  const size_t total = prefix + size_t(unpacked);
  // A part that inflates to nothing still gets a one-byte block, so Malloc is never asked for zero
  // bytes.
  uint8_t* block = static_cast<uint8_t*>(Malloc(int32_t(total ? total : 1), __FILE__, "ENTITY_BANK::Load", __LINE__));
  int32_t produced = 0;
  try {
    // Damaged data throws out of DecompressBlock; the block is freed before the error goes on, so
    // nothing leaks.
    produced = DecompressBlock(block + prefix, unpacked, stored.data, stored_size);
  } catch (const char*) {
    ::Free(block, __FILE__, "ENTITY_BANK::Load", __LINE__);
    throw;
  }
  *size_out = prefix + size_t(produced);
  return block;
}

// A compressed part inflated on a thread of its own while the loader does
// other work; nothing when there is no part. Take waits for it and hands
// over the block, or raises the part's fatal error on the calling thread.
class PART_INFLATE {
 public:
  // The thread is given this object's address, so the object must stay where it is until the
  // thread ends; copying is deleted for that reason.
  explicit PART_INFLATE(const STORED_PART* stored) : stored_(stored) {
    if (stored_) thread_ = platform::CreateThread(&PART_INFLATE::Run, this);
    // Without a thread the part is inflated by Take.
  }
  // Waiting first keeps the thread from writing block_ after it is freed. A block never taken, for
  // instance when the body failed first, is freed here.
  ~PART_INFLATE() {
    Wait();
    ::Free(block_, __FILE__, "ENTITY_BANK::Load", __LINE__);
  }
  PART_INFLATE(const PART_INFLATE&) = delete;
  PART_INFLATE& operator=(const PART_INFLATE&) = delete;

  // The block's ownership passes to the caller. The thread's fault is raised here, on the caller's
  // thread, and not where it happened.
  uint8_t* Take(size_t* size_out) {
    Wait();
    // Covers a part that has a stored copy but was never inflated, such as when no thread was
    // started.
    if (stored_ && !ran_) Inflate();
    if (failed_) ErrorAsItStands(fault_);
    // block_ is cleared so the destructor does not free the block the caller now owns.
    uint8_t* block = block_;
    block_ = nullptr;
    *size_out = size_;
    return block;
  }

 private:
  static void Run(void* self) { static_cast<PART_INFLATE*>(self)->Inflate(); }
  // Runs either on the helper thread or inside Take. An exception must not leave the thread, so it
  // is turned into fault_ and failed_.
  void Inflate() {
    ran_ = true;
    try {
      block_ = InflateStored(*stored_, 0, &size_);
    } catch (const char* message) {
      // The text lives in this thread's own buffer: it is copied before
      // the thread ends.
      std::snprintf(fault_, sizeof fault_, "%s", message ? message : "");
      failed_ = true;
    }
  }
  // Joins the thread through CloseThread, then clears the handle so that later waits find no
  // thread.
  void Wait() {
    platform::CloseThread(thread_);
    thread_ = nullptr;
  }

  const STORED_PART* stored_;
  platform::ThreadHandle* thread_ = nullptr;
  uint8_t* block_ = nullptr;
  size_t size_ = 0;
  bool ran_ = false;
  bool failed_ = false;
  // Holds the fault's text until Take raises it again.
  char fault_[kErrorMessageSize] = {};
};

// Factories for the entity types; each builds its entity from the record and some also read the
// bank. The TRACKED_NEW tag files the allocation under Init.
ENTITY* CreateMarker(const BANK_RECORD& record, ENTITY_BANK&, int32_t) {
  return TRACKED_NEW("ENTITY_BANK::Init") MARKER_ENTITY(&record);
}
ENTITY* CreateLight(const BANK_RECORD& record, ENTITY_BANK&, int32_t) {
  return TRACKED_NEW("ENTITY_BANK::Init") LIGHT(&record);
}
ENTITY* CreateCamera(const BANK_RECORD& record, ENTITY_BANK&, int32_t) {
  return TRACKED_NEW("ENTITY_BANK::Init") CAMERA(&record);
}
// A -1 first slot, meaning none were made, becomes 0 for materials, textures and vertex buffers;
// first_entity is passed on unchanged.
BANK_SLOTS SlotsOf(const ENTITY_BANK& bank) {
  BANK_SLOTS slots;
  slots.first_entity = bank.first_entity;
  slots.entity_count = bank.entity_count;
  slots.first_material = bank.first_material == -1 ? 0 : bank.first_material;
  slots.material_count = bank.material_count;
  slots.first_texture = bank.first_texture == -1 ? 0 : bank.first_texture;
  slots.first_vertex_buffer = bank.first_vbuffer == -1 ? 0 : bank.first_vbuffer;
  slots.streaming = bank.streaming != 0;
  return slots;
}
// The object's vertex record sits at index × kVertexRecordSize in the vertex block, the same
// layout that VertexRecord reads.
ENTITY* CreateObject(const BANK_RECORD& record, ENTITY_BANK& bank, int32_t index) {
  return TRACKED_NEW("ENTITY_BANK::Init")
      OBJECT(record, bank.Vertices(), uint64_t(index) * bank_header::kVertexRecordSize, SlotsOf(bank), index);
}
ENTITY* CreateParticleSystem(const BANK_RECORD& record, ENTITY_BANK& bank, int32_t) {
  return TRACKED_NEW("ENTITY_BANK::Init") PARTICLE_SYSTEM(record, SlotsOf(bank));
}
ENTITY* CreateHeightMap(const BANK_RECORD& record, ENTITY_BANK& bank, int32_t) {
  return TRACKED_NEW("ENTITY_BANK::Init") HEIGHTMAP(record, bank);
}

// Clearing the lowest set bit leaves zero only for powers of two: 64 & 63 is 0, while 48 & 47 is
// 32. Zero and negative values fail the first test.
bool IsPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace

// Indexed by entity type. Types 4 and 7 have no factory here, and CheckEntities rejects any record
// whose type has none.
ENTITY_CREATOR ENTITY_BANK::creators[8] = {
    CreateObject, CreateMarker, CreateLight, CreateCamera, nullptr, CreateHeightMap, CreateParticleSystem, nullptr,
};

void ENTITY_BANK::RegisterEntityClass(uint32_t type, ENTITY_CREATOR creator) {
  // Type 4 can never be given a factory, and types 8 and above are ignored; type 7 can be
  // registered.
  if (type < 8 && type != 4) creators[type] = creator;
}

// Both grid vectors start with w = 1 and all other parts zero.
ENTITY_BANK::ENTITY_BANK() : grid_origin(0, 0, 0, 1), grid_cell_size(0, 0, 0, 1) {}

// Release removes the objects made from the bank from the global arrays before Free drops the
// blocks they were read from.
ENTITY_BANK::~ENTITY_BANK() {
  Release();
  Free();
}

BANK_RECORD ENTITY_BANK::EntityRecord(int32_t index) const {
  const BANK_BLOCK& main = Main();
  // The offset is computed in 64 bits, so a large index times the record size cannot wrap around
  // to a small offset.
  return BANK_RECORD(main, main.U32(bank_header::kEntityTable) + uint64_t(index) * entity_record::kSize,
                     entity_record::kSize, "entity record");
}

BANK_RECORD ENTITY_BANK::MaterialRecord(int32_t index) const {
  const BANK_BLOCK& main = Main();
  return BANK_RECORD(main, main.U32(bank_header::kMaterialTable) + uint64_t(index) * bank_header::kMaterialRecordSize,
                     bank_header::kMaterialRecordSize, "material record");
}

BANK_RECORD ENTITY_BANK::VertexRecord(int32_t index) const {
  const BANK_BLOCK& vertices = Vertices();
  return BANK_RECORD(vertices, uint64_t(index) * bank_header::kVertexRecordSize, bank_header::kVertexRecordSize,
                     "vertex record");
}

// Any cell outside the grid, or any cell when there is no grid, reads as 0. Cells are stored row
// by row: column 3 of row 2 in a grid 10 wide is cell 2 × 10 + 3 = 23.
uint16_t ENTITY_BANK::Cell(int32_t column, int32_t row) const {
  if (!grid_cells || column < 0 || row < 0 || column >= grid_width || row >= grid_depth) return 0;
  return grid_cells[size_t(row) * size_t(grid_width) + size_t(column)];
}

// ---- Loading ----

void ENTITY_BANK::UpdateViews() {
  // Main, Vertices and Textures read through these views, so each change of a block pointer or
  // size must be followed by this call.
  main_view_ = BANK_BLOCK(main_block, main_size);
  vertex_view_ = BANK_BLOCK(vertex_block, vertex_size);
  texture_view_ = BANK_BLOCK(texture_block, texture_size);
}

// Frees the blocks, then raises with the bank's name in front. The text starts with ENTITY_BANK::,
// so LoadFrom's handler passes it on without wrapping it a second time.
void ENTITY_BANK::Fail(const char* reason) {
  char copy[kErrorMessageSize];
  std::snprintf(copy, sizeof copy, "%s", reason);
  Free();
  Error("ENTITY_BANK::Load(%s) - %s", name, copy);
}

void ENTITY_BANK::Load(const char* file_name, bool stream) { LoadFrom(file_name, stream, nullptr); }

void ENTITY_BANK::LoadFromBytes(const char* file_name, const std::vector<uint8_t>& bytes) {
  LoadFrom(file_name, false, &bytes);
}

// Release and Free come first, so reloading a bank drops everything made from its previous
// contents.
void ENTITY_BANK::LoadFrom(const char* file_name, bool stream, const std::vector<uint8_t>* image) {
  std::snprintf(name, sizeof name, "%s", file_name ? file_name : "");
  MEMORY_POOL_SCOPE pool("File %s", name);
  Release();
  Free();
  streaming = stream ? 1 : 0;
  // With an image, every read and size query comes from the caller's bytes instead of a file.
  image_ = image;
  image_at_ = 0;
  // The bytes are the caller's: the bank holds none of them after the load.
  struct FORGET_IMAGE {
    // The destructor clears image_ on every way out, including a thrown fault.
    ENTITY_BANK* bank;
    ~FORGET_IMAGE() { bank->image_ = nullptr; }
  } forget_image{this};
  try {
    ReadBlocks();
    Fixup();
  } catch (const char* message) {
    // Error has closed every open file already.
    file = nullptr;
    // A fault that already carries the bank's prefix is passed on as it is; any other is wrapped
    // by Fail, which also frees the blocks.
    if (std::strncmp(message, "ENTITY_BANK::", 13) == 0) throw;
    Fail(message);
  }
  // A streaming bank keeps its file; Init hands the bank to the streamer
  // once its entities and textures exist.
  if (!streaming) CloseFile();
}

int32_t ENTITY_BANK::SourceSize() const {
  // Images longer than INT32_MAX bytes report INT32_MAX, since the file sizes used here are
  // 32-bit.
  if (image_) return image_->size() > size_t(INT32_MAX) ? INT32_MAX : int32_t(image_->size());
  return FileSystem().GetSize(name);
}

int32_t ENTITY_BANK::SourceTell() const { return image_ ? int32_t(image_at_) : file->Tell(); }

bool ENTITY_BANK::SourceRead(void* destination, size_t bytes) {
  if (!image_) return file->Read(destination, int32_t(bytes)) == int32_t(bytes);
  // The remaining length is compared rather than adding to image_at_: a 100-byte image read at 90
  // refuses a request for 20 bytes.
  if (bytes > image_->size() - image_at_) return false;
  std::memcpy(destination, image_->data() + image_at_, bytes);
  image_at_ += bytes;
  return true;
}

void ENTITY_BANK::CheckPartFits(uint32_t stored_size, const char* what) {
  const int32_t position = SourceTell();
  const int32_t file_size = SourceSize();
  // A negative file size counts as 0. At position 64, a 1000-byte part in a 1000-byte file needs
  // 1064 bytes and fails.
  if (position < 0 || uint64_t(position) + stored_size > uint64_t(file_size > 0 ? file_size : 0)) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "File is truncated (%s)", what);
    Fail(reason);
  }
}

STORED_PART ENTITY_BANK::ReadStored(uint32_t stored_size, const char* what, std::vector<uint8_t>& holder) {
  CheckPartFits(stored_size, what);
  // From an image, the part points straight into the caller's bytes and the holder stays empty;
  // the bytes must outlive the inflation.
  if (image_) {
    // Inflated straight from the file's bytes: CheckPartFits has bounded it.
    const STORED_PART part{image_->data() + image_at_, stored_size};
    image_at_ += stored_size;
    return part;
  }
  // The caller's holder owns the read bytes, so they stay valid while helper threads inflate them.
  holder.resize(stored_size);
  if (stored_size && !SourceRead(holder.data(), stored_size)) Fail("File is truncated");
  return STORED_PART{holder.data(), stored_size};
}

// Returns a block of prefix + read_size bytes, with the first prefix bytes left for the caller.
// Any rest of the stored part is skipped in the source, so the next read starts at the next part.
uint8_t* ENTITY_BANK::ReadPart(uint32_t stored_size, size_t prefix, size_t read_size, size_t* size_out,
                               const char* what) {
  CheckPartFits(stored_size, what);
  auto read_exactly = [&](void* destination, size_t bytes) {
    if (bytes && !SourceRead(destination, bytes)) Fail("File is truncated");
  };
  // A request larger than the part is cut down to the whole part.
  if (read_size > stored_size) read_size = stored_size;
  const size_t total = prefix + read_size;
  uint8_t* block = static_cast<uint8_t*>(Malloc(int32_t(total ? total : 1), __FILE__, "ENTITY_BANK::Load", __LINE__));
  // A read that fails (here, or as the disk file's own fatal error) frees
  // the block it was filling.
  try {
    read_exactly(block + prefix, read_size);
    // Skips the rest of a block a streaming bank reads later. Handles differ
    // in what Seek returns (a disk file 0, an archive entry the new
    // position): the position tells whether it moved.
    if (stored_size > read_size && image_) {
      image_at_ += stored_size - read_size;
    } else if (stored_size > read_size) {
      // For example, at position 500, with 1000 bytes stored and 200 read, the file must end up at
      // 1300.
      const int32_t skipped_to = file->Tell() + int32_t(stored_size - read_size);
      file->Seek(int32_t(stored_size - read_size), SEEK_CUR);
      if (file->Tell() != skipped_to) Fail("Seek failed");
    }
  } catch (const char*) {
    ::Free(block, __FILE__, "ENTITY_BANK::Load", __LINE__);
    throw;
  }
  *size_out = total;
  return block;
}

void ENTITY_BANK::ReadBlocks() {
  if (!image_) {
    file = FileSystem().Open(name, kFileModeReadBinary);
    if (!file) Fail("Unable to open file");
  }
  // The header alone first, so that the flags can be read while the body loads.
  main_block = static_cast<uint8_t*>(Malloc(int32_t(bank_header::kSize), __FILE__, "ENTITY_BANK::Load", __LINE__));
  main_size = bank_header::kSize;
  UpdateViews();
  // Files shorter than the header are refused before any read.
  if (SourceSize() < int32_t(bank_header::kSize) || !SourceRead(main_block, bank_header::kSize)) {
    Fail("File is truncated (header)");
  }
  const BANK_BLOCK& head = Main();
  // The compressed flag sends every part down the inflating path.
  const bool compressed = (head.U32(bank_header::kFlags) & bank_header::kCompressedFlag) != 0;
  // Streaming reads pictures and geometry at file positions, which do not
  // exist inside a compressed block: such a bank is loaded whole.
  if (compressed) streaming = 0;
  const uint32_t body_size = head.U32(bank_header::kBodySize);
  const uint32_t vertex_stored = head.U32(bank_header::kVertexBlockSize);
  const uint32_t texture_stored = head.U32(bank_header::kTextureBlockSize);
  const int32_t entities = head.S32(bank_header::kEntityCount);
  const int32_t textures = head.S32(bank_header::kTextureCount);
  // The counts are signed in the header; negative ones would turn into huge sizes later on.
  if (entities < 0 || textures < 0 || head.S32(bank_header::kMaterialCount) < 0) Fail("Negative count in header");

  if (compressed) {
    ReadCompressedBlocks(body_size, vertex_stored, texture_stored, entities != 0, textures != 0);
    return;
  }
  size_t size = 0;
  // The body goes behind room kept for the header, and the header is copied in front. Main block
  // offsets then count from the header's start.
  uint8_t* block = ReadPart(body_size, bank_header::kSize, body_size, &size, "body");
  std::memcpy(block, main_block, bank_header::kSize);
  ::Free(main_block, __FILE__, "ENTITY_BANK::Load", __LINE__);
  main_block = block;
  main_size = size;
  UpdateViews();

  if (entities != 0) {
    // This Error already carries the ENTITY_BANK:: prefix, so LoadFrom passes it on unwrapped.
    if (vertex_stored == 0) {
      Error("ENTITY_BANK::Load(%s) - No vertex data in file for this platform\n", name);
    }
    // The vertex block's file position is recorded for ToFilePositions, before the read moves past
    // it.
    vertex_block_position = SourceTell();
    // A streaming bank keeps only the vertex records now, one per entity; the geometry behind them
    // is skipped and read later at file positions.
    const size_t wanted = streaming ? size_t(entities) * bank_header::kVertexRecordSize : vertex_stored;
    vertex_block = ReadPart(vertex_stored, 0, wanted, &vertex_size, "vertex block");
    UpdateViews();
  }
  if (textures != 0) {
    if (texture_stored == 0) {
      Error("ENTITY_BANK::Load(%s) - No texture data in file for this platform\n", name);
    }
    texture_block_position = SourceTell();
    // In the same way, a streaming bank keeps only the texture records and not the pictures.
    const size_t wanted = streaming ? size_t(textures) * TEXTURE_INFO_SIZE : texture_stored;
    texture_block = ReadPart(texture_stored, 0, wanted, &texture_size, "texture block");
    UpdateViews();
  }
}

// A compressed bank's parts are read in turn, then inflated at once: the
// vertex and texture blocks each on a thread of its own beside the body.
// A fault is reported as the loader met them one after the other would:
// the body's first, then the vertex block's, then the texture block's.
void ENTITY_BANK::ReadCompressedBlocks(uint32_t body_size, uint32_t vertex_stored, uint32_t texture_stored,
                                       bool has_entities, bool has_textures) {
  // Parts read from the file are held here while they are inflated.
  std::vector<uint8_t> body_read, vertices_read, pictures_read;
  // Parts are read in file order on this thread, since the source position is shared. Only then do
  // the helper threads start.
  const STORED_PART body = ReadStored(body_size, "body", body_read);
  STORED_PART vertices, pictures;
  if (has_entities) {
    if (vertex_stored == 0) {
      Error("ENTITY_BANK::Load(%s) - No vertex data in file for this platform\n", name);
    }
    vertex_block_position = SourceTell();
    vertices = ReadStored(vertex_stored, "vertex block", vertices_read);
  }
  if (has_textures) {
    if (texture_stored == 0) {
      Error("ENTITY_BANK::Load(%s) - No texture data in file for this platform\n", name);
    }
    texture_block_position = SourceTell();
    pictures = ReadStored(texture_stored, "texture block", pictures_read);
  }
  // These objects hold pointers to vertices and pictures, which are declared earlier and so are
  // destroyed after them.
  PART_INFLATE vertex_part(has_entities ? &vertices : nullptr);
  PART_INFLATE texture_part(has_textures ? &pictures : nullptr);

  size_t size = 0;
  // If the body fails here, the part objects' destructors wait for their threads and free any
  // blocks they inflated.
  uint8_t* block = InflateStored(body, bank_header::kSize, &size);
  std::memcpy(block, main_block, bank_header::kSize);
  ::Free(main_block, __FILE__, "ENTITY_BANK::Load", __LINE__);
  main_block = block;
  main_size = size;
  UpdateViews();
  if (has_entities) {
    // Take raises the vertex part's fault only after the body has succeeded, so faults come out in
    // file order.
    vertex_block = vertex_part.Take(&vertex_size);
    UpdateViews();
  }
  if (has_textures) {
    texture_block = texture_part.Take(&texture_size);
    UpdateViews();
  }
}

// ---- Checking ----

void ENTITY_BANK::Fixup() {
  // The order matters. Materials and entities are checked before the hierarchy walks the child
  // tables they bound, and ToFilePositions runs last because it turns the offsets that
  // CheckVertexRecords reads into file positions.
  CheckHeader();
  CheckMaterials();
  CheckEntities();
  CheckHierarchy();
  CheckVertexRecords();
  CheckTextures();
  if (streaming) ToFilePositions();
}

namespace {
// Reads a little-endian 32-bit field and adds the amount in place. Zero means the record has no
// data and stays zero; 0x40 plus a position of 0x1000 becomes 0x1040.
void AddToU32(uint8_t* at, uint64_t amount) {
  uint32_t value = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
  if (value == 0) return;
  const uint64_t sum = value + amount;
  // Sums above 0x7FFFFFFF are refused, so the result still fits the signed 32-bit file positions
  // that Seek and Tell use.
  if (sum > 0x7FFFFFFF) Error("Corrupt model bank: data beyond the end of the file");
  value = uint32_t(sum);
  for (int b = 0; b < 4; ++b) at[b] = uint8_t(value >> (8 * b));
}
}  // namespace

// A streaming bank reads geometry and pictures later at file positions: the
// block-relative data offsets of the vertex records and texture records
// become positions in the file.
void ENTITY_BANK::ToFilePositions() {
  // The vertex records were bounded by CheckVertexRecords, so these writes stay inside the vertex
  // block.
  const int32_t entities = Main().S32(bank_header::kEntityCount);
  for (int32_t e = 0; e < entities; ++e) {
    uint8_t* record = vertex_block + size_t(e) * bank_header::kVertexRecordSize;
    AddToU32(record + kVertexDataOffset, uint64_t(vertex_block_position));
    AddToU32(record + kIndexDataOffset, uint64_t(vertex_block_position));
  }
  const int32_t textures = Main().S32(bank_header::kTextureCount);
  for (int32_t t = 0; t < textures; ++t) {
    // The field at byte 8 of each texture record gets the texture block's file position added.
    AddToU32(texture_block + size_t(t) * TEXTURE_INFO_SIZE + 8, uint64_t(texture_block_position));
  }
}

void ENTITY_BANK::CheckHeader() const {
  const BANK_BLOCK& main = Main();
  // Both record tables must lie wholly inside the main block before any record of them is read.
  main.RequireTable(main.U32(bank_header::kMaterialTable), main.S32(bank_header::kMaterialCount),
                    bank_header::kMaterialRecordSize, "material table");
  main.RequireTable(main.U32(bank_header::kEntityTable), main.S32(bank_header::kEntityCount), entity_record::kSize,
                    "entity table");
  const int32_t width = main.S32(bank_header::kGridWidth);
  const int32_t depth = main.S32(bank_header::kGridDepth);
  // A grid exists only when both sides are non-zero; a negative side is refused even when the
  // other side is zero.
  if (width != 0 && depth != 0) {
    if (width < 0 || depth < 0) Error("Corrupt model bank: grid of %d x %d cells", width, depth);
    // The cell count is taken in 64 bits so that two large sides cannot wrap around.
    main.RequireTable(main.U32(bank_header::kGridCells), int64_t(width) * depth, 2, "grid cell table");
    const int32_t entities = main.S32(bank_header::kEntityCount);
    const uint32_t cells = main.U32(bank_header::kGridCells);
    for (int64_t i = 0; i < int64_t(width) * depth; ++i) {
      // Each cell holds an entity index: with 5 entities, a cell holding 5 is refused.
      if (main.U16(cells + 2 * uint64_t(i)) >= uint32_t(entities)) Error("Corrupt model bank: grid cell beyond the entities");
    }
  }
  const int32_t textures = main.S32(bank_header::kTextureCount);
  for (uint32_t field : {bank_header::kSpecialTexture1, bank_header::kSpecialTexture2}) {
    const int32_t special = main.S32(field);
    // The value -1 means no special texture; any other value must be a texture index of this bank.
    if (special != -1 && (special < 0 || special >= textures)) {
      Error("Corrupt model bank: special texture %d of %d textures", special, textures);
    }
  }
}

// Checks that the track table lies inside the block, then that each track's key table does, with
// the key size set by the track's kind.
void ENTITY_BANK::CheckTracks(const BANK_BLOCK& block, uint32_t table, int32_t count) const {
  if (count == 0) return;
  block.RequireTable(table, count, kTrackSize, "track table");
  for (int32_t t = 0; t < count; ++t) {
    const BANK_RECORD track(block, table + uint64_t(t) * kTrackSize, kTrackSize, "track");
    // A matrix track with 3 keys, for example, needs 3 × 52 = 156 bytes of keys.
    const uint32_t key_size = track.U32(kTrackKind) == kMatrixTrackKind ? kMatrixKeySize : kKeySize;
    const int32_t keys = track.S32(kTrackKeyCount);
    if (keys != 0) block.RequireTable(track.U32(kTrackKeys), keys, key_size, "track keys");
  }
}

void ENTITY_BANK::CheckMaterials() const {
  const BANK_BLOCK& main = Main();
  const int32_t count = main.S32(bank_header::kMaterialCount);
  const int32_t textures = main.S32(bank_header::kTextureCount);
  for (int32_t m = 0; m < count; ++m) {
    const BANK_RECORD material = MaterialRecord(m);
    const int32_t stages = material.S32(kMaterialStageCount);
    if (stages != 0) {
      const uint32_t table = material.U32(kMaterialStageTable);
      main.RequireTable(table, stages, kStageSize, "stage table");
      for (int32_t s = 0; s < stages; ++s) {
        const BANK_RECORD stage(main, table + uint64_t(s) * kStageSize, kStageSize, "stage");
        const int32_t texture = stage.S32(kStageTexture);
        // Stage textures are indices within the bank, before the offset to global slots is added.
        if (texture < 0 || texture >= textures) {
          Error("Corrupt model bank: material %d uses texture %d of %d", m, texture, textures);
        }
        CheckTracks(main, stage.U32(kStageTrackTable), stage.S32(kStageTrackCount));
      }
    }
    CheckTracks(main, material.U32(kMaterialTrackTable), material.S32(kMaterialTrackCount));
  }
  // Links are checked only after every material record has been bounded.
  CheckMaterialLinks();
}

// A link material (kind 2, count 0) draws as the material its link names: the
// link must name one of the bank's own materials (0 is none), and a chain of
// links must end on a material that is not a link.
void ENTITY_BANK::CheckMaterialLinks() const {
  const int32_t count = Main().S32(bank_header::kMaterialCount);
  // Materials that are not links give 0, the same value as a link that names none.
  auto link_of = [&](int32_t m) -> int32_t {
    const BANK_RECORD material = MaterialRecord(m);
    const bool is_link = material.U8(material_record::kParam4) == MATERIAL_KIND_LINK &&
                         material.U8(material_record::kParam5) == 0;
    return is_link ? material.S32(material_record::kLinked) : 0;
  };
  for (int32_t m = 0; m < count; ++m) {
    const int32_t linked = link_of(m);
    // Every link, 0 included, must be a material index of this bank.
    if (linked < 0 || linked >= count) {
      Error("Corrupt model bank: material %d links to material %d of %d", m, linked, count);
    }
  }
  // Each chain is walked once: a walk that meets a material of its own path
  // has found a cycle; one that meets a finished chain stops there.
  enum : uint8_t { kUnseen, kOnPath, kDone };
  // Three states per material: kUnseen before any walk, kOnPath while the current walk holds it,
  // and kDone once its chain is known to end.
  std::vector<uint8_t> state(static_cast<size_t>(count), kUnseen);
  std::vector<int32_t> path;
  for (int32_t m = 0; m < count; ++m) {
    path.clear();
    int32_t at = m;
    // Take links 1→2 and 2→1. The walk from 1 marks 1 and then 2, and stops when it meets 1 again,
    // which is still on the path; 1 is a link, so a cycle is reported.
    while (state[at] == kUnseen) {
      state[at] = kOnPath;
      path.push_back(at);
      const int32_t next = link_of(at);
      if (next == 0) break;
      at = next;
    }
    // A walk that stops on a material of its own path which is not a link ended normally. A
    // material that links to itself fails here.
    if (state[at] == kOnPath && link_of(at) != 0) Error("Corrupt model bank: material %d links into a cycle", m);
    for (int32_t p : path) state[p] = kDone;
  }
}

void ENTITY_BANK::CheckEntities() const {
  const BANK_BLOCK& main = Main();
  const int32_t count = main.S32(bank_header::kEntityCount);
  for (int32_t e = 0; e < count; ++e) {
    const BANK_RECORD record = EntityRecord(e);
    const uint32_t type = record.U32(entity_record::kType);
    // Types without a factory are refused now, so CreateEntities can call its factory without
    // checking.
    if (type >= 8 || !creators[type]) Error("Unknown entity type %d", int(type));
    const uint32_t kind = record.U32(entity_record::kTransformKind);
    if (kind != 0 && kind != 1) Error("Unknown transform type");
    const int32_t children = record.S32(entity_record::kChildCount);
    // Child tables hold 4-byte entity indices; their values are checked in CheckHierarchy.
    if (children != 0) main.RequireTable(record.U32(entity_record::kChildTable), children, 4, "child table");
    if (record.U32(entity_record::kCorners) != 0) {
      main.Require(record.U32(entity_record::kCorners), entity_record::kCornerCount * entity_record::kCornerBytes,
                   "bounding box");
    }
    CheckTracks(main, record.U32(entity_record::kTrackTable), record.S32(entity_record::kTrackCount));
    // Only objects with a non-zero group table offset have their group table checked.
    if (type == ENTITY_TYPE_OBJECT && record.U32(entity_record::kGroupTable) != 0) {
      main.RequireTable(record.U32(entity_record::kGroupTable), record.S32(kMeshGroupCount), kGroupSize, "group table");
    }
    if (type == ENTITY_TYPE_HEIGHTMAP) {
      const int32_t width = record.S32(kHeightWidth);
      const int32_t depth = record.S32(kHeightDepth);
      // Patches are halved down to equal square leaves whose shared edges
      // agree on their level; other shapes would open cracks or read past
      // the samples.
      if (width != depth || !IsPowerOfTwo(width) || width > 0x8000) {
        Error("Height map %d x %d is not square with a power-of-two side", width, depth);
      }
      // Samples cover the corners of the cells: a 64-sided map needs 65 × 65 = 4225 samples of 16
      // bytes each.
      main.RequireTable(record.U32(entity_record::kHeightSamples), (int64_t(width) + 1) * (int64_t(depth) + 1),
                        kHeightSampleSize, "height samples");
      const int32_t material = record.S32(heightmap_record::kMaterial);
      if (material < 0 || material >= main.S32(bank_header::kMaterialCount)) {
        Error("Corrupt model bank: height map uses material %d of %d", material, main.S32(bank_header::kMaterialCount));
      }
    }
    const int32_t nodes = record.S32(entity_record::kTreeNodeCount);
    if (nodes != 0) {
      main.RequireTable(record.U32(entity_record::kTreeNodes), nodes, kTreeNodeSize, "octree nodes");
      // The vertex and polygon counts are 16-bit fields; vertices take 12 bytes each and values 4.
      main.RequireTable(record.U32(entity_record::kTreeVertices), record.U16(entity_record::kTreeVertexCount), 12,
                        "octree vertices");
      if (record.U32(entity_record::kTreeValues) != 0) {
        main.RequireTable(record.U32(entity_record::kTreeValues), record.U16(entity_record::kTreeVertexCount), 4,
                          "octree values");
      }
      main.RequireTable(record.U32(entity_record::kTreePolygons), record.U16(entity_record::kTreePolygonCount),
                        kTreePolygonSize, "octree polygons");
      for (int32_t n = 0; n < nodes; ++n) {
        const BANK_RECORD node(main, record.U32(entity_record::kTreeNodes) + uint64_t(n) * kTreeNodeSize, kTreeNodeSize,
                               "octree node");
        // The first field of each node is its count of 2-byte polygon indices, and the second
        // locates them.
        const int32_t indices = node.S32(0);
        if (indices != 0) main.RequireTable(node.U32(4), indices, 2, "octree node polygons");
      }
    }
  }
}

// Child tables name bank-relative entities; they must stay inside the bank
// and form trees no deeper than kMaxHierarchyDepth, since finding, placing
// and drawing recurse through them: an entity has at most one parent (a
// shared child would be walked once per path), and every entity is reached
// from a root (one that is not is on a cycle).
void ENTITY_BANK::CheckHierarchy() const {
  const BANK_BLOCK& main = Main();
  const int32_t count = main.S32(bank_header::kEntityCount);
  auto child_of = [&](const BANK_RECORD& record, int32_t i) {
    return main.S32(record.U32(entity_record::kChildTable) + 4 * uint64_t(i));
  };
  // A second parent for any child is refused here, before the walk.
  std::vector<uint8_t> has_parent(static_cast<size_t>(count), 0);
  for (int32_t e = 0; e < count; ++e) {
    const BANK_RECORD record = EntityRecord(e);
    const int32_t children = record.S32(entity_record::kChildCount);
    for (int32_t i = 0; i < children; ++i) {
      const int32_t child = child_of(record, i);
      if (child < 0 || child >= count) Error("Corrupt model bank: child %d of %d entities", child, count);
      if (has_parent[child]) Error("Corrupt model bank: entity %d has more than one parent", child);
      has_parent[child] = 1;
    }
  }
  // The walk uses an explicit stack instead of recursion, so a deep or hostile tree cannot
  // overflow the call stack while it is checked.
  std::vector<uint8_t> reached(static_cast<size_t>(count), 0);
  struct Frame {
    int32_t entity;
    int32_t depth;
  };
  std::vector<Frame> pending;
  for (int32_t root = 0; root < count; ++root) {
    if (has_parent[root]) continue;
    pending.push_back({root, 1});
    while (!pending.empty()) {
      const Frame frame = pending.back();
      pending.pop_back();
      // The depth is checked as each entity is taken from the stack, so a chain one level too deep
      // is refused before its children are pushed.
      if (frame.depth > kMaxHierarchyDepth) {
        Error("Corrupt model bank: entity %d is deeper than %d levels", frame.entity, kMaxHierarchyDepth);
      }
      reached[frame.entity] = 1;
      const BANK_RECORD record = EntityRecord(frame.entity);
      const int32_t children = record.S32(entity_record::kChildCount);
      for (int32_t i = 0; i < children; ++i) pending.push_back({child_of(record, i), frame.depth + 1});
    }
  }
  for (int32_t e = 0; e < count; ++e) {
    // With one parent at most, an entity that no root reaches must lie on a parentless cycle: for
    // 0→1 and 1→0, neither entity is a root and both stay unreached.
    if (!reached[e]) Error("Corrupt model bank: entity %d is its own ancestor", e);
  }
}

void ENTITY_BANK::CheckVertexRecords() const {
  const int32_t count = Main().S32(bank_header::kEntityCount);
  if (count == 0) return;
  const BANK_BLOCK& vertices = Vertices();
  // Every entity has a vertex record, whatever its type.
  vertices.RequireTable(0, count, bank_header::kVertexRecordSize, "vertex records");
  if (streaming) return;  // the data offsets become file positions, read later
  for (int32_t e = 0; e < count; ++e) {
    const BANK_RECORD record = EntityRecord(e);
    if (record.U32(entity_record::kType) != ENTITY_TYPE_OBJECT) continue;
    const BANK_RECORD vertex = VertexRecord(e);
    const int32_t vertex_count = record.S32(kMeshVertexCount);
    const int32_t index_count = record.S32(kMeshIndexCount);
    if (vertex_count < 0 || index_count < 0) Error("Corrupt model bank: mesh %d has a negative count", e);
    // Only the first vertex byte is bounded here; the vertex count is not multiplied into a size.
    if (vertex_count > 0) vertices.Require(vertex.U32(kVertexDataOffset), 1, "mesh vertices");
    // Indices are 2 bytes each, and the whole index table must lie inside the vertex block.
    if (index_count > 0) vertices.RequireTable(vertex.U32(kIndexDataOffset), index_count, 2, "mesh indices");
  }
}

void ENTITY_BANK::CheckTextures() const {
  const int32_t count = Main().S32(bank_header::kTextureCount);
  if (count == 0) return;
  Textures().RequireTable(0, count, TEXTURE_INFO_SIZE, "texture table");
  for (int32_t i = 0; i < count; ++i) {
    TEXTURE_INFO info = ReadTextureInfo(texture_block + size_t(i) * TEXTURE_INFO_SIZE, TEXTURE_INFO_SIZE);
    ValidateTextureInfo(info);
    // Streaming banks and render targets have no pictures in the block, so only their records are
    // validated.
    if (streaming || (info.flags & TEXTURE_FLAG_RENDER_TARGET)) continue;
    std::vector<TEXTURE_FRAME_DATA> frames(info.FrameCount());
    ReadTextureImageTable(info, texture_block, texture_size, frames.data());
    info.frame_data = frames.data();
    ValidateTextureFrames(info);
  }
}

// ---- Creating and releasing ----

void ENTITY_BANK::Init() { InitFreeing(false); }

void ENTITY_BANK::InitAndFree() {
  InitFreeing(true);
  Free();
}

void ENTITY_BANK::InitFreeing(bool free_as_done) {
  // Init needs a loaded main block; with none it raises before touching any array.
  if (!main_block) Error("ENTITY_BANK::Init(%s) - No file loaded\n", name);
  MEMORY_POOL_SCOPE pool("File %s", name);
  const BANK_BLOCK& main = Main();
  scene_colour = main.U32(bank_header::kSceneColour);
  scene_value_1 = main.F32(bank_header::kSceneValue1);
  scene_value_2 = main.F32(bank_header::kSceneValue2);
  scene_colour_2 = main.U32(bank_header::kSceneColour2);
  grid_width = main.S32(bank_header::kGridWidth);
  grid_depth = main.S32(bank_header::kGridDepth);
  grid_origin = ReadPoint(main, bank_header::kGridOrigin);
  grid_cell_size = ReadPoint(main, bank_header::kGridCellSize);
  // The grid is copied out of the main block so that Cell still works after InitAndFree drops the
  // block.
  if (grid_width != 0 && grid_depth != 0) {
    const size_t cells = size_t(grid_width) * size_t(grid_depth);
    grid_cells = static_cast<uint16_t*>(Malloc(int32_t(cells * 2), __FILE__, "ENTITY_BANK::Init", __LINE__));
    const uint32_t table = main.U32(bank_header::kGridCells);
    for (size_t i = 0; i < cells; ++i) grid_cells[i] = main.U16(table + 2 * i);
  } else {
    // A grid with one zero side is treated as no grid at all, so Cell returns 0 for every cell.
    grid_width = grid_depth = 0;
  }

  {
    // The texture records are checked as they are made.
    ERROR_FILE_SCOPE reading(name);
    // Inside this scope, faults from the texture records are reported against the bank's file
    // name.
    CreateTextures();
  }
  // The textures hold their pictures now: a bank that does not stream needs
  // the block no more, and its memory serves the entities' buffers.
  if (free_as_done && !streaming) {
    ::Free(texture_block, __FILE__, "ENTITY_BANK::Init", __LINE__);
    texture_block = nullptr;
    texture_size = 0;
    UpdateViews();
  }
  const int32_t special_1 = main.S32(bank_header::kSpecialTexture1);
  const int32_t special_2 = main.S32(bank_header::kSpecialTexture2);
  // Special textures are stored as global card slots: bank texture 2 with first_texture 40 becomes
  // 42.
  if (special_1 != -1 && first_texture != -1) SpecialTexture1 = first_texture + special_1;
  if (special_2 != -1 && first_texture != -1) SpecialTexture2 = first_texture + special_2;

  try {
    CreateMaterials();
    CreateEntities();
  } catch (const char* message) {
    // The objects check their own records as they are built: undo the
    // partial bank and name the file.
    if (std::strncmp(message, "ENTITY_BANK::", 13) == 0) throw;
    char copy[kErrorMessageSize];
    std::snprintf(copy, sizeof copy, "%s", message);
    Release();
    Error("ENTITY_BANK::Init(%s) - %s", name, copy);
  }
  // Only a streaming bank whose file is still open is handed to the streamer.
  if (streaming && file) Stream.AddBank(this);
}

void ENTITY_BANK::CreateTextures() {
  const int32_t count = Main().S32(bank_header::kTextureCount);
  if (count == 0) return;
  // The texture records point into frames, so frames must live until every card has created its
  // textures.
  std::vector<TEXTURE_INFO> infos(static_cast<size_t>(count));
  std::vector<std::vector<TEXTURE_FRAME_DATA>> frames(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    infos[i] = ReadTextureInfo(texture_block + size_t(i) * TEXTURE_INFO_SIZE, TEXTURE_INFO_SIZE);
    if (streaming || (infos[i].flags & TEXTURE_FLAG_RENDER_TARGET)) continue;
    frames[i].resize(infos[i].FrameCount());
    ReadTextureImageTable(infos[i], texture_block, texture_size, frames[i].data());
    infos[i].frame_data = frames[i].data();
  }
  texture_count = count;
  // Without a video card, texture_count is set but first_texture stays -1, and Release then has no
  // textures to remove.
  if (!FirstVideoCard()) return;
  {
    MEMORY_POOL_SCOPE pool("TextureArray");
    // The same run of slots is reserved on every card, so one first_texture index serves every
    // card.
    first_texture = AddSlotsOnEveryCard(&VIDEO_CARD::textures, uint32_t(count));
  }
  for (VIDEO_CARD* card : VideoCards) {
    if (!card) continue;
    for (int32_t i = 0; i < count; ++i) card->CreateTexture(first_texture + i, &infos[i], streaming != 0);
  }
}

void ENTITY_BANK::CreateMaterials() {
  const int32_t count = Main().S32(bank_header::kMaterialCount);
  if (count == 0) return;
  {
    MEMORY_POOL_SCOPE pool("MaterialArray");
    first_material = Materials.Add(uint32_t(count));
  }
  material_count = count;
  // Materials turn bank-relative texture indices into global ones with this base; 0 is used when
  // no textures were made.
  const int32_t texture_base = first_texture == -1 ? 0 : first_texture;
  for (int32_t m = 0; m < count; ++m) {
    Materials[first_material + m] = TRACKED_NEW("ENTITY_BANK::Init") MATERIAL(MaterialRecord(m), first_material, texture_base);
  }
}

void ENTITY_BANK::CreateEntities() {
  const int32_t count = Main().S32(bank_header::kEntityCount);
  if (count == 0) return;
  {
    MEMORY_POOL_SCOPE pool("EntityArray");
    // Entities get consecutive global slots; child indices are rebased on first_entity later.
    first_entity = Entities.Add(uint32_t(count));
  }
  entity_count = count;
  if (FirstVideoCard()) {
    MEMORY_POOL_SCOPE pool("VBufferArray");
    // Each entity gets one vertex buffer slot on each card, in the same order as the entities.
    first_vbuffer = AddSlotsOnEveryCard(&VIDEO_CARD::vertex_buffers, uint32_t(count));
    vbuffer_count = count;
  }
  const int32_t material_base = first_material == -1 ? 0 : first_material;
  for (int32_t e = 0; e < count; ++e) {
    const BANK_RECORD record = EntityRecord(e);
    // CheckEntities has refused every type without a factory, so this call always has a function.
    ENTITY* entity = creators[record.U32(entity_record::kType)](record, *this, e);
    entity->material_base = material_base;
    Entities[first_entity + e] = entity;
    if (entity->tree) {
      for (int32_t p = 0; p < entity->tree->polygons.Count(); ++p) {
        uint16_t& material = entity->tree->polygons[p].material;
        // Polygon materials start out bank-relative and become global: with material_base 40,
        // material 3 becomes 43. One at or past the bank's material count is refused.
        if (material >= material_count) {
          Error("Corrupt model bank: an octree polygon names material %d of %d", int(material), material_count);
        }
        material = uint16_t(material + material_base);
      }
    }
  }
  // A second pass, because children are linked by slot and every entity must exist before any
  // parent links to them.
  for (int32_t e = 0; e < count; ++e) {
    const BANK_RECORD record = EntityRecord(e);
    if (record.S32(entity_record::kChildCount) != 0) {
      Entities[first_entity + e]->SetChildrenFromRecord(record, first_entity, count);
    }
  }
}

void ENTITY_BANK::SetTime(float time_step) {
  for (int32_t m = 0; m < material_count; ++m) {
    // MaterialAt can return null for a slot, and such slots are skipped.
    if (MATERIAL* material = MaterialAt(first_material + m)) material->AddTime(time_step);
  }
}

void ENTITY_BANK::CloseFile() {
  // file is cleared in every case, so a second call is harmless.
  if (file) FileSystem().Close(file);
  file = nullptr;
}

void ENTITY_BANK::Release() {
  // The bank is first taken off the streamer, so no stream work refers to objects that are about
  // to go.
  Stream.RemoveBank(this);
  // An entity or material is removed only when its first slot is in range and filled; Init can
  // fail after reserving slots and before filling them.
  if (first_entity >= 0 && first_entity < Entities.Count() && Entities[first_entity]) {
    Entities.RemoveAt(uint32_t(first_entity), entity_count);
  }
  if (first_material >= 0 && first_material < Materials.Count() && Materials[first_material]) {
    Materials.RemoveAt(uint32_t(first_material), material_count);
  }
  if (first_texture != -1) {
    const int32_t end = first_texture + texture_count;
    // Special textures that point into this bank's range are reset to -1 before the slots go.
    if (SpecialTexture1 >= first_texture && SpecialTexture1 < end) SpecialTexture1 = -1;
    if (SpecialTexture2 >= first_texture && SpecialTexture2 < end) SpecialTexture2 = -1;
    for (VIDEO_CARD* card : VideoCards) {
      if (card && first_texture < card->textures.Count() && card->textures[first_texture]) {
        card->textures.RemoveAt(uint32_t(first_texture), texture_count);
      }
    }
  }
  if (first_vbuffer != -1) {
    for (VIDEO_CARD* card : VideoCards) {
      if (card && first_vbuffer < card->vertex_buffers.Count()) {
        card->vertex_buffers.RemoveAt(uint32_t(first_vbuffer), vbuffer_count);
      }
    }
  }
  CloseFile();
  ::Free(grid_cells, __FILE__, "ENTITY_BANK::Release", __LINE__);
  grid_cells = nullptr;
  // Counts and first slots go back to their empty values, so a second Release removes nothing.
  entity_count = texture_count = vbuffer_count = material_count = 0;
  first_entity = first_texture = first_vbuffer = first_material = -1;
  grid_width = grid_depth = 0;
}

// Drops the three blocks only; objects already made from them are left to Release.
void ENTITY_BANK::Free() {
  ::Free(main_block, __FILE__, "ENTITY_BANK::Free", __LINE__);
  main_block = nullptr;
  ::Free(vertex_block, __FILE__, "ENTITY_BANK::Free", __LINE__);
  ::Free(texture_block, __FILE__, "ENTITY_BANK::Free", __LINE__);
  vertex_block = texture_block = nullptr;
  main_size = vertex_size = texture_size = 0;
  // The views are refreshed so they never point at freed blocks.
  UpdateViews();
}
