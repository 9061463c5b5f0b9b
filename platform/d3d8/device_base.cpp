/*
 * Implements the Direct3D 8 device methods that every backend shares. Each method takes the device
 * mutex, logs its call and checks its arguments. It keeps the state it sets (transforms, lights,
 * render and stage states, streams, indices, textures, viewport, targets) in members and hands
 * real work to the Backend* hooks. Creation methods log through Created whatever the outcome and
 * register each new resource through ResourceCreated. Device loss is simulated by a state machine
 * that SimulateDeviceLoss, TestCooperativeLevel and Reset drive, and writes into the back buffer
 * are passed to the back-buffer record as they happen.
 */
#include "platform/d3d8/device_base.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d8/direct3d.h"
#include "platform/d3d8/pixel_formats.h"

namespace platform::d3d8 {

namespace {

// The only states SetTransform and GetTransform accept are view, projection, the eight texture
// matrices and 256 world matrices from D3DTS_WORLD.
bool IsTransformState(DWORD state) {
  return state == D3DTS_VIEW || state == D3DTS_PROJECTION || (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
         (state >= D3DTS_WORLD && state < D3DTS_WORLD + 256);
}

// Each constant is four floats (16 bytes), so the store holds kShaderConstantCount * 4 floats, and
// first * 4 indexes it.
constexpr UINT kShaderConstantCount = 96;

// Whether `rect` lies in `from` and, copied to `at`, in `to`, holding a pixel.
bool CopyFits(const Surface& from, const RECT& rect, const Surface& to, POINT at) {
  // Sizes are taken in 64 bits so that extreme LONG coordinates cannot overflow. E.g. {10, 10, 30,
  // 20} placed at (5, 5) fits a source of at least 30x20 and a destination of at least 25x15.
  const int64_t w = int64_t(rect.right) - rect.left, h = int64_t(rect.bottom) - rect.top;
  return rect.left >= 0 && rect.top >= 0 && w > 0 && h > 0 && rect.right <= LONG(from.width()) &&
         rect.bottom <= LONG(from.height()) && at.x >= 0 && at.y >= 0 && at.x + w <= int64_t(to.width()) &&
         at.y + h <= int64_t(to.height());
}

// The attribute lets the compiler check each call's arguments against its format.
std::string Arguments(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Arguments(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a longer line at 255 characters and always terminates it.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace

// config is kept by address, so the AdapterConfig must outlive the device. The Direct3D object
// gets a reference of its own, which the destructor releases.
DeviceBase::DeviceBase(Direct3D* direct3d, UINT adapter, const AdapterConfig& config, HWND focus_window,
                       DWORD behaviour_flags, UINT row_padding, bool recording)
    : direct3d_(direct3d),
      adapter_(adapter),
      config_(&config),
      focus_window_(focus_window),
      behaviour_flags_(behaviour_flags),
      row_padding_(row_padding),
      recording_(recording),
      shader_constants_(kShaderConstantCount * 4, 0.0f) {
  direct3d_->AddRef();
}

DeviceBase::~DeviceBase() {
  // Each resource still listed is detached before the Direct3D object's reference is released.
  for (ResourceCore* resource : resources_) resource->Detach();
  direct3d_->Release();
}

ULONG DeviceBase::AddRef() { return ++references_; }

ULONG DeviceBase::Release() {
  ULONG left = --references_;
  if (left == 0) {
    {
      DeviceLock lock(mutex_);
      Log("Release()");
      EndSwapChain();
      BackendDestroy();
    }
    delete this;
  }
  return left;
}

// Runs once after construction, under the lock. It checks the parameters, starts the swap chain
// from them, and returns BackendCreate's result as its own.
HRESULT DeviceBase::Initialise(D3DPRESENT_PARAMETERS* parameters) {
  DeviceLock lock(mutex_);
  if (!ValidPresentParameters(parameters)) return D3DERR_INVALIDCALL;
  StartSwapChain(*parameters);
  Log("CreateDevice(%u, %ux%u, format %u, windowed %d, depth %u, flags 0x%x)", adapter_,
      present_parameters_.BackBufferWidth, present_parameters_.BackBufferHeight, present_parameters_.BackBufferFormat,
      present_parameters_.Windowed, present_parameters_.AutoDepthStencilFormat, behaviour_flags_);
  return BackendCreate();
}

// ---- Device state and presentation ----------------------------------------

void DeviceBase::SimulateDeviceLoss(UINT lost_tests) {
  DeviceLock lock(mutex_);
  // After this call, TestCooperativeLevel reports lost for lost_tests calls and then not-reset
  // until a Reset succeeds, and Present refuses meanwhile. E.g. lost_tests 2 gives LOST, LOST,
  // NOTRESET.
  loss_ = LossState::kLost;
  lost_tests_left_ = lost_tests;
}

void DeviceBase::FailNextResets(UINT count, HRESULT result) {
  DeviceLock lock(mutex_);
  // The next count calls to Reset return result before any other check and change nothing.
  failing_resets_ = count;
  failing_reset_result_ = result;
}

LossState DeviceBase::loss_state() const {
  DeviceLock lock(mutex_);
  return loss_;
}

UINT DeviceBase::live_default_pool_resources() const {
  DeviceLock lock(mutex_);
  return default_pool_count_;
}

HRESULT DeviceBase::TestCooperativeLevel() {
  DeviceLock lock(mutex_);
  Log("TestCooperativeLevel()");
  // Lost moves to not-reset once its count of lost answers is used up; not-reset lasts until Reset
  // sets the device operational.
  if (loss_ == LossState::kLost) {
    if (lost_tests_left_ == 0) {
      loss_ = LossState::kNotReset;
      return D3DERR_DEVICENOTRESET;
    }
    --lost_tests_left_;
    return D3DERR_DEVICELOST;
  }
  return loss_ == LossState::kNotReset ? D3DERR_DEVICENOTRESET : D3D_OK;
}

HRESULT DeviceBase::GetDeviceCaps(D3DCAPS8* caps) {
  DeviceLock lock(mutex_);
  Log("GetDeviceCaps()");
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = config_->caps;
  caps->DeviceType = D3DDEVTYPE_HAL;
  caps->AdapterOrdinal = adapter_;
  return D3D_OK;
}

HRESULT DeviceBase::GetDisplayMode(D3DDISPLAYMODE* mode) {
  DeviceLock lock(mutex_);
  Log("GetDisplayMode()");
  if (!mode) return D3DERR_INVALIDCALL;
  // Windowed devices report the configured desktop mode. Full-screen ones report the back buffer's
  // size and format with the requested refresh rate.
  if (present_parameters_.Windowed) {
    *mode = config_->desktop;
  } else {
    *mode = D3DDISPLAYMODE{present_parameters_.BackBufferWidth, present_parameters_.BackBufferHeight,
                           present_parameters_.FullScreen_RefreshRateInHz, present_parameters_.BackBufferFormat};
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
  DeviceLock lock(mutex_);
  if (!parameters) return D3DERR_INVALIDCALL;
  *parameters = D3DDEVICE_CREATION_PARAMETERS{adapter_, D3DDEVTYPE_HAL, focus_window_, behaviour_flags_};
  return D3D_OK;
}

HRESULT DeviceBase::Reset(D3DPRESENT_PARAMETERS* parameters) {
  DeviceLock lock(mutex_);
  Log("Reset(%ux%u, format %u, windowed %d)", parameters ? parameters->BackBufferWidth : 0,
      parameters ? parameters->BackBufferHeight : 0, parameters ? DWORD(parameters->BackBufferFormat) : 0u,
      parameters ? parameters->Windowed : 0);
  // Forced failures come first, so they are returned even while the device is lost. Loss, a null
  // argument and live default-pool resources are checked after them.
  if (failing_resets_ > 0) {
    --failing_resets_;
    return failing_reset_result_;
  }
  if (loss_ == LossState::kLost) return D3DERR_DEVICELOST;
  if (!parameters) return D3DERR_INVALIDCALL;
  // Resources in the default pool must all be released before a reset.
  if (default_pool_count_ > 0) return D3DERR_INVALIDCALL;
  // A copy is validated so that a refused call leaves the caller's parameters untouched; a valid
  // one is written back as checked.
  D3DPRESENT_PARAMETERS checked = *parameters;
  if (!ValidPresentParameters(&checked)) return D3DERR_INVALIDCALL;
  *parameters = checked;
  // The swap chain is rebuilt and the loss state cleared before BackendReset, whose result is
  // returned.
  EndSwapChain();
  StartSwapChain(checked);
  loss_ = LossState::kOperational;
  return BackendReset();
}

HRESULT DeviceBase::Present(const RECT*, const RECT*, HWND, const void*) {
  DeviceLock lock(mutex_);
  Log("Present()");
  // The four arguments are ignored. Presenting between BeginScene and EndScene is refused, and a
  // lost or not-reset device reports lost.
  if (in_scene_) return D3DERR_INVALIDCALL;
  if (loss_ != LossState::kOperational) return D3DERR_DEVICELOST;
  ++present_count_;
  return ShowBackBuffer();
}

HRESULT DeviceBase::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
  DeviceLock lock(mutex_);
  Log("GetBackBuffer(%u, %u)", index, type);
  // Every index below BackBufferCount hands out the same back buffer, with a reference added for
  // the caller to release.
  if (!surface || index >= present_parameters_.BackBufferCount) return D3DERR_INVALIDCALL;
  back_buffer_->AddRef();
  *surface = back_buffer_;
  return D3D_OK;
}

HRESULT DeviceBase::GetFrontBuffer(IDirect3DSurface8* destination) {
  DeviceLock lock(mutex_);
  Log("GetFrontBuffer()");
  auto* target = static_cast<Surface*>(destination);
  // The destination must be unlocked, A8R8G8B8, and at least as large as the back buffer.
  if (!target || target->format() != D3DFMT_A8R8G8B8 || target->width() < back_buffer_->width() ||
      target->height() < back_buffer_->height() || target->locked())
    return D3DERR_INVALIDCALL;
  CopyFrontBuffer(target);
  return D3D_OK;
}

// ---- Resources --------------------------------------------------------------

HRESULT DeviceBase::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8** texture) {
  DeviceLock lock(mutex_);
  // The call's text is built first so that Created can log it with whatever result follows.
  std::string call = Arguments("CreateTexture(%u, %u, %u, 0x%x, %u, %u)", width, height, levels, usage, format, pool);
  if (!texture || width == 0 || height == 0 || !IsStorableFormat(format) || IsDepthFormat(format))
    return Created(call, D3DERR_INVALIDCALL, nullptr);
  *texture = nullptr;
  // Exceeding the caps is an invalid call, while passing kMaxResourceSide or the memory budget is
  // out of video memory.
  if (width > config_->caps.MaxTextureWidth || height > config_->caps.MaxTextureHeight)
    return Created(call, D3DERR_INVALIDCALL, nullptr);
  // levels may not exceed the full mip chain for this size; 0 passes this check.
  if (levels > Texture::FullChainLength(width, height)) return Created(call, D3DERR_INVALIDCALL, nullptr);
  if (width > kMaxResourceSide || height > kMaxResourceSide) return Created(call, D3DERR_OUTOFVIDEOMEMORY, nullptr);
  const uint64_t bytes = TextureBytes(format, width, height, levels);
  if (!FitsBudget(bytes)) return Created(call, D3DERR_OUTOFVIDEOMEMORY, nullptr);
  // Render-target textures must live in the default pool with a single level.
  if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || levels != 1))
    return Created(call, D3DERR_INVALIDCALL, nullptr);
  if (!OffersTextureFormat(usage, format)) return Created(call, D3DERR_INVALIDCALL, nullptr);
  auto* created = new Texture(this, width, height, levels, usage, format, pool, row_padding_);
  // ResourceCreated receives the same size the budget was checked against.
  ResourceCreated(created, bytes);
  *texture = created;
  return Created(call, D3D_OK, created);
}

HRESULT DeviceBase::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** buffer) {
  DeviceLock lock(mutex_);
  std::string call = Arguments("CreateVertexBuffer(%u, 0x%x, 0x%x, %u)", length, usage, fvf, pool);
  if (!buffer || length == 0) return Created(call, D3DERR_INVALIDCALL, nullptr);
  if (length > kMaxBufferBytes || !FitsBudget(length)) return Created(call, D3DERR_OUTOFVIDEOMEMORY, nullptr);
  auto* created = new VertexBuffer(this, length, usage, fvf, pool);
  ResourceCreated(created, length);
  *buffer = created;
  return Created(call, D3D_OK, created);
}

HRESULT DeviceBase::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** buffer) {
  DeviceLock lock(mutex_);
  std::string call = Arguments("CreateIndexBuffer(%u, 0x%x, %u, %u)", length, usage, format, pool);
  // Index buffers accept only 16- or 32-bit indices. Both buffer kinds refuse an empty length and
  // anything over kMaxBufferBytes or the budget.
  if (!buffer || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return Created(call, D3DERR_INVALIDCALL, nullptr);
  if (length > kMaxBufferBytes || !FitsBudget(length)) return Created(call, D3DERR_OUTOFVIDEOMEMORY, nullptr);
  auto* created = new IndexBuffer(this, length, usage, format, pool);
  ResourceCreated(created, length);
  *buffer = created;
  return Created(call, D3D_OK, created);
}

HRESULT DeviceBase::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, BOOL,
                                       IDirect3DSurface8** surface) {
  DeviceLock lock(mutex_);
  std::string call = Arguments("CreateRenderTarget(%u, %u, %u)", width, height, format);
  if (!surface || width == 0 || height == 0 || !IsConvertibleColourFormat(format))
    return Created(call, D3DERR_INVALIDCALL, nullptr);
  if (width > kMaxResourceSide || height > kMaxResourceSide || !FitsBudget(SurfaceBytes(format, width, height)))
    return Created(call, D3DERR_OUTOFVIDEOMEMORY, nullptr);
  // Render targets and depth surfaces are made in the default pool, which Reset requires to be
  // empty; the multisample and lockable arguments are ignored.
  auto* created =
      new Surface(this, nullptr, 0, width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, row_padding_);
  ResourceCreated(created, SurfaceBytes(format, width, height));
  *surface = created;
  return Created(call, D3D_OK, created);
}

