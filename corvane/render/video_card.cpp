/*
 * Sets up each video card. It reads the adapter's desktop, lists the display modes with the depth
 * formats and texture classes each supports, chooses a full-screen or windowed mode from the
 * settings with fallbacks, and creates or resets the Direct3D device. SetVideoMode drives the
 * order: CheckMultiSample enumerates modes again, a Choose method sets mode_index, depth_index and
 * the mode-specific present parameters, FillCommonPresentParameters adds the rest, and only then
 * is the device created or reset. FindMode is the search all choosers share; it also sets
 * has_depth and has_stencil.
 */
#include "corvane/render/video_card.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/window.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/video_card_resources.h"

VIDEO_CARD* VideoCards[MAX_VIDEO_CARDS] = {};
IDirect3D8* Direct3DInterface = nullptr;
float LastFlipTime = 0.0f;
int64_t LostStartCounter = 0;

namespace {

// The depth formats a mode is checked for, in the order of its list.
const D3DFORMAT kDepthFormatOrder[] = {D3DFMT_D16,     D3DFMT_D16_LOCKABLE, D3DFMT_D24S8, D3DFMT_D15S1,
                                       D3DFMT_D24X4S4, D3DFMT_D24X8,        D3DFMT_D32};

// For each texture format code, the codes whose formats may hold its
// textures, best first; -1 ends a list.
const int32_t kTextureFallbacks[TEXTURE_FORMAT_CODES][4] = {
    {4, 6, 2, -1},    // 0 P8: expanded, never kept palettised
    {1, 7, 2, 5},     // 1 R8G8B8
    {2, 6, -1, -1},   // 2 A8R8G8B8
    {4, 6, 2, -1},    // 3 4-bit palette: expanded
    {4, 6, 2, -1},    // 4 A1R5G5B5
    {5, 1, 7, -1},    // 5 R5G6B5
    {6, 2, 4, -1},    // 6 A4R4G4B4
    {7, 2, 1, -1},    // 7 X8R8G8B8
    {8, 4, 5, -1},    // 8 DXT1
    {9, -1, -1, -1},  // 9 V8U8
    {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1},
};

// Rounds bits up to whole bytes: 15 and 16 give 2, 24 gives 3, and 32 gives 4.
constexpr int32_t BytesFor(int32_t bits) { return (bits + 7) / 8; }

// The windowed mode is looked for at the desktop depth, then at its pair.
int32_t PairedDepth(int32_t bits) {
  switch (bits) {
    case 16:
      return 15;
    case 15:
      return 16;
    case 24:
      return 32;
    case 32:
      return 24;
    default:
      // Any other depth has no pair, so the second search repeats the first.
      return bits;
  }
}

// Grows a list by one zero-filled entry; an exhausted heap ends the program
// with the caller's message.
template <class T>
T* GrowByOne(T* list, int32_t count, const char* tag, const char* failure) {
  // The list is reallocated for every entry. Old entries are copied and the new one is zeroed
  // before the old block is freed.
  T* grown = static_cast<T*>(MallocRaw(int32_t(sizeof(T)) * (count + 1), __FILE__, tag, __LINE__));
  if (!grown) Error("%s", failure);
  if (count > 0) std::memcpy(static_cast<void*>(grown), list, sizeof(T) * size_t(count));
  std::memset(static_cast<void*>(grown + count), 0, sizeof(T));
  Free(list, __FILE__, tag, __LINE__);
  return grown;
}

// Whether the hardware transforms and lights vertices for this game: where
// the capabilities say so and the settings do not force software.
bool HardwareTransforms(const D3DCAPS8& caps, const VIDEO_SETTINGS& settings) {
  return !settings.force_software_tnl && (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
}

}  // namespace

// Cards are searched in index order; the result is null when every entry is null.
VIDEO_CARD* FirstVideoCard() {
  for (VIDEO_CARD* card : VideoCards)
    if (card) return card;
  return nullptr;
}

void VIDEO_CARD::Open() {
  // Cleared here because FindMode only ever sets them.
  has_depth = 0;
  has_stencil = 0;
  ReadDesktop();
  SetVideoMode();
  // These steps run after SetVideoMode has made the device.
  CreateDefaultVertexBuffers(this);
  states.ReadDevice(device);
  shadow_texture = CreateShadowTarget(this);
}

// The desktop of the adapter: its size and the bits of its display format
// (a 16-bit desktop, X1R5G5B5 or R5G6B5, counts as 16; X8R8G8B8 as 32).
void VIDEO_CARD::ReadDesktop() {
  D3DDISPLAYMODE desktop{};
  D3D_CHECK(Direct3DInterface->GetAdapterDisplayMode(UINT(adapter), &desktop));
  desktop_width = int32_t(desktop.Width);
  desktop_height = int32_t(desktop.Height);
  PIXEL_FORMAT format;
  format.Init(desktop.Format);
  // Bits come from whole bytes, so a 15-bit desktop reports 16.
  desktop_bits = 8 * format.bytes_per_pixel;
}

void VIDEO_CARD::GetAdapterModes() {
  const UINT count = Direct3DInterface->GetAdapterModeCount(UINT(adapter));
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE mode{};
    if (FAILED(Direct3DInterface->EnumAdapterModes(UINT(adapter), i, &mode)))
      Error("DirectX error encountered in SCREEN::GetAdapterModes");
    if (!IsModeListed(mode)) AppendMode(mode);
  }
}

