/*
 * Implements the device's resources (surfaces, textures built as chains of level surfaces, and
 * vertex and index buffers) on byte vectors in memory, plus the device's bookkeeping for them. A
 * texture's levels share the texture's reference count and device, and the texture deletes them
 * itself. Lock and unlock calls take the owning device's mutex when there is an owner, record the
 * call, and report written ranges or surfaces back to the device, which may read back from or
 * write to its backend. When a resource's count reaches zero, the device is told and the object is
 * deleted under the device's lock. The device side also keeps byte totals and the count of
 * default-pool resources, and gives the in-memory clear and copy.
 */
#include "platform/d3d8/device_resources.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d8/device_base.h"
#include "platform/d3d8/direct3d.h"
#include "platform/d3d8/pixel_formats.h"

namespace platform::d3d8 {

namespace {

// Locks the owning device when there still is one.
class OwnerLock {
 public:
  // With a null owner the guard does nothing, so a resource without a device still locks and
  // unlocks, just without a mutex.
  explicit OwnerLock(DeviceBase* owner) : owner_(owner) {
    if (owner_) owner_->mutex().lock();
  }
  ~OwnerLock() {
    if (owner_) owner_->mutex().unlock();
  }
  // Copying is deleted because a copy would unlock the same mutex a second time.
  OwnerLock(const OwnerLock&) = delete;
  OwnerLock& operator=(const OwnerLock&) = delete;

