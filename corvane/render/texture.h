#pragma once
// One picture resource of one video card: animation frames, each optionally
// in several palettes, each a Direct3D texture with its mip levels. A card
// makes the class that fits its display mode from a texture record
// (VIDEO_CARD::CreateTexture); TEXTURE_SCREEN stands for the back buffer
// (always slot 0 of a card) and TEXTURE_TARGET for render targets.
#include <cstdint>

#include "corvane/render/texture_info.h"
#include "platform/d3d8/d3d8.h"

class FILE_HANDLE;
class VIDEO_CARD;

class TEXTURE {
 public:
  int32_t class_code = 0;  // format code of the Direct3D format in use
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits_per_pixel = 0;
  int32_t mip_levels = 0;
  int32_t frames = 1;
  int32_t palettes = 0;
  float frame_time = 0.0f;
  uint32_t flags = 0;
  uint8_t deferred = 0;          // made without data, filled later by StreamIn
  float width_fraction = 0.0f;   // width / interface width
  float height_fraction = 0.0f;  // height / interface height
  uint32_t data_size = 0;
  VIDEO_CARD* card = nullptr;
  IDirect3DTexture8** textures = nullptr;  // TextureCount() entries
  TEXTURE_INFO* kept_record = nullptr;     // deferred textures only
  uint64_t last_use = 0;                   // streaming's use counter when last drawn

  TEXTURE() = default;
  TEXTURE(const TEXTURE&) = delete;
  TEXTURE& operator=(const TEXTURE&) = delete;
  virtual ~TEXTURE();

  virtual void Init(const TEXTURE_INFO* info, VIDEO_CARD* video_card, bool deferred_texture);
  virtual void Release();
  virtual void EndRenderTarget() {}
  virtual void SetRenderTarget(IDirect3DDevice8* device);
  virtual IDirect3DTexture8* GetTexture(int32_t frame, int32_t palette);
  // Fills every level of every frame and palette from the record's data.
  virtual void Upload(const TEXTURE_INFO* info, int32_t texture_class);
  // Around a device reset; managed textures need nothing.
  virtual HRESULT Restore() { return D3D_OK; }
  virtual void Invalidate() {}

  // Deferred textures: read the data from the bank file and make the
  // Direct3D textures; Unload gives them back, keeping the table and record.
  void StreamIn(FILE_HANDLE* file);
  void Unload();
  // StreamIn in its two steps, for a loader that reads under a lock the
  // device's code must not meet: the read (checked, no device call) gives
  // the data, which the upload turns into the Direct3D textures and frees.
  struct STREAMED_DATA {
    uint8_t* bytes = nullptr;
    TEXTURE_FRAME_DATA* frames = nullptr;
  };
  STREAMED_DATA ReadStreamed(FILE_HANDLE* file);
  void UploadStreamed(STREAMED_DATA data);
  static void FreeStreamed(STREAMED_DATA data);

  int32_t PaletteSlots() const { return palettes > 0 ? palettes : 1; }
  int32_t TextureCount() const { return frames * PaletteSlots(); }

 protected:
  void ReleaseTextures();
};

// The eight format classes: each makes managed textures of its format.
class TEXTURE_FORMAT_FAMILY : public TEXTURE {
 public:
  void Init(const TEXTURE_INFO* info, VIDEO_CARD* video_card, bool deferred_texture) override;
  // Makes the Direct3D textures from a record and uploads its data.
  void CreateAndUpload(const TEXTURE_INFO* info);

  const int32_t family_code;
  const D3DFORMAT family_format;
  const int32_t family_bits;

 protected:
  TEXTURE_FORMAT_FAMILY(int32_t code, D3DFORMAT format, int32_t bits)
      : family_code(code), family_format(format), family_bits(bits) {}
};

class TEXTURE_R8G8B8 : public TEXTURE_FORMAT_FAMILY {
 public:
  TEXTURE_R8G8B8() : TEXTURE_FORMAT_FAMILY(TEXFMT_R8G8B8, D3DFMT_R8G8B8, 24) {}
};
class TEXTURE_A8R8G8B8 : public TEXTURE_FORMAT_FAMILY {
 public:
  TEXTURE_A8R8G8B8() : TEXTURE_FORMAT_FAMILY(TEXFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 32) {}
};
class TEXTURE_A1R5G5B5 : public TEXTURE_FORMAT_FAMILY {
 public:
  TEXTURE_A1R5G5B5() : TEXTURE_FORMAT_FAMILY(TEXFMT_A1R5G5B5, D3DFMT_A1R5G5B5, 16) {}
};
class TEXTURE_R5G6B5 : public TEXTURE_FORMAT_FAMILY {
 public:
  TEXTURE_R5G6B5() : TEXTURE_FORMAT_FAMILY(TEXFMT_R5G6B5, D3DFMT_R5G6B5, 16) {}
};
class TEXTURE_A4R4G4B4 : public TEXTURE_FORMAT_FAMILY {
 public:
  TEXTURE_A4R4G4B4() : TEXTURE_FORMAT_FAMILY(TEXFMT_A4R4G4B4, D3DFMT_A4R4G4B4, 16) {}
};
class TEXTURE_X8R8G8B8 : public TEXTURE_FORMAT_FAMILY {
 public:
  TEXTURE_X8R8G8B8() : TEXTURE_FORMAT_FAMILY(TEXFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 32) {}
};
class TEXTURE_DXT1 : public TEXTURE_FORMAT_FAMILY {
 public:
  TEXTURE_DXT1() : TEXTURE_FORMAT_FAMILY(TEXFMT_DXT1, D3DFMT_DXT1, 16) {}
};
class TEXTURE_V8U8 : public TEXTURE_FORMAT_FAMILY {
 public:
  TEXTURE_V8U8() : TEXTURE_FORMAT_FAMILY(TEXFMT_V8U8, D3DFMT_V8U8, 16) {}
};

// The back buffer of a card.
class TEXTURE_SCREEN : public TEXTURE {
 public:
  IDirect3DSurface8* depth_surface = nullptr;  // the device's; no reference held

  // Made without a record: the back buffer's size and format.
  void Init(const TEXTURE_INFO* info, VIDEO_CARD* video_card, bool deferred_texture) override;
  void SetRenderTarget(IDirect3DDevice8* device) override;
  IDirect3DTexture8* GetTexture(int32_t frame, int32_t palette) override;
  HRESULT Restore() override;
};

// A texture drawn into: one level in the default pool with its own depth
// surface, both made again after a device reset.
class TEXTURE_TARGET : public TEXTURE {
 public:
  IDirect3DSurface8* depth_surface = nullptr;

  ~TEXTURE_TARGET() override;
  void Init(const TEXTURE_INFO* info, VIDEO_CARD* video_card, bool deferred_texture) override;
  void Release() override;
  void SetRenderTarget(IDirect3DDevice8* device) override;
  HRESULT Restore() override;
  void Invalidate() override;
};

// Texture slots whose pictures materials draw for stage flags 4 and 8; -1
// for none. Making a texture into one of these slots clears it.
extern int32_t SpecialTexture1;
extern int32_t SpecialTexture2;