HRESULT DeviceBase::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE,
                                              IDirect3DSurface8** surface) {
  DeviceLock lock(mutex_);
  std::string call = Arguments("CreateDepthStencilSurface(%u, %u, %u)", width, height, format);
  if (!surface || width == 0 || height == 0 || !IsDepthFormat(format))
    return Created(call, D3DERR_INVALIDCALL, nullptr);
  if (width > kMaxResourceSide || height > kMaxResourceSide || !FitsBudget(SurfaceBytes(format, width, height)))
    return Created(call, D3DERR_OUTOFVIDEOMEMORY, nullptr);
  auto* created =
      new Surface(this, nullptr, 0, width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, row_padding_);
  ResourceCreated(created, SurfaceBytes(format, width, height));
  *surface = created;
  return Created(call, D3D_OK, created);
}

HRESULT DeviceBase::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
  DeviceLock lock(mutex_);
  std::string call = Arguments("CreateImageSurface(%u, %u, %u)", width, height, format);
  if (!surface || width == 0 || height == 0 || !IsStorableFormat(format) || IsDepthFormat(format))
    return Created(call, D3DERR_INVALIDCALL, nullptr);
  if (width > kMaxResourceSide || height > kMaxResourceSide || !FitsBudget(SurfaceBytes(format, width, height)))
    return Created(call, D3DERR_OUTOFVIDEOMEMORY, nullptr);
  // Image surfaces live in system memory with no usage flags.
  auto* created = new Surface(this, nullptr, 0, width, height, format, 0, D3DPOOL_SYSTEMMEM, row_padding_);
  ResourceCreated(created, SurfaceBytes(format, width, height));
  *surface = created;
  return Created(call, D3D_OK, created);
}

