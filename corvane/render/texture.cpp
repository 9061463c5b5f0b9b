/*
 * Keeps each texture of a card slot as an array of device textures, one per frame and palette, and
 * fills them from checked texture records. The format classes create managed textures and convert
 * each mip level into them; a deferred texture keeps only a copy of its record and gets its data
 * later through StreamIn. The screen texture stands for the back buffer and the target texture for
 * a render target with its own depth surface, both remade after a device reset through Restore.
 * VIDEO_CARD::CreateTexture picks the class for a record's format and puts it in its slot before
 * initialising it.
 */
#include "corvane/render/texture.h"

#include <cstdio>
#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/file_handle.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/pixel_format.h"
#include "corvane/render/texture_pixels.h"
#include "corvane/render/video_card.h"

// Slot numbers, -1 for none; freeing or replacing the slot they name puts them back to -1.
int32_t SpecialTexture1 = -1;
int32_t SpecialTexture2 = -1;

namespace {

template <class T>
void ReleaseObject(T*& object) {
  // The pointer is nulled after Release, so a second call gives nothing back twice.
  if (object) object->Release();
  object = nullptr;
}

// The class code comes from the current mode's table; a code with no case here ends in the fatal
// error.
TEXTURE* MakeFormatClass(int32_t texture_class) {
  switch (texture_class) {
    case TEXFMT_R8G8B8: return TRACKED_NEW("VIDEO_CARD::CreateTexture") TEXTURE_R8G8B8;
    case TEXFMT_A8R8G8B8: return TRACKED_NEW("VIDEO_CARD::CreateTexture") TEXTURE_A8R8G8B8;
    case TEXFMT_A1R5G5B5: return TRACKED_NEW("VIDEO_CARD::CreateTexture") TEXTURE_A1R5G5B5;
    case TEXFMT_R5G6B5: return TRACKED_NEW("VIDEO_CARD::CreateTexture") TEXTURE_R5G6B5;
    case TEXFMT_A4R4G4B4: return TRACKED_NEW("VIDEO_CARD::CreateTexture") TEXTURE_A4R4G4B4;
    case TEXFMT_X8R8G8B8: return TRACKED_NEW("VIDEO_CARD::CreateTexture") TEXTURE_X8R8G8B8;
    case TEXFMT_DXT1: return TRACKED_NEW("VIDEO_CARD::CreateTexture") TEXTURE_DXT1;
    case TEXFMT_V8U8: return TRACKED_NEW("VIDEO_CARD::CreateTexture") TEXTURE_V8U8;
    default: Error("Unsupported texture format\n");
  }
}

}  // namespace

// ---- TEXTURE ----

TEXTURE::~TEXTURE() { TEXTURE::Release(); }

// Fields come from the record only when one is given, and its flags are added to, not replaced.
// The array is allocated once and zeroed, so entries read as null until textures are created, and
// it stays through another Init.
void TEXTURE::Init(const TEXTURE_INFO* info, VIDEO_CARD* video_card, bool deferred_texture) {
  card = video_card;
  if (info) {
    data_size = info->data_size;
    width = int32_t(info->width);
    height = int32_t(info->height);
    mip_levels = info->mip_levels;
    palettes = info->palettes;
    frames = int32_t(info->FrameCount());
    frame_time = info->frame_time;
    if (!textures) {
      textures = static_cast<IDirect3DTexture8**>(
          Calloc(TextureCount(), sizeof(IDirect3DTexture8*), __FILE__, "TEXTURE::Init", __LINE__));
    }
    flags |= info->flags;
  }
  // Size as a fraction of the interface, worked from whatever width and height the texture holds,
  // even without a record.
  width_fraction = float(width) / InterfaceWidth;
  height_fraction = float(height) / InterfaceHeight;
  // Clamp wins over border when a material applies the texture.
  if ((flags & TEXTURE_FLAG_BORDER) && card && !card->caps.border_addressing) flags |= TEXTURE_FLAG_CLAMP;
  // A deferred texture keeps its own copy of the record, without frame data, for StreamIn to
  // create from later; its device textures stay null until then.
  if (deferred_texture && info) {
    deferred = 1;
    if (!kept_record) {
      kept_record = static_cast<TEXTURE_INFO*>(Malloc(sizeof(TEXTURE_INFO), __FILE__, "TEXTURE::Init", __LINE__));
    }
    *kept_record = *info;
    kept_record->frame_data = nullptr;  // the bank's data does not stay
  }
}