void VIDEO_CARD::AppendMode(const D3DDISPLAYMODE& d3d_mode) {
  modes = GrowByOne(modes, mode_count, "SCREEN::GetAdapterModes", "Out of memory in SCREEN::GetAdapterModes");
  DISPLAY_MODE* mode = &modes[mode_count++];
  mode->width = d3d_mode.Width;
  mode->height = d3d_mode.Height;
  mode->refresh_rate = d3d_mode.RefreshRate;
  mode->format = d3d_mode.Format;
  for (D3DFORMAT depth : kDepthFormatOrder) CheckDepthFormat(mode, depth);
  CheckTextureFormats(mode);
  PIXEL_FORMAT format;
  format.Init(d3d_mode.Format);
  mode->bits_per_pixel = format.bits_per_pixel;
}

// Modes below 640 x 480 are never listed; each size and format is listed
// once, with the refresh rate of its first enumeration.
bool VIDEO_CARD::IsModeListed(const D3DDISPLAYMODE& mode) const {
  // A small mode is reported as already listed, so GetAdapterModes skips it.
  if (mode.Width < 640 || mode.Height < 480) return true;
  for (int32_t i = 0; i < mode_count; ++i) {
    const DISPLAY_MODE& listed = modes[i];
    // Refresh rate is not compared, so a size repeated at another rate is dropped. A later
    // enumeration adds nothing that is already listed.
    if (listed.width == mode.Width && listed.height == mode.Height && listed.format == uint32_t(mode.Format))
      return true;
  }
  return false;
}

void VIDEO_CARD::CheckDepthFormat(DISPLAY_MODE* mode, D3DFORMAT format) {
  const D3DFORMAT mode_format = D3DFORMAT(mode->format);
  // The format must be usable as a depth-stencil surface for this display format and must match a
  // render target of the same format. Otherwise the mode simply lacks it.
  if (Direct3DInterface->CheckDeviceFormat(UINT(adapter), D3DDEVTYPE_HAL, mode_format, D3DUSAGE_DEPTHSTENCIL,
                                           D3DRTYPE_SURFACE, format) != D3D_OK)
    return;
  if (Direct3DInterface->CheckDepthStencilMatch(UINT(adapter), D3DDEVTYPE_HAL, mode_format, mode_format, format) !=
      D3D_OK)
    return;
  mode->depth_formats = GrowByOne(mode->depth_formats, mode->depth_format_count, "SCREEN::CheckDepthFormat",
                                  "Out of memory in SCREEN::CheckDepthFormat");
  mode->depth_formats[mode->depth_format_count++].Init(format);
}

void VIDEO_CARD::CheckTextureFormats(DISPLAY_MODE* mode) {
  for (int32_t code = 0; code < TEXTURE_FORMAT_CODES; ++code) {
    const D3DFORMAT format = TextureCodeFormat(code);
    // Cleared first, so a code without a Direct3D format stays unavailable and without a class.
    mode->available[code] = 0;
    mode->texture_class[code] = NO_TEXTURE_CLASS;
    if (format == D3DFMT_UNKNOWN) continue;
    mode->available[code] = Direct3DInterface->CheckDeviceFormat(UINT(adapter), D3DDEVTYPE_HAL, D3DFORMAT(mode->format),
                                                                 0, D3DRTYPE_TEXTURE, format) == D3D_OK;
  }
  // A second pass is needed because a code's fallbacks may come later in the table than the code
  // itself.
  for (int32_t code = 0; code < TEXTURE_FORMAT_CODES; ++code) {
    for (int32_t fallback : kTextureFallbacks[code]) {
      if (fallback < 0) break;
      if (mode->available[fallback]) {
        mode->texture_class[code] = fallback;
        break;
      }
    }
  }
}

