// The device's swap chain: the presentation parameters, checked against the
// adapter, and the back buffer and automatic depth-stencil surface they make.
#include <algorithm>

#include "platform/d3d8/device_base.h"
#include "platform/d3d8/direct3d.h"
#include "platform/d3d8/pixel_formats.h"

namespace platform::d3d8 {

HWND DeviceBase::device_window() const {
  // Falls back to the focus window when the parameters name no device window; CreateDevice refuses
  // a call that gives neither.
  return present_parameters_.hDeviceWindow ? present_parameters_.hDeviceWindow : focus_window_;
}

// Validates the parameters and also fills defaults in place, which is why it takes a pointer. The
// checks run before the zero-size defaults, so a full-screen request is matched against the listed
// modes with its width and height exactly as given.
bool DeviceBase::ValidPresentParameters(D3DPRESENT_PARAMETERS* p) const {
  if (p->BackBufferCount > 3) return false;
  if (p->SwapEffect < D3DSWAPEFFECT_DISCARD || p->SwapEffect > D3DSWAPEFFECT_COPY_VSYNC) return false;
  if (p->EnableAutoDepthStencil && !IsDepthFormat(p->AutoDepthStencilFormat)) return false;
  if (p->EnableAutoDepthStencil && std::find(config_->depth_formats.begin(), config_->depth_formats.end(),
                                             p->AutoDepthStencilFormat) == config_->depth_formats.end())
    return false;
  // An unknown back-buffer format becomes the desktop format, so both the convertibility check and
  // the full-screen mode match see the substituted format.
  if (p->BackBufferFormat == D3DFMT_UNKNOWN) p->BackBufferFormat = config_->desktop.Format;
  if (!IsConvertibleColourFormat(p->BackBufferFormat)) return false;
  if (!p->Windowed) {
    bool listed = std::any_of(config_->modes.begin(), config_->modes.end(), [p](const D3DDISPLAYMODE& mode) {
      return mode.Width == p->BackBufferWidth && mode.Height == p->BackBufferHeight &&
             mode.Format == p->BackBufferFormat;
    });
    if (!listed) return false;
  }
  // Zero sizes get their defaults only after the checks above: a windowed 0 x 0 request becomes
  // 640 x 480.
  if (p->BackBufferWidth == 0) p->BackBufferWidth = 640;
  if (p->BackBufferHeight == 0) p->BackBufferHeight = 480;
  if (p->BackBufferCount == 0) p->BackBufferCount = 1;
  return true;
}

// Order matters: the parameters are stored first because CreateSwapChainSurfaces reads them.
// ResetStates runs last so that SetFullViewport sizes the viewport from the back buffer just bound
// as render target.
void DeviceBase::StartSwapChain(const D3DPRESENT_PARAMETERS& parameters) {
  present_parameters_ = parameters;
  BackBufferMadeAnew();
  CreateSwapChainSurfaces();
  ResetStates();
}

void DeviceBase::EndSwapChain() {
  // Unbinds everything, including the render target and the depth stencil, before the swap-chain
  // surfaces are released.
  UnbindAll();
  Rebind(render_target_, static_cast<Surface*>(nullptr));
  Rebind(depth_stencil_, static_cast<Surface*>(nullptr));
  ReleaseSwapChainSurfaces();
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
  // When EnableAutoDepthStencil is false, auto_depth_stencil_ is null, so this leaves no
  // depth-stencil surface bound.
  Rebind(depth_stencil_, auto_depth_stencil_);
  return D3D_OK;
}

void DeviceBase::ReleaseSwapChainSurfaces() {
  if (back_buffer_) back_buffer_->Release();
  if (auto_depth_stencil_) auto_depth_stencil_->Release();
  // The pointers are cleared so that a repeated call releases nothing.
  back_buffer_ = nullptr;
  auto_depth_stencil_ = nullptr;
}

// Frames stay in the back buffer after Present; it is the frame shown.
void DeviceBase::CopyFrontBuffer(Surface* target) {
  // The back buffer is a render target kept on the GPU, so it is read back before PixelAt reads
  // its CPU copy. The loops span the back buffer's size and write 4-byte A8R8G8B8 pixels, so the
  // target must be at least that large. Marking the target dirty makes its GL copy upload again.
  BackendReadBack(back_buffer_);
  for (UINT y = 0; y < back_buffer_->height(); ++y)
    for (UINT x = 0; x < back_buffer_->width(); ++x)
      WritePixel(D3DFMT_A8R8G8B8, target->bits() + size_t(y) * target->pitch() + x * 4, back_buffer_->PixelAt(x, y));
  target->backend_dirty = true;
}

}  // namespace platform::d3d8