// Gives back the device textures but keeps the array, so the same texture can be created again, as
// Unload and CreateAndUpload need.
void TEXTURE::ReleaseTextures() {
  if (!textures) return;
  for (int32_t i = 0; i < TextureCount(); ++i) ReleaseObject(textures[i]);
}

void TEXTURE::Release() {
  ReleaseTextures();
  Free(textures, __FILE__, "TEXTURE::Release", __LINE__);
  textures = nullptr;
  Free(kept_record, __FILE__, "TEXTURE::Release", __LINE__);
  kept_record = nullptr;
}

void TEXTURE::Unload() { ReleaseTextures(); }

// Only the screen and target classes can be drawn into; a plain texture asked to be one is fatal.
void TEXTURE::SetRenderTarget(IDirect3DDevice8*) {
  Error("TEXTURE::SetRenderTarget, Unable to set render target to standard texture\n");
}

IDirect3DTexture8* TEXTURE::GetTexture(int32_t frame, int32_t palette) {
  // Frame-major index: with 4 palette slots, frame 2 and palette 1 give entry 9. An index out of
  // range, or no array at all, gives null.
  const int32_t index = frame * PaletteSlots() + palette;
  if (!textures || index < 0 || index >= TextureCount()) return nullptr;
  return textures[index];
}

// Each frame and palette slot is uploaded level by level: a frame's data starts with its palettes,
// then its mip levels in order, each level's byte size moving the read position on. All palette
// slots of a frame share its pixels but take their own palette.
void TEXTURE::Upload(const TEXTURE_INFO* info, int32_t texture_class) {
  class_code = texture_class;
  // Alpha flags are cleared and worked out again from this upload.
  flags &= ~(TEXTURE_FLAG_PARTIAL_ALPHA | TEXTURE_FLAG_OPAQUE);
  ValidateTextureFrames(*info);
  if (!info->frame_data) return;  // nothing to read: no palette, no level
  bool below_opaque = false;
  const uint64_t palette_bytes = TexturePaletteBytes(info->format);
  for (int32_t f = 0; f < frames; ++f) {
    const TEXTURE_FRAME_DATA& frame = info->frame_data[f];
    const uint64_t pixels_start = palette_bytes * info->palettes;
    for (int32_t p = 0; p < PaletteSlots(); ++p) {
      IDirect3DTexture8* texture = textures[f * PaletteSlots() + p];
      TEXTURE_LEVEL_SOURCE source;
      source.code = info->format;
      source.palette = IsPaletteFormat(info->format) ? frame.data + palette_bytes * p : nullptr;
      uint64_t position = pixels_start;
      for (int32_t m = 0; m < mip_levels; ++m) {
        const uint32_t level_width = TextureLevelSide(info->width, m);
        const uint32_t level_height = TextureLevelSide(info->height, m);
        source.pixels = frame.data + position;
        // Each level is given every byte from its start to the frame's end, not only its own.
        source.size = frame.size - position;
        D3DLOCKED_RECT locked{};
        D3D_CHECK(texture->LockRect(m, &locked, nullptr, 0));
        if (UploadTextureLevel(source, texture_class, level_width, level_height, static_cast<uint8_t*>(locked.pBits),
                               locked.Pitch, &below_opaque)) {
          flags |= TEXTURE_FLAG_PARTIAL_ALPHA;
        }
        D3D_CHECK(texture->UnlockRect(m));
        position += TextureLevelBytes(info->format, level_width, level_height);
      }
    }
  }
  if (!below_opaque && frames > 0 && mip_levels > 0) flags |= TEXTURE_FLAG_OPAQUE;
}

// Split in two so the streamed buffers are freed whether the read or the upload fails.
void TEXTURE::StreamIn(FILE_HANDLE* file) { UploadStreamed(ReadStreamed(file)); }