bool VIDEO_CARD::FindMode(int32_t width, int32_t height, int32_t bits, int32_t min_stencil, int32_t* out_mode_index,
                          int32_t* out_depth_index) {
  const int32_t bytes = BytesFor(bits);
  const int32_t desktop_bytes = BytesFor(desktop_bits);
  for (int32_t m = 0; m < mode_count; ++m) {
    const DISPLAY_MODE& mode = modes[m];
    if (mode.width != uint32_t(width) || mode.height != uint32_t(height)) continue;
    PIXEL_FORMAT format;
    format.Init(D3DFORMAT(mode.format));
    // A mode matches when its bytes per pixel, or its bits, equal the rounded request. Example: 16
    // bits ask for 2 bytes, so both 16-bit and 15-bit modes match a 16-bit request.
    if (format.bytes_per_pixel != bytes && format.bits_per_pixel != 8 * bytes) continue;
    for (int32_t d = 0; d < mode.depth_format_count; ++d) {
      const PIXEL_FORMAT& depth = mode.depth_formats[d];
      if (depth.stencil_bits < min_stencil) continue;
      // In a window, the depth format must have the desktop's byte size per pixel, whatever the
      // mode.
      if (!settings->full_screen && depth.depth_bytes_per_pixel != desktop_bytes) continue;
      // Set on success only and never cleared here. A stencil is recorded only when one was asked
      // for.
      has_depth = 1;
      if (min_stencil > 0) has_stencil = 1;
      *out_mode_index = m;
      *out_depth_index = d;
      return true;
    }
  }
  return false;
}

void VIDEO_CARD::CheckMultiSample() {
  caps.multisample_available = 0;
  // Modes are enumerated again on every SetVideoMode; IsModeListed keeps repeats out.
  mode_index = 0;
  GetAdapterModes();
  int32_t depth = 0;
  // When the asked size and depth are not offered, multisampling stays unavailable.
  if (!FindMode(settings->width, settings->height, settings->bits_per_pixel, 0, &mode_index, &depth)) return;
  caps.multisample_available =
      Direct3DInterface->CheckDeviceMultiSampleType(UINT(adapter), D3DDEVTYPE_HAL, D3DFORMAT(modes[mode_index].format),
                                                    FALSE, D3DMULTISAMPLE_2_SAMPLES) == D3D_OK;
}

bool VIDEO_CARD::SetVideoMode() {
  // When a device already exists, a call switches between full screen and window.
  if (device) settings->full_screen = !settings->full_screen;
  CheckMultiSample();
  std::memset(&present_parameters, 0, sizeof present_parameters);
  const int32_t asked_width = settings->width, asked_height = settings->height;
  const bool asked_full_screen = settings->full_screen;
  if (settings->full_screen) {
    ChooseFullScreenMode();
  } else {
    ChooseWindowedMode();
  }
  // A fallback is written back at once, so the settings file holds what runs.
  if (settings->width != asked_width || settings->height != asked_height ||
      settings->full_screen != asked_full_screen) {
    settings->Save();
  }
  FillCommonPresentParameters();
  // Only adapter 0 changes the application's display mode.
  if (adapter == 0) SetAppDisplayMode(settings->width, settings->height, settings->full_screen);

  if (device) {
    // A lost device returns false before the states and shaders are read again.
    if (!ResetDevice()) return false;
  } else {
    CreateDevice();
    CreateScreenTexture(this);
  }
  // Both paths end here: render states are read again, and the shader table is rebuilt on the new
  // or reset device.
  states.ReadDevice(device);
  ResetVertexShaders(this);
  return true;
}

bool VIDEO_CARD::FindNearestMode(int32_t bits) {
  int64_t best_distance = INT64_MAX;
  int32_t best_width = 0, best_height = 0;
  int32_t mode = 0, depth = 0;
  for (int32_t m = 0; m < mode_count; ++m) {
    const int32_t width = int32_t(modes[m].width), height = int32_t(modes[m].height);
    if (!FindMode(width, height, bits, 0, &mode, &depth)) continue;
    // Distance is |Δwidth| + |Δheight|, and the first mode wins a tie. Example: for an asked 1000
    // × 700, 1024 × 768 scores 24 + 68 = 92 and beats 800 × 600 at 300.
    const int64_t distance = std::llabs(int64_t(width) - settings->width) + std::llabs(int64_t(height) - settings->height);
    if (distance < best_distance) {
      best_distance = distance;
      best_width = width;
      best_height = height;
    }
  }
  if (best_distance == INT64_MAX) return false;
  settings->width = best_width;
  settings->height = best_height;
  // The loop searched into locals; this search sets mode_index and depth_index for the winner.
  return FindMode(best_width, best_height, bits, 0, &mode_index, &depth_index);
}