// ---- Render targets and scenes ----------------------------------------------

HRESULT DeviceBase::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth_stencil) {
  DeviceLock lock(mutex_);
  Log("SetRenderTarget(%p, %p)", static_cast<void*>(target), static_cast<void*>(depth_stencil));
  // A null target keeps the current colour target, but a null depth_stencil unbinds depth. A depth
  // surface must be at least as large as the colour target.
  auto* colour = target ? static_cast<Surface*>(target) : render_target_;
  auto* depth = static_cast<Surface*>(depth_stencil);
  if (!colour->IsRenderTarget()) return D3DERR_INVALIDCALL;
  if (depth && (!depth->IsDepthStencil() || depth->width() < colour->width() || depth->height() < colour->height()))
    return D3DERR_INVALIDCALL;
  // The target left stays alive until the backend has finished with it.
  Surface* previous = render_target_ != colour ? render_target_ : nullptr;
  if (previous) previous->AddRef();
  Rebind(render_target_, colour);
  Rebind(depth_stencil_, depth);
  if (previous) {
    // The backend hears of the old target before the extra reference taken above is released.
    BackendRenderTargetLeft(previous);
    previous->Release();
  }
  // After any call the viewport is set to cover the full target.
  SetFullViewport();
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderTarget(IDirect3DSurface8** target) {
  DeviceLock lock(mutex_);
  Log("GetRenderTarget()");
  if (!target) return D3DERR_INVALIDCALL;
  render_target_->AddRef();
  *target = render_target_;
  return D3D_OK;
}

HRESULT DeviceBase::GetDepthStencilSurface(IDirect3DSurface8** depth_stencil) {
  DeviceLock lock(mutex_);
  Log("GetDepthStencilSurface()");
  if (!depth_stencil) return D3DERR_INVALIDCALL;
  *depth_stencil = depth_stencil_;
  // With no depth surface bound, the caller gets null and D3DERR_NOTFOUND.
  if (!depth_stencil_) return D3DERR_NOTFOUND;
  depth_stencil_->AddRef();
  return D3D_OK;
}

HRESULT DeviceBase::CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT count,
                              IDirect3DSurface8* destination, const POINT* destination_points) {
  DeviceLock lock(mutex_);
  Log("CopyRects(%p, %u, %p)", static_cast<void*>(source), count, static_cast<void*>(destination));
  auto* from = static_cast<Surface*>(source);
  auto* to = static_cast<Surface*>(destination);
  // Source and destination must differ and be unlocked render targets of one format, and
  // rectangles must be given whenever count is nonzero.
  if (!from || !to || from == to || (count > 0 && !source_rects) || !from->IsRenderTarget() ||
      !to->IsRenderTarget() || from->format() != to->format() || from->locked() || to->locked())
    return D3DERR_INVALIDCALL;
  const RECT whole{0, 0, LONG(from->width()), LONG(from->height())};
  // count 0 copies the whole source to (0, 0) as one rectangle. With no points, each rectangle
  // lands at its own position, e.g. {4, 8, 20, 16} goes to (4, 8).
  const UINT rect_count = count == 0 ? 1 : count;
  auto rect_at = [&](UINT i) { return count == 0 ? whole : source_rects[i]; };
  auto point_at = [&](UINT i) {
    if (count == 0) return POINT{0, 0};
    return destination_points ? destination_points[i] : POINT{source_rects[i].left, source_rects[i].top};
  };
  // Every rectangle is checked before any is copied.
  for (UINT i = 0; i < rect_count; ++i) {
    if (!CopyFits(*from, rect_at(i), *to, point_at(i))) return D3DERR_INVALIDCALL;
  }
  for (UINT i = 0; i < rect_count; ++i) {
    const RECT r = rect_at(i);
    const POINT p = point_at(i);
    // Back-buffer copies are noted at their destination before the copy: {4, 8, 20, 16} copied to
    // (100, 50) notes {100, 50, 116, 58}.
    if (to == back_buffer_) NoteBackBufferCopy(RECT{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)});
    BackendCopyRect(from, r, to, p);
    ++copy_count_;
  }
  return D3D_OK;
}

