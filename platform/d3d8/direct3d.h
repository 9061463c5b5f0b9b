#pragma once
// The Direct3D object: display adapters, their modes and the formats and
// capabilities they offer, and device creation. What an adapter offers is an
// AdapterConfig: the OpenGL device builds it from SDL's displays, tests write
// their own (fake_d3d8.h).
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace platform::d3d8 {

class DeviceBase;

struct AdapterConfig {
  std::string description = "Corvane Display Adapter";
  std::string driver = "corvane";
  D3DDISPLAYMODE desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
  std::vector<D3DDISPLAYMODE> modes;
  std::vector<D3DFORMAT> texture_formats;
  std::vector<D3DFORMAT> render_target_formats;
  std::vector<D3DFORMAT> depth_formats;
  std::vector<D3DMULTISAMPLE_TYPE> multisample_types;  // besides NONE
  D3DCAPS8 caps{};
  // Device creation fails (D3DERR_NOTAVAILABLE) for these vertex-processing
  // behaviour flags.
  DWORD failing_vertex_processing = 0;
};

// Builds the device of one adapter once its parameters were checked.
using DeviceFactory = std::function<DeviceBase*(class Direct3D* direct3d, UINT adapter, const AdapterConfig& config,
                                                HWND focus_window, DWORD behaviour_flags)>;

class Direct3D : public IDirect3D8 {
 public:
  Direct3D(std::vector<AdapterConfig> adapters, DeviceFactory factory);

  ULONG AddRef() override { return ++references_; }
  ULONG Release() override;

  UINT GetAdapterCount() override;
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override;
  UINT GetAdapterModeCount(UINT adapter) override;
  HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override;
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format, D3DFORMAT back_buffer_format,
                          BOOL windowed) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                            D3DRESOURCETYPE resource_type, D3DFORMAT format) override;
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surface_format, BOOL windowed,
                                     D3DMULTISAMPLE_TYPE multisample) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                 D3DFORMAT render_target_format, D3DFORMAT depth_format) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behaviour_flags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) override;

  const AdapterConfig& adapter(UINT index) const { return adapters_[index]; }
  // Called with the Direct3D object's last reference gone.
  std::function<void()> on_destroy;

 protected:
  ~Direct3D() override = default;

 private:
  bool IsDisplayFormat(UINT adapter, D3DFORMAT format) const;

  std::atomic<ULONG> references_{1};
  std::vector<AdapterConfig> adapters_;
  DeviceFactory factory_;
};

// Sizes listed for an adapter: the common ones from 640 x 480 up to the
// desktop size, and the desktop size itself, in R5G6B5, X1R5G5B5 and X8R8G8B8.
std::vector<D3DDISPLAYMODE> StandardModes(UINT desktop_width, UINT desktop_height);
// What the OpenGL device offers, used by the OpenGL Direct3D object and as the
// starting point of fake configurations.
D3DCAPS8 StandardCaps();
AdapterConfig StandardAdapter(UINT desktop_width, UINT desktop_height);

}  // namespace platform::d3d8