bool VIDEO_CARD::FindWindowedMode() {
  return FindMode(settings->width, settings->height, desktop_bits, 0, &mode_index, &depth_index) ||
         FindMode(settings->width, settings->height, PairedDepth(desktop_bits), 0, &mode_index, &depth_index);
}

void VIDEO_CARD::FallBackToWindow() {
  settings->full_screen = false;
  settings->width = kFallbackWidth;
  settings->height = kFallbackHeight;
}

void VIDEO_CARD::ChooseFullScreenMode() {
  // A size the settings file asks for that the adapter does not offer (or
  // that could not be read) becomes the nearest one it offers, else a window.
  const bool found = FindMode(settings->width, settings->height, settings->bits_per_pixel, 0, &mode_index, &depth_index) ||
                     FindNearestMode(settings->bits_per_pixel);
  if (!found) {
    FallBackToWindow();
    ChooseWindowedMode();
    return;
  }
  // Full screen uses one back buffer, discarded at each flip. It uses two-sample multisampling
  // only where the mode offers it and the settings ask for it.
  present_parameters.BackBufferCount = 1;
  present_parameters.MultiSampleType =
      caps.multisample_available && settings->anti_alias ? D3DMULTISAMPLE_2_SAMPLES : D3DMULTISAMPLE_NONE;
  present_parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  present_parameters.Windowed = FALSE;
  present_parameters.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
}

bool VIDEO_CARD::WindowFitsDesktop() const {
  if (desktop_width <= 0 || desktop_height <= 0) return true;  // nothing known to fit
  return settings->width <= desktop_width && settings->height <= desktop_height;
}

bool VIDEO_CARD::FindLargestModeInsideDesktop() {
  int64_t best_area = -1;
  int32_t best_width = 0, best_height = 0;
  int32_t mode = 0, depth = 0;
  for (int32_t m = 0; m < mode_count; ++m) {
    const int32_t width = int32_t(modes[m].width), height = int32_t(modes[m].height);
    // Only modes within the desktop, at the desktop depth or its pair, are candidates. The largest
    // area wins, and then the wider mode.
    if (width > desktop_width || height > desktop_height) continue;
    if (!FindMode(width, height, desktop_bits, 0, &mode, &depth) &&
        !FindMode(width, height, PairedDepth(desktop_bits), 0, &mode, &depth))
      continue;
    const int64_t area = int64_t(width) * height;
    if (area > best_area || (area == best_area && width > best_width)) {
      best_area = area;
      best_width = width;
      best_height = height;
    }
  }
  if (best_area < 0) return false;
  settings->width = best_width;
  settings->height = best_height;
  // Sets the indices for the size just written back.
  return FindWindowedMode();
}

void VIDEO_CARD::ChooseWindowedMode() {
  // Tries the asked size at the desktop depth or its pair, then the nearest offered size at either
  // depth.
  bool found = FindWindowedMode() || FindNearestMode(desktop_bits) || FindNearestMode(PairedDepth(desktop_bits));
  // A window larger than the display would overhang it.
  if (found && !WindowFitsDesktop()) found = FindLargestModeInsideDesktop();
  if (!found) {
    FallBackToWindow();
    found = FindWindowedMode();
  }
  // The message reports the desktop depth rounded to whole bytes, with no stencil.
  if (!found)
    Error("Unable to obtain video mode: %dx%d D%dS%d", settings->width, settings->height, 8 * BytesFor(desktop_bits),
          0);
  present_parameters.Windowed = TRUE;
  // A window copies its back buffer and is never multisampled.
  present_parameters.SwapEffect = D3DSWAPEFFECT_COPY;
  present_parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
  present_parameters.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
}

void VIDEO_CARD::FillCommonPresentParameters() {
  // mode_index and depth_index must come from a successful FindMode, which both choosers secure
  // before they return.
  const DISPLAY_MODE& mode = modes[mode_index];
  present_parameters.BackBufferWidth = mode.width;
  present_parameters.BackBufferHeight = mode.height;
  present_parameters.BackBufferFormat = D3DFORMAT(mode.format);
  present_parameters.hDeviceWindow = AppWindowHandle();
  present_parameters.EnableAutoDepthStencil = TRUE;
  present_parameters.AutoDepthStencilFormat = D3DFORMAT(mode.depth_formats[depth_index].format);
  present_parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
}

