#include "platform/d3d8/device_base.h"
#include "platform/d3d8/device_threads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/d3d8/direct3d.h"
#include "platform/d3d8/pixel_formats.h"

namespace platform::d3d8 {

namespace {

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

template <typename T>
void Rebind(T*& slot, T* value) {
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

bool IsTransformState(DWORD state) {
  return state == D3DTS_VIEW || state == D3DTS_PROJECTION || (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
         (state >= D3DTS_WORLD && state < D3DTS_WORLD + 256);
}

constexpr UINT kShaderConstantCount = 96;

std::string Arguments(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Arguments(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace

bool DescribeVertexFormat(DWORD fvf, VertexLayout* layout) {
  *layout = VertexLayout{};
  UINT offset = 0;
  DWORD position = fvf & D3DFVF_POSITION_MASK;
  switch (position) {
    case D3DFVF_XYZ:
      layout->position_floats = 3;
      break;
    case D3DFVF_XYZRHW:
      layout->position_floats = 4;
      layout->pretransformed = true;
      break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
      layout->blend_weights = int((position - D3DFVF_XYZRHW) / 2);
      layout->position_floats = 3 + layout->blend_weights;
      break;
    default:
      return false;
  }
  offset += 4 * layout->position_floats;
  if (fvf & D3DFVF_NORMAL) {
    layout->normal = int(offset);
    offset += 12;
  }
  if (fvf & D3DFVF_PSIZE) {
    layout->point_size = int(offset);
    offset += 4;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    layout->diffuse = int(offset);
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    layout->specular = int(offset);
    offset += 4;
  }
  int sets = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  if (sets > 8) return false;
  layout->texture_sets = sets;
  for (int i = 0; i < sets; ++i) {
    static const int kSizes[4] = {2, 3, 4, 1};
    layout->tex_coords[i] = int(offset);
    layout->tex_coord_sizes[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
    offset += 4 * layout->tex_coord_sizes[i];
  }
  layout->size = offset;
  return true;
}

UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT count) {
  switch (type) {
    case D3DPT_POINTLIST:
      return count;
    case D3DPT_LINELIST:
      return count * 2;
    case D3DPT_LINESTRIP:
      return count + 1;
    case D3DPT_TRIANGLELIST:
      return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return count + 2;
    default:
      return 0;
  }
}

void DeviceBase::DefaultRenderStates(DWORD* s, bool depth_buffer, bool software_vertex_processing) {
  std::fill(s, s + D3D_RENDER_STATE_COUNT, 0u);
  s[D3DRS_ZENABLE] = depth_buffer ? D3DZB_TRUE : D3DZB_FALSE;
  s[D3DRS_FILLMODE] = D3DFILL_SOLID;
  s[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  s[D3DRS_ZWRITEENABLE] = TRUE;
  s[D3DRS_LASTPIXEL] = TRUE;
  s[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  s[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  s[D3DRS_CULLMODE] = D3DCULL_CCW;
  s[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  s[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  s[D3DRS_FOGSTART] = FloatToDWORD(0.0f);
  s[D3DRS_FOGEND] = FloatToDWORD(1.0f);
  s[D3DRS_FOGDENSITY] = FloatToDWORD(1.0f);
  s[D3DRS_STENCILFAIL] = s[D3DRS_STENCILZFAIL] = s[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  s[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  s[D3DRS_STENCILMASK] = s[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  s[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  s[D3DRS_CLIPPING] = TRUE;
  s[D3DRS_LIGHTING] = TRUE;
  s[D3DRS_COLORVERTEX] = TRUE;
  s[D3DRS_LOCALVIEWER] = TRUE;
  s[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  s[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  s[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  s[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  s[D3DRS_SOFTWAREVERTEXPROCESSING] = software_vertex_processing ? TRUE : FALSE;
  s[D3DRS_POINTSIZE] = FloatToDWORD(1.0f);
  s[D3DRS_POINTSIZE_MIN] = FloatToDWORD(0.0f);
  s[D3DRS_POINTSCALE_A] = FloatToDWORD(1.0f);
  s[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  s[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
  s[D3DRS_PATCHSEGMENTS] = FloatToDWORD(1.0f);
  s[D3DRS_POINTSIZE_MAX] = FloatToDWORD(64.0f);
  s[D3DRS_COLORWRITEENABLE] = 0x0F;
  s[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
}

void DeviceBase::DefaultStageStates(DWORD s[D3D_TEXTURE_STAGE_COUNT][D3D_STAGE_STATE_COUNT]) {
  for (DWORD stage = 0; stage < D3D_TEXTURE_STAGE_COUNT; ++stage) {
    DWORD* t = s[stage];
    std::fill(t, t + D3D_STAGE_STATE_COUNT, 0u);
    t[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    t[D3DTSS_TEXCOORDINDEX] = stage;
    t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    t[D3DTSS_MAXANISOTROPY] = 1;
    t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
}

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
      UnbindAll();
      Rebind(render_target_, static_cast<Surface*>(nullptr));
      Rebind(depth_stencil_, static_cast<Surface*>(nullptr));
      ReleaseSwapChainSurfaces();
      BackendDestroy();
    }
    delete this;
  }
  return left;
}

void DeviceBase::Log(const char* format, ...) {
  if (!IsRecording()) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Record(text);
}

HWND DeviceBase::device_window() const {
  return present_parameters_.hDeviceWindow ? present_parameters_.hDeviceWindow : focus_window_;
}

bool DeviceBase::ValidPresentParameters(D3DPRESENT_PARAMETERS* p) const {
  if (p->BackBufferCount > 3) return false;
  if (p->SwapEffect < D3DSWAPEFFECT_DISCARD || p->SwapEffect > D3DSWAPEFFECT_COPY_VSYNC) return false;
  if (p->EnableAutoDepthStencil && !IsDepthFormat(p->AutoDepthStencilFormat)) return false;
  if (p->EnableAutoDepthStencil && std::find(config_->depth_formats.begin(), config_->depth_formats.end(),
                                             p->AutoDepthStencilFormat) == config_->depth_formats.end())
    return false;
  if (p->BackBufferFormat == D3DFMT_UNKNOWN) p->BackBufferFormat = config_->desktop.Format;
  if (!IsConvertibleColourFormat(p->BackBufferFormat)) return false;
  if (!p->Windowed) {
    bool listed = std::any_of(config_->modes.begin(), config_->modes.end(), [p](const D3DDISPLAYMODE& mode) {
      return mode.Width == p->BackBufferWidth && mode.Height == p->BackBufferHeight &&
             mode.Format == p->BackBufferFormat;
    });
    if (!listed) return false;
  }
  if (p->BackBufferWidth == 0) p->BackBufferWidth = 640;
  if (p->BackBufferHeight == 0) p->BackBufferHeight = 480;
  if (p->BackBufferCount == 0) p->BackBufferCount = 1;
  return true;
}

HRESULT DeviceBase::CreateSwapChainSurfaces() {
  const D3DPRESENT_PARAMETERS& p = present_parameters_;
  back_buffer_ = new Surface(this, nullptr, 0, p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat,
                             D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, row_padding_);
  resources_.insert(back_buffer_);
  if (p.EnableAutoDepthStencil) {
    auto_depth_stencil_ = new Surface(this, nullptr, 0, p.BackBufferWidth, p.BackBufferHeight, p.AutoDepthStencilFormat,
                                      D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, row_padding_);
    resources_.insert(auto_depth_stencil_);
  }
  Rebind(render_target_, back_buffer_);
  Rebind(depth_stencil_, auto_depth_stencil_);
  return D3D_OK;
}

void DeviceBase::ReleaseSwapChainSurfaces() {
  if (back_buffer_) back_buffer_->Release();
  if (auto_depth_stencil_) auto_depth_stencil_->Release();
  back_buffer_ = nullptr;
  auto_depth_stencil_ = nullptr;
}

void DeviceBase::ResetStates() {
  bool software = (behaviour_flags_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
  DefaultRenderStates(render_states_, present_parameters_.EnableAutoDepthStencil != FALSE, software);
  DefaultStageStates(stage_states_);
  std::fill(transforms_, transforms_ + kTransformSlots, Identity());
  material_ = D3DMATERIAL8{};
  lights_.clear();
  ++lights_version_;
  fvf_ = 0;
  layout_ = VertexLayout{};
  std::fill(shader_constants_.begin(), shader_constants_.end(), 0.0f);
  in_scene_ = false;
  SetFullViewport();
}

void DeviceBase::SetFullViewport() {
  if (!render_target_) return;
  viewport_ = D3DVIEWPORT8{0, 0, render_target_->width(), render_target_->height(), 0.0f, 1.0f};
}

void DeviceBase::UnbindAll() {
  for (Texture*& texture : textures_) Rebind(texture, static_cast<Texture*>(nullptr));
  for (UINT i = 0; i < 16; ++i) {
    Rebind(streams_[i], static_cast<VertexBuffer*>(nullptr));
    stream_strides_[i] = 0;
  }
  Rebind(indices_, static_cast<IndexBuffer*>(nullptr));
  base_vertex_ = 0;
}

HRESULT DeviceBase::Initialise(D3DPRESENT_PARAMETERS* parameters) {
  DeviceLock lock(mutex_);
  if (!ValidPresentParameters(parameters)) return D3DERR_INVALIDCALL;
  present_parameters_ = *parameters;
  back_buffer_record_.Stop();
  clip_rects_.clear();
  present_whole_ = true;
  CreateSwapChainSurfaces();
  ResetStates();
  Log("CreateDevice(%u, %ux%u, format %u, windowed %d, depth %u, flags 0x%x)", adapter_,
      present_parameters_.BackBufferWidth, present_parameters_.BackBufferHeight, present_parameters_.BackBufferFormat,
      present_parameters_.Windowed, present_parameters_.AutoDepthStencilFormat, behaviour_flags_);
  return BackendCreate();
}

// ---- Device state and presentation ----------------------------------------

void DeviceBase::SimulateDeviceLoss(UINT lost_tests) {
  DeviceLock lock(mutex_);
  loss_ = LossState::kLost;
  lost_tests_left_ = lost_tests;
}

void DeviceBase::FailNextResets(UINT count, HRESULT result) {
  DeviceLock lock(mutex_);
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
  if (failing_resets_ > 0) {
    --failing_resets_;
    return failing_reset_result_;
  }
  if (loss_ == LossState::kLost) return D3DERR_DEVICELOST;
  if (!parameters) return D3DERR_INVALIDCALL;
  // Resources in the default pool must all be released before a reset.
  if (default_pool_count_ > 0) return D3DERR_INVALIDCALL;
  D3DPRESENT_PARAMETERS checked = *parameters;
  if (!ValidPresentParameters(&checked)) return D3DERR_INVALIDCALL;
  *parameters = checked;

  UnbindAll();
  Rebind(render_target_, static_cast<Surface*>(nullptr));
  Rebind(depth_stencil_, static_cast<Surface*>(nullptr));
  ReleaseSwapChainSurfaces();
  present_parameters_ = checked;
  back_buffer_record_.Stop();
  clip_rects_.clear();
  present_whole_ = true;
  CreateSwapChainSurfaces();
  ResetStates();
  loss_ = LossState::kOperational;
  return BackendReset();
}

void DeviceBase::ShareBetweenThreads(bool shared) {
  DeviceLock lock(mutex_);
  BackendShareBetweenThreads(shared);
}

void ShareDeviceBetweenThreads(IDirect3DDevice8* device, bool shared) {
  if (auto* base = dynamic_cast<DeviceBase*>(device)) base->ShareBetweenThreads(shared);
}

HRESULT DeviceBase::Present(const RECT*, const RECT*, HWND, const void*) {
  DeviceLock lock(mutex_);
  Log("Present()");
  if (in_scene_) return D3DERR_INVALIDCALL;
  if (loss_ != LossState::kOperational) return D3DERR_DEVICELOST;
  ++present_count_;
  const bool part = PresentPart() != nullptr;
  const HRESULT result = BackendPresent();
  part_presents_ = part ? part_presents_ + 1 : 0;
  present_whole_ = false;
  present_rects_.clear();
  return result;
}

HRESULT DeviceBase::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
  DeviceLock lock(mutex_);
  Log("GetBackBuffer(%u, %u)", index, type);
  if (!surface || index >= present_parameters_.BackBufferCount) return D3DERR_INVALIDCALL;
  back_buffer_->AddRef();
  *surface = back_buffer_;
  return D3D_OK;
}

HRESULT DeviceBase::GetFrontBuffer(IDirect3DSurface8* destination) {
  DeviceLock lock(mutex_);
  Log("GetFrontBuffer()");
  auto* target = static_cast<Surface*>(destination);
  if (!target || target->format() != D3DFMT_A8R8G8B8 || target->width() < back_buffer_->width() ||
      target->height() < back_buffer_->height() || target->locked())
    return D3DERR_INVALIDCALL;
  // Frames stay in the back buffer after Present; it is the frame shown.
  BackendReadBack(back_buffer_);
  for (UINT y = 0; y < back_buffer_->height(); ++y)
    for (UINT x = 0; x < back_buffer_->width(); ++x)
      WritePixel(D3DFMT_A8R8G8B8, target->bits() + size_t(y) * target->pitch() + x * 4, back_buffer_->PixelAt(x, y));
  target->backend_dirty = true;
  return D3D_OK;
}

// ---- Resources --------------------------------------------------------------

void DeviceBase::ResourceCreated(ResourceCore* resource, uint64_t bytes) {
  resources_.insert(resource);
  resource->budget_bytes = bytes;
  resource_bytes_ += bytes;
  if (resource->pool() == D3DPOOL_DEFAULT) {
    resource->blocks_reset = true;
    ++default_pool_count_;
  }
}

void DeviceBase::ResourceDestroyed(ResourceCore* resource) {
  if (resources_.erase(resource)) resource_bytes_ -= resource->budget_bytes;
  if (resource->blocks_reset) --default_pool_count_;
  BackendResourceDestroyed(resource);
}

void DeviceBase::SurfaceLocking(Surface* surface) {
  if (surface->IsRenderTarget()) BackendReadBack(surface);
}

void DeviceBase::SurfaceUnlocked(Surface* surface, bool written) {
  // Pixels written through a lock are no rectangle the record can name.
  if (written && surface == back_buffer_) {
    back_buffer_record_.Stop();
    BackBufferChanged(nullptr);
  }
  if (written && surface->IsRenderTarget()) BackendWriteBack(surface);
}

uint64_t DeviceBase::SurfaceBytes(D3DFORMAT format, UINT width, UINT height) {
  return uint64_t(RowBytes(format, width)) * RowCount(format, height);
}

HRESULT DeviceBase::Created(const std::string& call, HRESULT result, const void* resource) {
  if (SUCCEEDED(result))
    Log("%s -> %p", call.c_str(), resource);
  else
    Log("%s -> failed", call.c_str());
  return result;
}

HRESULT DeviceBase::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8** texture) {
  DeviceLock lock(mutex_);
  std::string call = Arguments("CreateTexture(%u, %u, %u, 0x%x, %u, %u)", width, height, levels, usage, format, pool);
  if (!texture || width == 0 || height == 0 || !IsStorableFormat(format) || IsDepthFormat(format))
    return Created(call, D3DERR_INVALIDCALL, nullptr);
  *texture = nullptr;
  if (width > config_->caps.MaxTextureWidth || height > config_->caps.MaxTextureHeight)
    return Created(call, D3DERR_INVALIDCALL, nullptr);
  if (levels > Texture::FullChainLength(width, height)) return Created(call, D3DERR_INVALIDCALL, nullptr);
  if (width > kMaxResourceSide || height > kMaxResourceSide) return Created(call, D3DERR_OUTOFVIDEOMEMORY, nullptr);
  uint64_t bytes = 0;
  const UINT chain = levels == 0 ? Texture::FullChainLength(width, height) : levels;
  for (UINT level = 0; level < chain; ++level) {
    bytes += SurfaceBytes(format, std::max(1u, width >> level), std::max(1u, height >> level));
  }
  if (!FitsBudget(bytes)) return Created(call, D3DERR_OUTOFVIDEOMEMORY, nullptr);
  if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || levels != 1))
    return Created(call, D3DERR_INVALIDCALL, nullptr);
  if (std::find(config_->texture_formats.begin(), config_->texture_formats.end(), format) ==
          config_->texture_formats.end() &&
      !((usage & D3DUSAGE_RENDERTARGET) &&
        std::find(config_->render_target_formats.begin(), config_->render_target_formats.end(), format) !=
            config_->render_target_formats.end()))
    return Created(call, D3DERR_INVALIDCALL, nullptr);
  auto* created = new Texture(this, width, height, levels, usage, format, pool, row_padding_);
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
  auto* created = new Surface(this, nullptr, 0, width, height, format, 0, D3DPOOL_SYSTEMMEM, row_padding_);
  ResourceCreated(created, SurfaceBytes(format, width, height));
  *surface = created;
  return Created(call, D3D_OK, created);
}

// ---- Render targets and scenes ----------------------------------------------

HRESULT DeviceBase::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth_stencil) {
  DeviceLock lock(mutex_);
  Log("SetRenderTarget(%p, %p)", static_cast<void*>(target), static_cast<void*>(depth_stencil));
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
    BackendRenderTargetLeft(previous);
    previous->Release();
  }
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
  if (!from || !to || from == to || (count > 0 && !source_rects) || !from->IsRenderTarget() ||
      !to->IsRenderTarget() || from->format() != to->format() || from->locked() || to->locked())
    return D3DERR_INVALIDCALL;
  const RECT whole{0, 0, LONG(from->width()), LONG(from->height())};
  const UINT rect_count = count == 0 ? 1 : count;
  auto rect_at = [&](UINT i) { return count == 0 ? whole : source_rects[i]; };
  auto point_at = [&](UINT i) {
    if (count == 0) return POINT{0, 0};
    return destination_points ? destination_points[i] : POINT{source_rects[i].left, source_rects[i].top};
  };
  // Every rectangle is checked before any is copied.
  for (UINT i = 0; i < rect_count; ++i) {
    const RECT r = rect_at(i);
    const POINT p = point_at(i);
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > LONG(from->width()) ||
        r.bottom > LONG(from->height()) || p.x < 0 || p.y < 0 || p.x + w > int64_t(to->width()) ||
        p.y + h > int64_t(to->height()))
      return D3DERR_INVALIDCALL;
  }
  for (UINT i = 0; i < rect_count; ++i) {
    const RECT r = rect_at(i);
    const POINT p = point_at(i);
    if (to == back_buffer_) {
      const RECT into{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
      back_buffer_record_.Note(into, LONG(to->width()), LONG(to->height()));
      BackBufferChanged(&into);
    }
    BackendCopyRect(from, r, to, p);
  }
  return D3D_OK;
}

void DeviceBase::BackendCopyRect(Surface* source, const RECT& rect, Surface* destination, POINT to) {
  const UINT bytes = FormatBytesPerPixel(source->format());
  const size_t row_bytes = size_t(rect.right - rect.left) * bytes;
  for (LONG y = rect.top; y < rect.bottom; ++y) {
    const uint8_t* from = source->bits() + size_t(y) * source->pitch() + size_t(rect.left) * bytes;
    uint8_t* into = destination->bits() + size_t(to.y + (y - rect.top)) * destination->pitch() + size_t(to.x) * bytes;
    std::memcpy(into, from, row_bytes);
  }
}

HRESULT DeviceBase::BeginScene() {
  DeviceLock lock(mutex_);
  Log("BeginScene()");
  if (in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = true;
  return D3D_OK;
}

HRESULT DeviceBase::EndScene() {
  DeviceLock lock(mutex_);
  Log("EndScene()");
  if (!in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = false;
  BackendEndScene();
  return D3D_OK;
}

void DeviceBase::BackendClear(const RECT& rect, DWORD flags, D3DCOLOR colour, float, DWORD) {
  if (flags & D3DCLEAR_TARGET) render_target_->Fill(rect, colour);
}

HRESULT DeviceBase::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
  DeviceLock lock(mutex_);
  Log("Clear(%u, 0x%x, 0x%08x, %g, %u)", count, flags, colour, double(z), stencil);
  if ((count > 0 && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) {
    return D3DERR_INVALIDCALL;
  }
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_stencil_) return D3DERR_INVALIDCALL;
  RECT view{LONG(viewport_.X), LONG(viewport_.Y), LONG(viewport_.X + viewport_.Width),
            LONG(viewport_.Y + viewport_.Height)};
  const bool records = (flags & D3DCLEAR_TARGET) && render_target_ == back_buffer_;
  const LONG width = records ? LONG(back_buffer_->width()) : 0, height = records ? LONG(back_buffer_->height()) : 0;
  // A clipped clear changes only the clip, which the clip itself noted.
  if (records && !BackBufferClipped()) BackBufferChanged(nullptr);
  if (count == 0) {
    if (records) back_buffer_record_.Note(view, width, height);
    BackendClear(view, flags, colour, z, stencil);
    return D3D_OK;
  }
  for (DWORD i = 0; i < count; ++i) {
    RECT r{std::max(rects[i].x1, view.left), std::max(rects[i].y1, view.top), std::min(rects[i].x2, view.right),
           std::min(rects[i].y2, view.bottom)};
    if (r.left < r.right && r.top < r.bottom) {
      if (records) back_buffer_record_.Note(r, width, height);
      BackendClear(r, flags, colour, z, stencil);
    }
  }
  return D3D_OK;
}

// ---- Fixed-function state -----------------------------------------------------


HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  DeviceLock lock(mutex_);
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
  if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
  auto found = lights_.find(index);
  bool enabled = found != lights_.end() && found->second.enabled;
  lights_[index] = LightSlot{*light, enabled};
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
  if (found == lights_.end()) {
    // Enabling a light never set gives the default white directional light.
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
    light.Direction = D3DVECTOR{0, 0, 1};
    found = lights_.emplace(index, LightSlot{light, false}).first;
  }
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
  if (concrete && concrete->owner() != this) return D3DERR_INVALIDCALL;
  Rebind(textures_[stage], concrete);
  return D3D_OK;
}

HRESULT DeviceBase::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  DeviceLock lock(mutex_);
  Log("GetTexture(%u)", stage);
  if (!texture || stage >= D3D_TEXTURE_STAGE_COUNT) return D3DERR_INVALIDCALL;
  *texture = textures_[stage];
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
  if (handle == fvf_ && handle != 0) return D3D_OK;
  VertexLayout layout;
  // No shader programs exist: only flexible vertex formats are accepted.
  if ((handle & D3DFVF_RESERVED0) || !DescribeVertexFormat(handle, &layout)) return D3DERR_INVALIDCALL;
  fvf_ = handle;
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
  return D3DERR_INVALIDCALL;
}

HRESULT DeviceBase::SetVertexShaderConstant(DWORD first, const void* data, DWORD count) {
  DeviceLock lock(mutex_);
  Log("SetVertexShaderConstant(%u, %u)", first, count);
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

HRESULT DeviceBase::CheckCanDraw() {
  // A format is kept only when SetVertexShader could describe it.
  if (!in_scene_ || fvf_ == 0) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

bool DeviceBase::IndicesInRange(const DrawRequest& request) {
  if (request.indices32) {
    const auto* indices = static_cast<const uint32_t*>(request.indices);
    for (UINT i = 0; i < request.element_count; ++i)
      if (indices[i] < request.vertex_begin || indices[i] >= request.vertex_end) return false;
  } else {
    const auto* indices = static_cast<const uint16_t*>(request.indices);
    for (UINT i = 0; i < request.element_count; ++i)
      if (indices[i] < request.vertex_begin || indices[i] >= request.vertex_end) return false;
  }
  return true;
}

void DeviceBase::RecordDrawCall(const DrawRequest& request, const char* format, ...) {
  if (!IsRecording()) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  RecordDraw(text, request);
}

// The checks every draw needs; indices are checked one by one only when the
// device records or in debug builds (a backend that draws from its own copies
// guards its reads itself).
HRESULT DeviceBase::SubmitDraw(const DrawRequest& request) {
  HRESULT checked = CheckCanDraw();
  if (FAILED(checked)) return checked;
  if (request.stride < layout_.size) return D3DERR_INVALIDCALL;
  if (request.indices && (kCheckEveryIndex || IsRecording()) && !IndicesInRange(request)) return D3DERR_INVALIDCALL;
  if (!warm_draws_.empty()) MakeWarmDraws();
  if (noting_keys_) {
    DrawStateKey key = KeyOfDeviceDraw(*this, request.type);
    if (std::find(noted_keys_.begin(), noted_keys_.end(), key) == noted_keys_.end())
      noted_keys_.push_back(std::move(key));
  }
  ++draw_count_;
  if (back_buffer_record_.running() && render_target_ == back_buffer_) NoteBackBufferDraw(request);
  if (render_target_ == back_buffer_ && !BackBufferClipped()) BackBufferChanged(nullptr);
  if (request.type >= D3DPT_TRIANGLELIST) triangle_count_ += request.primitive_count;
  return BackendDraw(request);
}

void DeviceBase::WarmDrawStates(const std::vector<WarmDraw>& draws) {
  DeviceLock lock(mutex_);
  if (!BackendWarmsDrawStates()) return;
  warm_draws_.insert(warm_draws_.end(), draws.begin(), draws.end());
}

void DeviceBase::WarmDrawStates(const WarmDraw& draw, DWORD* render_states,
                                DWORD stage_states[D3D_TEXTURE_STAGE_COUNT][D3D_STAGE_STATE_COUNT]) {
  DefaultRenderStates(render_states, true, false);
  DefaultStageStates(stage_states);
  for (const RenderStateValue& item : draw.render_states) {
    if (DWORD(item.state) < D3D_RENDER_STATE_COUNT) render_states[item.state] = item.value;
  }
  for (const StageStateValue& item : draw.stage_states) {
    if (item.stage < D3D_TEXTURE_STAGE_COUNT && DWORD(item.type) < D3D_STAGE_STATE_COUNT)
      stage_states[item.stage][item.type] = item.value;
  }
}

Texture* DeviceBase::WarmPictureOf(const WarmPicture& picture, std::vector<Texture*>* made) {
  if (picture.format == D3DFMT_UNKNOWN) return nullptr;
  // 4 x 4 holds a block of the compressed formats; three levels are its chain.
  IDirect3DTexture8* texture = nullptr;
  if (FAILED(CreateTexture(4, 4, picture.mipmapped ? 3 : 1, 0, picture.format, D3DPOOL_MANAGED, &texture)))
    return nullptr;
  made->push_back(static_cast<Texture*>(texture));
  return made->back();
}

// The combinations waiting are drawn each with its own states, pictures of
// the same kinds and zeroed vertices; every state is then put back, so the
// caller's draw that follows finds the device as it left it. Building a
// combination's code takes milliseconds with the device's lock held: once
// another thread waits for the lock (a loader making textures), the rest are
// left for the next draw.
void DeviceBase::MakeWarmDraws() {
  std::vector<WarmDraw> draws;
  draws.swap(warm_draws_);
  if (CheckCanDraw() != D3D_OK) return;
  DWORD saved_render[D3D_RENDER_STATE_COUNT];
  DWORD saved_stages[D3D_TEXTURE_STAGE_COUNT][D3D_STAGE_STATE_COUNT];
  std::memcpy(saved_render, render_states_, sizeof saved_render);
  std::memcpy(saved_stages, stage_states_, sizeof saved_stages);
  Texture* saved_textures[D3D_TEXTURE_STAGE_COUNT];
  std::copy(std::begin(textures_), std::end(textures_), saved_textures);
  const DWORD saved_fvf = fvf_;
  const VertexLayout saved_layout = layout_;
  const D3DMATRIX saved_texture_transform = transforms_[TransformSlot(D3DTS_TEXTURE0)];
  std::map<DWORD, LightSlot> saved_lights;
  saved_lights.swap(lights_);
  std::vector<Texture*> pictures;
  // Three vertices of the largest layout, all at one point.
  static const uint8_t kZeroVertices[3 * 256] = {};
  for (size_t next = 0; next < draws.size(); ++next) {
    if (next > 0 && mutex_.Wanted()) {
      warm_draws_.assign(draws.begin() + ptrdiff_t(next), draws.end());
      break;
    }
    const WarmDraw& draw = draws[next];
    VertexLayout layout;
    if (!DescribeVertexFormat(draw.fvf, &layout) || layout.size == 0 || layout.size > 256) continue;
    WarmDrawStates(draw, render_states_, stage_states_);
    render_states_[D3DRS_SOFTWAREVERTEXPROCESSING] = saved_render[D3DRS_SOFTWAREVERTEXPROCESSING];
    std::fill(std::begin(textures_), std::end(textures_), nullptr);
    for (DWORD stage = 0; stage < kWarmStages; ++stage)
      textures_[stage] = WarmPictureOf(draw.pictures[stage], &pictures);
    lights_.clear();
    for (DWORD light = 0; light < draw.directional_lights; ++light) {
      D3DLIGHT8 directional{};
      directional.Type = D3DLIGHT_DIRECTIONAL;
      directional.Direction.z = 1.0f;
      lights_[light] = LightSlot{directional, true};
    }
    ++lights_version_;
    D3DMATRIX transform = Identity();
    // Any transform but the identity builds the same code.
    if (draw.texture_transform) transform._11 = 0.5f;
    transforms_[TransformSlot(D3DTS_TEXTURE0)] = transform;
    fvf_ = draw.fvf;
    layout_ = layout;
    const bool points = draw.type == D3DPT_POINTLIST;
    DrawRequest request{};
    request.type = points ? D3DPT_POINTLIST : D3DPT_TRIANGLELIST;
    request.primitive_count = 1;
    request.element_count = points ? 1 : 3;
    request.vertices = kZeroVertices;
    request.stride = layout.size;
    request.vertex_begin = 0;
    request.vertex_end = request.element_count;
    request.fvf = draw.fvf;
    BackendWarmDraw(request);
    ++warm_draws_made_;
  }
  std::memcpy(render_states_, saved_render, sizeof saved_render);
  std::memcpy(stage_states_, saved_stages, sizeof saved_stages);
  std::copy(std::begin(saved_textures), std::end(saved_textures), textures_);
  for (Texture* picture : pictures) picture->Release();
  fvf_ = saved_fvf;
  layout_ = saved_layout;
  transforms_[TransformSlot(D3DTS_TEXTURE0)] = saved_texture_transform;
  lights_.swap(saved_lights);
  ++lights_version_;
}

void DeviceBase::NoteDrawStateKeys(bool on) {
  DeviceLock lock(mutex_);
  noting_keys_ = on;
  noted_keys_.clear();
}

std::vector<DrawStateKey> DeviceBase::noted_draw_state_keys() const {
  DeviceLock lock(mutex_);
  return noted_keys_;
}

namespace {

// The pixels a run of screen positions may touch, with a pixel to spare on
// each side for either convention of pixel centres; false for positions
// that are not finite or far outside any target.
bool PixelsAround(float min_x, float min_y, float max_x, float max_y, RECT* rect) {
  constexpr float kFar = 1.0e6f;
  if (!(min_x > -kFar && min_y > -kFar && max_x < kFar && max_y < kFar)) return false;
  *rect = RECT{LONG(std::floor(min_x)) - 1, LONG(std::floor(min_y)) - 1, LONG(std::ceil(max_x)) + 2,
               LONG(std::ceil(max_y)) + 2};
  return true;
}

}  // namespace

bool DeviceBase::ScreenRectsOf(const DrawRequest& request, std::vector<RECT>* rects) const {
  rects->clear();
  if (!layout_.pretransformed || request.type < D3DPT_LINELIST || !request.vertices) return false;
  auto vertex_of = [&](UINT element, UINT* vertex) {
    if (!request.indices) {
      *vertex = element;
    } else {
      *vertex = request.indices32 ? static_cast<const uint32_t*>(request.indices)[element]
                                  : static_cast<const uint16_t*>(request.indices)[element];
    }
    return *vertex >= request.vertex_begin && *vertex < request.vertex_end;
  };
  const UINT group = request.type == D3DPT_TRIANGLELIST ? 3 : request.element_count;
  for (UINT first = 0; first + group <= request.element_count; first += group) {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    for (UINT element = first; element < first + group; ++element) {
      UINT vertex = 0;
      if (!vertex_of(element, &vertex)) return false;
      float xy[2];
      std::memcpy(xy, request.vertices + size_t(vertex) * request.stride + layout_.position, sizeof xy);
      min_x = element == first ? xy[0] : std::min(min_x, xy[0]);
      max_x = element == first ? xy[0] : std::max(max_x, xy[0]);
      min_y = element == first ? xy[1] : std::min(min_y, xy[1]);
      max_y = element == first ? xy[1] : std::max(max_y, xy[1]);
    }
    RECT rect{};
    if (!PixelsAround(min_x, min_y, max_x, max_y, &rect)) return false;
    rects->push_back(rect);
  }
  return true;
}

void DeviceBase::NoteBackBufferDraw(const DrawRequest& request) {
  const LONG width = LONG(back_buffer_->width()), height = LONG(back_buffer_->height());
  if (request.element_count == 0 || back_buffer_record_.HoldsAll(width, height)) return;
  if (!ScreenRectsOf(request, &draw_rects_)) {
    back_buffer_record_.Note(RECT{0, 0, width, height}, width, height);
    return;
  }
  for (const RECT& rect : draw_rects_) back_buffer_record_.Note(rect, width, height);
}

bool DeviceBase::BackBufferKept() {
  DeviceLock lock(mutex_);
  return loss_ == LossState::kOperational && BackendBackBufferKept();
}

uint64_t DeviceBase::StartBackBufferRecord() {
  DeviceLock lock(mutex_);
  return back_buffer_record_.Start();
}

bool DeviceBase::ReadBackBufferRecord(uint64_t record, std::vector<RECT>* drawn) {
  DeviceLock lock(mutex_);
  return drawn && back_buffer_record_.Read(record, drawn);
}

bool DeviceBase::ClipBackBuffer(const std::vector<RECT>& rects) {
  DeviceLock lock(mutex_);
  clip_rects_.clear();
  if (rects.empty()) return true;
  if (!BackendClipsDraws() || rects.size() > kMaxClipRects) return false;
  const LONG width = LONG(back_buffer_->width()), height = LONG(back_buffer_->height());
  for (RECT rect : rects) {
    rect.left = std::max<LONG>(rect.left, 0);
    rect.top = std::max<LONG>(rect.top, 0);
    rect.right = std::min(rect.right, width);
    rect.bottom = std::min(rect.bottom, height);
    if (rect.left >= rect.right || rect.top >= rect.bottom) continue;
    clip_rects_.push_back(rect);
    BackBufferChanged(&rect);
  }
  // A clip that holds no pixel clips everything: an empty one lifts it.
  if (clip_rects_.empty()) clip_rects_.push_back(RECT{0, 0, 0, 0});
  return true;
}

void DeviceBase::BackBufferChanged(const RECT* rect) {
  if (!rect) {
    present_whole_ = true;
  } else if (!present_whole_) {
    // A copy into the clip (the picture put back under it) adds nothing.
    const bool held = std::any_of(present_rects_.begin(), present_rects_.end(), [rect](const RECT& r) {
      return r.left <= rect->left && r.top <= rect->top && r.right >= rect->right && r.bottom >= rect->bottom;
    });
    if (held) return;
    if (present_rects_.size() == kMaxClipRects) present_whole_ = true;
    else present_rects_.push_back(*rect);
  }
}

const std::vector<RECT>* DeviceBase::PresentPart() const {
  if (present_whole_ || present_rects_.empty() || (part_presents_ + 1) % kWholePresentEvery == 0) return nullptr;
  return &present_rects_;
}

HRESULT DeviceBase::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) {
  DeviceLock lock(mutex_);
  UINT count = VerticesForPrimitives(type, primitive_count);
  VertexBuffer* buffer = streams_[0];
  UINT stride = stream_strides_[0];
  DrawRequest request{type, primitive_count, count, nullptr, stride, 0, count, nullptr, false, fvf_};
  if (!buffer || stride == 0 || count == 0 || uint64_t(start_vertex + count) * stride > buffer->size()) {
    RecordDrawCall(request, "DrawPrimitive(%u, %u, %u)", type, start_vertex, primitive_count);
    return D3DERR_INVALIDCALL;
  }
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
  UINT index_size = indices_ && indices_->format() == D3DFMT_INDEX32 ? 4 : 2;
  bool valid = buffer && indices_ && stride > 0 && count > 0 &&
               uint64_t(start_index + count) * index_size <= indices_->size() &&
               uint64_t(base_vertex_) * stride <= buffer->size();
  if (valid) {
    UINT available = UINT((buffer->size() - size_t(base_vertex_) * stride) / stride);
    request.vertex_end = std::min(request.vertex_end, available);
    request.vertices = buffer->data() + size_t(base_vertex_) * stride;
    request.indices = indices_->data() + size_t(start_index) * index_size;
    request.indices32 = index_size == 4;
    request.vertex_buffer = buffer;
    request.vertex_offset = base_vertex_ * stride;
    request.index_buffer = indices_;
    request.index_offset = start_index * index_size;
  }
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
  RecordDrawCall(request, "DrawPrimitiveUP(%u, %u, stride %u)", type, primitive_count, stride);
  // Drawing from user memory leaves stream 0 unset, as Direct3D 8 does.
  Rebind(streams_[0], static_cast<VertexBuffer*>(nullptr));
  stream_strides_[0] = 0;
  if (!vertices || stride == 0 || count == 0) return D3DERR_INVALIDCALL;
  return SubmitDraw(request);
}

HRESULT DeviceBase::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                           UINT primitive_count, const void* indices, D3DFORMAT index_format,
                                           const void* vertices, UINT stride) {
  DeviceLock lock(mutex_);
  UINT count = VerticesForPrimitives(type, primitive_count);
  DrawRequest request{type,      primitive_count,          count,   static_cast<const uint8_t*>(vertices), stride,
                      min_index, min_index + vertex_count, indices, index_format == D3DFMT_INDEX32,        fvf_};
  RecordDrawCall(request, "DrawIndexedPrimitiveUP(%u, %u, %u, %u, %s, stride %u)", type, min_index, vertex_count,
                 primitive_count, index_format == D3DFMT_INDEX32 ? "INDEX32" : "INDEX16", stride);
  // Drawing from user memory leaves stream 0 and the indices unset.
  Rebind(streams_[0], static_cast<VertexBuffer*>(nullptr));
  stream_strides_[0] = 0;
  Rebind(indices_, static_cast<IndexBuffer*>(nullptr));
  base_vertex_ = 0;
  if (!vertices || !indices || stride == 0 || count == 0 || vertex_count == 0 ||
      (index_format != D3DFMT_INDEX16 && index_format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  return SubmitDraw(request);
}

}  // namespace platform::d3d8