HRESULT DeviceBase::BeginScene() {
  DeviceLock lock(mutex_);
  Log("BeginScene()");
  // Scenes do not nest: a second BeginScene before EndScene is refused.
  if (in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = true;
  return D3D_OK;
}

HRESULT DeviceBase::EndScene() {
  DeviceLock lock(mutex_);
  Log("EndScene()");
  if (!in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = false;
  // BackendEndScene runs only for an EndScene that matches a BeginScene.
  BackendEndScene();
  return D3D_OK;
}

HRESULT DeviceBase::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
  DeviceLock lock(mutex_);
  Log("Clear(%u, 0x%x, 0x%08x, %g, %u)", count, flags, colour, double(z), stencil);
  // Only the target, z-buffer and stencil flags are accepted, and rectangles must be given
  // whenever count is nonzero.
  if ((count > 0 && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) {
    return D3DERR_INVALIDCALL;
  }
  // Clearing depth or stencil needs a depth surface bound.
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_stencil_) return D3DERR_INVALIDCALL;
  // Clears are confined to the viewport: count 0 clears all of it, otherwise each rectangle is cut
  // to it and skipped if nothing is left. E.g. a 640x480 viewport at (0, 0) cuts {600, 400, 700,
  // 500} to {600, 400, 640, 480}.
  RECT view{LONG(viewport_.X), LONG(viewport_.Y), LONG(viewport_.X + viewport_.Width),
            LONG(viewport_.Y + viewport_.Height)};
  // Asked once, before any clearing. It also marks the next present whole unless a clip is set.
  const bool records = ClearsBackBuffer(flags);
  if (count == 0) {
    if (records) NoteBackBufferRect(view);
    BackendClear(view, flags, colour, z, stencil);
    return D3D_OK;
  }
  for (DWORD i = 0; i < count; ++i) {
    RECT r{std::max(rects[i].x1, view.left), std::max(rects[i].y1, view.top), std::min(rects[i].x2, view.right),
           std::min(rects[i].y2, view.bottom)};
    if (r.left < r.right && r.top < r.bottom) {
      if (records) NoteBackBufferRect(r);
      BackendClear(r, flags, colour, z, stencil);
    }
  }
  return D3D_OK;
}

// ---- Fixed-function state -----------------------------------------------------

HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  DeviceLock lock(mutex_);
  // Only a non-null matrix is logged; a null one is then refused below.
  if (matrix) {
    Log("SetTransform(%u, [%g %g %g %g | %g %g %g %g | %g %g %g %g | %g %g %g %g])", state, double(matrix->_11),
        double(matrix->_12), double(matrix->_13), double(matrix->_14), double(matrix->_21), double(matrix->_22),
        double(matrix->_23), double(matrix->_24), double(matrix->_31), double(matrix->_32), double(matrix->_33),
        double(matrix->_34), double(matrix->_41), double(matrix->_42), double(matrix->_43), double(matrix->_44));
  }
  if (!matrix || !IsTransformState(state)) return D3DERR_INVALIDCALL;
  transforms_[TransformSlot(state)] = *matrix;
  return D3D_OK;
}