TEXTURE::STREAMED_DATA TEXTURE::ReadStreamed(FILE_HANDLE* file) {
  // Only a deferred texture of a format class, with a card, can be streamed.
  if (!kept_record || !card || !dynamic_cast<TEXTURE_FORMAT_FAMILY*>(this))
    Error("TEXTURE::StreamIn, Texture is not deferred");
  // The data size plus 8 bytes per frame: 1000 bytes over 3 frames read 1024. It must fit an
  // int32, since Malloc and Read take one.
  const size_t size = size_t(data_size) + size_t(8) * frames;
  if (size > 0x7FFFFFFF) Error("TEXTURE::StreamIn, Texture data too large");
  // The record's size must fit in the file before a block of that size is taken.
  file->Seek(0, SEEK_END);
  const int32_t file_size = file->Tell();
  if (file_size < 0 || uint64_t(kept_record->image_table) + size > uint64_t(file_size)) {
    Error("TEXTURE::StreamIn, Texture data too short");
  }
  STREAMED_DATA data;
  data.bytes = static_cast<uint8_t*>(Malloc(int32_t(size), __FILE__, "TEXTURE::StreamIn", __LINE__));
  data.frames = static_cast<TEXTURE_FRAME_DATA*>(
      Calloc(frames, sizeof(TEXTURE_FRAME_DATA), __FILE__, "TEXTURE::StreamIn", __LINE__));
  // If reading or resolving the frame table throws, both buffers are freed before the error goes
  // on.
  try {
    file->Seek(int32_t(kept_record->image_table), SEEK_SET);
    if (file->Read(data.bytes, int32_t(size)) != int32_t(size)) Error("TEXTURE::StreamIn, Texture data too short");
    ReadStreamedImageTable(*kept_record, data.bytes, size, data.frames);
  } catch (...) {
    FreeStreamed(data);
    throw;
  }
  return data;
}

void TEXTURE::UploadStreamed(STREAMED_DATA data) {
  try {
    // A copy of the kept record, with its frames pointing into the streamed bytes; the kept record
    // itself never holds them.
    TEXTURE_INFO record = *kept_record;
    record.frame_data = data.frames;
    // The buffers are freed after the upload on success and failure alike; the device textures
    // keep the converted pixels.
    dynamic_cast<TEXTURE_FORMAT_FAMILY*>(this)->CreateAndUpload(&record);
  } catch (...) {
    FreeStreamed(data);
    throw;
  }
  FreeStreamed(data);
}

void TEXTURE::FreeStreamed(STREAMED_DATA data) {
  Free(data.frames, __FILE__, "TEXTURE::StreamIn", __LINE__);
  Free(data.bytes, __FILE__, "TEXTURE::StreamIn", __LINE__);
}

// ---- The format classes ----

void TEXTURE_FORMAT_FAMILY::Init(const TEXTURE_INFO* info, VIDEO_CARD* video_card, bool deferred_texture) {
  // The base fills size, levels and frames first, since creation uses them; a deferred texture
  // stops here with null device textures.
  TEXTURE::Init(info, video_card, deferred_texture);
  bits_per_pixel = family_bits;
  if (!deferred_texture) CreateAndUpload(info);
}

void TEXTURE_FORMAT_FAMILY::CreateAndUpload(const TEXTURE_INFO* info) {
  // The whole record is checked against its data before the device makes
  // anything: a hostile record must not cost a texture per frame first.
  ValidateTextureFrames(*info);
  // Textures from an earlier creation are given back first, so streaming a texture again replaces
  // them; managed textures survive a reset and need no Restore.
  ReleaseTextures();
  for (int32_t i = 0; i < TextureCount(); ++i) {
    D3D_CHECK(card->device->CreateTexture(UINT(width), UINT(height), UINT(mip_levels), 0, family_format,
                                          D3DPOOL_MANAGED, &textures[i]));
  }
  Upload(info, family_code);
}

// ---- TEXTURE_SCREEN ----

void TEXTURE_SCREEN::Init(const TEXTURE_INFO*, VIDEO_CARD* video_card, bool) {
  // The record is ignored: size and format come from the back buffer.
  card = video_card;
  Restore();
}

// Also after a reset: the new mode's back buffer may have another size, which
// every view of the screen scales the interface to.
HRESULT TEXTURE_SCREEN::Restore() {
  IDirect3DSurface8* back_buffer = nullptr;
  D3D_CHECK(card->device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer));
  D3DSURFACE_DESC desc{};
  const HRESULT result = back_buffer->GetDesc(&desc);
  // The back buffer reference is dropped before the result is checked, so a failed GetDesc does
  // not keep it.
  back_buffer->Release();
  D3D_CHECK(result);
  width = int32_t(desc.Width);
  height = int32_t(desc.Height);
  PIXEL_FORMAT format;
  format.Init(desc.Format);
  class_code = format.texture_class;
  bits_per_pixel = format.bits_per_pixel;
  width_fraction = float(width) / InterfaceWidth;
  height_fraction = float(height) / InterfaceHeight;
  depth_surface = nullptr;
  IDirect3DSurface8* surface = nullptr;
  if (card->device->GetDepthStencilSurface(&surface) == D3D_OK && surface) {
    depth_surface = surface;
    surface->Release();  // the device keeps it alive until the next reset
  }
  return D3D_OK;
}