HRESULT VIDEO_CARD::TryCreateDevice(DWORD vertex_processing, IDirect3DDevice8** out_device) {
  // A failed attempt may change the parameters; each attempt starts from the chosen ones.
  D3DPRESENT_PARAMETERS parameters = present_parameters;
  HRESULT result =
      Direct3DInterface->CreateDevice(UINT(adapter), D3DDEVTYPE_HAL, AppWindowHandle(),
                                      D3DCREATE_MULTITHREADED | vertex_processing, &parameters, out_device);
  // Only a successful attempt's parameters are kept, since the device runs with them.
  if (SUCCEEDED(result)) present_parameters = parameters;
  return result;
}

// The adapter tells its capabilities without a device: mixed vertex
// processing where the hardware transforms, software otherwise or when mixed
// fails. (A device made only to read them would build and tear down a whole
// context and window-sized buffers for nothing.) Unread, the hardware is
// taken to transform, and mixed processing is tried first.
void VIDEO_CARD::CreateDevice() {
  D3DCAPS8 adapter_caps{};
  const bool known = SUCCEEDED(Direct3DInterface->GetDeviceCaps(UINT(adapter), D3DDEVTYPE_HAL, &adapter_caps));
  if (!known) adapter_caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  const bool hardware_tnl = HardwareTransforms(adapter_caps, *settings);
  HRESULT result = E_FAIL;
  if (hardware_tnl) result = TryCreateDevice(D3DCREATE_MIXED_VERTEXPROCESSING, &device);
  if (FAILED(result)) {
    // Cleared before the software attempt, so a failed mixed attempt leaves no device pointer
    // behind.
    device = nullptr;
    D3D_CHECK(TryCreateDevice(D3DCREATE_SOFTWARE_VERTEXPROCESSING, &device));
  }
  GetCaps(&caps, this);
}

void VIDEO_CARD::GetCaps(VIDEO_CAPS* out_caps, VIDEO_CARD* card) {
  D3DCAPS8 d3d_caps{};
  D3D_CHECK(card->device->GetDeviceCaps(&d3d_caps));
  // Taken again from the device's own capabilities, so it may differ from the adapter reading
  // CreateDevice used.
  out_caps->hardware_tnl = HardwareTransforms(d3d_caps, *card->settings);
  out_caps->max_vertex_blend_matrix_index = d3d_caps.MaxVertexBlendMatrixIndex;
  out_caps->max_vertex_blend_matrices = d3d_caps.MaxVertexBlendMatrices;
  // Capped at 8 stages.
  out_caps->texture_stages = d3d_caps.MaxSimultaneousTextures > 8 ? 8 : int32_t(d3d_caps.MaxSimultaneousTextures);
  out_caps->border_addressing = (d3d_caps.TextureAddressCaps & D3DPTADDRESSCAPS_BORDER) != 0;
  // The low 16 bits hold the major and minor version.
  out_caps->vertex_shader_version = d3d_caps.VertexShaderVersion & 0xFFFF;
  out_caps->pixel_shader_version = d3d_caps.PixelShaderVersion & 0xFFFF;
  out_caps->max_point_size = d3d_caps.MaxPointSize;
  // Bump mapping is recorded only with at least three texture stages.
  if ((d3d_caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP) && out_caps->texture_stages >= 3) out_caps->bump_env_map = 1;
  out_caps->max_texture_width = float(d3d_caps.MaxTextureWidth);
  out_caps->max_texture_height = float(d3d_caps.MaxTextureHeight);
}

bool VIDEO_CARD::ResetDevice() {
  // InvalidateTextures runs before Reset, and RestoreTextures only after a successful one. A lost
  // device sets lost and returns without restoring.
  InvalidateTextures(this);
  const HRESULT result = device->Reset(&present_parameters);
  if (result == D3DERR_DEVICELOST) {
    lost = 1;
    return false;
  }
  D3D_CHECK(result);
  // resets counts successful resets only.
  ++resets;
  RestoreTextures(this);
  return true;
}

void VIDEO_CARD::Release() {
  // Shaders go first, because deleting a shader program calls the device.
  DeleteVertexShaders(this);
  if (device) {
    device->Release();
    device = nullptr;
  }
  ReleaseResourceTables(this);
}

void VIDEO_CARD::FreeModes() {
  // Each mode's depth list is freed before the mode list itself.
  for (int32_t i = 0; i < mode_count; ++i) Free(modes[i].depth_formats, __FILE__, "VIDEO_CARD::~VIDEO_CARD", __LINE__);
  Free(modes, __FILE__, "VIDEO_CARD::~VIDEO_CARD", __LINE__);
  modes = nullptr;
  mode_count = 0;
}
