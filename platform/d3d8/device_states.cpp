// The device's states with their Direct3D 8 defaults, as a new or reset
// device holds them.
#include <algorithm>

#include "platform/d3d8/device_base.h"

namespace platform::d3d8 {

// Returns the identity matrix; the value-initialised D3DMATRIX leaves every entry off the diagonal
// at zero, and ResetStates fills every transform slot with it.
D3DMATRIX IdentityMatrix() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Zero-fills all D3D_RENDER_STATE_COUNT entries first, so any render state not named below starts
// at 0. Float states such as the fog range and point sizes are stored as their bit patterns
// through FloatToDWORD, because every render state is a DWORD.
void DeviceBase::DefaultRenderStates(DWORD* s, bool depth_buffer, bool software_vertex_processing) {
  std::fill(s, s + D3D_RENDER_STATE_COUNT, 0u);
  // Depth testing starts on only when the device has an automatic depth buffer; ResetStates passes
  // EnableAutoDepthStencil here.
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
  // Enables writes to all four colour channels.
  s[D3DRS_COLORWRITEENABLE] = 0x0F;
  s[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
}

// Only stage 0 is active by default: it modulates the texture with the current colour and takes
// alpha from the texture. Every later stage starts disabled, which ends the stage cascade after
// stage 0. Stage n reads texture coordinate set n.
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

// Reads present_parameters_ and the bound render target, so it must run after both are set;
// StartSwapChain calls it after CreateSwapChainSurfaces. The light list is cleared and
// lights_version_ is bumped as well.
void DeviceBase::ResetStates() {
  bool software = (behaviour_flags_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
  DefaultRenderStates(render_states_, present_parameters_.EnableAutoDepthStencil != FALSE, software);
  DefaultStageStates(stage_states_);
  std::fill(transforms_, transforms_ + kTransformSlots, IdentityMatrix());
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
  // Without a bound render target, the viewport keeps its previous value.
  if (!render_target_) return;
  // For an 800 x 600 render target this gives X 0, Y 0, Width 800, Height 600 and depth 0 to 1.
  viewport_ = D3DVIEWPORT8{0, 0, render_target_->width(), render_target_->height(), 0.0f, 1.0f};
}

// Clears every texture slot, all 16 stream slots with their strides, the index buffer and the base
// vertex, each binding through Rebind.
void DeviceBase::UnbindAll() {
  for (Texture*& texture : textures_) Rebind(texture, static_cast<Texture*>(nullptr));
  for (UINT i = 0; i < 16; ++i) {
    Rebind(streams_[i], static_cast<VertexBuffer*>(nullptr));
    stream_strides_[i] = 0;
  }
  Rebind(indices_, static_cast<IndexBuffer*>(nullptr));
  base_vertex_ = 0;
}

}  // namespace platform::d3d8