HRESULT DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  DeviceLock lock(mutex_);
  Log("GetTransform(%u)", state);
  if (!matrix || !IsTransformState(state)) return D3DERR_INVALIDCALL;
  *matrix = transform(state);
  return D3D_OK;
}

HRESULT DeviceBase::SetViewport(const D3DVIEWPORT8* v) {
  DeviceLock lock(mutex_);
  if (v) Log("SetViewport(%u, %u, %u, %u, %g, %g)", v->X, v->Y, v->Width, v->Height, double(v->MinZ), double(v->MaxZ));
  // The viewport must lie inside the current render target, with the sums taken in 64 bits so they
  // cannot overflow, and must keep 0 <= MinZ <= MaxZ <= 1.
  if (!v || v->Width == 0 || v->Height == 0 || uint64_t(v->X) + v->Width > render_target_->width() ||
      uint64_t(v->Y) + v->Height > render_target_->height() || v->MinZ < 0.0f || v->MaxZ > 1.0f || v->MinZ > v->MaxZ)
    return D3DERR_INVALIDCALL;
  viewport_ = *v;
  return D3D_OK;
}

HRESULT DeviceBase::GetViewport(D3DVIEWPORT8* viewport) {
  DeviceLock lock(mutex_);
  Log("GetViewport()");
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

HRESULT DeviceBase::SetMaterial(const D3DMATERIAL8* m) {
  DeviceLock lock(mutex_);
  if (m)
    Log("SetMaterial(diffuse %g %g %g %g, ambient %g %g %g %g, specular %g %g %g %g, emissive %g %g %g %g, power %g)",
        double(m->Diffuse.r), double(m->Diffuse.g), double(m->Diffuse.b), double(m->Diffuse.a), double(m->Ambient.r),
        double(m->Ambient.g), double(m->Ambient.b), double(m->Ambient.a), double(m->Specular.r), double(m->Specular.g),
        double(m->Specular.b), double(m->Specular.a), double(m->Emissive.r), double(m->Emissive.g),
        double(m->Emissive.b), double(m->Emissive.a), double(m->Power));
  if (!m) return D3DERR_INVALIDCALL;
  material_ = *m;
  return D3D_OK;
}

HRESULT DeviceBase::GetMaterial(D3DMATERIAL8* material) {
  DeviceLock lock(mutex_);
  Log("GetMaterial()");
  if (!material) return D3DERR_INVALIDCALL;
  *material = material_;
  return D3D_OK;
}

HRESULT DeviceBase::SetLight(DWORD index, const D3DLIGHT8* light) {
  DeviceLock lock(mutex_);
  if (light)
    Log("SetLight(%u, type %u, diffuse %g %g %g %g, position %g %g %g, direction %g %g %g, range %g)", index,
        light->Type, double(light->Diffuse.r), double(light->Diffuse.g), double(light->Diffuse.b),
        double(light->Diffuse.a), double(light->Position.x), double(light->Position.y), double(light->Position.z),
        double(light->Direction.x), double(light->Direction.y), double(light->Direction.z), double(light->Range));
  // Only types from D3DLIGHT_POINT to D3DLIGHT_DIRECTIONAL are accepted.
  if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
  auto found = lights_.find(index);
  // Replacing a light keeps whether it was enabled; a new index starts disabled.
  bool enabled = found != lights_.end() && found->second.enabled;
  lights_[index] = LightSlot{*light, enabled};
  // lights_version_ changes on every light change, so anything that compares it can tell the
  // lights it saw are stale.
  ++lights_version_;
  return D3D_OK;
}

HRESULT DeviceBase::GetLight(DWORD index, D3DLIGHT8* light) {
  DeviceLock lock(mutex_);
  Log("GetLight(%u)", index);
  auto found = lights_.find(index);
  if (!light || found == lights_.end()) return D3DERR_INVALIDCALL;
  *light = found->second.light;
  return D3D_OK;
}

HRESULT DeviceBase::LightEnable(DWORD index, BOOL enable) {
  DeviceLock lock(mutex_);
  Log("LightEnable(%u, %d)", index, enable);
  auto found = lights_.find(index);
  // Disabling an index that was never set also creates the default light there, so GetLight then
  // finds it.
  if (found == lights_.end()) {
    // Enabling a light never set gives the default white directional light.
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
    light.Direction = D3DVECTOR{0, 0, 1};
    found = lights_.emplace(index, LightSlot{light, false}).first;
  }
  // Any nonzero BOOL counts as enabled.
  found->second.enabled = enable != FALSE;
  ++lights_version_;
  return D3D_OK;
}

HRESULT DeviceBase::GetLightEnable(DWORD index, BOOL* enable) {
  DeviceLock lock(mutex_);
  Log("GetLightEnable(%u)", index);
  auto found = lights_.find(index);
  if (!enable || found == lights_.end()) return D3DERR_INVALIDCALL;
  *enable = found->second.enabled ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  DeviceLock lock(mutex_);
  Log("SetRenderState(%u, %u)", state, value);
  if (state >= D3D_RENDER_STATE_COUNT) return D3DERR_INVALIDCALL;
  render_states_[state] = value;
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  DeviceLock lock(mutex_);
  Log("GetRenderState(%u)", state);
  if (!value || state >= D3D_RENDER_STATE_COUNT) return D3DERR_INVALIDCALL;
  *value = render_states_[state];
  return D3D_OK;
}

HRESULT DeviceBase::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  DeviceLock lock(mutex_);
  Log("SetTexture(%u, %p)", stage, static_cast<void*>(texture));
  if (stage >= D3D_TEXTURE_STAGE_COUNT) return D3DERR_INVALIDCALL;
  auto* concrete = static_cast<Texture*>(static_cast<IDirect3DTexture8*>(texture));
  // A texture from another device is refused; null unbinds the stage.
  if (concrete && concrete->owner() != this) return D3DERR_INVALIDCALL;
  Rebind(textures_[stage], concrete);
  return D3D_OK;
}

