/*
 * Implements the Direct3D 8 object over a fixed list of adapter configurations. Every query first
 * bounds-checks the adapter index, refuses any device type but HAL, and then answers from that
 * adapter's modes, format lists and caps. CreateDevice checks the vertex-processing flags and the
 * windows, has the factory build the device, and initialises it with the presentation parameters,
 * releasing it if initialisation fails. StandardModes, StandardCaps and StandardAdapter build the
 * default configuration. The reference count is atomic; the last Release calls on_destroy and then
 * deletes the object.
 */
#include "platform/d3d8/direct3d.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d8/device_base.h"
#include "platform/d3d8/pixel_formats.h"

namespace platform::d3d8 {

namespace {

bool Contains(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// Keeps only the three vertex-processing bits, so that CreateDevice can require exactly one of
// them.
DWORD VertexProcessingFlags(DWORD flags) {
  return flags &
         (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
}

}  // namespace

Direct3D::Direct3D(std::vector<AdapterConfig> adapters, DeviceFactory factory)
    : adapters_(std::move(adapters)), factory_(std::move(factory)) {}

// on_destroy runs before the delete, while the object is still whole. The count left after the
// decrement is returned.
ULONG Direct3D::Release() {
  ULONG left = --references_;
  if (left == 0) {
    if (on_destroy) on_destroy();
    delete this;
  }
  return left;
}

UINT Direct3D::GetAdapterCount() { return UINT(adapters_.size()); }

HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* identifier) {
  if (adapter >= adapters_.size() || !identifier) return D3DERR_INVALIDCALL;
  // Zeroing the whole identifier first keeps both strings terminated, because strncpy copies at
  // most MAX_DEVICE_IDENTIFIER_STRING - 1 characters and the last byte stays zero. Data1 is
  // adapter + 1, so adapter 0 gets 1 and every adapter gets a distinct, nonzero identifier.
  std::memset(identifier, 0, sizeof *identifier);
  const AdapterConfig& config = adapters_[adapter];
  std::strncpy(identifier->Driver, config.driver.c_str(), MAX_DEVICE_IDENTIFIER_STRING - 1);
  std::strncpy(identifier->Description, config.description.c_str(), MAX_DEVICE_IDENTIFIER_STRING - 1);
  identifier->DeviceIdentifier.Data1 = adapter + 1;
  return D3D_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter) {
  // An adapter index out of range reports zero modes rather than an error.
  return adapter < adapters_.size() ? UINT(adapters_[adapter].modes.size()) : 0;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) {
  if (adapter >= adapters_.size() || mode >= adapters_[adapter].modes.size() || !out) return D3DERR_INVALIDCALL;
  *out = adapters_[adapter].modes[mode];
  return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) {
  if (adapter >= adapters_.size() || !out) return D3DERR_INVALIDCALL;
  *out = adapters_[adapter].desktop;
  return D3D_OK;
}

// The adapter index is not bounds-checked here; each caller checks it first. The desktop format
// counts even when no listed mode uses it.
bool Direct3D::IsDisplayFormat(UINT adapter, D3DFORMAT format) const {
  const AdapterConfig& config = adapters_[adapter];
  if (config.desktop.Format == format) return true;
  return std::any_of(config.modes.begin(), config.modes.end(),
                     [format](const D3DDISPLAYMODE& mode) { return mode.Format == format; });
}

// The windowed flag is ignored. The back buffer may share the display format or use any
// render-target format: with StandardAdapter, display X8R8G8B8 with back buffer R5G6B5 passes
// because R5G6B5 is in the render-target list.
HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format, D3DFORMAT back_buffer_format,
                                  BOOL) {
  if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  if (!IsDisplayFormat(adapter, display_format)) return D3DERR_NOTAVAILABLE;
  if (back_buffer_format != display_format && !Contains(adapters_[adapter].render_target_formats, back_buffer_format))
    return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                                    D3DRESOURCETYPE resource_type, D3DFORMAT format) {
  if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapter, adapter_format)) return D3DERR_NOTAVAILABLE;
  const AdapterConfig& config = adapters_[adapter];
  // Depth-stencil usage is answered on its own: only surfaces qualify, and only in a listed depth
  // format.
  if (usage & D3DUSAGE_DEPTHSTENCIL)
    return resource_type == D3DRTYPE_SURFACE && Contains(config.depth_formats, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
  if ((usage & D3DUSAGE_RENDERTARGET) && !Contains(config.render_target_formats, format)) return D3DERR_NOTAVAILABLE;
  // Render-target usage has already been checked against the render-target list, so such a texture
  // or surface passes even if its format is not in texture_formats. With StandardAdapter, a
  // render-target texture in A8R8G8B8 passes, while one in DXT1 fails at the earlier check. Any
  // other resource type is reported unavailable.
  if (resource_type == D3DRTYPE_TEXTURE || resource_type == D3DRTYPE_SURFACE)
    return Contains(config.texture_formats, format) || ((usage & D3DUSAGE_RENDERTARGET) != 0) ? D3D_OK
                                                                                              : D3DERR_NOTAVAILABLE;
  return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surface_format, BOOL,
                                             D3DMULTISAMPLE_TYPE multisample) {
  if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  // No multisampling is accepted on HAL whatever the surface format. Any other type must be
  // offered and the format known; StandardAdapter offers none, so there only NONE passes.
  if (multisample == D3DMULTISAMPLE_NONE) return D3D_OK;
  const AdapterConfig& config = adapters_[adapter];
  bool offered = std::find(config.multisample_types.begin(), config.multisample_types.end(), multisample) !=
                 config.multisample_types.end();
  bool format_known = IsDisplayFormat(adapter, surface_format) ||
                      Contains(config.render_target_formats, surface_format) ||
                      Contains(config.depth_formats, surface_format);
  return offered && format_known ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Passes when the target format is a display or render-target format and the depth format is
// listed; no particular target-and-depth pairing is refused.
HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                         D3DFORMAT render_target_format, D3DFORMAT depth_format) {
  if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapter, adapter_format)) return D3DERR_NOTAVAILABLE;
  const AdapterConfig& config = adapters_[adapter];
  bool target_known =
      IsDisplayFormat(adapter, render_target_format) || Contains(config.render_target_formats, render_target_format);
  return target_known && Contains(config.depth_formats, depth_format) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
  if (adapter >= adapters_.size() || !caps) return D3DERR_INVALIDCALL;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  *caps = adapters_[adapter].caps;
  caps->DeviceType = type;
  caps->AdapterOrdinal = adapter;
  return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behaviour_flags,
                               D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) {
  if (!device || !parameters || adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  *device = nullptr;
  if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  DWORD processing = VertexProcessingFlags(behaviour_flags);
  // Exactly one processing mode is required: zero flags, or software combined with hardware, match
  // none of the three and are refused.
  if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      processing != D3DCREATE_MIXED_VERTEXPROCESSING)
    return D3DERR_INVALIDCALL;
  const AdapterConfig& config = adapters_[adapter];
  // Lets a configuration make chosen processing modes fail, so the caller's fallback path can be
  // exercised.
  if (config.failing_vertex_processing & processing) return D3DERR_NOTAVAILABLE;
  if (!focus_window && !parameters->hDeviceWindow) return D3DERR_INVALIDCALL;

  // A null result from the factory counts as unavailable. When Initialise fails, its result is
  // passed back unchanged after the device's reference is dropped.
  DeviceBase* created = factory_(this, adapter, config, focus_window, behaviour_flags);
  if (!created) return D3DERR_NOTAVAILABLE;
  HRESULT result = created->Initialise(parameters);
  if (FAILED(result)) {
    created->Release();
    return result;
  }
  *device = created;
  return D3D_OK;
}