void TEXTURE_SCREEN::SetRenderTarget(IDirect3DDevice8* device) {
  IDirect3DSurface8* back_buffer = nullptr;
  D3D_CHECK(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer));
  // The device keeps its own reference to the target, so the one from GetBackBuffer is released
  // either way.
  const HRESULT result = device->SetRenderTarget(back_buffer, depth_surface);
  back_buffer->Release();
  D3D_CHECK(result);
}

IDirect3DTexture8* TEXTURE_SCREEN::GetTexture(int32_t, int32_t) {
  Error("TEXTURE_SCREEN::GetTexture, Unable to return texture pointer to primary screen\n");
}

// ---- TEXTURE_TARGET ----

TEXTURE_TARGET::~TEXTURE_TARGET() { ReleaseObject(depth_surface); }

// Restore needs the texture array, which TEXTURE::Init allocates only when a record is given.
void TEXTURE_TARGET::Init(const TEXTURE_INFO* info, VIDEO_CARD* video_card, bool deferred_texture) {
  TEXTURE::Init(info, video_card, deferred_texture);
  Restore();
}

HRESULT TEXTURE_TARGET::Restore() {
  // Default-pool textures are lost on a device reset, so Restore gives back any old target and
  // depth surface and makes both again.
  if (!textures) return D3DERR_INVALIDCALL;
  Invalidate();  // nothing to give back after a reset; a second restore replaces
  const HRESULT result = card->device->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET,
                                                     card->BackBufferFormat(), D3DPOOL_DEFAULT, &textures[0]);
  // Failing to make the target is returned, not fatal, and leaves the entry null, which
  // CreateTexture reports as false; failing to make the depth surface is fatal.
  if (FAILED(result)) {
    textures[0] = nullptr;
    return result;
  }
  D3D_CHECK(card->device->CreateDepthStencilSurface(UINT(width), UINT(height), card->DepthFormat(), D3DMULTISAMPLE_NONE,
                                                    &depth_surface));
  return D3D_OK;
}

void TEXTURE_TARGET::Invalidate() {
  ReleaseTextures();
  ReleaseObject(depth_surface);
}

void TEXTURE_TARGET::Release() {
  // The depth surface goes first, then the device textures and array as for any texture.
  ReleaseObject(depth_surface);
  TEXTURE::Release();
}

void TEXTURE_TARGET::SetRenderTarget(IDirect3DDevice8* device) {
  IDirect3DSurface8* level = nullptr;
  // Level 0 of the single target texture, drawn with the target's own depth surface; a successful
  // Restore must come first.
  D3D_CHECK(textures[0]->GetSurfaceLevel(0, &level));
  const HRESULT result = device->SetRenderTarget(level, depth_surface);
  level->Release();
  D3D_CHECK(result);
}

// ---- The card's table ----

bool VIDEO_CARD::CreateTexture(int32_t slot, TEXTURE_INFO* info, bool deferred) {
  // The slot must already exist in the table; whatever it held is removed, and any special texture
  // naming it is cleared, before the new texture is made.
  if (slot < 0 || slot >= textures.Count()) Error("VIDEO_CARD::CreateTexture, Invalid texture slot %d", slot);
  textures.RemoveAt(uint32_t(slot));
  if (slot == SpecialTexture1) SpecialTexture1 = -1;
  if (slot == SpecialTexture2) SpecialTexture2 = -1;
  // Every record's header is checked, but its frames only when the data is here now.
  ValidateTextureInfo(*info);
  // Deferred records bring their data later and are checked when it comes.
  if (!deferred && !(info->flags & TEXTURE_FLAG_RENDER_TARGET)) ValidateTextureFrames(*info);

  TEXTURE* texture;
  if (info->flags & TEXTURE_FLAG_RENDER_TARGET) {
    texture = TRACKED_NEW("VIDEO_CARD::CreateTexture") TEXTURE_TARGET;
  } else {
    // The current mode maps the record's format to the class the card will use; a format with no
    // class is fatal, as is any code outside 1 to 9 or equal to TEXFMT_P4.
    const int32_t texture_class = CurrentMode().texture_class[info->format];
    if (texture_class == NO_TEXTURE_CLASS) Error("Unable to find suitable texture format (%d)", int(info->format));
    if (texture_class < 1 || texture_class > 9 || texture_class == TEXFMT_P4) Error("Unsupported texture format\n");
    texture = MakeFormatClass(texture_class);
  }
  // In the table first, so the table owns it whatever Init does.
  textures.Set(slot, texture);
  texture->Init(info, this, deferred);
  // True when frame 0, palette 0 has a device texture: false for a deferred texture until it is
  // streamed, and for a target whose creation failed.
  return texture->GetTexture(0, 0) != nullptr;
}