 private:
  DeviceBase* owner_;
};

}  // namespace

// The count goes into a local and the owner into another before delete this, so neither is read
// from freed memory. ResourceDestroyed runs under the device's lock, so the device's set and byte
// totals change together with the deletion.
ULONG ResourceCore::ReleaseCore() {
  ULONG left = --references_;
  if (left == 0) {
    DeviceBase* owner = owner_;
    if (owner) {
      DeviceLock lock(owner->mutex());
      owner->ResourceDestroyed(this);
      delete this;
    } else {
      delete this;
    }
  }
  return left;
}

HRESULT ResourceCore::GetDeviceCore(IDirect3DDevice8** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = owner_;
  if (!owner_) return D3DERR_INVALIDCALL;
  owner_->AddRef();
  return D3D_OK;
}

// ---- Surface ----------------------------------------------------------------

Surface::Surface(DeviceBase* owner, Texture* container, UINT level, UINT width, UINT height, D3DFORMAT format,
                 DWORD usage, D3DPOOL pool, UINT row_padding)
    : ResourceCore(owner, pool, usage),
      container_(container),
      level_(level),
      width_(width),
      height_(height),
      format_(format) {
  // The pitch is the row rounded up to a multiple of 4, plus row_padding: a 30-byte row with
  // padding 8 gives 32 + 8 = 40. byte_size_ counts that padding on every row.
  UINT row = RowBytes(format, width);
  pitch_ = ((row + 3) & ~3u) + row_padding;
  byte_size_ = size_t(pitch_) * RowCount(format, height);
  // A texture's levels are filled at once, from any thread, under a lock;
  // targets and depth buffers are used under the device's lock.
  if (!IsRenderTarget() && !IsDepthStencil()) storage_.assign(byte_size_, 0);
}

uint8_t* Surface::bits() {
  // Render targets and depth buffers get their zeroed storage here, the first time anything
  // touches their bits.
  if (storage_.empty()) storage_.assign(byte_size_, 0);
  return storage_.data();
}

void Surface::DropCpuCopy() {
  // Swapping with an empty vector frees the memory, which clear() would keep. The flag makes
  // LockRect fail until the copy is restored.
  std::vector<uint8_t>().swap(storage_);
  cpu_copy_dropped_ = true;
}

uint8_t* Surface::RestoreCpuCopy() {
  // The storage was freed, so this hands back a zeroed buffer of byte_size_ for the caller to
  // fill.
  cpu_copy_dropped_ = false;
  return bits();
}

// A level has no count of its own: it lives as long as its texture, which deletes it.
ULONG Surface::AddRef() { return container_ ? container_->AddRef() : AddRefCore(); }
ULONG Surface::Release() { return container_ ? container_->Release() : ReleaseCore(); }

HRESULT Surface::GetDevice(IDirect3DDevice8** device) {
  return container_ ? container_->GetDevice(device) : GetDeviceCore(device);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = format_;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage();
  desc->Pool = pool();
  // Size includes the padding at the end of each row.
  desc->Size = UINT(byte_size_);
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->Width = width_;
  desc->Height = height_;
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  // The device's mutex is held for the whole call, including the device callbacks. The call is
  // recorded before any check, so failed locks appear in the log too.
  OwnerLock lock(owner());
  if (owner()) {
    owner()->Log("LockRect(%p, level %u, %s, 0x%x)",
                 static_cast<void*>(container_ ? static_cast<void*>(container_) : this), level_, rect ? "rect" : "all",
                 flags);
  }
  // A surface takes one lock at a time: a second lock fails until UnlockRect.
  if (!locked || locked_) return D3DERR_INVALIDCALL;
  if (IsDepthStencil() && format_ != D3DFMT_D16_LOCKABLE) return D3DERR_INVALIDCALL;
  UINT x = 0, y = 0;
  if (rect) {
    // The rect is half-open and must not be empty: on a 64-wide surface, right = 64 passes and
    // right = 65 or left = right fails.
    if (rect->left < 0 || rect->top < 0 || rect->right > LONG(width_) || rect->bottom > LONG(height_) ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return D3DERR_INVALIDCALL;
    x = UINT(rect->left);
    y = UINT(rect->top);
    // In block formats the corner must sit on a block boundary: x = 8 passes, x = 6 fails.
    if (IsBlockFormat(format_) && ((x | y) & 3)) return D3DERR_INVALIDCALL;
  }
  // A dropped copy comes back from the device before it is handed out: a
  // lock that cannot have it back fails rather than show other pixels.
  if (owner() && !owner()->SurfaceLocking(this)) return D3DERR_INVALIDCALL;
  // This is checked after SurfaceLocking, which may have brought the copy back.
  if (cpu_copy_dropped_) return D3DERR_INVALIDCALL;
  locked_ = true;
  lock_flags_ = flags;
  // Block formats lock whole blocks: x and y are multiples of 4 here.
  size_t offset = IsBlockFormat(format_) ? size_t(y / 4) * pitch_ + size_t(x / 4) * BlockBytes(format_)
                                         : size_t(y) * pitch_ + size_t(x) * FormatBytesPerPixel(format_);
  // pBits points at the rect's corner while Pitch stays the full row stride. For 4-byte pixels, (x
  // 5, y 2) is 2·pitch + 20; in a block format, (12, 8) is 2·pitch + 3 blocks.
  locked->Pitch = INT(pitch_);
  locked->pBits = bits() + offset;
  return D3D_OK;
}

HRESULT Surface::UnlockRect() {
  OwnerLock lock(owner());
  if (owner())
    owner()->Log("UnlockRect(%p, level %u)", static_cast<void*>(container_ ? static_cast<void*>(container_) : this),
                 level_);
  // The flags saved at lock time decide whether this unlock counts as a write.
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  // A READONLY lock leaves both dirty flags alone, and the device hears written = false.
  bool written = (lock_flags_ & D3DLOCK_READONLY) == 0;
  if (written) {
    backend_dirty = true;
    // The texture is marked as well, so whatever checks the texture rather than its levels sees
    // the change.
    if (container_) container_->backend_dirty = true;
  }
  if (owner()) owner()->SurfaceUnlocked(this, written);
  return D3D_OK;
}

void Surface::Fill(const RECT& rect, D3DCOLOR colour) {
  // Formats that WritePixel cannot convert are skipped, and they are not marked dirty either.
  if (!IsConvertibleColourFormat(format_)) return;
  // The rect is clamped to the surface: (-5, -5, 10, 10) on an 8×8 surface becomes (0, 0, 8, 8).
  LONG left = std::max<LONG>(rect.left, 0), top = std::max<LONG>(rect.top, 0);
  LONG right = std::min<LONG>(rect.right, LONG(width_)), bottom = std::min<LONG>(rect.bottom, LONG(height_));
  if (left < right && top < bottom) {
    // The colour is converted once; its first row is copied to the others
    // (a frame's clear on the fake device fills the whole target).
    const UINT bytes = FormatBytesPerPixel(format_);
    uint8_t pixel[4] = {};
    WritePixel(format_, pixel, colour);
    uint8_t* first = bits() + size_t(top) * pitch_ + size_t(left) * bytes;
    const size_t row_bytes = size_t(right - left) * bytes;
    for (size_t at = 0; at < row_bytes; at += bytes) std::memcpy(first + at, pixel, bytes);
    for (LONG y = top + 1; y < bottom; ++y) std::memcpy(first + size_t(y - top) * pitch_, first, row_bytes);
  }
  // The surface is marked dirty even when the clamped rect is empty.
  backend_dirty = true;
}

D3DCOLOR Surface::PixelAt(UINT x, UINT y) const {
  // Positions outside the surface and formats that cannot be converted read as 0.
  if (x >= width_ || y >= height_ || !IsConvertibleColourFormat(format_)) return 0;
  // No copy yet: every pixel reads as the zeroed copy's would.
  static constexpr uint8_t kZeroPixel[16] = {};
  // Storage is empty for a target or depth buffer that nothing has touched yet.
  if (storage_.empty()) return ReadPixel(format_, kZeroPixel);
  return ReadPixel(format_, storage_.data() + size_t(y) * pitch_ + x * FormatBytesPerPixel(format_));
}

// ---- Texture ----------------------------------------------------------------

UINT Texture::FullChainLength(UINT width, UINT height) {
  // Counts the levels down to 1×1, each side halved with a floor of 1. For 8×2, the chain 8×2,
  // 4×1, 2×1, 1×1 gives 4.
  UINT levels = 1;
  while (width > 1 || height > 1) {
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
    ++levels;
  }
  return levels;
}

Texture::Texture(DeviceBase* owner, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                 UINT row_padding)
    : ResourceCore(owner, pool, usage), format_(format) {
  // levels = 0 asks for the full chain. Each level halves the previous one, as in FullChainLength.
  UINT count = levels == 0 ? FullChainLength(width, height) : levels;
  for (UINT i = 0; i < count; ++i) {
    levels_.push_back(new Surface(owner, this, i, width, height, format, usage, pool, row_padding));
    width = std::max(1u, width / 2);
    height = std::max(1u, height / 2);
  }
}

Texture::~Texture() {
  for (Surface* level : levels_) delete level;
}

void Texture::Detach() {
  ResourceCore::Detach();
  // The levels are detached along with the texture, since they report the texture's owner.
  for (Surface* level : levels_) level->Detach();
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  return levels_[level]->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
  if (!surface || level >= levels_.size()) return D3DERR_INVALIDCALL;
  // The reference goes to the texture because the level forwards its Release there.
  AddRef();
  *surface = levels_[level];
  return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  return levels_[level]->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  return levels_[level]->UnlockRect();
}

// ---- Buffers ----------------------------------------------------------------

namespace {

HRESULT LockRange(std::vector<uint8_t>& storage, UINT offset, UINT size, DWORD flags, BYTE** data, int lock_count,
                  UINT* begin, UINT* end) {
  // offset may equal the buffer's size, and then a size of 0 gives an empty range at the end.
  if (!data || offset > storage.size()) return D3DERR_INVALIDCALL;
  // A size of 0 means up to the end: storage 100, offset 40 → [40, 100).
  if (size == 0) size = UINT(storage.size()) - offset;
  if (size_t(offset) + size > storage.size()) return D3DERR_INVALIDCALL;
  *data = storage.data() + offset;
  // Locks may nest: the range written is what all of them cover, except
  // those that only read.
  if (lock_count == 0) *begin = *end = 0;
  // Read-only locks get their pointer but leave the written range as it is. The range restarts
  // only when a lock finds the count at zero.
  if (flags & D3DLOCK_READONLY) return D3D_OK;
  // An empty range means nothing has been written since then. Otherwise the range grows: [0, 16)
  // and then [32, 48) give [0, 48).
  if (*begin == *end) {
    *begin = offset;
    *end = offset + size;
  } else {
    *begin = std::min(*begin, offset);
    *end = std::max(*end, offset + size);
  }
  return D3D_OK;
}

// The largest whole index that bytes [begin, end) touch.
template <typename INDEX>
UINT LargestIndex(const std::vector<uint8_t>& storage, UINT begin, UINT end) {
  UINT largest = 0;
  // begin rounds down and end rounds up to whole indices, capped at the storage. For 16-bit
  // indices, bytes [3, 7) read indices 1 to 3.
  begin /= sizeof(INDEX);
  end = std::min<UINT>((end + sizeof(INDEX) - 1) / sizeof(INDEX), UINT(storage.size() / sizeof(INDEX)));
  const auto* indices = reinterpret_cast<const INDEX*>(storage.data());
  for (UINT i = begin; i < end; ++i) largest = std::max<UINT>(largest, indices[i]);
  return largest;
}

}  // namespace

VertexBuffer::VertexBuffer(DeviceBase* owner, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : ResourceCore(owner, pool, usage), storage_(length, 0), fvf_(fvf) {}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
  OwnerLock lock(owner());
  if (owner()) owner()->Log("VertexBuffer::Lock(%p, %u, %u, 0x%x)", static_cast<void*>(this), offset, size, flags);
  HRESULT result = LockRange(storage_, offset, size, flags, data, lock_count_, &locked_begin_, &locked_end_);
  // Only successful locks count, so a failed lock needs no Unlock.
  if (SUCCEEDED(result)) ++lock_count_;
  return result;
}

HRESULT VertexBuffer::Unlock() {
  OwnerLock lock(owner());
  if (owner()) owner()->Log("VertexBuffer::Unlock(%p)", static_cast<void*>(this));
  // An unlock without a matching lock fails.
  if (lock_count_ == 0) return D3DERR_INVALIDCALL;
  --lock_count_;
  // The range is not cleared on unlock, so every unlock that follows a write reports the whole
  // range gathered since the count was last zero.
  if (locked_begin_ == locked_end_) return D3D_OK;  // only read
  backend_dirty = true;
  if (owner()) owner()->BufferUnlocked(this, locked_begin_, locked_end_);
  return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage(), pool(), UINT(storage_.size()), fvf_};
  return D3D_OK;
}

IndexBuffer::IndexBuffer(DeviceBase* owner, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : ResourceCore(owner, pool, usage), storage_(length, 0), format_(format) {}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
  OwnerLock lock(owner());
  if (owner()) owner()->Log("IndexBuffer::Lock(%p, %u, %u, 0x%x)", static_cast<void*>(this), offset, size, flags);
  HRESULT result = LockRange(storage_, offset, size, flags, data, lock_count_, &locked_begin_, &locked_end_);
  if (SUCCEEDED(result)) ++lock_count_;
  return result;
}

HRESULT IndexBuffer::Unlock() {
  OwnerLock lock(owner());
  if (owner()) owner()->Log("IndexBuffer::Unlock(%p)", static_cast<void*>(this));
  if (lock_count_ == 0) return D3DERR_INVALIDCALL;
  --lock_count_;
  if (locked_begin_ == locked_end_) return D3D_OK;  // only read
  backend_dirty = true;
  UINT largest = format_ == D3DFMT_INDEX32 ? LargestIndex<uint32_t>(storage_, locked_begin_, locked_end_)
                                           : LargestIndex<uint16_t>(storage_, locked_begin_, locked_end_);
  // largest_index_ only grows, taking the largest over every written range.
  largest_index_ = std::max(largest_index_, largest);
  if (owner()) owner()->BufferUnlocked(this, locked_begin_, locked_end_);
  return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = D3DINDEXBUFFER_DESC{format_, D3DRTYPE_INDEXBUFFER, usage(), pool(), UINT(storage_.size())};
  return D3D_OK;
}

// ---- The device's side ------------------------------------------------------

void DeviceBase::ResourceCreated(ResourceCore* resource, uint64_t bytes) {
  resources_.insert(resource);
  // The bytes are stored on the resource so ResourceDestroyed takes away exactly what was added.
  resource->budget_bytes = bytes;
  resource_bytes_ += bytes;
  if (resource->pool() == D3DPOOL_DEFAULT) {
    resource->blocks_reset = true;
    ++default_pool_count_;
  }
}

void DeviceBase::ResourceDestroyed(ResourceCore* resource) {
  // Only a resource still in the set takes its bytes away, so a second removal subtracts nothing.
  if (resources_.erase(resource)) resource_bytes_ -= resource->budget_bytes;
  if (resource->blocks_reset) --default_pool_count_;
  BackendResourceDestroyed(resource);
}

bool DeviceBase::SurfaceLocking(Surface* surface) {
  // A render target is read back from the backend on every lock, before the CPU sees it. After
  // that, a dropped copy must be restored or the lock fails.
  if (surface->IsRenderTarget()) BackendReadBack(surface);
  return !surface->cpu_copy_dropped() || BackendRestoreCpuCopy(surface);
}

void DeviceBase::SurfaceUnlocked(Surface* surface, bool written) {
  // The back buffer gets its own notice, and then every written render target goes back to the
  // backend.
  if (written && surface == back_buffer_) BackBufferWrittenThroughLock();
  if (written && surface->IsRenderTarget()) BackendWriteBack(surface);
}

uint64_t DeviceBase::SurfaceBytes(D3DFORMAT format, UINT width, UINT height) {
  // Counts no row padding, so this can be smaller than the surface's byte_size_.
  return uint64_t(RowBytes(format, width)) * RowCount(format, height);
}

uint64_t DeviceBase::TextureBytes(D3DFORMAT format, UINT width, UINT height, UINT levels) {
  uint64_t bytes = 0;
  const UINT chain = levels == 0 ? Texture::FullChainLength(width, height) : levels;
  for (UINT level = 0; level < chain; ++level) {
    // Shifting by level is the same repeated halving with a floor of 1 that the texture's
    // constructor uses.
    bytes += SurfaceBytes(format, std::max(1u, width >> level), std::max(1u, height >> level));
  }
  return bytes;
}

bool DeviceBase::OffersTextureFormat(DWORD usage, D3DFORMAT format) const {
  const std::vector<D3DFORMAT>& textures = config_->texture_formats;
  const std::vector<D3DFORMAT>& targets = config_->render_target_formats;
  // Render-target formats count only when the usage asks for a render target.
  return std::find(textures.begin(), textures.end(), format) != textures.end() ||
         ((usage & D3DUSAGE_RENDERTARGET) && std::find(targets.begin(), targets.end(), format) != targets.end());
}

void DeviceBase::BackendClear(const RECT& rect, DWORD flags, D3DCOLOR colour, float, DWORD) {
  // Only the target is cleared here. The depth and stencil values are not used.
  if (flags & D3DCLEAR_TARGET) render_target_->Fill(rect, colour);
}

void DeviceBase::BackendCopyRect(Surface* source, const RECT& rect, Surface* destination, POINT to) {
  // Both surfaces use the source's bytes per pixel, and each row is copied at each surface's own
  // pitch.
  const UINT bytes = FormatBytesPerPixel(source->format());
  const size_t row_bytes = size_t(rect.right - rect.left) * bytes;
  for (LONG y = rect.top; y < rect.bottom; ++y) {
    const uint8_t* from = source->bits() + size_t(y) * source->pitch() + size_t(rect.left) * bytes;
    uint8_t* into = destination->bits() + size_t(to.y + (y - rect.top)) * destination->pitch() + size_t(to.x) * bytes;
    std::memcpy(into, from, row_bytes);
  }
}

}  // namespace platform::d3d8