HRESULT DeviceBase::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  DeviceLock lock(mutex_);
  Log("GetTexture(%u)", stage);
  if (!texture || stage >= D3D_TEXTURE_STAGE_COUNT) return D3DERR_INVALIDCALL;
  *texture = textures_[stage];
  // The caller gets its own reference, or null for an empty stage.
  if (textures_[stage]) textures_[stage]->AddRef();
  return D3D_OK;
}

HRESULT DeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  DeviceLock lock(mutex_);
  Log("SetTextureStageState(%u, %u, %u)", stage, type, value);
  if (stage >= D3D_TEXTURE_STAGE_COUNT || type >= D3D_STAGE_STATE_COUNT) return D3DERR_INVALIDCALL;
  stage_states_[stage][type] = value;
  return D3D_OK;
}

HRESULT DeviceBase::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  DeviceLock lock(mutex_);
  Log("GetTextureStageState(%u, %u)", stage, type);
  if (!value || stage >= D3D_TEXTURE_STAGE_COUNT || type >= D3D_STAGE_STATE_COUNT) return D3DERR_INVALIDCALL;
  *value = stage_states_[stage][type];
  return D3D_OK;
}

// ---- Vertex input -------------------------------------------------------------

HRESULT DeviceBase::SetVertexShader(DWORD handle) {
  DeviceLock lock(mutex_);
  Log("SetVertexShader(0x%x)", handle);
  // Setting the current format again returns early. Handle 0 always goes through
  // DescribeVertexFormat, which decides whether it is accepted.
  if (handle == fvf_ && handle != 0) return D3D_OK;
  VertexLayout layout;
  // No shader programs exist: only flexible vertex formats are accepted.
  if ((handle & D3DFVF_RESERVED0) || !DescribeVertexFormat(handle, &layout)) return D3DERR_INVALIDCALL;
  fvf_ = handle;
  // layout_ is what ScreenRectsOf reads to find screen positions in pretransformed vertices.
  layout_ = layout;
  return D3D_OK;
}

