#pragma once
// Resources of both devices: every surface, texture and buffer keeps its
// contents in CPU memory. The OpenGL device uploads from these copies (buffers
// the range written, when they are unlocked; textures when they are next
// drawn); render targets live on the GPU and are read back when locked. A
// managed texture's levels give their copies up once GL holds every pixel
// of them exactly; a later lock takes the pixels back from GL first.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace platform::d3d8 {

class DeviceBase;
class Texture;

// Reference counting and the link to the owning device, shared by all
// resources. A resource released after its device has gone frees itself only.
class ResourceCore {
 public:
  ResourceCore(DeviceBase* owner, D3DPOOL pool, DWORD usage) : owner_(owner), pool_(pool), usage_(usage) {}
  virtual ~ResourceCore() = default;

  DeviceBase* owner() const { return owner_; }
  virtual void Detach() { owner_ = nullptr; }
  D3DPOOL pool() const { return pool_; }
  DWORD usage() const { return usage_; }

  // Backend bookkeeping: a GL object name and whether the CPU copy changed
  // since it was last uploaded.
  uint32_t backend_name = 0;
  // Whether Reset must wait for this resource to be released.
  bool blocks_reset = false;
  // Render-target textures: the GL copy that draws sample, taken when drawing
  // into the target ends, and whether the target was drawn into since.
  uint32_t backend_sample_name = 0;
  bool backend_drawn = false;
  bool backend_dirty = true;
  // Buffers: bytes [begin, end) of the CPU copy not yet in the GL copy.
  uint32_t backend_dirty_begin = 0;
  uint32_t backend_dirty_end = 0;
  // Textures: the sampling parameters last given to the GL texture.
  uint64_t backend_sampler = ~uint64_t(0);
  // Depth-stencil surfaces: whether every stencil bit holds the value given
  // (or is still undefined, before any clear): true until a draw tests the
  // stencil or a part of it is cleared to another value.
  bool backend_stencil_uniform = true;
  uint32_t backend_stencil_value = 0;
  // Bytes counted against the device's resource budget.
  uint64_t budget_bytes = 0;

 protected:
  ULONG AddRefCore() { return ++references_; }
  ULONG ReleaseCore();
  HRESULT GetDeviceCore(IDirect3DDevice8** device);

 private:
  std::atomic<ULONG> references_{1};
  DeviceBase* owner_;
  D3DPOOL pool_;
  DWORD usage_;
};

class Surface : public IDirect3DSurface8, public ResourceCore {
 public:
  // A stand-alone surface (container null) or level `level` of a texture.
  Surface(DeviceBase* owner, Texture* container, UINT level, UINT width, UINT height, D3DFORMAT format, DWORD usage,
          D3DPOOL pool, UINT row_padding);

  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  UINT width() const { return width_; }
  UINT height() const { return height_; }
  D3DFORMAT format() const { return format_; }
  UINT pitch() const { return pitch_; }
  // The CPU copy of the pixels, made (zeroed) at its first use.
  uint8_t* bits();
  size_t byte_size() const { return byte_size_; }
  // Whether the CPU copy has been made. A render target's or depth-stencil
  // surface's is made only when something uses it (a lock, a read-back, the
  // fake device's clears and copies): on a device that draws on the card,
  // the back buffer, the depth buffers and the render targets never need one.
  bool has_cpu_copy() const { return !storage_.empty(); }
  // Frees the CPU copy of a texture level whose pixels the device holds
  // exactly elsewhere: a lock must have them put back (RestoreCpuCopy)
  // before it hands the copy out.
  void DropCpuCopy();
  bool cpu_copy_dropped() const { return cpu_copy_dropped_; }
  // A zeroed copy for the device to put a dropped copy's pixels back into;
  // the copy counts as restored from then on.
  uint8_t* RestoreCpuCopy();
  bool locked() const { return locked_; }
  Texture* container() const { return container_; }
  UINT level() const { return level_; }
  bool IsRenderTarget() const { return (usage() & D3DUSAGE_RENDERTARGET) != 0; }
  bool IsDepthStencil() const { return (usage() & D3DUSAGE_DEPTHSTENCIL) != 0; }

  // Fills the rectangle (clipped to the surface) with one A8R8G8B8 colour.
  void Fill(const RECT& rect, D3DCOLOR colour);
  D3DCOLOR PixelAt(UINT x, UINT y) const;

 private:
  Texture* container_;
  UINT level_;
  UINT width_, height_;
  D3DFORMAT format_;
  UINT pitch_;
  size_t byte_size_;
  std::vector<uint8_t> storage_;
  bool locked_ = false;
  bool cpu_copy_dropped_ = false;
  DWORD lock_flags_ = 0;
};

class Texture : public IDirect3DTexture8, public ResourceCore {
 public:
  Texture(DeviceBase* owner, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
          UINT row_padding);
  ~Texture() override;

  ULONG AddRef() override { return AddRefCore(); }
  ULONG Release() override { return ReleaseCore(); }
  HRESULT GetDevice(IDirect3DDevice8** device) override { return GetDeviceCore(device); }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return DWORD(levels_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  D3DFORMAT format() const { return format_; }
  UINT width() const { return levels_[0]->width(); }
  UINT height() const { return levels_[0]->height(); }
  Surface* level(UINT index) const { return levels_[index]; }
  UINT level_count() const { return UINT(levels_.size()); }
  bool IsRenderTarget() const { return (usage() & D3DUSAGE_RENDERTARGET) != 0; }
  void Detach() override;

  // The number of mip levels of a full chain down to 1 x 1.
  static UINT FullChainLength(UINT width, UINT height);

 private:
  D3DFORMAT format_;
  std::vector<Surface*> levels_;
};

class VertexBuffer : public IDirect3DVertexBuffer8, public ResourceCore {
 public:
  VertexBuffer(DeviceBase* owner, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  ULONG AddRef() override { return AddRefCore(); }
  ULONG Release() override { return ReleaseCore(); }
  HRESULT GetDevice(IDirect3DDevice8** device) override { return GetDeviceCore(device); }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

  const uint8_t* data() const { return storage_.data(); }
  UINT size() const { return UINT(storage_.size()); }
  DWORD fvf() const { return fvf_; }

 private:
  std::vector<uint8_t> storage_;
  DWORD fvf_;
  int lock_count_ = 0;
  UINT locked_begin_ = 0, locked_end_ = 0;  // what the open locks cover
};

class IndexBuffer : public IDirect3DIndexBuffer8, public ResourceCore {
 public:
  IndexBuffer(DeviceBase* owner, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  ULONG AddRef() override { return AddRefCore(); }
  ULONG Release() override { return ReleaseCore(); }
  HRESULT GetDevice(IDirect3DDevice8** device) override { return GetDeviceCore(device); }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

  const uint8_t* data() const { return storage_.data(); }
  UINT size() const { return UINT(storage_.size()); }
  D3DFORMAT format() const { return format_; }
  // No index written into the buffer since it was made is larger: draws whose
  // vertex range covers it need not look at every index.
  UINT largest_index() const { return largest_index_; }

 private:
  std::vector<uint8_t> storage_;
  D3DFORMAT format_;
  int lock_count_ = 0;
  UINT locked_begin_ = 0, locked_end_ = 0;
  UINT largest_index_ = 0;
};

}  // namespace platform::d3d8