// Keeps the standard sizes that fit the desktop, plus any 800 wide or less, then appends the
// desktop size if it is missing and at least 640 x 480. Each size is repeated for each of the
// three formats at 60 Hz, grouped by format. For a 1024 x 768 desktop the sizes are 640 x 480, 800
// x 600 and 1024 x 768, giving 9 modes. For a 1000 x 700 desktop the sizes are 640 x 480, 800 x
// 600 and then 1000 x 700, also 9 modes.
std::vector<D3DDISPLAYMODE> StandardModes(UINT desktop_width, UINT desktop_height) {
  static const UINT kSizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                                   {1280, 960},  {1280, 1024}, {1366, 768},  {1600, 900},  {1600, 1200},
                                   {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440}, {3840, 2160}};
  static const D3DFORMAT kFormats[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8};
  std::vector<std::pair<UINT, UINT>> sizes;
  for (const auto& size : kSizes) {
    // The settings default (800 x 600) stays available on a smaller desktop.
    bool fits = size[0] <= desktop_width && size[1] <= desktop_height;
    if (fits || size[0] <= 800) sizes.emplace_back(size[0], size[1]);
  }
  if (std::find(sizes.begin(), sizes.end(), std::make_pair(desktop_width, desktop_height)) == sizes.end() &&
      desktop_width >= 640 && desktop_height >= 480)
    sizes.emplace_back(desktop_width, desktop_height);
  std::vector<D3DDISPLAYMODE> modes;
  for (D3DFORMAT format : kFormats)
    for (const auto& size : sizes) modes.push_back(D3DDISPLAYMODE{size.first, size.second, 60, format});
  return modes;
}