HRESULT DeviceBase::GetVertexShader(DWORD* handle) {
  DeviceLock lock(mutex_);
  Log("GetVertexShader()");
  if (!handle) return D3DERR_INVALIDCALL;
  *handle = fvf_;
  return D3D_OK;
}

HRESULT DeviceBase::DeleteVertexShader(DWORD handle) {
  DeviceLock lock(mutex_);
  Log("DeleteVertexShader(0x%x)", handle);
  // No shaders are ever created, so deleting one always fails.
  return D3DERR_INVALIDCALL;
}

HRESULT DeviceBase::SetVertexShaderConstant(DWORD first, const void* data, DWORD count) {
  DeviceLock lock(mutex_);
  Log("SetVertexShaderConstant(%u, %u)", first, count);
  // With 96 slots, first 90 and count 6 fit, while count 7 is refused; the sum is taken in 64
  // bits.
  if (!data || uint64_t(first) + count > kShaderConstantCount) return D3DERR_INVALIDCALL;
  std::memcpy(shader_constants_.data() + first * 4, data, size_t(count) * 16);
  return D3D_OK;
}

HRESULT DeviceBase::GetVertexShaderConstant(DWORD first, void* data, DWORD count) {
  DeviceLock lock(mutex_);
  Log("GetVertexShaderConstant(%u, %u)", first, count);
  if (!data || uint64_t(first) + count > kShaderConstantCount) return D3DERR_INVALIDCALL;
  std::memcpy(data, shader_constants_.data() + first * 4, size_t(count) * 16);
  return D3D_OK;
}

HRESULT DeviceBase::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  DeviceLock lock(mutex_);
  Log("SetStreamSource(%u, %p, %u)", stream, static_cast<void*>(buffer), stride);
  // Only streams 0 to 15 exist; the stride is stored even when the buffer is null.
  if (stream >= 16) return D3DERR_INVALIDCALL;
  auto* concrete = static_cast<VertexBuffer*>(buffer);
  if (concrete && concrete->owner() != this) return D3DERR_INVALIDCALL;
  Rebind(streams_[stream], concrete);
  stream_strides_[stream] = stride;
  return D3D_OK;
}

HRESULT DeviceBase::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
  DeviceLock lock(mutex_);
  Log("GetStreamSource(%u)", stream);
  if (stream >= 16 || !buffer || !stride) return D3DERR_INVALIDCALL;
  *buffer = streams_[stream];
  if (*buffer) (*buffer)->AddRef();
  *stride = stream_strides_[stream];
  return D3D_OK;
}

HRESULT DeviceBase::SetIndices(IDirect3DIndexBuffer8* indices, UINT base_vertex) {
  DeviceLock lock(mutex_);
  Log("SetIndices(%p, %u)", static_cast<void*>(indices), base_vertex);
  auto* concrete = static_cast<IndexBuffer*>(indices);
  if (concrete && concrete->owner() != this) return D3DERR_INVALIDCALL;
  Rebind(indices_, concrete);
  // base_vertex_ is stored with the indices, and indexed draws check base_vertex_ * stride against
  // the vertex buffer's size.
  base_vertex_ = base_vertex;
  return D3D_OK;
}

HRESULT DeviceBase::GetIndices(IDirect3DIndexBuffer8** indices, UINT* base_vertex) {
  DeviceLock lock(mutex_);
  Log("GetIndices()");
  if (!indices || !base_vertex) return D3DERR_INVALIDCALL;
  *indices = indices_;
  if (indices_) indices_->AddRef();
  *base_vertex = base_vertex_;
  return D3D_OK;
}

// ---- Drawing ------------------------------------------------------------------

