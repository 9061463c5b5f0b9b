// What every draw goes through before it reaches the backend: the checks of
// the scene, the vertex format and the indices, and the device's counts.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/d3d8/device_base.h"

namespace platform::d3d8 {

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

}  // namespace platform::d3d8