D3DCAPS8 StandardCaps() {
  // Value-initialised, so every capability not set below reads as zero.
  D3DCAPS8 caps{};
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
  caps.PrimitiveMiscCaps =
      D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE;
  caps.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE;
  caps.ZCmpCaps = caps.AlphaCmpCaps = 0xFF;
  caps.SrcBlendCaps = caps.DestBlendCaps = 0x1FFF;
  caps.TextureCaps = D3DTEXTURECAPS_PERSPECTIVE | D3DTEXTURECAPS_POW2 | D3DTEXTURECAPS_ALPHA |
                     D3DTEXTURECAPS_PROJECTED | D3DTEXTURECAPS_MIPMAP;
  caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                           D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                            D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
  caps.MaxTextureWidth = caps.MaxTextureHeight = 2048;
  caps.MaxTextureRepeat = 8192;
  caps.MaxTextureAspectRatio = 2048;
  caps.MaxAnisotropy = 1;
  caps.MaxVertexW = 1e10f;
  caps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                       D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X | D3DTEXOPCAPS_ADD |
                       D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_SUBTRACT | D3DTEXOPCAPS_BLENDDIFFUSEALPHA |
                       D3DTEXOPCAPS_BLENDTEXTUREALPHA | D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDCURRENTALPHA |
                       D3DTEXOPCAPS_DOTPRODUCT3;
  caps.MaxTextureBlendStages = 4;
  caps.MaxSimultaneousTextures = 4;
  caps.FVFCaps = 8;  // texture coordinate sets
  caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                              D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
  caps.MaxActiveLights = 8;
  caps.MaxVertexBlendMatrices = 4;
  caps.MaxVertexBlendMatrixIndex = 0;
  caps.MaxPointSize = 64.0f;
  caps.MaxPrimitiveCount = 0xFFFFF;
  caps.MaxVertexIndex = 0xFFFFFF;
  // A single stream is reported, and shader versions of 0.0 report no programmable vertex or pixel
  // shaders.
  caps.MaxStreams = 1;
  caps.MaxStreamStride = 255;
  caps.VertexShaderVersion = D3DVS_VERSION(0, 0);
  caps.PixelShaderVersion = D3DPS_VERSION(0, 0);
  return caps;
}

// The desktop uses X8R8G8B8 at 60 Hz. No multisample types are listed, so only NONE is offered.
// failing_vertex_processing stays 0, so all three processing modes can create a device. The
// description and driver keep the AdapterConfig defaults.
AdapterConfig StandardAdapter(UINT desktop_width, UINT desktop_height) {
  AdapterConfig config;
  config.desktop = D3DDISPLAYMODE{desktop_width, desktop_height, 60, D3DFMT_X8R8G8B8};
  config.modes = StandardModes(desktop_width, desktop_height);
  config.texture_formats = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                            D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_DXT1,     D3DFMT_V8U8};
  config.render_target_formats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
  config.depth_formats = {D3DFMT_D16, D3DFMT_D24S8};
  config.caps = StandardCaps();
  return config;
}

}  // namespace platform::d3d8