HRESULT DeviceBase::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) {
  DeviceLock lock(mutex_);
  // VerticesForPrimitives turns the primitive count into a vertex count; a count of 0 refuses the
  // draw below.
  UINT count = VerticesForPrimitives(type, primitive_count);
  VertexBuffer* buffer = streams_[0];
  UINT stride = stream_strides_[0];
  // The request is built before validation so that refused draws are also recorded.
  DrawRequest request{type, primitive_count, count, nullptr, stride, 0, count, nullptr, false, fvf_};
  // The draw needs a vertex buffer on stream 0, a nonzero stride and count, and start_vertex +
  // count vertices inside the buffer.
  if (!buffer || stride == 0 || count == 0 || uint64_t(start_vertex + count) * stride > buffer->size()) {
    RecordDrawCall(request, "DrawPrimitive(%u, %u, %u)", type, start_vertex, primitive_count);
    return D3DERR_INVALIDCALL;
  }
  // The vertex pointer starts at start_vertex, so the request's vertex range of 0 to count is
  // counted from there.
  request.vertices = buffer->data() + size_t(start_vertex) * stride;
  request.vertex_buffer = buffer;
  request.vertex_offset = start_vertex * stride;
  RecordDrawCall(request, "DrawPrimitive(%u, %u, %u)", type, start_vertex, primitive_count);
  return SubmitDraw(request);
}

HRESULT DeviceBase::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT start_index,
                                         UINT primitive_count) {
  DeviceLock lock(mutex_);
  UINT count = VerticesForPrimitives(type, primitive_count);
  VertexBuffer* buffer = streams_[0];
  UINT stride = stream_strides_[0];
  DrawRequest request{type,      primitive_count,          count,   nullptr, stride,
                      min_index, min_index + vertex_count, nullptr, false,   fvf_};
  // The index size follows the bound index buffer: 4 bytes for INDEX32, otherwise 2.
  UINT index_size = indices_ && indices_->format() == D3DFMT_INDEX32 ? 4 : 2;
  bool valid = buffer && indices_ && stride > 0 && count > 0 &&
               uint64_t(start_index + count) * index_size <= indices_->size() &&
               uint64_t(base_vertex_) * stride <= buffer->size();
  // Only a valid request is pointed into the buffers; RecordDrawCall logs it either way, and the
  // refusal follows.
  if (valid) PointIntoBoundBuffers(&request, start_index, index_size);
  RecordDrawCall(request, "DrawIndexedPrimitive(%u, %u, %u, %u, %u)", type, min_index, vertex_count, start_index,
                 primitive_count);
  if (!valid) return D3DERR_INVALIDCALL;
  return SubmitDraw(request);
}

HRESULT DeviceBase::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices, UINT stride) {
  DeviceLock lock(mutex_);
  UINT count = VerticesForPrimitives(type, primitive_count);
  DrawRequest request{type,    primitive_count, count, static_cast<const uint8_t*>(vertices), stride, 0, count,
                      nullptr, false,           fvf_};
  // Recorded before stream 0 is unset and before validation, so even a refused call appears.
  RecordDrawCall(request, "DrawPrimitiveUP(%u, %u, stride %u)", type, primitive_count, stride);
  // Drawing from user memory leaves stream 0 unset, as Direct3D 8 does.
  Rebind(streams_[0], static_cast<VertexBuffer*>(nullptr));
  stream_strides_[0] = 0;
  // Stream 0 is unset even when the draw is then refused.
  if (!vertices || stride == 0 || count == 0) return D3DERR_INVALIDCALL;
  return SubmitDraw(request);
}

HRESULT DeviceBase::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                           UINT primitive_count, const void* indices, D3DFORMAT index_format,
                                           const void* vertices, UINT stride) {
  DeviceLock lock(mutex_);
  UINT count = VerticesForPrimitives(type, primitive_count);
  // Any format other than INDEX32 is read as 16-bit here; formats other than the two are refused
  // below.
  DrawRequest request{type,      primitive_count,          count,   static_cast<const uint8_t*>(vertices), stride,
                      min_index, min_index + vertex_count, indices, index_format == D3DFMT_INDEX32,        fvf_};
  RecordDrawCall(request, "DrawIndexedPrimitiveUP(%u, %u, %u, %u, %s, stride %u)", type, min_index, vertex_count,
                 primitive_count, index_format == D3DFMT_INDEX32 ? "INDEX32" : "INDEX16", stride);
  // Drawing from user memory leaves stream 0 and the indices unset.
  Rebind(streams_[0], static_cast<VertexBuffer*>(nullptr));
  stream_strides_[0] = 0;
  Rebind(indices_, static_cast<IndexBuffer*>(nullptr));
  // base_vertex_ returns to 0 along with the indices.
  base_vertex_ = 0;
  // Unlike the buffer draws, this one also refuses a vertex_count of 0.
  if (!vertices || !indices || stride == 0 || count == 0 || vertex_count == 0 ||
      (index_format != D3DFMT_INDEX16 && index_format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  return SubmitDraw(request);
}

}  // namespace platform::d3d8
